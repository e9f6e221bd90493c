#pragma once
// The browser state that lives as long as the plug-in instance, editor open or not. It loads presets by
// database id and from preset files for every part of the browser, keeps what the browser panel shows
// and must find again (browse list, selections, search texts, a pending click), follows preset switches
// through the browse list while the editor is closed, and keeps the books of AI generation jobs: it
// records submitted jobs, polls them, unpacks finished results into the workspace and resumes polling
// after the plug-in state was restored. It owns the instance's AI client.
//
// Threads: every event arrives on the thread that publishes it. The instance publishes preset switches
// (23) off the audio thread, from its idle; state restores (29) on the host thread that restored the
// state; the AI events (40, 41, 43, 46) on the GUI thread. Only the pending-folder set is shared between
// threads and guarded by `mutex_`; the other fields are used by one thread at a time.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/EventBus.h"
#include "core/PresetRecord.h"
#include "core/TableItem.h"
#include "library/AIResultInstaller.h"
#include "library/BrowserFolder.h"
#include "library/BrowserWorkspace.h"
#include "library/MetadataSelection.h"
#include "platform/os/Mutex.h"
#include "storage/Chunk.h"

class AI;
class Bank;
class Config;
class MetadataStorage;
class Preset;

class CVSTGUITimer;

class PresetManagerModel : public IEventProcessor, public ChunkBrowserState {
public:
    static constexpr std::size_t kMaxReadBytes = 4194304;  // 4 MiB: the largest file readFile takes
    static constexpr int32_t kResumeFirstDelayTicks = 100; // poll ticks of 100 ms
    static constexpr int32_t kResumeSpacingTicks = 100;
    static constexpr int32_t kResumeJitterTicks = 116;     // inclusive

    // [main thread] Subscribes to events 23, 40, 41, 43, 29 and 46, in that order, and hands itself to the
    // chunk as the browser part of the plug-in state. workspace may be null (the storage's own is then
    // used).
    PresetManagerModel(IEventBus* bus, Bank* bank, Config* config, MetadataStorage* storage, Chunk* chunk,
                       std::unique_ptr<BrowserWorkspace> workspace = nullptr);
    // [main thread] Unsubscribes and leaves the chunk first, then drops the AI client's timer and requests.
    ~PresetManagerModel() override;
    PresetManagerModel(const PresetManagerModel&) = delete;
    PresetManagerModel& operator=(const PresetManagerModel&) = delete;

    // [publisher's thread] See the class comment.
    void process(IEvent* event) override;
    // [GUI or main thread] A new preset of the file at path (named after the file), or null with
    // errorText set to "Error loading preset".
    virtual std::unique_ptr<Preset> loadPresetFile(const std::string& path, Bank& bank, std::string& errorText);
    // [GUI or main thread] The preset of a database row (-2: the built-in init preset), or null.
    virtual std::unique_ptr<Preset> loadPresetById(int32_t id);
    // [GUI thread] A load made in the browser, as one command: reads the row's preset (false, nothing
    // changed, when it cannot be read); makes listRows, the rows of the list the row is in, the browse
    // list when the row lies in another folder than the loaded preset (PresetsToBrowseListChangedEvent);
    // runs beforeLoad, where the panel records its undo entry; takes the row as the loaded preset at
    // index and cell; and publishes OnPresetLoadedEvent (browserRowLoad set), which the instance applies
    // and the views follow, then PresetListSelectionChangeEvent (one row). quiet keeps the load out of
    // the load history.
    bool loadPresetRow(const TableItem& row, int32_t index, TableCell cell, const std::vector<TableItem>& listRows,
                       bool quiet, const std::function<void()>& beforeLoad = nullptr);
    // A loaded row as an undo entry keeps it: the row, its browse-list index and its table cell.
    struct LoadedRow {
        TableItem row;
        int32_t index = -1;
        TableCell cell;
    };
    LoadedRow loadedRow() const { return {selectedPreset, browseIndex, loadedCell}; }
    // [GUI thread] The undo or redo of a browser load: loads target again as loadPresetRow does, quietly,
    // with the shown rows as its list, then publishes HighlightLoadedPresetEvent. Returns the row it
    // replaced in *replaced. False, nothing changed, while no panel shows rows or when the row's preset
    // cannot be read (it left the database).
    bool loadRowAgain(const LoadedRow& target, LoadedRow* replaced);
    // [GUI thread] The rows of the list the browser panel shows (its preset table), set by the panel
    // while it is built, not owned. A panel built anew takes over before the old one goes, so a panel
    // drops only its own rows.
    void setShownRows(const std::vector<TableItem>* rows) { shownRows_ = rows; }
    void dropShownRows(const std::vector<TableItem>* rows) {
        if (shownRows_ == rows) shownRows_ = nullptr;
    }
    // [any thread] The whole file when it is at most 4 MiB; false (bytes untouched) otherwise.
    virtual bool readFile(const std::string& path, std::string& bytes);
    // [main thread] Replaces the collaborators (the model moves to the new chunk's state).
    virtual void setCollaborators(Bank* bank, Config* config, MetadataStorage* storage, Chunk* chunk);

