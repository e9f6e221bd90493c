#pragma once
// What the browser's actions, folder and preset operations, imports, exports and the rescan need of the
// browser panel: the instance's objects, the idle queue, the preset writer and the views they refresh.
// The panel implements it; tests implement it without a window. File names are asked through
// FileNameAsker, questions through dialog events answered to the actions (Action).
#include <cstdint>
#include <string>
#include <vector>

#include "core/TableItem.h"
#include "library/FileNameAsker.h"

class Bank;
class CFrame;
class Config;
class EventBus;
class IEvent;
class IdleWorkerBase;
class MetadataStorage;
class Preset;
class PresetManagerModel;

class BrowserPanel : public FileNameAsker {
public:
    virtual ~BrowserPanel() = default;

    // [GUI thread] The instance's objects; never null while the panel lives.
    virtual EventBus* getEventBus() = 0;
    virtual PresetManagerModel* getModel() = 0;
    virtual MetadataStorage* getStorage() = 0;
    // Reloads the configuration first when its file changed.
    virtual Config* getConfig() = 0;
    virtual Bank* getBank() = 0;
    // [GUI thread] The frame file selectors open on; may be null.
    virtual CFrame* getSelectorFrame() = 0;
    // [GUI thread] Asks with the toolkit's file selector on getSelectorFrame().
    std::vector<std::string> askFileNames(const FileNameQuestion& question) override;

    // [GUI thread] Publishes on the instance's bus.
    virtual void postEvent(IEvent& event);
    // [any thread] Takes over the worker's reference.
    virtual void enqueueIdleWorker(IdleWorkerBase* worker) = 0;
    // [GUI thread] Writes the preset to its file path; true when written, else why (when given) says
    // what failed and its cause.
    virtual bool writePresetFile(const Preset& preset, const Bank& bank, std::string* why = nullptr);
    // [GUI thread] Whether the message box shows text whole, every line of it (as wide and as tall as the
    // box's text is at the editor's scale); true where no box can be asked.
    virtual bool messageBoxShowsWhole(const std::string& text);
    // [GUI thread] Shows the preset's details in the info pane; null empties it.
    virtual void showPresetInfo(const Preset* preset) = 0;
    // [GUI thread] A new worker that refreshes the folder tree and the lists after indexing (one reference).
    virtual IdleWorkerBase* makeFinishIndexingWorker() = 0;
    // [GUI thread] A new worker that stores the favourite mark of the presets in the index (one reference).
    virtual IdleWorkerBase* makeMarkFavoritesWorker(const std::vector<int32_t>& presetIds, bool favorite) = 0;

    // ---- views ----------------------------------------------------------------------------------------
    // [GUI thread] Folder tree of the workspace: keys are ":w:" + relative path.
    virtual void addExpandedFolderKey(const std::string& key) = 0;
    virtual void setSelectedFolderKey(const std::string& key) = 0;
    // [GUI thread] Rebuilds the left tree (roots not opened, selection announced, loaded preset in view). A
    // read the index refuses keeps the tree as it was and says the lock, with afterRefusal (when given) on
    // the line under it: what the action that asked for the rebuild did all the same.
    virtual void rebuildFolderTree(const std::string& afterRefusal = std::string()) = 0;
    // [GUI thread] Re-reads the preset table's rows for the current left selection.
    virtual void reloadPresetTable() = 0;
    // [GUI thread] Lays the preset table out again, keeping or dropping its row selection.
    virtual void relayoutPresetTable(bool keepSelection) = 0;
    // [GUI thread] The preset table's rows in table order.
    virtual std::vector<TableItem>& presetTableRows() = 0;
    // [GUI thread] Re-reads the history view's rows and lays it out keeping its selection.
    virtual void reloadHistory() = 0;
    // [GUI thread] Enables or disables a panel button by control tag.
    virtual void setButtonEnabled(int32_t tag, bool enabled) = 0;
    // [GUI thread] Re-derives the folder buttons from the selected folder and the folder clipboard.
    virtual void updateFolderButtons() = 0;
    // [GUI thread] The favourite button's value (0 or 1).
    virtual float favoriteButtonValue() = 0;

    // ---- helpers over the above -----------------------------------------------------------------------
    // [GUI thread] The selected rows of the preset table, in table order.
    std::vector<TableItem> selectedTableRows();
    // [GUI thread] The rows FAVOURITE marks and shows: the selected rows of the preset table; with none
    // selected, the loaded preset's row (the model's) while the preset is one of the index.
    std::vector<TableItem*> favoriteRows();
    // [GUI thread] Queues a folder recount followed by the view refresh.
    void queueRecountAndRefresh();
    // [GUI thread] An Ok box (dialog id 0, empty title) with the text.
    void showMessage(const std::string& text);
};
