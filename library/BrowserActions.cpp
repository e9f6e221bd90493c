#include "library/BrowserActions.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/Config.h"
#include "core/EventBus.h"
#include "core/PresetEvents.h"
#include "library/BrowserIdleWorkers.h"
#include "library/BrowserPanel.h"
#include "library/BrowserPaths.h"
#include "library/BrowserText.h"
#include "library/PresetManagerModel.h"
#include "platform/kit/Files.h"
#include "platform/kit/PathParts.h"
#include "platform/os/MountPoints.h"
#include "platform/os/Trash.h"
#include "storage/Bank.h"
#include "storage/FolderItem.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"
#include "storage/StorageResult.h"

namespace fs = std::filesystem;

namespace {

std::string workspaceKey(const std::string& relativePath) { return ":w:" + relativePath; }

std::string joinRelative(const std::string& parent, const std::string& name) {
    return stripSlashes(normalizeSlashes(parent + "/" + name));
}

std::string workspaceRoot(Config& config) {
    config.load(false);
    return normalizeSlashes(config.workspaceDir);
}

bool pathExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(fs::path(path), ec));
}

// The box of an action refused before anything was written: its own failure line, the cause, what stays.
std::string refusedText(const std::string& failure, const std::string& cause, const std::string& notDone) {
    return failure + "\n" + cause + "\n" + notDone;
}

// Why a rename cannot take a name the library does not list (the validators refuse a listed one): what
// stands there, by its path in the workspace (shown). A link the library does not follow, or a file or
// folder not indexed (made beside the library, or not rescanned since).
std::string takenNameCause(const std::string& shown, const std::string& absolute) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(fs::path(absolute), ec);
    if (fs::is_symlink(status)) return "'" + shown + "' is there already: a link, which the library does not follow.";
    return "'" + shown + "' is there already: a " + (fs::is_directory(status) ? "folder" : "file") +
           " the library does not list (a rescan adds it).";
}

// The directory part of a '/'-separated path; empty for a single component.
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void announceFolder(BrowserPanel& panel) {
    LeftRowSelectedEvent selected(nullptr, nullptr, 0);
    selected.folderId = panel.getModel()->selectedFolder.id;
    selected.scrollToLoaded = true;
    panel.postEvent(selected);
}

}  // namespace

// ---- GUIAction -------------------------------------------------------------------------------------------

GUIAction::GUIAction(BrowserPanel* panel, int32_t dialogId) : Action(panel->getEventBus(), dialogId), panel(panel) {
    subscribeToAnswers();
}

GUIAction::~GUIAction() { errorText.clear(); }

void GUIAction::takeTexts(MessageDialogCloseResultEvent* answer) {
    if (auto* texts = dynamic_cast<TextMessageDialogCloseResultEvent*>(answer)) {
        initialText = texts->initialText;
        enteredText = texts->enteredText;
    }
}

bool GUIAction::storageFailure(const StorageResult& result) {
    errorText = result.message;
    return false;
}

bool GUIAction::storageFailure(const StorageResult& result, const std::string& files) {
    // A taken name is refused before anything is touched, and its text says all there is to say.
    errorText = result.isNameTaken() ? result.message : result.message + "\n" + files;
    return false;
}

// ---- folders ---------------------------------------------------------------------------------------------

