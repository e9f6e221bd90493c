#pragma once
// The browser's small idle workers: re-announce a restored state, recount the folders after files were
// added or removed, highlight the loaded preset, store favourite marks. They publish on the instance's event bus, which the
// panel hands them when it makes them.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "library/IdleWorkerBase.h"

class BrowserWorkspace;
class Config;
class IEventBus;
class MetadataStorage;

// Publishes ReloadChunkEvent.
class AsyncReloadChunk : public IdleWorkerBase {
public:
    explicit AsyncReloadChunk(IEventBus* bus) : bus_(bus) {}
    void run() override;
private:
    IEventBus* bus_;
};

// Shows an Ok message box (titled, or plain with an empty title). Queued on its own behind a refresh
// that closes the progress box: the editor carries out that close at the start of its next idle pass,
// and it would take a box shown in the same pass with it.
class ShowMessageIdleWorker : public IdleWorkerBase {
public:
    ShowMessageIdleWorker(IEventBus* bus, std::string text, std::string title)
        : bus_(bus), text_(std::move(text)), title_(std::move(title)) {}
    void run() override;
private:
    IEventBus* bus_;
    std::string text_, title_;
};

// The box text for a recount another instance's lock refused: the counts stay stale until the next
// recount or a rescan, and the user is told rather than left with counts that disagree with the table.
std::string folderCountsNotUpdatedText(const std::string& lockText);

// Recounts the preset, favourite and metadata counts of the workspace folders; a recount the lock
// refused is said in a box on the bus. The workers chained after it run either way.
class RebuildPresetCounterIdleWorker : public IdleWorkerBase {
public:
    // folderId is carried for the workers chained after it; the recount covers every folder.
    RebuildPresetCounterIdleWorker(BrowserWorkspace* workspace, Config* config, IEventBus* bus, int32_t folderId)
        : folderId(folderId), workspace_(workspace), config_(config), bus_(bus) {}
    void run() override;
    int32_t folderId;
private:
    BrowserWorkspace* workspace_;
    Config* config_;
    IEventBus* bus_;
};

// Publishes HighlightLoadedPresetEvent with its flag.
class HighlightLoadedPresetIdleWorker : public IdleWorkerBase {
public:
    explicit HighlightLoadedPresetIdleWorker(IEventBus* bus, bool highlight = false) : highlight(highlight), bus_(bus) {}
    void run() override;
    bool highlight;
private:
    IEventBus* bus_;
};

// Stores the favourite mark of presets in the index and lets the indexer finish (which recounts the
// folders). The panel chains the view refresh after it.
class MarkPresetsAsFavorite : public IdleWorkerBase {
public:
    MarkPresetsAsFavorite(MetadataStorage* storage, Config* config, std::vector<int32_t> ids, bool favorite)
        : ids(std::move(ids)), favorite(favorite), storage_(storage), config_(config) {}
    void run() override;

    std::vector<int32_t> ids;
    bool favorite;
private:
    MetadataStorage* storage_;
    Config* config_;
};
