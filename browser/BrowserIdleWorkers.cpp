/*
 * Small deferred tasks that check their bus, workspace or config pointer on every run, so that one
 * made with a null pointer does nothing.
 */
#include "browser/BrowserIdleWorkers.h"

#include "browser/BrowserWorkspace.h"
#include "core/Config.h"
#include "core/PresetEvents.h"
#include "storage/StorageText.h"

void AsyncReloadChunk::run() {
    ReloadChunkEvent event;
    if (bus_) bus_->publish(&event);
}

void RebuildPresetCounterIdleWorker::run() {
    if (!workspace_ || !config_) return;
    workspace_->recountFolders(normalizeSlashes(config_->workspaceDir), true);
}

void HighlightLoadedPresetIdleWorker::run() {
    HighlightLoadedPresetEvent event(highlight);
    if (bus_) bus_->publish(&event);
}