bool CreateFolderAction::execute(MessageDialogCloseResultEvent* answer) {
    errorText.clear();
    takeTexts(answer);
    PresetManagerModel& model = *panel->getModel();
    MetadataStorage& storage = *panel->getStorage();
    Config& config = *panel->getConfig();
    const std::string& name = enteredText;
    const BrowserFolder folder = model.selectedFolder;
    const std::string newAbsolute = normalizeSlashes(folder.absolutePath(config) + "/" + name);
    const std::string newRelative = joinRelative(folder.relativePath, name);
    const std::string failure = "Failed to create folder '" + name + "'";
    // The validator refuses these too; a name that climbs out of the workspace never reaches the disk.
    if (name.empty() || isDotName(name) || name.find_first_of("/\\") != std::string::npos || folder.isFactory) {
        errorText = failure;
        return false;
    }
    const char* const notCreated = "The folder was not created.";
    // The folder it goes into, as listed: one removed since is not made again with it.
    if (const LibraryFolder parent(workspaceRoot(config), folder.relativePath, LibraryFolder::kRefused); !parent.writable()) {
        errorText = refusedText(failure, parent.refusal(), notCreated);
        return false;
    }
    // Opened as the new folder itself: the name may be taken by an unlisted link, which the library
    // would not follow.
    const LibraryFolder opened(workspaceRoot(config), newRelative);
    if (!opened.writable()) {
        errorText = refusedText(failure, opened.refusal(), notCreated);
        return false;
    }
    if (const std::string trash = diskTrashNameRefusal(folder.absolutePath(config), name); !trash.empty()) {
        errorText = refusedText(failure, trash, notCreated);
        return false;
    }

    StorageResult result = storage.beginExclusive(false);
    if (result.isError()) return storageFailure(result, notCreated);
    result = storage.addFolder(folder.id, newRelative, name);
    if (result.isError()) return storageFailure(result, notCreated);
    const bool existed = pathExists(newAbsolute);
    if (std::string why; !kit::ensureFolder(newAbsolute, &why)) {
        storage.rollback();
        errorText = refusedText(failure, why + ".", notCreated);
        return false;
    }
    result = storage.commit();
    if (result.isError()) {
        // The index did not take the folder: the empty folder made for it goes again, so that no folder
        // sits on disk unlisted.
        std::error_code ec;
        if (!existed && fs::remove(fs::path(newAbsolute), ec)) return storageFailure(result, notCreated);
        return storageFailure(result, "The folder stays on disk; a rescan adds it to the library.");
    }

    panel->addExpandedFolderKey(workspaceKey(folder.relativePath));
    panel->setSelectedFolderKey(workspaceKey(newRelative));
    // Made and listed: a tree the lock keeps from being read again says so, or the user would make it
    // again and meet the name taken.
    panel->rebuildFolderTree("The folder '" + name + "' was created; a rescan shows it in the list.");
    // The new folder is the selection now: its buttons replace those of the folder it was made in
    // (under the user root RENAME and DELETE were off and would stay so).
    panel->updateFolderButtons();
    announceFolder(*panel);
    return true;
}

bool RenameFolderAction::execute(MessageDialogCloseResultEvent* answer) {
    errorText.clear();
    takeTexts(answer);
    if (enteredText == initialText) return true;
    PresetManagerModel& model = *panel->getModel();
    MetadataStorage& storage = *panel->getStorage();
    Config& config = *panel->getConfig();
    const BrowserFolder folder = model.selectedFolder;

    std::string newName = enteredText;
    if (folder.isBank) {
        const std::string lower = lowerAscii(newName);
        if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, ".zvk") != 0) newName += ".zvk";
    }
    const std::string oldAbsolute = folder.absolutePath(config);
    const std::string newAbsolute = normalizeSlashes(directoryOf(normalizeSlashes(oldAbsolute)) + "/" + newName);
    const std::string newRelative = joinRelative(directoryOf(folder.relativePath), newName);
    const std::string root = workspaceRoot(config);
    const std::string failure = "Failed to rename folder '" + folder.name + "'";
    // Only a folder of the workspace is renamed, to a free name beside it.
    if (enteredText.empty() || isDotName(enteredText) || newName.find_first_of("/\\") != std::string::npos ||
        folder.isFactory || stripSlashes(folder.relativePath).empty()) {
        errorText = failure;
        return false;
    }
    const char* const notRenamed = "The folder was not renamed.";
    if (pathExists(newAbsolute)) {
        errorText = refusedText(failure, takenNameCause(newRelative, newAbsolute), notRenamed);
        return false;
    }
    // A bank is renamed in its folder; a folder is opened itself, so that one that became a link is refused.
    const LibraryFolder opened(root, folder.filesFolderInWorkspace());
    if (!opened.writable()) {
        errorText = refusedText(failure, opened.refusal(), notRenamed);
        return false;
    }
    if (const std::string trash = diskTrashNameRefusal(directoryOf(normalizeSlashes(oldAbsolute)), newName); !trash.empty()) {
        errorText = refusedText(failure, trash, notRenamed);
        return false;
    }

    StorageResult result = storage.beginExclusive(false);
    if (result.isError()) return storageFailure(result, notRenamed);
    result = storage.renameFolder(folder.id, newRelative, newName);
    if (result.isError()) return storageFailure(result, notRenamed);
    std::error_code ec;
    fs::rename(fs::path(oldAbsolute), fs::path(newAbsolute), ec);
    if (ec) {
        storage.rollback();
        errorText = refusedText(failure, "cannot rename it to '" + newName + "': " + ec.message() + ".", notRenamed);
        return false;
    }
    result = storage.commit();
    if (result.isError()) {
        // The index keeps the old name: so does the folder on disk.
        fs::rename(fs::path(newAbsolute), fs::path(oldAbsolute), ec);
        if (!ec) return storageFailure(result, notRenamed);
        return storageFailure(result, "On disk the folder is named '" + newName + "' now; a rescan lists it under that name.");
    }

    panel->setSelectedFolderKey(workspaceKey(newRelative));
    if (folder.isExpanded) panel->addExpandedFolderKey(workspaceKey(newRelative));
    panel->rebuildFolderTree();
    panel->updateFolderButtons();
    announceFolder(*panel);
    return true;
}

