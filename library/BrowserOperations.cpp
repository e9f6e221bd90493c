/*
 * Carries out the browser panel's commands on folders and presets. Commands that need a name or a
 * yes/no answer change nothing here: they post a dialog event that carries an action id and, for
 * names, a validator. Copying only notes the chosen items in a clipboard, and the files are read
 * when the paste runs. A paste first asks whether the index and the target folder accept writes,
 * then copies files one by one and hands each copy to an indexer, so that disk and index stay in
 * step. Boxes that must outlast a refresh are queued as idle workers behind it.
 */
#include "library/BrowserOperations.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/Config.h"
#include "core/DialogEvents.h"
#include "core/PresetEvents.h"
#include "core/PresetRecord.h"
#include "library/AIResultInstaller.h"
#include "library/BrowserIdleWorkers.h"
#include "library/BrowserPanel.h"
#include "library/BrowserPaths.h"
#include "library/BrowserText.h"
#include "library/IdleWorkerBase.h"
#include "library/PresetFileWriter.h"
#include "library/PresetManagerModel.h"
#include "platform/kit/Files.h"
#include "platform/kit/FolderTree.h"
#include "platform/kit/PathParts.h"
#include "storage/Bank.h"
#include "storage/FolderItem.h"
#include "storage/MetadataStorage.h"
#include "storage/NewFileIndexer.h"
#include "storage/Preset.h"
#include "storage/StorageResult.h"

namespace fs = std::filesystem;

