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

void RebuildPresetCounterIdleWorker::run() {
    if (!workspace_ || !config_) return;
    workspace_->recountFolders(normalizeSlashes(config_->workspaceDir), true);
}

void HighlightLoadedPresetIdleWorker::run() {
    HighlightLoadedPresetEvent event(highlight);
    if (bus_) bus_->publish(&event);
}

void MarkPresetsAsFavorite::run() {
    if (!storage_ || !config_) return;
    storage_->setFavorite(ids, favorite);
    if (NewFileIndexer* indexer = storage_->createNewFileIndexer(normalizeSlashes(config_->workspaceDir), false)) {
        indexer->finish(false);
        indexer->forget();
    }
}