bool DeleteFolderAction::execute(MessageDialogCloseResultEvent*) {
    errorText.clear();
    PresetManagerModel& model = *panel->getModel();
    MetadataStorage& storage = *panel->getStorage();
    Config& config = *panel->getConfig();
    const int32_t id = model.selectedFolder.id;
    const std::string path = model.selectedFolder.absolutePath(config);
    const std::string failure = "Failed to delete folder '" + model.selectedFolder.name + "'";
    const char* const notDeleted = "The folder was not deleted.";
    // The workspace root, the factory library and anything outside the workspace are never trashed.
    if (model.selectedFolder.isFactory || stripSlashes(model.selectedFolder.relativePath).empty()) {
        errorText = failure;
        return false;
    }
    const LibraryFolder opened(workspaceRoot(config), model.selectedFolder.filesFolderInWorkspace());
    if (!opened.writable()) {
        errorText = refusedText(failure, opened.refusal(), notDeleted);
        return false;
    }
    // A disk mounted in the folder would go to the trash with it, and emptying the trash would erase it.
    if (opened.isOpen()) {
        bool mounted = false;
        std::string below, why;
        if (!os::mountPointAtOrBelow(path, mounted, below, why)) {
            errorText = refusedText(failure, why, notDeleted);
            return false;
        }
        if (mounted) {
            // Named as the library shows it.
            const std::string mountPoint = stripSlashes(model.selectedFolder.relativePath) + (below.empty() ? "" : "/" + below);
            errorText = refusedText(failure, "A disk is mounted on '" + mountPoint + "' in it: emptying the trash would erase that disk.",
                                    notDeleted);
            return false;
        }
    }
    // The index is asked before the folder moves: a row left for a folder in the Trash would list
    // presets whose files are gone.
    StorageResult result = storage.checkWritable();
    if (result.isError()) return storageFailure(result, notDeleted);
    std::string whyNot;
    if (pathExists(path) && !os::moveToTrash(path, &whyNot)) {
        errorText = refusedText(failure, whyNot, notDeleted);
        return false;
    }

    result = storage.deleteFolder(id);
    if (result.isError()) return storageFailure(result, "The folder is in the Trash; it stays listed until a rescan.");
    // Nothing is selected any more: a folder button left on the deleted folder would create, rename
    // or delete at its stale path (NEW recreated it on disk under a row the tree never shows).
    model.selectedFolder = BrowserFolder();
    panel->setSelectedFolderKey(std::string());
    panel->rebuildFolderTree();
    panel->reloadPresetTable();
    panel->updateFolderButtons();

    PresetRecord record;
    result = storage.getPresetById(model.selectedPreset.id, record);
    if (result.isError()) return storageFailure(result);
    if (model.selectedPreset.id >= 0 && record.id < 0) model.selectedPreset.id = -1;
    panel->queueRecountAndRefresh();
    return true;
}

