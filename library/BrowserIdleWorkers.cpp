/*
 * Runs small deferred steps for the browser, each on pointers it borrows and checks for null
 * before use. Events and their texts are locals of run(), so a listener must not keep pointers to
 * them after it returns.
 */
#include "library/BrowserIdleWorkers.h"

#include "core/Config.h"
#include "core/DialogEvents.h"
#include "core/PresetEvents.h"
#include "library/BrowserWorkspace.h"
#include "storage/MetadataStorage.h"
#include "storage/NewFileIndexer.h"
#include "storage/StorageText.h"

void AsyncReloadChunk::run() {
    ReloadChunkEvent event;
    if (bus_) bus_->publish(&event);
}

void ShowMessageIdleWorker::run() {
    ShowMessageOkDialogEvent box(&text_, 0, title_);
    if (bus_) bus_->publish(&box);
}

std::string folderCountsNotUpdatedText(const std::string& lockText) {
    return "The folder counts were not updated: " + lockText +
           "\nThe next change to the library, or a rescan, sets them right.";
}

// Without a bus the recount still runs; only the message box is dropped.
void RebuildPresetCounterIdleWorker::run() {
    if (!workspace_ || !config_) return;
    const StorageResult recount = workspace_->recountFolders(normalizeSlashes(config_->workspaceDir), true);
    // Only the lock is said here: an index that cannot be written at all was said by the action that
    // tried to write it.
    if ((recount.code == 5 /* busy */ || recount.code == 6 /* locked */) && bus_) {
        const std::string text = folderCountsNotUpdatedText(recount.message);
        ShowMessageOkDialogEvent box(&text, 0, "Workspace action error");
        bus_->publish(&box);
    }
}

// The flag is read here, so a change made while the worker is queued still counts.
void HighlightLoadedPresetIdleWorker::run() {
    HighlightLoadedPresetEvent event(highlight);
    if (bus_) bus_->publish(&event);
}

void MarkPresetsAsFavorite::run() {
    if (!storage_ || !config_) return;
    storage_->setFavorite(ids, favorite);
    // Comes after the marks are stored, so that the recount in finish sees them. With no indexer,
    // the marks stay stored but this step is skipped.
    if (NewFileIndexer* indexer = storage_->createNewFileIndexer(normalizeSlashes(config_->workspaceDir), false)) {
        indexer->finish(false);
        indexer->forget();
    }
}