namespace {

// Three answers, so that a check that failed is not taken for a free name.
enum class Existence { Exists, Missing, Unknown };

// Looks at the path itself without following a link, so a link whose target is gone still counts
// as Exists and its name is taken. A plain "not found" error means Missing; another error, such as
// a denied permission, gives Unknown.
Existence existence(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(fs::path(path), ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return Existence::Unknown;
    return fs::exists(status) ? Existence::Exists : Existence::Missing;
}

// " copy", then " copy 1", " copy 2", ... after base; false when the check cannot tell or none is free.
bool findCopyName(const std::string& folder, const std::string& base, const std::string& extension, std::string& path) {
    // With base "Lead" and extension ".zvp2" the tries are "Lead copy.zvp2", "Lead copy 1.zvp2"
    // and so on. path is overwritten on each try, so it is a usable result only when true is
    // returned.
    for (int32_t n = 0; n <= 99999; ++n) {
        path = normalizeSlashes(folder + "/" + base + " copy" + (n == 0 ? std::string() : " " + std::to_string(n)) +
                                extension);
        const Existence e = existence(path);
        if (e == Existence::Unknown) return false;
        if (e == Existence::Missing) return true;
    }
    return false;
}

}  // namespace

// The same panel pointer goes to the actions, the validators and the rescan thread, and the
// methods use it without a null check. The validators are members because dialog events carry
// their addresses beyond the method that posts them.
BrowserOperations::BrowserOperations(BrowserPanel* panel)
    : panel_(panel),
      createFolderAction_(std::make_unique<CreateFolderAction>(panel)),
      renameFolderAction_(std::make_unique<RenameFolderAction>(panel)),
      deleteFolderAction_(std::make_unique<DeleteFolderAction>(panel)),
      presetCreateAction_(std::make_unique<PresetCreateAction>(panel)),
      deletePresetsAction_(std::make_unique<DeletePresetsAction>(panel)),
      renamePresetAction_(std::make_unique<RenamePresetAction>(panel)),
      clearHistoryAction_(std::make_unique<ClearHistoryAction>(panel)),
      createFolderValidator_(panel),
      renameFolderValidator_(panel),
      createPresetValidator_(panel),
      renamePresetValidator_(panel),
      rescan_(std::make_unique<RescanWorkspaceThread>(panel)) {}

// The rescan thread was given the panel, so it is stopped and joined before the members here are
// destroyed.
BrowserOperations::~BrowserOperations() { rescan_->abortAndJoin(); }

// A folder without the factory flag belongs to the workspace, which is why callers pass a default
// BrowserFolder() to get the workspace root. The config is loaded again on each such call, so the
// answer follows a changed workspace setting.
std::string BrowserOperations::rootOf(const BrowserFolder& folder) {
    if (folder.isFactory) return normalizeSlashes(factoryPresetsDir());
    Config& config = *panel_->getConfig();
    config.load(false);
    return normalizeSlashes(config.workspaceDir);
}

// True means the caller must stop, and the user has been told. files is a sentence about what
// became of the files; it goes on its own line below the storage's message, while the error code
// is kept as it was.
bool BrowserOperations::refusedByIndex(const std::string& files) {
    MetadataStorage& storage = *panel_->getStorage();
    if (storage.getDatabasePath().empty()) return false;  // no index to miss the files
    const StorageResult writable = storage.checkWritable();
    if (!writable.isError()) return false;
    showStorageError(StorageResult{writable.code, writable.message + "\n" + files}, *panel_->getEventBus());
    return true;
}

// Handles a copy that reached the disk but that the indexer refused. Call it straight after the
// failed indexFile, because the text is built from indexer.failure(). It returns false so that
// pasteOne can pass the result on as "stop"; releasing the indexer stays with the caller.
bool BrowserOperations::copyNotIndexed(NewFileIndexer& indexer, const std::string& copy, bool isFolder, const std::string& more) {
    // A folder is removed only while empty: what went into it was indexed before.
    const std::string path = isFolder ? copy.substr(0, copy.find_last_not_of('/') + 1) : copy;
    std::error_code ec;
    // fs::remove takes a file or an empty folder and fails on a folder that still holds something,
    // so content already pasted cannot be lost here. Either outcome is told, as the user needs to
    // know whether the copy is still there.
    const bool removed = fs::remove(fs::path(path), ec) && !ec;
    // The trailing slashes were cut above, so a folder path such as "/lib/Pads/" yields the name
    // "Pads".
    const std::string name = kit::splitPath(path).fileName;
    const std::string files = removed ? "The paste stopped at '" + name + "': the index did not take that copy, so it was removed."
                                      : "The paste stopped at '" + name + "': that copy stays on disk; a rescan adds it to the library.";
    panel_->queueRecountAndRefresh();
    // Behind the refresh, which closes the message box.
    panel_->enqueueIdleWorker(new ShowMessageIdleWorker(
        panel_->getEventBus(), makeStorageResult(indexer.failure()).message + "\n" + files + more, "Workspace action error"));
    return false;
}

// The result may be null, and the pastes then copy files without indexing them. A paste that got
// an indexer calls forget() on it before it returns, whichever way it ends.
NewFileIndexer* BrowserOperations::openIndexer() {
    Config& config = *panel_->getConfig();
    config.load(false);
    return panel_->getStorage()->createNewFileIndexer(normalizeSlashes(config.workspaceDir), false);
}

// ---- folders ---------------------------------------------------------------------------------------------

void BrowserOperations::createFolder() {
    std::string name;
    // Storage proposes a name that is unique under the selected folder. If the index cannot
    // answer, the error is shown and no dialog opens.
    StorageResult result = panel_->getStorage()->makeUniqueFolderName(panel_->getModel()->selectedFolder.id, name);
    if (result.isError()) {
        showStorageError(result, *panel_->getEventBus());
        return;
    }
    ShowTextEditDialogEvent dialog(name, "Enter new folder name:", GUIAction::kCreateFolderDialog,
                                   &createFolderValidator_, "Create new folder");
    panel_->postEvent(dialog);
}

void BrowserOperations::renameFolder() {
    // A text box needs something to start from, so a folder without a name is offered as
    // "Untitled".
    const std::string& name = panel_->getModel()->selectedFolder.name;
    ShowTextEditDialogEvent dialog(name.empty() ? std::string("Untitled") : name, "Enter new folder name:",
                                   GUIAction::kRenameFolderDialog, &renameFolderValidator_, "Rename folder");
    panel_->postEvent(dialog);
}

void BrowserOperations::deleteFolder() {
    const std::string text = "Do you want to delete '" + panel_->getModel()->selectedFolder.name + "' ?";
    ShowMessageYesNoDialogEvent question(&text, DialogButtons::YesNoSet, GUIAction::kDeleteFolderDialog, std::string());
    panel_->postEvent(question);
}

// Keeps a description of the folder, not its files. What is on disk when pasteFolder runs is what
// gets copied, and changing the selection afterwards does not alter the clipboard.
void BrowserOperations::copySelectedFolder() {
    folderClipboard = panel_->getModel()->selectedFolder;
    panel_->updateFolderButtons();
}

// Copies the clipboard folder below the selected one, or beside it when that is a bank. The order
// matters: refusals come before the first change on disk, the new top folder is made and indexed
// before its content, and the refresh is queued at the end. A file that cannot be copied is told
// and skipped, but a copy the index refuses ends the paste.
void BrowserOperations::pasteFolder() {
    PresetManagerModel& model = *panel_->getModel();
    const BrowserFolder target = model.selectedFolder;
    // A negative id on either side means there is no folder to paste into or from. Factory folders
    // are refused as a target only; as a source they work, since rootOf picks the root from the
    // clipboard's own flag.
    if (target.isFactory || target.id < 0 || folderClipboard.id < 0) return;
    // The index is asked before anything is copied: a copy it refused would sit on disk unlisted.
    if (refusedByIndex("Nothing was pasted.")) return;
    const std::string source = normalizeSlashes(rootOf(folderClipboard) + "/" + folderClipboard.relativePath);
    const std::string destinationRoot = rootOf(target);
    const std::string failure = "Failed to paste folder '" + (folderClipboard.name.empty() ? std::string("User library") : folderClipboard.name) + "'";
    if (const LibraryFolder opened(destinationRoot, target.filesFolderInWorkspace(), LibraryFolder::kRefused); !opened.writable()) {
        panel_->showMessage(failure + "\n" + opened.refusal() + "\nNothing was pasted.");
        return;
    }
    // A bank shown as a folder receives nothing inside its file: the paste goes beside it.
    std::string destination = target.isBank ? target.folderPathInWorkspace(*panel_->getConfig()) + "/"
                                            : normalizeSlashes(destinationRoot + "/" + target.relativePath + "/");
    // Turns a path on disk into the form the index uses, relative to the root and without outer
    // slashes: with root "/lib", "/lib/Pads/Warm/" becomes "Pads/Warm". A path that does not start
    // with the root is kept whole.
    auto indexPathOf = [&](const std::string& path) {
        const std::string prefix = stripSlashes(destinationRoot).empty() ? "/" : normalizeSlashes(destinationRoot + "/");
        return stripSlashes(path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path);
    };
    NewFileIndexer* indexer = openIndexer();
    // Each return below has to run this first, as the indexer is open from here on.
    auto release = [&] {
        if (indexer) indexer->forget();
    };

    // A bank is a single file, so it is copied as one and the folder walk further down is not
    // reached.
    if (folderClipboard.isBank) {
        const kit::PathParts parts = kit::splitPath(source);
        const std::string extension = parts.extension.empty() ? std::string() : "." + parts.extension;
        std::string path, fileName;
        if (!makeUniqueFileName(destination, parts.stem, extension, path, fileName)) {
            // Without a free name the original one is tried. That cannot overwrite anything:
            // copy_options::none makes copy_file fail when the target exists, and the failure is
            // then told.
            path = normalizeSlashes(destination + parts.fileName);
            fileName = parts.fileName;
        }
        std::error_code ec;
        if (!fs::copy_file(fs::path(source), fs::path(path), fs::copy_options::none, ec) || ec) {
            panel_->showMessage("Error: Failed to paste bank " + kit::splitPath(fileName).stem);
        } else if (indexer) {
            // The second argument says whether the path is a folder.
            indexer->indexFile(indexPathOf(path), false);
            if (indexer->failure() != 0) {
                copyNotIndexed(*indexer, path, false);
                release();
                return;
            }
        }
        panel_->queueRecountAndRefresh();
        release();
        return;
    }

    // The new folder: the copied folder's name, made free with " (n)".
    std::string workspace = rootOf(BrowserFolder());
    // The workspace root has no folder name of its own to give to the copy, so pasting it makes a
    // folder called "User library".
    const bool isUserLibrary = stripSlashes(source) == stripSlashes(workspace) || source == workspace + "/";
    std::string baseName = "User library";
    if (!isUserLibrary) {
        // The last part of the path is the name: "/lib/Pads/Warm/" gives "Warm".
        const std::string trimmed = stripSlashes(source);
        const std::size_t slash = trimmed.find_last_of('/');
        baseName = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    }
    const std::string sourceDir = normalizeSlashes(source + "/");
    // Tries "Warm", then "Warm (1)", "Warm (2)" and so on, and stops at the first name it could
    // create.
    for (int32_t n = 0; n <= 99999; ++n) {
        const std::string name = baseName + (n == 0 ? std::string() : " (" + std::to_string(n) + ")");
        const std::string candidate = destination + name + "/";
        // A name that cannot be checked is passed over like a taken one. findCopyName is stricter
        // and gives up in that case.
        if (existence(candidate) != Existence::Missing) continue;
        // Asked before the folder is created, so a refused name leaves nothing on disk.
        if (const std::string trash = diskTrashNameRefusal(destination, name); !trash.empty()) {
            panel_->showMessage(failure + "\n" + trash + "\nNothing was pasted.");
            release();
            return;
        }
        if (!kit::ensureFolder(candidate)) {
            panel_->showMessage("Error: Failed to create destination directory.");
            release();
            return;
        }
        // From here on destination is the new folder itself, with its closing slash; the paths of
        // the entries are built by appending to it.
        destination = candidate;
        // The folder is indexed while still empty. If the index refuses it, copyNotIndexed can
        // therefore remove it again.
        if (indexer) {
            indexer->indexFile(indexPathOf(candidate), true);
            if (indexer->failure() != 0) {
                copyNotIndexed(*indexer, candidate, true);
                release();
                return;
            }
        }
        break;
    }

    // The source is listed in full before its first entry is copied, so what the loop below
    // creates cannot lengthen the list. The closing slash is cut for the walk, except for a root
    // that consists of nothing else.
    std::vector<kit::FolderEntry> entries;
    const bool walked = kit::walkFolder(stripSlashes(sourceDir).empty() ? sourceDir : sourceDir.substr(0, sourceDir.size() - 1),
                                        [&](const kit::FolderEntry& entry) {
                                            entries.push_back(entry);
                                            return true;
                                        });
    if (!walked) {
        // The new folder is already on disk at this point, so the tree is rebuilt even though
        // nothing was copied into it.
        panel_->rebuildFolderTree();
        panel_->showMessage("Error: Failed to paste presets.");
        release();
        return;
    }
    // copy_file does not create parent folders, so a folder has to come before its content in this
    // list.
    for (const kit::FolderEntry& entry : entries) {
        const std::string rel = normalizeSlashes(entry.relativePath);
        const std::string from = sourceDir + rel + (entry.isFolder ? "/" : "");
        // A paste into the copied folder never copies its own new copy again.
        if (from.compare(0, destination.size(), destination) == 0) continue;
        const std::string to = destination + rel + (entry.isFolder ? "/" : "");
        const std::string indexPath = indexPathOf(to);
        std::error_code ec;
        // The path is tested without a closing slash, because with one the system would look
        // through a link to the folder behind it.
        if (fs::is_symlink(fs::symlink_status(fs::path(sourceDir + rel), ec))) continue;  // links are not followed
        if (entry.isFolder) {
            if (!kit::ensureFolder(to)) {
                panel_->showMessage("Failed to create directory '" + indexPath + "'");
                continue;
            }
            // The comma runs indexFile first and reads its failure afterwards, all behind the null
            // check. A refusal ends the whole paste, since later entries would meet the same
            // index.
            if (indexer && (indexer->indexFile(indexPath, true), indexer->failure() != 0)) {
                copyNotIndexed(*indexer, to, true);
                release();
                return;
            }
        } else {
            // copy_file clears ec when it succeeds, so an error left by the link test above is not
            // mistaken for a failed copy. An existing target is not overwritten.
            if (!fs::copy_file(fs::path(sourceDir + rel), fs::path(to), fs::copy_options::none, ec) || ec) {
                panel_->showMessage("Failed to copy file '" + indexPath + "'");
                continue;
            }
            if (indexer && (indexer->indexFile(indexPath, false), indexer->failure() != 0)) {
                copyNotIndexed(*indexer, to, false);
                release();
                return;
            }
        }
    }
    panel_->queueRecountAndRefresh();
    release();
}

void BrowserOperations::rescanWorkspace() {
    // A request made while a rescan is running is dropped, not queued.
    if (!rescan_->isRunning()) rescan_->start();
}

bool BrowserOperations::finishNotedImports(const std::string& told, bool storageError) {
    return rescan_->startFinishingNotedImports(told, storageError);
}

// ---- presets ---------------------------------------------------------------------------------------------

void BrowserOperations::createPreset() {
    ShowTextEditDialogEvent dialog(panel_->getModel()->selectedPreset.name, "Enter new preset name:",
                                   GUIAction::kCreatePresetDialog, &createPresetValidator_, "Create preset");
    panel_->postEvent(dialog);
}

void BrowserOperations::renamePreset() {
    const std::vector<TableItem> rows = panel_->selectedTableRows();
    // The dialog takes one name, so an empty or multiple selection does nothing.
    if (rows.size() != 1) return;
    // The rename acts on the selected row, so the dialog offers that row's name.
    ShowTextEditDialogEvent dialog(rows.front().name, "Enter new preset name:", GUIAction::kRenamePresetDialog,
                                   &renamePresetValidator_, "Rename preset");
    panel_->postEvent(dialog);
}

void BrowserOperations::deleteSelectedPresets() {
    if (panel_->selectedTableRows().empty()) return;
    const std::string text = "Do you want to delete selected presets?";
    ShowMessageYesNoDialogEvent question(&text, DialogButtons::YesNoSet, GUIAction::kDeletePresetsDialog, std::string());
    panel_->postEvent(question);
}

void BrowserOperations::clearHistory() {
    const std::string text = "Do you want to clear history?";
    ShowMessageYesNoDialogEvent question(&text, DialogButtons::YesNoSet, GUIAction::kClearHistoryDialog, std::string());
    panel_->postEvent(question);
}

// Replaces the clipboard with the ids, types and names of the selected rows. The presets are
// loaded only in pasteOne, which is why it has to cope with entries deleted in between.
void BrowserOperations::copySelectedPresets() {
    presetClipboard.clear();
    for (const TableItem& row : panel_->selectedTableRows()) {
        PresetListItem item;
        item.id = row.id;
        item.type = row.type;
        item.isFavorite = row.isFavorite;
        item.name = row.name;
        item.index = -1;
        presetClipboard.push_back(item);
    }
    const BrowserFolder& folder = panel_->getModel()->selectedFolder;
    panel_->setButtonEnabled(kPastePresetsButton, !folder.isFactory && !folder.isBank && !presetClipboard.empty());
}


// Each sentence starts with a line break, so the result can be appended directly to another text.
// It is empty when nothing was left out, and pasteSelectedPresets reads that as "no box needed".
std::string BrowserOperations::PasteLeftOut::lines() const {
    std::string out;
    if (!deleted.empty())
        out += "\nNot pasted: " + quotedNames(deleted) + (deleted.size() == 1 ? ": it was" : ": they were") + " deleted since the copy.";
    if (!unreadable.empty())
        out += "\nNot pasted: " + quotedNames(unreadable) + (unreadable.size() == 1 ? ": its file" : ": their files") + " could not be read.";
    return out;
}

// Pastes one clipboard entry. True means carry on, also when the entry was only noted in leftOut;
// false means the whole paste ends and the user has been or will be told why. Types 0 and 1 are
// copied as files, while type 2 is written out as a new preset file.
bool BrowserOperations::pasteOne(const PresetListItem& entry, const std::string& targetFolder, NewFileIndexer* indexer,
                                 PasteLeftOut& leftOut, std::size_t& pasted) {
    PresetManagerModel& model = *panel_->getModel();
    // What stops the paste is told with what it passed over before.
    const auto stop = [&](const std::string& text) {
        const std::string told = "Failed to paste preset(s)\n" + text + leftOut.lines();
        // Nothing was pasted yet, so no refresh is needed and the box can be shown at once.
        if (pasted == 0) {
            panel_->showMessage(told);
            return false;
        }
        // The presets pasted before the stop are listed: the counts follow them, and the box comes behind
        // the refresh, which closes the message box.
        panel_->queueRecountAndRefresh();
        panel_->enqueueIdleWorker(new ShowMessageIdleWorker(panel_->getEventBus(), told, ""));
        return false;
    };
    std::unique_ptr<Preset> preset = model.loadPresetById(entry.id);
    if (!preset) {
        // Deleted meanwhile: nothing to paste. An index that cannot tell (damaged, locked) is no answer
        // that it was, and is told; so is a preset still listed whose file cannot be read (damaged).
        PresetRecord record;
        // The load gave no preset but not the reason, so the index is asked. An error stops the
        // paste; after a good read, an id of zero or more means still listed with an unreadable
        // file, and a negative one means deleted.
        const StorageResult read = panel_->getStorage()->getPresetById(entry.id, record);
        if (read.isError())
            return stop(read.message + "\nThe paste stopped at '" + entry.name + "': the index could not be read, so it was not pasted.");
        // Still listed, its file removed or damaged since, or deleted since: the others are pasted, and the
        // box at the end names it.
        (record.id >= 0 ? leftOut.unreadable : leftOut.deleted).push_back(entry.name);
        return true;
    }
    std::string path, why;
    if (entry.type == 0 || entry.type == 1) {
        const std::string source = preset->getFilePath();
        const kit::PathParts parts = kit::splitPath(source);
        const std::string extension = parts.extension.empty() ? std::string() : "." + parts.extension;
        path = normalizeSlashes(targetFolder + "/" + parts.fileName);
        const Existence first = existence(path);
        if (first == Existence::Unknown) return stop("The paste stopped at '" + parts.stem + "': its place could not be looked at.");
        if (first == Existence::Exists) {
            // Copying a copy starts again from the plain name: "Lead copy 2" is cut to "Lead", and
            // the next free "Lead copy", "Lead copy 1" and so on is used instead of "Lead copy 2
            // copy". The test for cut != 0 keeps a name that begins with " copy" from becoming
            // empty.
            std::string base = parts.stem;
            const std::size_t cut = base.rfind(" copy");
            if (base.size() >= 5 && cut != std::string::npos && cut != 0) base = base.substr(0, cut);
            if (!findCopyName(targetFolder, base, extension, path))
                return stop("The paste stopped at '" + parts.stem + "': no free name for its copy was found.");
        }
        if (!kit::copyFileAtomic(source, path, kit::kAnySize, false, &why, true)) {
            panel_->reloadPresetTable();
            panel_->relayoutPresetTable(false);
            return stop(why + ".\nThe paste stopped at '" + parts.stem + "': its copy could not be written, so it was not pasted.");
        }
    } else if (entry.type == 2) {
        // A bank entry's name was never checked as a file name.
        const std::string name = presetFileBaseName(preset->getName());
        path = normalizeSlashes(targetFolder + "/" + name + ".zvp2");
        const Existence first = existence(path);
        // findCopyName runs only when the plain name is taken, and it then replaces path with the
        // free name.
        if (first == Existence::Unknown || (first == Existence::Exists && !findCopyName(targetFolder, name, ".zvp2", path)))
            return stop("The paste stopped at '" + name + "': no free name for its file was found.");
        // writePresetFile is given no path, so the preset must carry the new one before the write.
        preset->setFilePath(path);
        // Written through a temporary: a refused write leaves no file behind.
        if (!panel_->writePresetFile(*preset, *panel_->getBank(), &why)) {
            panel_->reloadPresetTable();
            panel_->relayoutPresetTable(false);
            return stop(why + ".\nThe paste stopped at '" + preset->getName() + "': its file could not be written, so it was not pasted.");
        }
    } else {
        return true;
    }
    // The stop helper is not used here, because copyNotIndexed tells the failure itself. The names
    // left out so far are handed to it so that they still reach the user.
    if (indexer && (indexer->indexFile(relativeForNew(kit::splitPath(path).fileName), false), indexer->failure() != 0))
        return copyNotIndexed(*indexer, path, false, leftOut.lines());
    // Counted only once the file is both written and indexed. The stop helper relies on this to
    // know whether there is anything to refresh.
    ++pasted;
    panel_->reloadPresetTable();
    panel_->relayoutPresetTable(false);
    return true;
}

// Gives the index path for a new file in the selected folder. A bank's relativePath ends in the
// bank's own file name, so that part is cut: with bank "Old/Set1", "Lead.zvp2" becomes
// "Old/Lead.zvp2". A bank directly in the root leaves just the name.
std::string BrowserOperations::relativeForNew(const std::string& name) {
    const BrowserFolder& folder = panel_->getModel()->selectedFolder;
    std::string parent = folder.relativePath;
    if (folder.isBank) {
        const std::size_t slash = parent.find_last_of('/');
        parent = slash == std::string::npos ? std::string() : parent.substr(0, slash);
    }
    return parent.empty() ? name : stripSlashes(normalizeSlashes(parent + "/" + name));
}

// Pastes the clipboard into the selected folder, or beside it for a bank. The target computed here
// and the index path from relativeForNew both come from that selection, so they have to name the
// same place.
void BrowserOperations::pasteSelectedPresets() {
    const BrowserFolder& folder = panel_->getModel()->selectedFolder;
    if (folder.isFactory) return;
    // The index is asked before anything is copied: a copy it refused would sit on disk unlisted.
    if (refusedByIndex("Nothing was pasted.")) return;
    const std::string target =
        folder.isBank ? folder.folderPathInWorkspace(*panel_->getConfig()) : folder.absolutePath(*panel_->getConfig());
    if (const LibraryFolder opened(rootOf(BrowserFolder()), folder.filesFolderInWorkspace(), LibraryFolder::kRefused);
        !opened.writable()) {
        panel_->showMessage("Failed to paste preset(s)\n" + opened.refusal() + "\nNothing was pasted.");
        return;
    }
    NewFileIndexer* indexer = openIndexer();
    bool completed = true;
    PasteLeftOut leftOut;
    std::size_t pasted = 0;
    // The first false ends the loop and the remaining entries are not tried.
    for (const PresetListItem& entry : presetClipboard)
        if (!(completed = pasteOne(entry, target, indexer, leftOut, pasted))) break;
    // After a stop, pasteOne has already queued whatever refresh was needed, so that it comes
    // before its message.
    if (completed) panel_->queueRecountAndRefresh();
    if (indexer) indexer->forget();
    const std::string notPasted = leftOut.lines();
    // A stopped paste has already named the entries left out. Otherwise a box follows only if
    // there were some: of three entries with one deleted since, pasted is 2 and the text ends with
    // "The others were pasted."
    if (!completed || notPasted.empty()) return;
    const std::string told = "Failed to paste preset(s)" + notPasted + "\n" + (pasted ? "The others were pasted." : "Nothing was pasted.");
    // Behind the refresh, which closes the message box.
    panel_->enqueueIdleWorker(new ShowMessageIdleWorker(panel_->getEventBus(), told, ""));
}

// Writes the modified preset straight to its file when it is listed in a user folder and no
// confirmation is wanted. In the other cases it posts the save question and writes nothing itself.
void BrowserOperations::saveCurrentPreset(bool fromSaveButton) {
    PresetManagerModel& model = *panel_->getModel();
    if (!model.presetModified) return;
    Bank& bank = *panel_->getBank();
    Config& config = *panel_->getConfig();
    // Done before anything else, so that the preset written below holds the current parameter
    // values.
    bank.storeParametersToCurrent();
    Preset* preset = bank.getWorkingPreset(-1);

    FolderItem row;
    StorageResult result = panel_->getStorage()->getFolderOfPreset(preset->getDatabaseId(), row);
    if (result.isError()) {
        showStorageError(result, *panel_->getEventBus());
        return;
    }
    const bool found = row.id >= 0;
    // A factory preset or one the index does not list has no user folder to return to, so its path
    // starts at the workspace root.
    std::string folderPath = found && !row.isFactory ? row.path : std::string();
    // A preset of a legacy bank is saved as a file beside the bank, never inside the bank's file name.
    if (found && row.type == 1) {
        const std::size_t slash = folderPath.find_last_of('/');
        folderPath = slash == std::string::npos ? std::string() : folderPath.substr(0, slash);
    }
    config.load(false);
    const std::string oldPath = preset->getFilePath();
    // The file is named after the preset: workspace "/lib", folder "Pads" and name "Warm" give
    // "/lib/Pads/Warm.zvp2". oldPath is kept because the direct save puts it back when the folder
    // or the write is refused.
    preset->setFilePath(normalizeSlashes(config.workspaceDir + "/" + folderPath + "/" + preset->getName() + ".zvp2"));
    // saveChangesWithoutConfirm wins over confirmSavingChanges: a confirmation is wanted only when
    // the second is set and the first is not.
    const bool confirm = config.confirmSavingChanges && !config.saveChangesWithoutConfirm;

    if (found && !row.isFactory && !confirm) {
        if (const LibraryFolder opened(normalizeSlashes(config.workspaceDir), folderPath, LibraryFolder::kRefused); !opened.writable()) {
            preset->setFilePath(oldPath);
            panel_->showMessage("Failed to save preset\n" + opened.refusal() + "\n" + kPresetFileNotWritten);
            return;
        }
        if (std::string why; !panel_->writePresetFile(*preset, bank, &why)) {
            // A later save must not write to a path this one only tried.
            preset->setFilePath(oldPath);
            panel_->showMessage("Failed to save preset\n" + why + ".\n" + kPresetFileNotWritten);
            return;
        }
        OnPresetReloadedEvent reloaded(preset, -1, 0, false);
        panel_->postEvent(reloaded);
        panel_->relayoutPresetTable(false);
        PresetListSelectionChangeEvent selection(static_cast<int32_t>(panel_->selectedTableRows().size()));
        panel_->postEvent(selection);
        return;
    }
    // The pending fields are filled before the question is posted, because the event points at
    // model.pendingTarget. They live in the model, so they outlast this method. pendingFlag
    // records whether the save button led here.
    model.pendingTarget = model.selectedPreset;
    model.pendingCurrent = model.selectedPreset;
    model.pendingRow = -1;
    model.pendingClickInfo = {-1, -1, 0, -1};
    model.pendingFlag = fromSaveButton;
    int32_t buttons = DialogButtons::No | DialogButtons::Extra;
    // No and Extra are always offered. Yes is added only with confirmation on, a preset the index
    // lists and a selected entry of type 0.
    if (confirm && found && model.selectedPreset.type == 0) buttons |= DialogButtons::Yes;
    const std::string text = "Do you want to save modified preset?";
    ShowMessageDialogEvent question(&text, buttons, kSaveQuestionDialog, "Attention", &model.pendingTarget);
    panel_->postEvent(question);
}

void BrowserOperations::markSelectedAsFavorite() {
    PresetManagerModel& model = *panel_->getModel();
    // The click has already turned the button, so its value is the wanted mark, not the old one.
    const bool favorite = panel_->favoriteButtonValue() != 0.f;
    const std::vector<TableItem*> rows = panel_->favoriteRows();
    std::vector<int32_t> ids;
    for (const TableItem* row : rows) ids.push_back(row->id);
    if (ids.empty()) return;
    // The index takes the mark before any file does. A file rewritten with a mark the index refused (a
    // read-only or locked workspace.db) would disagree with it for good, since a rescan keeps the mark of
    // a preset it already lists; so a refusal leaves the files and rows alone and is told, behind the
    // refresh that puts the button back to what the rows hold.
    const StorageResult marked = panel_->getStorage()->setFavorite(ids, favorite);
    if (marked.isError()) {
        // The click turned the button; it shows again the mark the rows hold, which the index kept, also
        // when the refresh cannot read the index (another instance holds it).
        PresetListSelectionChangeEvent selection(static_cast<int32_t>(ids.size()));
        panel_->postEvent(selection);
        if (IdleWorkerBase* refresh = panel_->makeFinishIndexingWorker()) panel_->enqueueIdleWorker(refresh);
        panel_->enqueueIdleWorker(new ShowMessageIdleWorker(
            panel_->getEventBus(), marked.message + "\nThe favourite mark was not changed.", "Workspace action error"));
        return;
    }
    // A file that cannot be rewritten (read-only, or a full disk) keeps its mark, and so does one that
    // cannot be read (damaged): its row takes that mark back, so that file, row and star agree, and the
    // box names it.
    std::vector<int32_t> unwritten;
    std::vector<std::string> unwrittenNames;
    std::string firstCause;
    // rows points at the table's own items, so changing isFavorite here changes what the list
    // shows.
    for (TableItem* marked : rows) {
        TableItem& row = *marked;
        row.isFavorite = favorite;
        // Only type 0 presets outside the factory set have their file rewritten. For the others
        // the mark is kept in the index and the row.
        if (row.type != 0 || row.isFactory) continue;
        std::unique_ptr<Preset> preset = model.loadPresetById(row.id);
        // A read the index refused (another instance holds it) is said as the lock, not as a damaged file.
        std::string cause = model.lastLoadRefusedByIndex() ? model.lastLoadError : "its file cannot be read";
        if (preset) preset->setFavorite(favorite ? 1 : 0);
        if (preset && panel_->writePresetFile(*preset, *panel_->getBank(), &cause)) continue;
        // The lock's text ends its own sentence.
        if (!cause.empty() && cause.back() == '.') cause.pop_back();
        // All failed presets are named in the box, but only the first cause is given.
        if (firstCause.empty()) firstCause = cause;
        row.isFavorite = !favorite;
        unwritten.push_back(row.id);
        unwrittenNames.push_back(row.name);
    }
    std::string told;
    if (!unwritten.empty()) {
        // The failed presets leave the list handed to the worker, which would otherwise set their
        // mark again: ids 4, 7 and 9 with 7 unwritten become 4 and 9.
        ids.erase(std::remove_if(ids.begin(), ids.end(),
                                 [&](int32_t id) { return std::find(unwritten.begin(), unwritten.end(), id) != unwritten.end(); }),
                  ids.end());
        // The index took the new mark for every preset at the start, so it is turned back for
        // those whose file did not follow. If that fails too, index and file disagree until a
        // rescan, and the text says so.
        const StorageResult back = panel_->getStorage()->setFavorite(unwritten, !favorite);
        told = "Failed to save preset " + quotedNames(unwrittenNames) + "\n" + firstCause + ".\n" +
               (back.isError() ? back.message + "\nThe files keep their favourite mark; a rescan gives the list their mark."
                               : std::string("The favourite mark of ") + (unwritten.size() == 1 ? "this preset" : "these presets") +
                                     " was not changed.");
    }
    // The worker stores the mark (taken above already) and recounts the folders' favourites; the refresh follows.
    IdleWorkerBase* mark = panel_->makeMarkFavoritesWorker(ids, favorite);
    if (!mark) return;
    // Chained so that the refresh runs after the marks are stored and the folder counts are
    // redone.
    if (IdleWorkerBase* refresh = panel_->makeFinishIndexingWorker()) mark->chain(refresh);
    panel_->enqueueIdleWorker(mark);
    // Behind the refresh, which closes the message box.
    if (!told.empty()) panel_->enqueueIdleWorker(new ShowMessageIdleWorker(panel_->getEventBus(), told, ""));
}