// ---- presets ---------------------------------------------------------------------------------------------

bool PresetSaveAsActionBase::execute(MessageDialogCloseResultEvent* answer) {
    errorText.clear();
    takeTexts(answer);
    PresetManagerModel& model = *panel->getModel();
    MetadataStorage& storage = *panel->getStorage();
    Config& config = *panel->getConfig();
    Bank& bank = *panel->getBank();
    const std::string name = enteredText;
    if (name.empty() || name.find_first_of("/\\") != std::string::npos) {
        errorText = "Failed to save preset '" + name + "'";
        return false;
    }
    Preset* preset = bank.getWorkingPreset(-1);

    int32_t newId = -1;
    if (savedId_ >= 0 && savedName_ == name) {
        newId = savedId_;  // the file and its row exist; only the read-back failed last time
    } else {
        savedId_ = -1;
        bank.storeParametersToCurrent();
        preset = bank.getWorkingPreset(-1);
        // Until the new file and its row are both in place the working preset stays what it was: a name
        // and path kept from a refused request would be where a later save writes, a file with no row.
        const Preset before(*preset);
        auto refuse = [&](bool result) {
            *preset = before;
            return result;
        };
        preset->setName(name.c_str());
        const BrowserFolder folder = model.selectedFolder;
        preset->setFilePath(normalizeSlashes(folder.folderPathInWorkspace(config) + "/" + name + ".zvp2"));
        // A bank is shown as a folder, but its new presets are files beside it, in its parent's row.
        int32_t folderId = folder.id;
        if (folder.isBank) {
            FolderItem row;
            StorageResult read = storage.getFolderById(folder.id, row);
            if (read.isError()) return refuse(storageFailure(read));
            folderId = row.parentId;
        }

        const char* const notSaved = "The preset was not saved.";
        const LibraryFolder opened(workspaceRoot(config), folder.filesFolderInWorkspace(), LibraryFolder::kRefused);
        if (!opened.writable()) {
            errorText = refusedText("Failed to save preset '" + name + "'", opened.refusal(), notSaved);
            return refuse(false);
        }
        StorageResult result = storage.beginExclusive(false);
        if (result.isError()) return refuse(storageFailure(result, notSaved));
        result = storage.addPreset(folderId, name, name + ".zvp2", preset->isFavorite() != 0, newId);
        if (result.isError()) return refuse(storageFailure(result, notSaved));
        const bool existed = pathExists(preset->getFilePath());
        if (dialogId == kCreatePresetDialog) {
            config.load(false);
            preset->setAuthor(config.defaultAuthor);
            preset->setVendor(config.defaultVendor);
        }
        if (std::string why; !panel->writePresetFile(*preset, bank, &why)) {
            storage.rollback();
            errorText = "Failed to save preset '" + name + "'\n" + why + ".\nIts file could not be written; the preset was not saved.";
            return refuse(false);
        }
        result = storage.commit();
        if (result.isError()) {
            // The index did not take the row: the file written for it goes again.
            std::error_code ec;
            if (!existed && fs::remove(fs::path(preset->getFilePath()), ec)) return refuse(storageFailure(result, notSaved));
            return refuse(storageFailure(result, "The preset file stays in the workspace folder; a rescan adds it to the library."));
        }
        model.presetModified = false;
    }

    PresetRecord record;
    StorageResult read = storage.getPresetById(newId, record);
    if (read.isError()) {
        savedId_ = newId;
        savedName_ = name;
        if (EventBus* bus = panel->getEventBus()) showStorageError(read, *bus);
        return false;
    }
    savedId_ = -1;
    preset->setDatabaseId(newId);
    preset->setLocationJson(record.toJson());
    OnPresetReloadedEvent reloaded(preset, -1, 0, false);
    panel->postEvent(reloaded);

    PresetManagerModel* m = panel->getModel();
    auto* recount = new RebuildPresetCounterIdleWorker(&m->getWorkspace(), &config, panel->getEventBus(), -1);
    recount->chain(new HighlightLoadedPresetIdleWorker(panel->getEventBus()));
    panel->enqueueIdleWorker(recount);
    return true;
}

