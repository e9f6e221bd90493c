// Import of preset files, legacy presets and banks, sibling-product patches and archives into the selected
// folder, and export of the selected folder or bank in four formats.
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/Config.h"
#include "core/EventBus.h"
#include "library/AIResultInstaller.h"
#include "library/BrowserIdleWorkers.h"
#include "library/BrowserOperations.h"
#include "library/BrowserPanel.h"
#include "library/BrowserPaths.h"
#include "library/BrowserText.h"
#include "library/ImportNote.h"
#include "library/PresetManagerModel.h"
#include "platform/kit/ArchiveZipReader.h"
#include "platform/kit/Files.h"
#include "platform/kit/FolderTree.h"
#include "platform/kit/PathParts.h"
#include "platform/kit/ZipWriter.h"
#include "storage/Bank.h"
#include "storage/ExportConverters.h"
#include "storage/MetadataStorage.h"
#include "storage/NewFileIndexer.h"
#include "storage/Preset.h"
#include "storage/PresetExportSource.h"
#include "storage/ReindexerFileListItemOp.h"
#include "storage/SiblingPatch.h"

namespace fs = std::filesystem;

namespace {

const char* const kImportFailed = "Failed import presets into selected directory";
// The archive check's message and the failure it leads to, in the one box that stays.
const std::string kInvalidArchive = std::string("Error: Invalid archive file\n") + kImportFailed;
const char* const kStorageErrorTitle = "Workspace action error";

enum class ImportType { None, Bank, LegacyPreset, Preset, Patch, WorkspaceArchive, PatchArchive, LegacyArchive };

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// By the end of the path, case-sensitive; the two-part archive suffixes first.
ImportType importTypeOf(const std::string& path) {
    if (endsWith(path, ".ovpatch.zip")) return ImportType::PatchArchive;
    if (endsWith(path, ".zvp.zip")) return ImportType::LegacyArchive;
    if (endsWith(path, ".zwzip")) return ImportType::WorkspaceArchive;
    if (endsWith(path, ".zvp2")) return ImportType::Preset;
    if (endsWith(path, ".zvp")) return ImportType::LegacyPreset;
    if (endsWith(path, ".zvk")) return ImportType::Bank;
    if (endsWith(path, ".ovpatch")) return ImportType::Patch;
    return ImportType::None;
}

// The file name up to its first '.', or without its last extension when that is empty.
std::string stemOf(const std::string& path) {
    const std::string fileName = kit::splitPath(path).fileName;
    const std::size_t dot = fileName.find('.');
    if (dot != 0) return fileName.substr(0, dot);
    const std::size_t last = fileName.find_last_of('.');
    return last == 0 ? fileName : fileName.substr(0, last);
}

std::string withoutExtension(const std::string& fileName) {
    const std::size_t dot = fileName.find_last_of('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

void addCategoryTag(Preset& preset, NewFileIndexer* indexer) {
    if (!indexer) return;
    const std::string category = indexer->categoryForName(preset.getName());
    if (category.empty()) return;
    std::vector<std::string> tags = preset.getTags();
    tags.push_back(category);
    preset.setTags(tags);
}

struct ImportFormat {
    const char* description;
    const char* extension;
};

const ImportFormat kImportFormats[] = {
    {"Zelvo workspace folder archive (*.zwzip)", "zwzip"},
    {"Zelvo Preset (*.zvp2)", "zvp2"},
    {"Zelvo Legacy Bank (*.zvk)", "zvk"},
    {"Zelvo Legacy Preset (*.zvp)", "zvp"},
    {"Orvanta Patch (*.ovpatch)", "ovpatch"},
    {"Orvanta Patches Archive (*.ovpatch.zip)", "ovpatch.zip"},
    {"Zelvo Legacy Presets Archive (*.zvp.zip)", "zvp.zip"},
};

// Export formats by index: workspace archive, patch archive, legacy preset archive, legacy bank.
const ImportFormat kExportFormats[] = {
    {"Zelvo workspace folder archive (*.zwzip)", "zwzip"},
    {"Orvanta Patches Archive (*.ovpatch.zip)", "ovpatch.zip"},
    {"Zelvo Legacy Presets Archive (*.zvp.zip)", "zvp.zip"},
    {"Zelvo Legacy Bank (*.zvk)", "zvk"},
};

// A staging folder beside the import's target, removed unless it was moved into place. What an import
// killed in the same folder of the workspace left there goes first.
class Staging : public StagingFolder {
public:
    Staging(const std::string& workspaceRoot, const std::string& parent, const char* tag)
        : StagingFolder(swept(workspaceRoot, parent), tag) {}

private:
    static const std::string& swept(const std::string& workspaceRoot, const std::string& parent) {
        if (kit::ensureFolder(parent)) removeAbandonedStagingFolders(workspaceRoot, parent);
        return parent;
    }
};

// Moves a complete staging folder in as target. What it holds is noted in the workspace first: should
// the process end before the rescan that follows has listed it, the next panel lists it (ImportNote).
// The rescan removes the note once it has committed.
bool moveInNoted(Staging& staging, const std::string& target, const std::string& workspaceRoot, RescanWorkspaceThread& rescan) {
    std::vector<ImportNoteEntry> entries;
    std::unique_ptr<ImportNote> note;
    // Without its note (a workspace folder that takes no file) the import goes on as it did before notes.
    if (ImportNote::entriesOf(staging.path(), entries)) note = std::make_unique<ImportNote>(workspaceRoot, target, entries);
    if (!staging.moveTo(target)) return false;  // nothing moved: the note goes with its object
    if (note && note->ok()) {
        note->placed();
        rescan.addImportNote(std::move(note));
    }
    return true;
}

// A failure's text with the line of its cause under it (a folder the user may not write, a full disk, a
// file not there); the text alone when no cause is known.
std::string withCause(const std::string& message, const std::string& cause) {
    return cause.empty() ? message : message + "\n" + cause + ".";
}

// The line that names a preset file an import left out.
std::string leftOutLine(const std::string& name) { return "Failed import preset " + name + " into selected directory"; }

// Removes from the unpacked folder each preset file (".zvp2", ".zvp", ".zvk") that the index cannot read,
// naming it in leftOut; everything else stays. False when the folder could not be walked whole.
bool leaveOutUnreadablePresets(const std::string& folder, const Bank& bank, std::vector<std::string>& leftOut) {
    std::vector<std::string> unreadable;
    bool walked = true;
    kit::walkFolder(
        folder,
        [&](const kit::FolderEntry& entry) {
            const std::string& name = entry.relativePath;
            if (entry.isFolder) return true;
            if (!endsWith(name, ".zvp2") && !endsWith(name, ".zvp") && !endsWith(name, ".zvk")) return true;
            if (!isIndexablePresetFile(normalizeSlashes(folder + "/" + name), &bank)) unreadable.push_back(name);
            return true;
        },
        [&](const std::string&) { walked = false; });
    for (const std::string& name : unreadable) {
        std::error_code ec;
        if (!fs::remove(fs::path(normalizeSlashes(folder + "/" + name)), ec) || ec) return false;
        leftOut.push_back(leftOutLine(withoutExtension(name)));
    }
    return walked;
}

std::unique_ptr<Bank> makeConversionBank(const Bank& instanceBank) {
    auto bank = std::make_unique<Bank>();
    bank->initPresets();
    bank->copyDefaultsFrom(instanceBank);
    return bank;
}

}  // namespace

// ---- import ----------------------------------------------------------------------------------------------

void BrowserOperations::importFiles() {
    FileNameQuestion question;
    question.title = "Select files to import";
    question.multiple = true;
    for (const ImportFormat& format : kImportFormats) question.types.push_back({format.description, format.extension});
    const std::vector<std::string> picked = panel_->askFileNames(question);
    if (picked.empty()) return;

    NewFileIndexer* indexer = openIndexer();
    bool rescanNeeded = false;
    bool completed = true;
    ImportReport report;
    // The picked files that did not come in: passed over whole (named among the left-out ones by their
    // stem), the one that stopped the import and those after it.
    std::vector<std::string> notImported;
    for (std::size_t i = 0; i < picked.size(); ++i) {
        const std::size_t leftOutBefore = report.leftOut.size();
        completed = importOne(picked[i], indexer, rescanNeeded, report);
        if (!completed) {
            notImported.insert(notImported.end(), picked.begin() + std::ptrdiff_t(i), picked.end());
            break;
        }
        if (report.leftOut.size() > leftOutBefore && report.leftOut.back() == leftOutLine(stemOf(picked[i])))
            notImported.push_back(picked[i]);
    }
    const std::size_t imported = picked.size() - notImported.size();
    if (!completed) {
        // The stop's own text names no file: the line under it says which did not come in and how many did.
        std::string names;
        for (std::size_t i = 0; i < notImported.size() && i < 3; ++i) names += (i ? ", " : "") + kit::splitPath(notImported[i]).fileName;
        if (notImported.size() > 3) names += " and " + std::to_string(notImported.size() - 3) + " more";
        report.stopped += picked.size() == 1 ? "\n'" + names + "' was not imported."
                                             : "\nNot imported: " + names + "; " + std::to_string(imported) +
                                                   " of " + std::to_string(picked.size()) + " picked files were imported.";
    }
    std::string told;
    const bool storageError = composeImportReport(report, told);
    // Told above a failed rescan's three lines (its failure and the note on the imported folders).
    std::string toldAboveFailure;
    if (rescanNeeded) composeImportReport(report, toldAboveFailure, 5);
    // The folder opens on what came into the library; one the index did not take stays as it was.
    if (completed && !storageError) panel_->addExpandedFolderKey(":w:" + panel_->getModel()->selectedFolder.relativePath);
    if (rescanNeeded) {
        // Also when a later file stopped the import: the folders unpacked before it stay, and unlisted they
        // would sit in the workspace unseen.
        rescan_->setFailureNote("The imported folders stay in the workspace folder; a rescan that gets through "
                                "adds them to the library.");
        rescan_->tellAfterwards(told, storageError, toldAboveFailure);
        rescan_->indexesNewFiles();
        rescanWorkspace();
    } else if (!completed && imported == 0) {
        // Nothing follows that would close a box: it shows now.
        showImportReport(told, storageError);
    } else {
        // Also when a later file stopped the import: what came in before it is listed, and the counts follow.
        panel_->queueRecountAndRefresh();
        // Behind the refresh, which closes the message box.
        if (!told.empty())
            panel_->enqueueIdleWorker(new ShowMessageIdleWorker(panel_->getEventBus(), told,
                                                                storageError ? kStorageErrorTitle : ""));
    }
    if (indexer) indexer->forget();
}

bool BrowserOperations::composeImportReport(const ImportReport& report, std::string& text, std::size_t roomForLines) {
    // The message box holds eight lines of text: the first few names, then how many more.
    constexpr std::size_t kNamedAtMost = 3;
    const auto listed = [&](const std::vector<std::string>& items, const char* separator, std::size_t atMost) {
        std::string list;
        for (std::size_t i = 0; i < items.size() && i < atMost; ++i) list += (i ? separator : "") + items[i];
        if (items.size() > atMost) list += separator + ("and " + std::to_string(items.size() - atMost) + " more");
        return list;
    };
    // What stopped the import comes first and whole: the files picked after it did not come in.
    text = report.stopped;
    // With the index's failure below them, the left-out names give the stop its lines, so that the
    // report still fits the box.
    std::size_t named = kNamedAtMost;
    const auto stopLines =
        report.stopped.empty() ? 0 : static_cast<std::size_t>(std::count(report.stopped.begin(), report.stopped.end(), '\n')) + 1;
    if (!report.stopped.empty() && !report.unindexed.empty()) named = stopLines < kNamedAtMost ? kNamedAtMost - stopLines : 1;
    // In a box with less room a left-out line, which can take two lines of it, is named fewer times; the
    // stop and the "and n more" line keep theirs.
    constexpr std::size_t kBoxLines = 8;
    // A stop of more than one line (its text and the files it left out) leaves room for fewer names.
    named = std::min(named, std::max<std::size_t>(1, (kBoxLines - std::min(stopLines, kBoxLines - 1) - 1) / 2));
    if (roomForLines < kBoxLines) {
        const std::size_t rest = roomForLines > stopLines + 1 ? roomForLines - stopLines - 1 : 0;
        named = std::max<std::size_t>(1, std::min(named, rest / 2));
    }
    const std::string leftOut = listed(report.leftOut, "\n", named);
    if (!leftOut.empty()) text += (text.empty() ? "" : "\n") + leftOut;
    if (report.unindexed.empty()) return false;
    // The files are the user's and stay; only the index is behind, as after an old project's restore.
    if (!text.empty()) text += "\n";
    text += makeStorageResult(report.indexFailure).message + "\nImported, but not in the library index yet: " +
            listed(report.unindexed, ", ", kNamedAtMost) + ". The files stay in the workspace folder; a rescan adds them.";
    return true;
}

void BrowserOperations::showImportReport(const std::string& text, bool storageError) {
    if (text.empty()) return;
    if (storageError) showStorageError(StorageResult{1, text}, *panel_->getEventBus());
    else panel_->showMessage(text);
}

bool BrowserOperations::importOne(const std::string& source, NewFileIndexer* indexer, bool& rescanNeeded,
                                  ImportReport& report) {
    PresetManagerModel& model = *panel_->getModel();
    Config& config = *panel_->getConfig();
    Bank& bank = *panel_->getBank();
    const BrowserFolder folder = model.selectedFolder;
    const std::string folderPath = folder.absolutePath(config);
    const ImportType type = importTypeOf(source);
    const std::string stem = stemOf(source);
    // A failure stops the import; what was left out before it is told in the same box, after it.
    auto fail = [&](const std::string& message) {
        report.stopped = message;
        return false;
    };
    // The same, with the cause of a write that failed (a folder the user may not write, a full disk).
    auto failWith = [&](const std::string& message, const std::string& cause) { return fail(withCause(message, cause)); };
    // A picked file its reader refused: one that cannot be opened (gone since it was picked, not readable)
    // is said with the system's cause; one that opens holds nothing the reader takes.
    auto failReading = [&](const std::string& message) { return failWith(message, fileOpeningFailure(source)); };
    // An archive that will not open: not an invalid archive when there is none to read.
    auto failArchive = [&] {
        const std::string cause = fileOpeningFailure(source);
        return cause.empty() ? fail(kInvalidArchive) : failWith(kImportFailed, cause);
    };
    std::string why;
    if (type == ImportType::None || folder.isFactory || folder.isBank) return fail(kImportFailed);
    // A listed folder replaced by a link since (to another disk, say), removed since, or one that cannot be
    // opened, is refused before anything is written.
    if (const LibraryFolder opened(config.workspaceDir, folder.relativePath, LibraryFolder::kRefused); !opened.writable())
        return fail(std::string(kImportFailed) + "\n" + opened.refusal());
    // The item stays on disk when the index cannot take it: it is named, and a later rescan adds it. Its
    // rows and the counts that follow from them go in under one lock, or none of them: another instance
    // taking the lock between the two would leave the folders counting without it. The lock is not
    // waited for, as no other browser action waits for it; after a failure the rest waits for the rescan.
    auto index = [&](const std::vector<std::pair<std::string, bool>>& entries, const std::string& shownAs) {
        if (!indexer) return true;
        int failure = report.indexFailure;
        if (failure == 0 && indexer->beginBatch(std::chrono::milliseconds(0))) {
            for (const auto& [relative, isFolder] : entries) indexer->indexFile(relativeForNew(relative), isFolder);
            indexer->finish(true);
            indexer->commitBatch();
        }
        if (failure == 0) failure = indexer->failure();
        if (failure != 0) {
            if (report.indexFailure == 0) report.indexFailure = failure;
            if (std::find(report.unindexed.begin(), report.unindexed.end(), shownAs) == report.unindexed.end())
                report.unindexed.push_back(shownAs);
            return false;
        }
        return true;
    };

    const bool isArchive = type == ImportType::WorkspaceArchive || type == ImportType::PatchArchive ||
                           type == ImportType::LegacyArchive;
    std::string extension;
    if (type == ImportType::Patch) extension = ".zvp2";
    else if (!isArchive) extension = "." + kit::splitPath(source).extension;
    std::string target, targetName;
    if (!makeUniqueFileName(folderPath, stem, extension, target, targetName)) return fail(kImportFailed);

    config.load(false);
    const bool convert = config.convertLegacyOnImport != 0;
    // An archive comes in as a folder of its name, and a converted bank as one of its stem: at the top of a
    // disk, a trash name would vanish from the library with the next rescan.
    if (isArchive || (type == ImportType::Bank && convert))
        if (const std::string trash = diskTrashNameRefusal(folderPath, isArchive ? targetName : stem); !trash.empty())
            return fail(std::string(kImportFailed) + "\n" + trash);
    switch (type) {
    case ImportType::Preset:
    case ImportType::LegacyPreset:
    case ImportType::Bank:
        if (type == ImportType::Preset || !convert) {
            // A file the index cannot read would sit in the library unlisted, and never say why: it is not
            // copied, and the import stops as after a copy that failed.
            if (!isIndexablePresetFile(source, &bank)) return failReading(kImportFailed);
            // Through a temporary, so a full disk leaves no truncated preset in the library, and never
            // over a file that took the name meanwhile.
            if (!kit::ensureFolder(folderPath) || !kit::copyFileAtomic(source, target, kAIResultMaxBytes, false, &why))
                return failWith(kImportFailed, why);
            index({{targetName, false}}, targetName);
            return true;
        }
        if (type == ImportType::LegacyPreset) {
            std::string bytes;
            // One that cannot be read whole (above the 4 MiB of a preset) is passed over, and the import
            // goes on.
            if (!model.readFile(source, bytes)) {
                report.leftOut.push_back(leftOutLine(stem));
                return true;
            }
            std::unique_ptr<Bank> conversion = makeConversionBank(bank);
            if (!conversion->loadLegacyPresetImage(bytes.data(), bytes.size())) return fail(leftOutLine(stem));
            Preset* preset = conversion->getCurrentWorkingPreset();
            std::string path, fileName;
            if (!makeUniqueFileName(folderPath, stem, ".zvp2", path, fileName)) return fail(kImportFailed);
            preset->setName(withoutExtension(fileName).c_str());
            preset->setFilePath(path);
            preset->setTag(indexer ? indexer->categoryForName(preset->getName()) : std::string());
            if (!panel_->writePresetFile(*preset, bank, &why)) return failWith(leftOutLine(stem), why);
            index({{fileName, false}}, fileName);
            return true;
        } else {
            const std::string failure = "Failed import bank " + stem + " into selected directory";
            std::unique_ptr<Bank> conversion = makeConversionBank(bank);
            if (!conversion->loadLegacyBankFile(source, false)) return failReading(failure);
            const std::string subfolder = normalizeSlashes(folderPath + "/" + stem);
            // The bank's folder may be there already (the bank imported before): one that is a link would
            // take the presets outside the workspace, and the next rescan would drop them.
            if (const LibraryFolder opened(config.workspaceDir, relativeForNew(stem)); !opened.writable())
                return fail(failure + "\n" + opened.refusal());
            // The 128 files are written into staging and moved in together: a full disk half-way
            // leaves none of them in the library.
            Staging staging(config.workspaceDir, folderPath, "import");
            if (!staging.ok()) return failWith(failure, staging.failure());
            std::vector<std::string> names;
            for (int32_t i = 0; i < 128; ++i) {
                Preset* preset = conversion->getWorkingPreset(i);
                std::string path, fileName;
                // Free in the target folder and among the names this bank already took.
                std::string base = presetFileBaseName(preset->getName());
                if (!makeUniqueFileName(subfolder, base, ".zvp2", path, fileName)) return fail(failure);
                for (int n = 1; std::find(names.begin(), names.end(), fileName) != names.end(); ++n)
                    if (!makeUniqueFileName(subfolder, base + " (" + std::to_string(n) + ")", ".zvp2", path, fileName))
                        return fail(failure);
                names.push_back(fileName);
                preset->setName(withoutExtension(fileName).c_str());
                preset->setFilePath(normalizeSlashes(staging.path() + "/" + fileName));
                preset->setTag(indexer ? indexer->categoryForName(preset->getName()) : std::string());
                if (!panel_->writePresetFile(*preset, bank, &why)) return failWith(failure, why);
            }
            if (!kit::ensureFolder(subfolder)) return fail(failure);
            // Noted before they move in, as an archive's folder is: the index lists them only afterwards.
            std::vector<ImportNoteEntry> noted;
            for (const std::string& name : names) noted.emplace_back(name, false);
            auto note = std::make_unique<ImportNote>(config.workspaceDir, subfolder, noted);
            std::vector<std::string> placed;
            std::string error;
            if (!moveStagedFilesInto(staging.path(), subfolder, names, placed, error)) return fail(failure);
            note->placed();
            // The folder and its presets in one go; the recount with them marks the folder it went into as
            // one that opens.
            std::vector<std::pair<std::string, bool>> entries{{stem, true}};
            for (const std::string& name : placed) entries.emplace_back(stem + "/" + name, false);
            const bool indexed = index(entries, stem + "/");
            // Listed, the note goes; else a rescan that gets through, or the next panel, lists them.
            if (indexed) note->remove();
            else rescan_->addImportNote(std::move(note));
            return true;
        }
    case ImportType::Patch: {
        Preset preset;
        if (!importSiblingPatchFile(source, preset, bank)) return failReading(kImportFailed);
        addCategoryTag(preset, indexer);
        preset.setFilePath(target);
        if (!panel_->writePresetFile(preset, bank, &why)) return failWith(kImportFailed, why);
        index({{targetName, false}}, targetName);
        return true;
    }
    case ImportType::WorkspaceArchive:
    case ImportType::LegacyArchive: {
        kit::ArchiveZipReader archive;
        if (!archive.open(source)) return failArchive();
        // Unpacked whole into staging and moved in as one folder: a refused or damaged archive, or a full
        // disk, leaves nothing behind. The extraction refuses absolute names, ".." and links.
        Staging staging(config.workspaceDir, folderPath, "import");
        const kit::ArchiveExtractResult result =
            staging.ok() ? archive.extractTo(staging.path(), kAIResultMaxBytes, kAIResultMaxEntries) : kit::ArchiveExtractResult{};
        // Refused whole: the box names the entry that refused it and why (a name outside the folder, a link).
        if (!result.ok) return failWith("Error: Failed to import workspace file", result.error.empty() ? staging.failure() : result.error);
        // A preset file the index cannot read would sit in the library unseen: it is left out and named,
        // and the rest comes in, however little that is (an empty folder for an archive of nothing else).
        if (!leaveOutUnreadablePresets(staging.path(), bank, report.leftOut))
            return fail("Error: Failed to import workspace file");
        if (!moveInNoted(staging, target, config.workspaceDir, *rescan_)) return fail("Error: Failed to import workspace file");
        rescanNeeded = true;
        return true;
    }
    case ImportType::PatchArchive: {
        kit::ArchiveZipReader archive;
        if (!archive.open(source)) return failArchive();
        if (archive.entries().size() > kAIResultMaxEntries) return fail(kImportFailed);
        Staging staging(config.workspaceDir, folderPath, "import");
        if (!staging.ok()) return failWith(kImportFailed, staging.failure());
        std::size_t total = 0;
        for (std::size_t i = 0; i < archive.entries().size(); ++i) {
            const kit::ArchiveZipReader::Entry& entry = archive.entries()[i];
            if (entry.isFolder || entry.isLink || !endsWith(entry.name, ".ovpatch")) continue;
            // An entry that names a place outside the new folder is left out.
            if (!kit::isConfinedEntryName(entry.name)) continue;
            if (entry.size > kAIResultMaxBytes - total) return fail(kImportFailed);
            const std::optional<std::string> text = archive.read(i, static_cast<std::size_t>(entry.size));
            // A damaged archive (an entry shorter or longer than its header says) is refused whole.
            if (!text || text->size() != entry.size) return fail(kImportFailed);
            total += text->size();
            const kit::PathParts parts = kit::splitPath(entry.name);
            Preset preset;
            // A patch that is none is left out and named; the others come in.
            if (!importSiblingPatchText(*text, withoutExtension(parts.fileName), preset, bank)) {
                report.leftOut.push_back(leftOutLine(withoutExtension(entry.name)));
                continue;
            }
            addCategoryTag(preset, indexer);
            const std::string relative =
                stripSlashes(normalizeSlashes(parts.folder + "/" + presetFileBaseName(preset.getName()) + ".zvp2"));
            if (!kit::isSafeEntryPath(staging.path(), relative)) continue;
            const std::string path = normalizeSlashes(staging.path() + "/" + relative);
            if (!kit::ensureFolder(normalizeSlashes(staging.path() + "/" + parts.folder))) return fail(kImportFailed);
            preset.setFilePath(path);
            if (!panel_->writePresetFile(preset, bank, &why)) return failWith(kImportFailed, why);
        }
        // An archive with no patch that came in gives its empty folder, as an empty one does.
        if (!moveInNoted(staging, target, config.workspaceDir, *rescan_)) return fail(kImportFailed);
        rescanNeeded = true;
        return true;
    }
    case ImportType::None:
        break;
    }
    return fail(kImportFailed);
}

// ---- export ----------------------------------------------------------------------------------------------

void BrowserOperations::exportSelection(int32_t format) {
    if (format < 0 || format > 3) return;
    const ImportFormat& type = kExportFormats[format];
    PresetManagerModel& model = *panel_->getModel();
    const BrowserFolder folder = model.selectedFolder;
    FileNameQuestion question;
    question.save = true;
    question.title = "Select output file name and format";
    question.defaultName = folder.name;
    question.types.push_back({type.description, type.extension});
    const std::vector<std::string> answer = panel_->askFileNames(question);
    std::string chosen = answer.empty() ? std::string() : answer.front();
    if (chosen.empty()) return;

    // "MyBank", "MyBank.zvk" and "MyBank.zip" all give "MyBank.zvk".
    const std::string extension = type.extension;
    while (chosen.size() > extension.size() && endsWith(chosen, extension)) chosen.resize(chosen.size() - extension.size() - 1);
    while (chosen.size() > 3 && endsWith(chosen, "zip")) chosen.resize(chosen.size() - 4);
    const std::string output = chosen + "." + extension;

    Config& config = *panel_->getConfig();
    Bank& bank = *panel_->getBank();
    const std::string folderPath = folder.absolutePath(config);
    const std::string failed = "Error: Failed to export presets.";
    // The archive is the user's own, not a part of the plug-in: the factory library takes none, wherever the
    // chooser reached it from.
    const MetadataStorage* index = panel_->getStorage();
    if (const std::string refused = factoryLibraryRefusal(output, index ? index->getFactoryFolder() : std::string());
        !refused.empty()) {
        const std::string bank = folder.isBank ? folder.relativePath : kit::splitPath(folderPath).stem;
        panel_->showMessage((format == 3 ? "Failed to export bank '" + bank + "'" : failed) + "\n" + refused);
        return;
    }
    kit::ZipWriter zip;
    BankExportSource source(bank);

    switch (format) {
    case 0:
        if (folder.isBank) {
            const std::optional<std::string> bytes = kit::readWholeFile(folderPath);
            if (!bytes || !zip.addBytes(kit::splitPath(folderPath).fileName, *bytes)) {
                panel_->showMessage(failed);
                return;
            }
        } else {
            // Every subfolder has an entry of its own, so that one with no preset in it comes back too.
            std::vector<std::string> folders;
            kit::walkFolder(folderPath, [&](const kit::FolderEntry& entry) {
                if (entry.isFolder) folders.push_back(entry.relativePath);
                return true;
            });
            for (const std::string& relative : folders) {
                std::error_code ec;
                if (fs::is_symlink(fs::symlink_status(fs::path(normalizeSlashes(folderPath + "/" + relative)), ec))) continue;
                if (!zip.addFolder(relative)) {
                    panel_->showMessage(failed);
                    return;
                }
            }
            for (const char* pattern : {".zvk", ".zvp", ".zvp2"}) {
                std::vector<std::string> files;
                kit::walkFolder(folderPath, [&](const kit::FolderEntry& entry) {
                    if (!entry.isFolder && endsWith(entry.relativePath, pattern)) files.push_back(entry.relativePath);
                    return true;
                });
                for (const std::string& relative : files) {
                    std::error_code ec;
                    const std::string path = normalizeSlashes(folderPath + "/" + relative);
                    if (fs::is_symlink(fs::symlink_status(fs::path(path), ec))) continue;
                    const std::optional<std::string> bytes = kit::readWholeFile(path);
                    if (!bytes || !zip.addBytes(relative, *bytes)) {
                        panel_->showMessage(failed);
                        return;
                    }
                }
            }
        }
        break;
    case 1:
        if (folder.isBank) {
            const kit::PathParts parts = kit::splitPath(folderPath);
            ConvertToOvpatchFileOp op(parts.folder, &zip, &source);
            op.process(parts.fileName, false);
        } else {
            ConvertToOvpatchFileOp op(folderPath, &zip, &source);
            walkDirectoryTree(folderPath, op);
        }
        break;
    case 2:
        if (folder.isBank) {
            std::unique_ptr<Bank> conversion = makeConversionBank(bank);
            if (!conversion->loadLegacyBankFile(folderPath, false)) {
                panel_->showMessage("Failed to export presets from bank '" + folder.relativePath + "'");
                return;
            }
            for (int32_t i = 0; i < 128; ++i) {
                conversion->selectPreset(i);
                std::size_t size = 0;
                const unsigned char* image = conversion->buildLegacyPresetImage(&size);
                const std::string entry = std::to_string(i + 1) + "." +
                                          presetFileBaseName(conversion->getCurrentWorkingPreset()->getName()) + ".zvp";
                if (image) zip.addBytes(entry, std::string_view(reinterpret_cast<const char*>(image), size));
            }
        } else {
            ConvertToLegacyPresetFileOp op(folderPath, &zip, &source);
            walkDirectoryTree(folderPath, op);
        }
        break;
    case 3:
        if (folder.isBank) {
            // Through a temporary, as every export: one cut short leaves neither a torn bank nor a temporary.
            if (std::string why; !kit::copyFileAtomic(folderPath, output, kit::kAnySize, false, &why, true))
                panel_->showMessage(withCause("Failed to export bank '" + folder.relativePath + "'", why));
        } else {
            std::unique_ptr<Bank> conversion = makeConversionBank(bank);
            const std::string notExported = "Failed to export bank '" + kit::splitPath(folderPath).stem + "'\n";
            // A list or a preset the index refused (another instance holds it) would make a bank of part of
            // the folder, or of none of it: the export stops before any file is written.
            std::vector<PresetListItem> presets;
            if (const StorageResult listed = panel_->getStorage()->getPresetsOfFolder(presets, folder.id, false, false, std::string());
                listed.isError()) {
                panel_->showMessage(notExported + listed.message);
                return;
            }
            for (std::size_t i = 0; i < presets.size() && i < 128; ++i) {
                std::unique_ptr<Preset> preset = model.loadPresetById(presets[i].id);
                if (!preset && model.lastLoadRefusedByIndex()) {
                    panel_->showMessage(notExported + model.lastLoadError);
                    return;
                }
                if (!preset) continue;  // unreadable: the slot keeps the new bank's preset
                preset->setNameString(stripNumberPrefix(preset->getName()));
                conversion->selectPreset(static_cast<int>(i));
                conversion->loadPreset(preset.get(), false);
            }
            // Written as the bank writes its file, with the cause of a write that failed.
            std::size_t size = 0;
            const unsigned char* image = conversion->buildLegacyBankImage(&size);
            if (std::string why; !image || !kit::writeFileAtomic(output, std::string_view(reinterpret_cast<const char*>(image), size), &why))
                panel_->showMessage(withCause("Failed to export bank '" + kit::splitPath(folderPath).stem + "'", why));
        }
        return;
    default:
        return;
    }
    if (std::string why; !zip.write(output, &why)) panel_->showMessage(withCause(failed, why));
}
