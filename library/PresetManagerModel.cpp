/*
 * Loads presets from index records, steps through the browse list and follows AI generation jobs
 * until their files are in the workspace. loadPresetById turns an id into a path and
 * loadFromRecord picks the reader for it; loadPresetRow and onSwitchPreset then publish the
 * result. Requests from the bus enter through process. A generation result becomes an install job
 * on a worker, which a timer collects through finishAIInstalls, where the files are indexed.
 * Folders waiting for a job are kept as keys in a set guarded by a mutex, and stored job rows let
 * onReloadChunk resume the polling.
 */
#include "library/PresetManagerModel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/AIEvents.h"
#include "core/AITaskRecord.h"
#include "core/Config.h"
#include "core/DataFolders.h"
#include "core/DialogEvents.h"
#include "core/EventIds.h"
#include "core/PresetEvents.h"
#include "library/BrowserIdleWorkers.h"
#include "library/BrowserPaths.h"
#include "library/BrowserText.h"
#include "library/BrowserWorkspace.h"
#include "library/ImportNote.h"
#include "online/AI.h"
#include "online/AICallBack.h"
#include "online/CredentialStore.h"
#include "platform/gui/CVSTGUITimer.h"
#include "platform/kit/ArchiveTar.h"
#include "platform/kit/Base64.h"
#include "platform/os/MutexGuard.h"
#include "storage/Bank.h"
#include "storage/Chunk.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"
#include "storage/PresetFile.h"

namespace {

// The constructor subscribes to these ids and process has a case for each; an id added here
// without a case there is received and dropped.
constexpr int32_t kSubscribedEvents[] = {
    EventIds::SwitchPreset, EventIds::SaveAITaskUUID, EventIds::GetAITaskStatus,
    EventIds::AIGenerationResult, EventIds::ReloadChunk, EventIds::GetAISubscriptionInfo,
};

// Entries of a legacy bank run from 0 to 127; loadPresetById refuses a record with a higher index
// before the bank file is read.
constexpr int32_t kLegacyBankEntries = 128;

// Why a listed preset's file gave no preset, the line under "Failed to load preset": the system's cause
// when it cannot be opened (no permission, gone since the listing), else what it holds. shown: its path
// as the library shows it.
std::string unreadableFileCause(const std::string& shown, const std::string& path, std::size_t maxBytes) {
    const std::string file = "The file '" + shown + "'";
    // O_NONBLOCK keeps the open from hanging on a named pipe that nobody writes to. errno is used
    // at once on failure, before another call can change it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return file + " cannot be read: " + std::strerror(errno) + ".";
    struct stat status {};
    const bool known = ::fstat(fd, &status) == 0;
    ::close(fd);
    // Opening a directory for reading succeeds, so it gets past the check above and has to be told
    // apart here, with the system's own text for it. When fstat fails, neither this test nor the
    // size test applies and the last line answers.
    if (known && S_ISDIR(status.st_mode)) return file + " cannot be read: " + std::strerror(EISDIR) + ".";
    if (known && std::size_t(status.st_size) > maxBytes) return file + " is larger than a preset file can be.";
    return file + " holds no preset: it is damaged, or not a preset file.";
}

}  // namespace

void copyPresetContents(Preset& target, const Preset& source) { target = source; }