bool DeletePresetsAction::execute(MessageDialogCloseResultEvent*) {
    errorText.clear();
    PresetManagerModel& model = *panel->getModel();
    MetadataStorage& storage = *panel->getStorage();
    const std::string root = workspaceRoot(*panel->getConfig());
    // A new request takes the selected rows; a Retry the presets its box named.
    if (!answersRetry()) {
        requestIds_.clear();
        for (const TableItem& row : panel->selectedTableRows()) requestIds_.push_back(row.id);
    }
    const std::vector<int32_t> request = requestIds_;
    // The index is asked before any file moves: a row left for a file in the Trash fails to load.
    if (StorageResult writable = storage.checkWritable(); writable.isError())
        return storageFailure(writable, "The presets were not deleted.");
    std::vector<int32_t> ids;
    // The presets no Trash takes keep their files and their rows; the box names them, with the first cause.
    std::vector<std::string> kept;
    std::vector<int32_t> keptIds;
    std::string cause;
    os::TrashAction trash;
    for (const int32_t id : request) {
        PresetRecord record;
        StorageResult result = storage.getPresetById(id, record);
        if (result.isError())
            return storageFailure(result, ids.empty() ? "The presets were not deleted."
                                                      : "The files of the presets before it are in the Trash; they stay "
                                                        "listed until a rescan.");
        if (record.id < 0) continue;
        // Factory presets and entries of legacy banks have no file of their own in the workspace: the
        // path built from them would name a user's file of the same relative path, or the whole bank.
        if (record.isFactory || record.type == 2) continue;
        const std::string file = normalizeSlashes(root + "/" + record.folderPath + "/" + record.fileName);
        std::error_code ec;
        std::string whyNot;
        // A preset of a folder that became a link keeps its file and its row, named as one no Trash took.
        const LibraryFolder folder(root, record.folderPath);
        if (!folder.writable() || record.fileName.empty() || isDotName(record.fileName) || record.fileName.find('/') != std::string::npos) {
            kept.push_back(record.name);
            keptIds.push_back(record.id);
            if (cause.empty()) cause = folder.writable() ? "Its file name leads out of its folder." : folder.refusal();
            continue;
        }
        // A preset that is a symbolic link goes to the trash as the link itself; what it points to stays.
        const fs::file_status status = fs::symlink_status(fs::path(file), ec);
        if ((fs::is_regular_file(status) || fs::is_symlink(status)) && !trash.move(file, &whyNot)) {
            kept.push_back(record.name);
            keptIds.push_back(record.id);
            if (cause.empty()) cause = whyNot;
            continue;
        }
        ids.push_back(record.id);
    }
    if (!kept.empty() && ids.empty()) {
        requestIds_ = keptIds;
        return presetsKept(kept, cause);
    }
    StorageResult result = storage.deletePreset(ids);
    if (result.isError())
        return storageFailure(result, "The preset files are in the Trash; they stay listed until a rescan.");
    requestIds_ = keptIds;
    panel->reloadPresetTable();
    if (model.showHistory) panel->reloadHistory();
    panel->queueRecountAndRefresh();
    panel->showPresetInfo(nullptr);
    return kept.empty() || presetsKept(kept, cause);
}

