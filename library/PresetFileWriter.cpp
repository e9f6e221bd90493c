#include "library/PresetFileWriter.h"

#include <algorithm>
#include <filesystem>

#include "core/Config.h"
#include "core/PresetEvents.h"
#include "library/BrowserIdleWorkers.h"
#include "library/BrowserPaths.h"
#include "library/BrowserText.h"
#include "library/BrowserWorkspace.h"
#include "library/IdleWorkerQueue.h"
#include "library/PresetManagerModel.h"
#include "storage/Bank.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"
#include "storage/PresetFile.h"

const char* const kPresetFileNotWritten = "The preset file was not changed.";

bool writeBrowserPresetFile(const Preset& preset, const Bank& bank, MetadataStorage* index, std::string* why) {
    // The index holds a workspace preset's mark: FAVOURITE stores it there before it touches the file,
    // and a rescan keeps the mark of a row it already has. A preset in memory may carry an older mark
    // (the editor's working preset keeps the one it was loaded with), and writing that would set file
    // and index apart for good. A file the index does not list yet is indexed from what is written here,
    // or listed by a row added with the preset's own mark; both agree with the preset's mark. The index
    // cannot be asked inside the caller's own transaction (a save that adds the file's row: its connection
    // is open and refuses the read itself), and that row holds the preset's mark too. Another instance's
    // lock on the read leaves the mark of a file already there unknown: the preset's own would set file and
    // index apart, so the file is left as it is and the lock is said. A new file has no row to disagree with.
    bool listed = false, favorite = false;
    const bool ownTransaction = index && index->isOpen();
    const StorageResult read = index ? index->getFavoriteOfFile(preset.getFilePath(), listed, favorite) : StorageResult();
    std::error_code missing;
    if (!ownTransaction && read.isLocked() && std::filesystem::exists(std::filesystem::symlink_status(preset.getFilePath(), missing))) {
        if (why) {
            *why = read.message;
            if (!why->empty() && why->back() == '.') why->pop_back();  // the callers' lines go on after the cause
        }
        return false;
    }
    if (!read.isError() && listed && favorite != (preset.isFavorite() != 0)) {
        Preset marked(preset);
        marked.setFavorite(favorite ? 1 : 0);
        return writePresetFileWithFavorite(marked.getFilePath(), marked, bank, why);
    }
    return writePresetFileWithFavorite(preset.getFilePath(), preset, bank, why);
}

bool createInitPresetInFolder(PresetManagerModel& model, Bank& bank, Config& config, IEventBus& bus,
                              IdleWorkerQueue& queue, IdleWorkerBase* afterRecount) {
    auto dropChain = [&]() {
        if (afterRecount) afterRecount->forget();
        return false;
    };
    const std::string workspaceDir = config.workspaceDir;
    const std::string folder =
        model.selectedFolder.isFactory ? workspaceDir : model.selectedFolder.absolutePath(config);
    if (const LibraryFolder opened(workspaceDir, model.selectedFolder.isFactory ? std::string() : model.selectedFolder.relativePath,
                                   LibraryFolder::kRefused);
        !opened.writable()) {
        // Behind what the load of the init sound queued, which closes the message box.
        queue.enqueue(new ShowMessageIdleWorker(&bus, "Failed to save preset 'init'\n" + opened.refusal() + "\nThe preset was not saved.", ""));
        return dropChain();
    }
    std::string path, fileName;
    if (!makeUniqueFileName(folder, "init", ".zvp2", path, fileName)) return dropChain();

    bank.storeParametersToCurrent();
    Preset* working = bank.getCurrentWorkingPreset();
    const Preset before(*working);
    working->setFilePath(path);
    working->setNameString(fileName.substr(0, fileName.size() - 5));  // without ".zvp2"
    if (std::string why; !writeBrowserPresetFile(*working, bank, model.getStorage(), &why)) {
        // The loaded preset keeps its place; the box comes behind what the load of the init sound queued.
        *working = before;
        queue.enqueue(new ShowMessageIdleWorker(&bus, "Failed to save preset '" + fileName.substr(0, fileName.size() - 5) +
                                                          "'\n" + why + ".\nThe preset was not saved.", ""));
        return dropChain();
    }

    // The path is normalised, the configured folder may not be: count on the normalised one when the
    // configured text is written differently (trailing or doubled separators).
    const std::string root = normalizeSlashes(workspaceDir);
    const std::size_t cut = path.compare(0, root.size(), root) == 0 ? root.size() : std::min(workspaceDir.size(), path.size());
    const std::string relative = stripSlashes(path.substr(cut));

    BrowserWorkspace& workspace = model.getWorkspace();
    StorageResult indexed;
    const int32_t id = workspace.indexNewFile(root, relative, false, &indexed);
    int32_t folderId = -1;
    if (id < 0) {
        // A file outside the index: the place of the preset loaded before would send a later save, INFO or
        // FAVOURITE to that preset's row.
        working->setDatabaseId(-1);
        working->setLocationJson("");
        if (indexed.isError())
            queue.enqueue(new ShowMessageIdleWorker(&bus, "Preset '" + std::string(working->getName()) + "' was saved\n" + indexed.message +
                                                              "\nIts file stays in the workspace folder; a rescan adds it to the library.", ""));
    } else {
        // The row as it was indexed, not read back: another instance may hold the index by now, and a record
        // it refused would leave the loaded preset with the place of the one loaded before.
        PresetRecord record;
        record.id = id;
        record.name = working->getName();
        record.fileName = fileName;
        record.bankIndex = -1;
        const std::size_t slash = relative.rfind('/');
        record.folderPath = slash == std::string::npos ? std::string() : relative.substr(0, slash);
        working->setDatabaseId(id);
        working->setLocationJson(record.toJson());
        if (!model.selectedFolder.isFactory) folderId = model.selectedFolder.id;
    }

    model.presetModified = false;
    HighlightLoadedPresetEvent highlight(true);
    bus.publish(&highlight);
    auto* recount = new RebuildPresetCounterIdleWorker(&workspace, &config, &bus, folderId);
    if (afterRecount) recount->chain(afterRecount);
    queue.enqueue(recount);
    return true;
}
