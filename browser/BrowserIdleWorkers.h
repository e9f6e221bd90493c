#pragma once
// The browser's small idle workers: re-announce a restored state, recount the folders after files were
// added or removed, highlight the loaded preset. They publish on the instance's event bus, which the
// panel hands them when it makes them.
#include <cstdint>
#include <string>

#include "browser/IdleWorkerBase.h"

class BrowserWorkspace;
class Config;
class IEventBus;

// Publishes ReloadChunkEvent.
class AsyncReloadChunk : public IdleWorkerBase {
public:
    explicit AsyncReloadChunk(IEventBus* bus, PresetManager* owner = nullptr) : IdleWorkerBase(owner), bus_(bus) {}
    void run() override;
private:
    IEventBus* bus_;
};

// Recounts the preset, favourite and metadata counts of the workspace folders.
class RebuildPresetCounterIdleWorker : public IdleWorkerBase {
public:
    // folderId is carried for the workers chained after it; the recount covers every folder.
    RebuildPresetCounterIdleWorker(BrowserWorkspace* workspace, Config* config, int32_t folderId,
                                   PresetManager* owner = nullptr)
        : IdleWorkerBase(owner), folderId(folderId), workspace_(workspace), config_(config) {}
    void run() override;
    int32_t folderId;
private:
    BrowserWorkspace* workspace_;
    Config* config_;
};

// Publishes HighlightLoadedPresetEvent with its flag.
class HighlightLoadedPresetIdleWorker : public IdleWorkerBase {
public:
    explicit HighlightLoadedPresetIdleWorker(IEventBus* bus, bool highlight = false, PresetManager* owner = nullptr)
        : IdleWorkerBase(owner), highlight(highlight), bus_(bus) {}
    void run() override;
    bool highlight;
private:
    IEventBus* bus_;
};