std::string keptPresetsText(const std::vector<std::string>& names, const std::string& cause,
                            const std::function<bool(const std::string&)>& shows) {
    if (names.size() == 1) return "Failed to delete preset '" + names.front() + "'\n" + cause + "\nThe preset was not deleted.";
    // The first named of them, and how many more where the box cannot show them all: a text of
    // thousands of names costs seconds to lay out, for a box that shows a few lines of it.
    const auto told = [&](std::size_t named) {
        return "Failed to delete " + std::to_string(names.size()) + " presets: " + quotedNames(names, named) +
               (named < names.size() ? "." : "") + "\n" + cause + "\nThey were not deleted.";
    };
    // The most names shown whole, found by doubling, then by halving between the most that fitted and the
    // fewest that did not: no text asked about is more than twice as long as the one shown.
    std::size_t fits = 1, tooMany = 0;
    while (tooMany == 0 && fits < names.size()) {
        const std::size_t more = std::min(2 * fits, names.size());
        (shows(told(more)) ? fits : tooMany) = more;
    }
    while (tooMany > fits + 1) {
        const std::size_t middle = fits + (tooMany - fits) / 2;
        (shows(told(middle)) ? fits : tooMany) = middle;
    }
    // The whole list may be shorter than all names but one and how many more, where the search stops: it is
    // asked about too, within the same bound.
    if (fits < names.size() && tooMany != names.size()) {
        std::string whole = told(names.size());
        if (whole.size() <= 2 * told(fits).size() && shows(whole)) return whole;
    }
    return told(fits);
}

bool DeletePresetsAction::presetsKept(const std::vector<std::string>& names, const std::string& cause) {
    errorText = keptPresetsText(names, cause, [this](const std::string& text) { return panel->messageBoxShowsWhole(text); });
    return false;
}

bool RenamePresetAction::execute(MessageDialogCloseResultEvent* answer) {
    errorText.clear();
    takeTexts(answer);
    if (initialText == enteredText) return true;
    // The button follows the table's selection, so the selected row is the one renamed.
    const std::vector<TableItem> rows = panel->selectedTableRows();
    if (rows.size() != 1) return true;
    PresetManagerModel& model = *panel->getModel();
    MetadataStorage& storage = *panel->getStorage();
    Bank& bank = *panel->getBank();
    const std::string root = workspaceRoot(*panel->getConfig());
    const int32_t id = rows.front().id;

    PresetRecord record;
    StorageResult result = storage.getPresetById(id, record);
    if (result.isError()) return storageFailure(result);
    if (record.id < 0 || record.isFactory || enteredText.empty() ||
        enteredText.find_first_of("/\\") != std::string::npos) {
        errorText = "Failed to rename preset";
        return false;
    }
    const char* const notRenamed = "The preset was not renamed.";
    if (record.type != 2) {
        const LibraryFolder folder(root, record.folderPath);
        if (!folder.writable()) {
            errorText = refusedText("Failed to rename preset", folder.refusal(), notRenamed);
            return false;
        }
    }
    // The index is asked before the file is renamed: a row left with the old name names no file.
    if (StorageResult writable = storage.checkWritable(); writable.isError()) return storageFailure(writable, notRenamed);
    const std::string oldFile = normalizeSlashes(root + "/" + record.folderPath + "/" + record.fileName);
    std::string newFile = oldFile;
    // A legacy bank's entry keeps its bank's file; only the index and the working preset change.
    if (record.type != 2) {
        const std::size_t dot = record.fileName.find_last_of('.');
        const std::string extension = dot == std::string::npos ? std::string() : record.fileName.substr(dot);
        newFile = normalizeSlashes(root + "/" + record.folderPath + "/" + enteredText + extension);
        std::error_code ec;
        if (isDotName(record.fileName) || record.fileName.find('/') != std::string::npos) {
            errorText = "Failed to rename preset";
            return false;
        }
        if (pathExists(newFile)) {
            errorText = refusedText("Failed to rename preset",
                                    takenNameCause(joinRelative(record.folderPath, enteredText + extension), newFile), notRenamed);
            return false;
        }
        fs::rename(fs::path(oldFile), fs::path(newFile), ec);
        if (ec) {
            errorText = "Failed to rename preset\nIts file could not be renamed: " + ec.message() + "; the preset was not renamed.";
            return false;
        }
    }
    result = storage.renamePreset(id, enteredText);
    if (result.isError()) {
        // The index keeps the old name: so does the file.
        std::error_code ec;
        if (newFile != oldFile) fs::rename(fs::path(newFile), fs::path(oldFile), ec);
        if (!ec) return storageFailure(result, notRenamed);
        return storageFailure(result, "The file is named '" + kit::splitPath(newFile).fileName +
                                          "' now; a rescan lists the preset under that name.");
    }
    // The row as the rename left it, without asking the index again: another instance may hold it by now,
    // and the old record would send a later save to the old file's name.
    record.name = enteredText;
    if (record.type != 2) record.fileName = kit::splitPath(newFile).fileName;

    if (id == model.selectedPreset.id) {
        bank.storeParametersToCurrent();
        Preset* preset = bank.getWorkingPreset(-1);
        preset->setName(enteredText.c_str());
        preset->setLocationJson(record.toJson());
        preset->setFilePath(newFile);
        model.selectedPreset.name = enteredText;
        OnPresetReloadedEvent reloaded(preset, -1, 0, false);
        panel->postEvent(reloaded);
        ReloadChunkEvent reload;
        panel->postEvent(reload);
    } else {
        panel->reloadPresetTable();
        panel->relayoutPresetTable(true);
    }
    return true;
}

