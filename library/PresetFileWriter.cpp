#include "library/PresetFileWriter.h"

#include <algorithm>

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
    // cannot be asked inside the caller's own transaction (a save that adds the file's row), and that row
    // holds the preset's mark too.
    bool listed = false, favorite = false;
    if (index && !index->getFavoriteOfFile(preset.getFilePath(), listed, favorite).isError() && listed &&
        favorite != (preset.isFavorite() != 0)) {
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
    working->setFilePath(path);
    working->setNameString(fileName.substr(0, fileName.size() - 5));  // without ".zvp2"
    if (!writeBrowserPresetFile(*working, bank, model.getStorage())) return dropChain();

    // The path is normalised, the configured folder may not be: count on the normalised one when the
    // configured text is written differently (trailing or doubled separators).
    const std::string root = normalizeSlashes(workspaceDir);
    const std::size_t cut = path.compare(0, root.size(), root) == 0 ? root.size() : std::min(workspaceDir.size(), path.size());
    const std::string relative = stripSlashes(path.substr(cut));

    BrowserWorkspace& workspace = model.getWorkspace();
    const int32_t id = workspace.indexNewFile(root, relative, false);
    int32_t folderId = -1;
    if (id >= 0) {
        PresetRecord record;
        MetadataStorage* storage = model.getStorage();
        if (storage && !storage->getPresetById(id, record).isError() && record.id >= 0) {
            working->setDatabaseId(id);
            working->setLocationJson(record.toJson());
            folderId = record.dirId;
        }
    }

    model.presetModified = false;
    HighlightLoadedPresetEvent highlight(true);
    bus.publish(&highlight);
    auto* recount = new RebuildPresetCounterIdleWorker(&workspace, &config, &bus, folderId);
    if (afterRecount) recount->chain(afterRecount);
    queue.enqueue(recount);
    return true;
}