// Copies the stretches between separators and puts one newline in place of each three-byte UTF-8
// sequence. For "a", separator, "b" the 5 bytes become 3. Text without a separator comes back
// unchanged through the final append.
std::string replaceLineSeparators(const std::string& text) {
    static const std::string kLineSeparator = "\xE2\x80\xA8";
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = text.find(kLineSeparator, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out.push_back('\n');
        pos = hit + kLineSeparator.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

PresetManagerModel::PresetManagerModel(IEventBus* bus, Bank* bank, Config* config, MetadataStorage* storage,
                                       Chunk* chunk, std::unique_ptr<BrowserWorkspace> workspace)
    : bus_(bus), bank_(bank), config_(config), storage_(storage), chunk_(chunk), workspace_(std::move(workspace)) {
    // Without a workspace from the caller the model makes one over the given storage.
    // setCollaborators later moves only a workspace of this class to a new storage.
    if (!workspace_) workspace_ = std::make_unique<MetadataStorageBrowserWorkspace>(storage);
    aiClient = new AI();
    aiClient->setInstallationIdSource([] { return std::optional<std::string>(getMachineKey()); });
    for (int32_t id : kSubscribedEvents) bus_->subscribe(id, this);
    if (chunk_) chunk_->setPresetManagerModel(this);
}

// The order matters: first no more events come in, then the timer stops so that finishAIInstalls
// cannot run on a model being taken down, and only then are the workers waited for. Their results
// are not collected here, so the rows of those jobs are not deleted and onReloadChunk can find
// them again.
PresetManagerModel::~PresetManagerModel() {
    bus_->unsubscribeAll(this);
    if (installTimer_) {
        installTimer_->stop();
        installTimer_->forget();
        installTimer_ = nullptr;
    }
    // Unpacking writes only below its own staging folder; let it end before the model goes.
    for (const auto& job : installJobs_) job->wait();
    if (chunk_) chunk_->setPresetManagerModel(nullptr);
    if (aiClient) aiClient->forget();
    aiClient = nullptr;
}

// The old chunk lets go of this model before chunk_ is replaced, and the same chunk passed again
// is not hooked up twice. A workspace of another class fails the cast and keeps the storage it
// has.
void PresetManagerModel::setCollaborators(Bank* bank, Config* config, MetadataStorage* storage, Chunk* chunk) {
    bank_ = bank;
    config_ = config;
    storage_ = storage;
    if (chunk_ != chunk) {
        if (chunk_) chunk_->setPresetManagerModel(nullptr);
        if (chunk) chunk->setPresetManagerModel(this);
    }
    chunk_ = chunk;
    if (auto* own = dynamic_cast<MetadataStorageBrowserWorkspace*>(workspace_.get())) own->setStorage(storage);
}

std::string PresetManagerModel::getPlugUuid() const { return chunk_ ? chunk_->getPlugUuid() : std::string(); }

// Keys come from WorkspacePath::getKey. The set holds a key once, so a single removal clears the
// mark however often it was added.
void PresetManagerModel::addPendingFolder(const std::string& key) {
    MutexGuard guard(&mutex_);
    pendingFolders_.insert(key);
}

void PresetManagerModel::removePendingFolder(const std::string& key) {
    MutexGuard guard(&mutex_);
    pendingFolders_.erase(key);
}

bool PresetManagerModel::isFolderPending(const std::string& key) {
    MutexGuard guard(&mutex_);
    return pendingFolders_.count(key) != 0;
}

void PresetManagerModel::clearPendingFolders() {
    MutexGuard guard(&mutex_);
    pendingFolders_.clear();
}

// ---- loading ---------------------------------------------------------------------------------------------

bool PresetManagerModel::readFile(const std::string& path, std::string& bytes) {
    std::error_code error;
    const auto fsPath = std::filesystem::u8path(path);
    const auto size = std::filesystem::file_size(fsPath, error);
    // The size is checked before the buffer is allocated, so an oversized file costs no memory. A
    // directory or a missing file ends here too, through the error code.
    if (error || size > kMaxReadBytes) return false;
    std::ifstream in(fsPath, std::ios::binary);
    if (!in) return false;
    std::string buffer(static_cast<std::size_t>(size), '\0');
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // Only a real read error fails. A file that became shorter since its size was taken sets the
    // end-of-file bits, not bad(), and the buffer is cut to what arrived.
    if (in.bad()) return false;
    buffer.resize(static_cast<std::size_t>(in.gcount()));
    // The caller's string changes only on success; loadFromRecord can therefore leave its bank
    // cache alone when a read fails.
    bytes = std::move(buffer);
    return true;
}

std::unique_ptr<Preset> PresetManagerModel::loadPresetFile(const std::string& path, Bank& bank, std::string& errorText) {
    // One reader for every preset file of the program, so the indexer and the browser agree on a file.
    std::string error;
    std::unique_ptr<Preset> preset = readPresetFile(path, bank, &error);
    if (!preset) {
        errorText = kPresetLoadErrorText;
        return nullptr;
    }
    preset->setSourceType(0);
    preset->setNotes(replaceLineSeparators(preset->getNotes()));
    return preset;
}

// Null has three forms. When the index refuses the read, only lastLoadError is set; when the file
// gives no preset, lastLoadFailed is set as well; when there is no usable record, both stay clear.
// onSwitchPreset treats the first differently from the others, so a new exit has to set the right
// pair.
std::unique_ptr<Preset> PresetManagerModel::loadPresetById(int32_t id) {
    lastLoadError.clear();
    lastLoadFailed = false;
    // The workspace folder and the default author and vendor used below come from the config, so
    // it is loaded again before they are read.
    config_->load(false);
    // The init preset is built in memory without asking the index. Its file path is the workspace
    // folder itself, not a file in it.
    if (id == Preset::kNoDatabaseId) {
        auto preset = std::make_unique<Preset>();
        preset->setName("init");
        preset->setDatabaseId(Preset::kNoDatabaseId);
        preset->setAuthor(config_->defaultAuthor);
        preset->setVendor(config_->defaultVendor);
        preset->setFilePath(config_->workspaceDir);
        preset->setAllParameters(bank_->getSavedDefaultValues());
        return preset;
    }
    PresetRecord record;
    if (!storage_) return nullptr;
    if (StorageResult read = storage_->getPresetById(id, record); read.isError()) {
        lastLoadError = read.message;
        return nullptr;
    }
    if (record.id < 0) return nullptr;
    if (record.type == 2 && record.bankIndex >= kLegacyBankEntries) return nullptr;
    const std::string base = record.isFactory ? factoryPresetsDir() : config_->workspaceDir;
    std::string path = base + "/" + record.folderPath;
    // For types 0 and 1 the record names a folder and a file: "Bass" and "a.zvp2" give
    // base/Bass/a.zvp2. For type 2 folderPath already leads to the bank file, so nothing is added.
    // An empty folderPath leaves two slashes in a row, which is one reason for the normalising
    // below.
    if (record.type == 0 || record.type == 1) path += "/" + record.fileName;
    path = normalizeSlashes(path);

    std::unique_ptr<Preset> preset = loadFromRecord(record, path);
    if (!preset) return nullptr;
    lastLoadFailed = false;
    // The identity comes from the index record and is set after the file was read, because the
    // readers fill the whole preset. The source type set here also replaces the 0 that
    // loadPresetFile gives.
    preset->setDatabaseId(id);
    preset->setLocationJson(record.toJson());
    preset->setSourceType(record.type);
    return preset;
}

// The preset is loaded before anything changes, so a failed load leaves the lists, the selection
// and the sound as they were. After that the order is fixed: the new browse list is announced,
// beforeLoad runs, the model's fields take the new row, and only then do listeners hear of the
// load and find those fields up to date.
bool PresetManagerModel::loadPresetRow(const TableItem& row, int32_t index, TableCell cell,
                                       const std::vector<TableItem>& listRows, bool quiet,
                                       const std::function<void()>& beforeLoad) {
    std::unique_ptr<Preset> preset = loadPresetById(row.id);
    if (!preset) return false;
    const TableItem target = row;  // row may be one of the lists changed below
    // selectedPreset still names the row loaded before, so this comparison has to come ahead of
    // the assignment below. A row with the same dirId keeps the present browse list.
    if (target.dirId != selectedPreset.dirId) {
        browseList = listRows;
        PresetsToBrowseListChangedEvent e(&browseList);
        if (bus_) bus_->publish(&e);
    }
    if (beforeLoad) beforeLoad();
    loadedLeftViewIndex = leftViewIndex;
    selectedPreset = target;
    browseIndex = index;
    loadedCell = cell;
    loadedMetadataSelection = metadataSelection;
    // The event carries a bare pointer to a preset that is destroyed when this method returns; a
    // listener that needs it longer must copy it.
    OnPresetLoadedEvent loaded(preset.get(), index, int32_t(listRows.size()), quiet);
    loaded.browserRowLoad = true;
    if (bus_) bus_->publish(&loaded);
    // The loaded row is the one row selected; told once every view has followed the load (the panel's
    // buttons read the modified flag the load cleared).
    PresetListSelectionChangeEvent selection(1);
    if (bus_) bus_->publish(&selection);
    return true;
}

bool PresetManagerModel::loadRowAgain(const LoadedRow& target, LoadedRow* replaced) {
    if (!shownRows_) return false;
    // Taken now because the load overwrites the fields it describes. It is handed out only after
    // success, so a failed load leaves the caller's replaced as it was.
    const LoadedRow before = loadedRow();
    // The shown rows are copied first: the load's events may rebuild them.
    const std::vector<TableItem> rows = *shownRows_;
    if (!loadPresetRow(target.row, target.index, target.cell, rows, true)) return false;
    if (replaced) *replaced = before;
    HighlightLoadedPresetEvent highlight(true);
    if (bus_) bus_->publish(&highlight);
    return true;
}

// Type 0 is a preset file read by the shared reader, type 1 a legacy image of one preset, type 2
// one entry of a legacy bank. The legacy images are parsed into a scratch bank and the wanted
// preset is copied out, so bank_ and its current sound are not touched.
std::unique_ptr<Preset> PresetManagerModel::loadFromRecord(const PresetRecord& record, const std::string& path) {
    // The limit passed in is that of the reader that failed, so the cause speaks of a file being
    // too large by the same measure that the reader used.
    const auto unreadable = [&](std::size_t maxBytes) -> std::unique_ptr<Preset> {
        lastLoadFailed = true;
        const std::string shown = stripSlashes(normalizeSlashes(
            record.folderPath + (record.type == 0 || record.type == 1 ? "/" + record.fileName : std::string())));
        lastLoadError = unreadableFileCause(shown, path, maxBytes);
        return nullptr;
    };
    switch (record.type) {
    case 0: {
        std::string error;
        std::unique_ptr<Preset> preset = loadPresetFile(path, *bank_, error);
        if (!preset) return unreadable(kMaxPresetFileBytes);
        // The ranges are those of the live bank, so values from the file fit its parameters before
        // the preset is handed on.
        preset->clampToParameterRanges(*bank_);
        preset->setFilePath(path);
        return preset;
    }
    case 1: {
        std::string bytes;
        if (!readFile(path, bytes)) return unreadable(kMaxReadBytes);
        auto scratch = std::make_unique<Bank>();
        scratch->copyDefaultsFrom(*bank_);
        scratch->loadLegacyPresetImage(bytes.data(), bytes.size());
        auto preset = std::make_unique<Preset>();
        // A copy is needed because the working preset belongs to the scratch bank, which ends with
        // this block.
        copyPresetContents(*preset, *scratch->getCurrentWorkingPreset());
        preset->clampToParameterRanges(*bank_);
        preset->setFilePath(path);
        return preset;
    }
    case 2: {
        // The bytes of the last bank file are kept, so stepping through entries of one bank reads
        // the file once. The path is stored only after a successful read; a failed one leaves the
        // earlier path and bytes as a matching pair.
        if (cachedBankPath != path) {
            std::string bytes;
            if (!readFile(path, bytes)) return unreadable(kMaxReadBytes);
            cachedBankData = std::move(bytes);
            cachedBankPath = path;
        }
        if (record.bankIndex < 0) return nullptr;  // no entry to take; a negative index is no bank entry
        auto scratch = std::make_unique<Bank>();
        scratch->copyDefaultsFrom(*bank_);
        scratch->parseLegacyBankImage(cachedBankData.data(), cachedBankData.size());
        auto preset = std::make_unique<Preset>();
        // The index is within 0 to 127 here: negative values were turned away just above, and 128
        // or more in loadPresetById.
        copyPresetContents(*preset, *scratch->getWorkingPreset(record.bankIndex));
        preset->setBankIndex(record.bankIndex);
        return preset;
    }
    default:
        return nullptr;
    }
}

// ---- events ----------------------------------------------------------------------------------------------

void PresetManagerModel::process(IEvent* event) {
    // The handlers cast the event by its id alone, without a check, so an event sent under one of
    // these ids must be of the class its handler expects.
    switch (event->getType()) {
    case EventIds::SwitchPreset: onSwitchPreset(event); break;
    case EventIds::SaveAITaskUUID: onSaveTask(event); break;
    case EventIds::GetAITaskStatus: onTaskStatus(event); break;
    case EventIds::AIGenerationResult: onGenerationResult(event); break;
    case EventIds::ReloadChunk: onReloadChunk(); break;
    case EventIds::GetAISubscriptionInfo: onSubscriptionInfo(event); break;
    default: break;
    }
}

void PresetManagerModel::onSwitchPreset(IEvent* event) {
    auto* request = static_cast<SwitchPresetEvent*>(event);
    if (request->editorOpen) return;  // the browser panel follows the request itself
    const int32_t count = static_cast<int32_t>(browseList.size());
    if (count == 0) return;
    const int32_t previousIndex = browseIndex;
    // Kind 3 jumps to an index, kind 0 steps back and kind 2 steps forward; other kinds are
    // ignored. The ends do not wrap: in a list of 10, a forward step from index 9 does nothing.
    switch (request->kind) {
    case 3:
        if (request->index < 0 || request->index >= count) return;
        browseIndex = request->index;
        break;
    case 0:
        if (browseIndex <= 0) return;
        --browseIndex;
        break;
    case 2:
        if (browseIndex + 1 >= count) return;
        ++browseIndex;
        break;
    default:
        return;
    }
    // A copy, because listeners of the load event may replace browseList while the row is still in
    // use.
    const TableItem wanted = browseList[static_cast<std::size_t>(browseIndex)];
    std::unique_ptr<Preset> preset = loadPresetById(wanted.id);
    if (!preset && lastLoadRefusedByIndex()) {
        // A read the index refused (another instance holds it) is said, as a load in the browser says it.
        // The sound stays, and so does the place in the list: the next change tries the same preset again,
        // where a preset whose file is gone is stepped past.
        browseIndex = previousIndex;
        const std::string text = "Failed to load preset '" + wanted.name + "'\n" + lastLoadError;
        ShowMessageOkDialogEvent failed(&text, 0, "Workspace action error");
        bus_->publish(&failed);
        return;
    }
    // A preset whose file cannot be read still becomes the selected row, and browseIndex stays
    // moved. If entry 5 is missing, a forward step from 4 loads nothing and leaves the index at 5,
    // so the next one tries 6.
    selectedPreset = wanted;
    if (!preset) return;
    OnPresetLoadedEvent loaded(preset.get(), browseIndex, count, request->skipHistory);
    bus_->publish(&loaded);
}

// While this is true, status requests and generation results are ignored and onReloadChunk sends
// no requests. The flag starts as false, so a count that fails without setting it reads as no
// foreign tasks.
bool PresetManagerModel::hasForeignTasks() {
    bool foreign = false;
    workspace_->getForeignAiTaskCount(getPlugUuid(), foreign);
    return foreign;
}

void PresetManagerModel::onSaveTask(IEvent* event) {
    auto* save = static_cast<SaveAITaskUUIDEvent*>(event);
    if (!save->param1 || !save->param2) return;
    // The target folder is stored as a token, which onReloadChunk turns back into a path with
    // WorkspacePath::fromToken.
    BrowserWorkspace::AiTask task{*save->param1, save->param2->toToken(), getPlugUuid()};
    workspace_->addAiTask(task);  // a failure leaves the job unrecorded; polling goes on regardless
}

void PresetManagerModel::onTaskStatus(IEvent* event) {
    auto* status = static_cast<GetAITaskStatusEvent*>(event);
    if (!status->task || hasForeignTasks()) return;
    bool found = false;
    const bool read = workspace_->getAiTask(status->task->taskUuid, found);
    // A row that cannot be read keeps its job polled; a deleted row ends the polling.
    if (read && !found) return;
    BrowserWorkspace* workspace = workspace_.get();
    auto* callback = new AITaskStateCallBack(bus_, [workspace](const std::string& uuid) { workspace->deleteAiTask(uuid); });
    aiClient->requestJobStatus(*status->task, callback, status->status);
}

// There are three ways out. A cancelled job loses its row and its pending mark; a folder that
// cannot be used loses only the mark and is reported; otherwise an install job takes over, and the
// mark stays until finishAIInstalls collects it.
void PresetManagerModel::onGenerationResult(IEvent* event) {
    auto* result = static_cast<AIGenerationResultEvent*>(event);
    if (!result->param1 || !result->param2 || hasForeignTasks()) return;
    const std::string taskId = *result->param1;
    const WorkspacePath target = *result->param2;
    if (result->cancelled) {
        workspace_->deleteAiTask(taskId);
        removePendingFolder(target.getKey());
        return;
    }
    const std::string folder = target.getAbsolutePath(*config_);
    // The job's row stays, so the presets can be fetched again; the user learns why they are missing.
    const auto notSaved = [&](std::string cause) {
        // The mark goes before the update event is published, so a listener that asks
        // isFolderPending in reply gets the new answer.
        removePendingFolder(target.getKey());
        // The sentence below adds its own full stop and continues after a colon, so the cause
        // "Disk full." ends up as "could not be saved: disk full."
        if (!cause.empty() && cause.back() == '.') cause.pop_back();
        if (!cause.empty()) cause[0] = char(std::tolower(static_cast<unsigned char>(cause[0])));   // the line goes on
        const std::string text = "The generated presets could not be saved: " + cause + ".";
        ShowMessageOkDialogEvent failed(&text, 24, "TS AI error");
        bus_->publish(&failed);
        UpdateFolderPendingAnimationEvent update(target.getRelativePath());
        bus_->publish(&update);
    };
    // A folder of the workspace that became a link is written into by no action.
    if (!target.isFactory())
        if (const LibraryFolder opened(config_->workspaceDir, target.getRelativePath()); !opened.writable())
            return notSaved(opened.refusal());
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::u8path(folder), error);
    // The result is checked as well as the error code, so something other than a directory in that
    // place is caught. In that case error is clear and the message carries no system text.
    if (error || !std::filesystem::is_directory(std::filesystem::u8path(folder), error))
        return notSaved("the folder " + folder + " cannot be made" + (error ? ": " + error.message() : std::string()));
    // Unpacking a large reply would stall the editor: it runs on a worker and finishes here later.
    installJobs_.push_back(
        std::make_unique<AIResultInstallJob>(taskId, folder, result->param3 ? *result->param3 : "", config_->workspaceDir));
    // The job carries the key along, because finishAIInstalls has to clear the same mark later,
    // when the event is long gone.
    installJobs_.back()->pendingKey = target.getKey();
    // One repeating timer serves all jobs: the first job creates it, and finishAIInstalls drops it
    // when the list is empty.
    if (!installTimer_)
        installTimer_ = new CVSTGUITimer([this](CVSTGUITimer*) { finishAIInstalls(false); }, 100, true);
}

// The timer passes false, which collects the finished jobs and leaves the rest for the next tick.
// With true it blocks on each job in turn.
void PresetManagerModel::finishAIInstalls(bool wait) {
    for (std::size_t i = 0; i < installJobs_.size();) {
        if (wait) installJobs_[i]->wait();
        if (!installJobs_[i]->isFinished()) {
            ++i;
            continue;
        }
        // The job leaves the list before any event is published, so a nested call cannot collect
        // it twice. The index is not advanced after the erase: with A, B, C and B finished at 1, C
        // moves to 1 and is looked at next.
        std::unique_ptr<AIResultInstallJob> job = std::move(installJobs_[i]);
        installJobs_.erase(installJobs_.begin() + static_cast<std::ptrdiff_t>(i));
        const std::string folder = normalizeSlashes(job->folder());
        const std::string workspaceRoot = normalizeSlashes(config_->workspaceDir);
        // For the folder "/w/AI/Pads" and the root "/w" this gives "/AI/Pads", and stripping the
        // slashes leaves "AI/Pads". substr throws when it starts past the end, so a folder shorter
        // than the root gives an empty path instead.
        std::string relative = folder.size() >= workspaceRoot.size() ? folder.substr(workspaceRoot.size()) : std::string();
        relative = stripSlashes(relative);
        removePendingFolder(job->pendingKey);
        const AIResultInstall outcome = job->takeResult();
        if (!outcome.ok) {
            // The job's row stays, so the presets can be fetched again; the user learns why they are missing.
            const std::string text = "The generated presets could not be saved: " + outcome.error + ".";
            ShowMessageOkDialogEvent failed(&text, 24, "TS AI error");
            bus_->publish(&failed);
            UpdateFolderPendingAnimationEvent update(relative);
            bus_->publish(&update);
            continue;
        }
        selectedFolder.isExpanded = true;
        // The row is deleted only now that the files are in place; until then it is what allows
        // the result to be fetched again. An indexing failure below does not bring it back, since
        // the presets are already on disk.
        workspace_->deleteAiTask(job->taskId());
        const StorageResult indexed = workspace_->reindexFolder(workspaceRoot, relative);
        // The recount follows the indexing so that it can include the rows just added.
        const StorageResult recount = workspace_->recountFolders(workspaceRoot, true);
        // Listed: the note of the files goes. Not listed, it stays for the next panel.
        if (!indexed.isError() && outcome.note) outcome.note->remove();
        UpdateFolderPendingAnimationEvent update(relative);
        bus_->publish(&update);
        // Published even when indexing failed, because the presets are saved either way; the box
        // about the index comes after it.
        AIGenerationResultSavedEvent saved(relative);
        bus_->publish(&saved);
        if (indexed.isError()) {
            // The presets are on disk but the index (read-only, locked) did not list them: said, not left
            // for the user to wonder where the generation went.
            const std::string text =
                indexed.message + "\nThe generated presets stay in the folder '" + relative + "'; a rescan adds them to the library.";
            ShowMessageOkDialogEvent told(&text, 0, "Workspace action error");
            bus_->publish(&told);
        } else if (recount.code == 5 /* busy */ || recount.code == 6 /* locked */) {
            // As after any other action that adds presets: only the lock is said here.
            const std::string text = folderCountsNotUpdatedText(recount.message);
            ShowMessageOkDialogEvent told(&text, 0, "Workspace action error");
            bus_->publish(&told);
        }
    }
    // The pointer must be cleared along with the timer, because onGenerationResult creates a new
    // one only when it is null.
    if (installJobs_.empty() && installTimer_) {
        installTimer_->stop();
        installTimer_->forget();
        installTimer_ = nullptr;
    }
}

// Takes up the stored jobs again: each readable row gets its folder marked as pending and, unless
// there are foreign tasks, a status request with a delay of its own.
void PresetManagerModel::onReloadChunk() {
    std::vector<BrowserWorkspace::AiTask> tasks;
    workspace_->getAiTasks(tasks);
    config_->load(false);
    const bool foreign = hasForeignTasks();

    int32_t countdown = kResumeFirstDelayTicks;
    for (const BrowserWorkspace::AiTask& task : tasks) {
        bool ok = false;
        const WorkspacePath folder = WorkspacePath::fromToken(task.payload, ok);
        if (!ok) {
            // A token that cannot be read names no folder to install into, so the row is of no
            // further use and is removed.
            workspace_->deleteAiTask(task.taskUuid);
            continue;
        }
        const std::string key = folder.getKey();
        // A marked folder already has a job being followed, so a second ReloadChunk does not ask
        // for it again.
        if (isFolderPending(key)) continue;
        addPendingFolder(key);
        AITaskRecord record;
        int32_t kind = 0;
        record.accountId = readStoredAIAccountId(kind);
        record.taskUuid = task.taskUuid;
        record.targetFolder = folder;
        // With foreign tasks present the folder is still marked as pending, but this model sends
        // no request for it.
        if (!foreign) {
            BrowserWorkspace* workspace = workspace_.get();
            auto* callback = new AITaskStateCallBack(bus_, [workspace](const std::string& uuid) { workspace->deleteAiTask(uuid); });
            aiClient->requestJobStatus(record, callback, countdown);
        }
        // Spreads the requests out. The remainder runs from 0 to the jitter inclusive, so with
        // spacing S and jitter J the third request waits between 2S and 2(S + J) ticks longer than
        // the first.
        countdown += kResumeSpacingTicks + std::rand() % (kResumeJitterTicks + 1);
    }
}

void PresetManagerModel::onSubscriptionInfo(IEvent* event) {
    auto* request = static_cast<GetAISubscriptionInfoEvent*>(event);
    // A null param still sends the request, with an empty account id; the callback holds the bus
    // for passing on the answer.
    const std::string accountId = request->param ? *request->param : std::string();
    aiClient->requestTokenInfo(accountId, new AITokenInfoCallBack(bus_, request->reportFailures));
}