bool ClearHistoryAction::execute(MessageDialogCloseResultEvent*) {
    errorText.clear();
    PresetManagerModel& model = *panel->getModel();
    StorageResult result = panel->getStorage()->clearHistory();
    if (result.isError()) return storageFailure(result);
    if (model.showHistory) panel->reloadHistory();
    model.browseList.clear();
    PresetsToBrowseListChangedEvent changed(&model.browseList);
    panel->postEvent(changed);
    return true;
}

// ---- validators ------------------------------------------------------------------------------------------

bool CreateFolderValidator::check(const std::string& text, int32_t parentId, std::string& errorText) {
    if (text.empty()) {
        errorText = "New folder name should contain at least 1 character";
        return false;
    }
    if (text.find_first_of("/\\") != std::string::npos || isDotName(text)) {
        errorText = "Folder name contains invalid character";
        return false;
    }
    bool exists = false;
    StorageResult result = panel->getStorage()->folderNameExists(parentId, text, exists);
    if (result.isError()) {
        errorText = result.message;
        return false;
    }
    if (exists) {
        errorText = "Folder '" + text + "' is already exists";
        return false;
    }
    return true;
}

bool CreateFolderValidator::validate(const std::string& text, const std::string&, std::string& errorText, bool) {
    errorText.clear();
    return check(text, panel->getModel()->selectedFolder.id, errorText);
}

bool RenameFolderValidator::validate(const std::string& text, const std::string& reference, std::string& errorText,
                                     bool opening) {
    errorText.clear();
    if (opening || text == reference) return true;
    FolderItem row;
    StorageResult result = panel->getStorage()->getFolderById(panel->getModel()->selectedFolder.id, row);
    if (result.isError()) {
        errorText = result.message;
        return false;
    }
    return check(text, row.parentId, errorText);
}

bool checkPresetNameForm(const std::string& name, std::string& errorText) {
    if (name.empty()) {
        errorText = "Preset name should contain at least 1 character";
        return false;
    }
    if (name.find_first_of("/\\") != std::string::npos) {
        errorText = "Preset name contains invalid character";
        return false;
    }
    if (name.size() > CreatePresetValidator::kMaxNameBytes) {
        errorText = "Preset name is too long";
        return false;
    }
    return true;
}

bool CreatePresetValidator::validate(const std::string& text, const std::string&, std::string& errorText, bool) {
    errorText.clear();
    if (!checkPresetNameForm(text, errorText)) return false;
    bool exists = false;
    StorageResult result = panel->getStorage()->presetNameExists(panel->getModel()->selectedFolder.id, text, exists);
    if (result.isError()) {
        errorText = result.message;
        return false;
    }
    if (exists) {
        errorText = "Preset '" + text + "' is already exists";
        return false;
    }
    return true;
}

bool RenamePresetValidator::validate(const std::string& text, const std::string& reference, std::string& errorText,
                                     bool opening) {
    errorText.clear();
    if (opening || text == reference) return true;
    return CreatePresetValidator::validate(text, reference, errorText, opening);
}