    // [thread that asks for the plug-in state] The browser state as a JSON object text: search text,
    // favourites filter, selected folder and left view, history choices, loaded preset and its row, the
    // author and tag selections and the ids of the first 128 browse-list rows.
    std::string saveState() override;
    // [thread that restores the plug-in state] Sets the model from a text made by saveState. The folder
    // and preset come back only while the database holds them unchanged; the browse list keeps the rows
    // that still exist. Unreadable text changes nothing, and so does a read of the index that fails (another
    // instance holds it): its result is returned.
    StorageResult restoreState(const std::string& objectJson) override;

    // [any thread] The chunk's instance UUID.
    std::string getPlugUuid() const;
    // [any thread] The set of folder keys with pending AI jobs.
    void addPendingFolder(const std::string& key);
    void removePendingFolder(const std::string& key);
    bool isFolderPending(const std::string& key);
    void clearPendingFolders();

    AI& getAiClient() { return *aiClient; }
    BrowserWorkspace& getWorkspace() { return *workspace_; }
    MetadataStorage* getStorage() { return storage_; }
    Config* getConfig() { return config_; }

    // ---- state the panel and the views read and write directly ---------------------------------------
    std::string cachedBankPath;  // absolute path of the legacy bank whose bytes are cached
    std::string cachedBankData;
    bool lastLoadFailed = false;  // the last loadPresetById found a row whose file is unreadable
    std::string lastLoadError;    // why the last loadPresetById gave no preset: the index's refusal (as the lock), or
                                  // its file's cause; empty when it loaded, or its row is gone from the index
    // Whether the last loadPresetById was refused by the index itself (another instance holds it), not by
    // its file: a file that cannot be read is passed over where a refused read stops what asked.
    bool lastLoadRefusedByIndex() const { return !lastLoadError.empty() && !lastLoadFailed; }
    bool presetModified = false;
    AI* aiClient = nullptr;  // owned (reference counted)
    std::vector<TableItem> browseList;
    TableItem selectedPreset;
    int32_t browseIndex = -1;
    TableCell loadedCell;  // the loaded row's cell in the preset table; the table places other loads
    int32_t loadedLeftViewIndex = 0;
    int32_t leftViewIndex = 0;  // 0 folder tree, 1 authors, 2 tags, 3 favourites tree
    std::string selectedFolderPath;
    bool showHistory = false;
    bool fromHistory = false;
    BrowserFolder selectedFolder;
    std::array<MetadataSelection, 2> metadataSelection;        // authors, tags
    std::array<MetadataSelection, 2> loadedMetadataSelection;
    bool favoritesOnly = false;
    std::string filterText;
    std::string globalFilterText;
    TableItem pendingTarget;
    TableItem pendingCurrent;
    int32_t pendingRow = -1;
    std::array<int32_t, 4> pendingClickInfo{-1, -1, 0, -1};
    bool pendingFlag = true;
    // What an editor closed before it could tell it (an import's report, its rescan's failure), shown by
    // the next editor of the instance; untoldIsStorageError titles it as a storage error.
    std::string untold;
    bool untoldIsStorageError = false;

    // [GUI thread] Completes AI results whose unpacking has finished on the worker (indexing, events, the
    // job's row); with wait, first waits for every running one. A timer calls it while any runs.
    void finishAIInstalls(bool wait);

private:
    void onSwitchPreset(IEvent* event);
    void onSaveTask(IEvent* event);
    void onTaskStatus(IEvent* event);
    void onGenerationResult(IEvent* event);
    void onReloadChunk();
    void onSubscriptionInfo(IEvent* event);
    bool hasForeignTasks();
    std::unique_ptr<Preset> loadFromRecord(const PresetRecord& record, const std::string& path);

    IEventBus* bus_;
    Bank* bank_;
    Config* config_;
    MetadataStorage* storage_;
    Chunk* chunk_;
    std::unique_ptr<BrowserWorkspace> workspace_;
    std::set<std::string> pendingFolders_;
    std::vector<std::unique_ptr<AIResultInstallJob>> installJobs_;
    CVSTGUITimer* installTimer_ = nullptr;
    const std::vector<TableItem>* shownRows_ = nullptr;
    Mutex mutex_;
};

// [any thread] Copies every field of source into target (name, legacy notes, source type, values and
// their count, metadata, favourite flag, database id, file path, location, bank index).
void copyPresetContents(Preset& target, const Preset& source);
// [any thread] Every U+2028 LINE SEPARATOR becomes "\n".
std::string replaceLineSeparators(const std::string& text);
