#pragma once
// The preset browser panel (section 34): it hosts the browser's lists (left: folder tree, authors, tags,
// favourites tree through one delegate holder; right: the preset table, the load history and the
// global search), runs the browser's idle-worker queue, shows and hides itself on the top bar's request
// and hands preset switches of the instance to the preset table while the editor is open.
//
// This is the panel's core: the lists, their placement and the operations the lists call. The panel's
// buttons, fields and menus are built on top of it.
//
// Threads: the GUI thread, except enqueueIdleWorker (any thread).
#include <cstdint>
#include <vector>

#include "browser/BrowserFolder.h"
#include "browser/IdleWorkerQueue.h"
#include "core/EventBus.h"
#include "core/TableItem.h"
#include "editor/Section.h"

class Bank;
class CDataBrowser;
class CDataBrowserDelegateHolder;
class CFolderDataBrowserDelegate;
class CGlobalSearchBrowserDelegate;
class CHistoryBrowserDelegate;
class CMetaDataBrowserDelegate;
class CRightDataBrowserDelegate;
class IdleWorkerBase;
class Preset;
class PresetManagerModel;

class PresetManager : public Section, public IEventProcessor {
public:
    static constexpr int32_t kSectionId = 34;
    static constexpr int32_t kAiButtonTag = 14;
    static constexpr int32_t kFolderContextMenuTag = 37;
    static constexpr const char* kFolderContextMenuSpec = "Open_Folder_in_File_Explorer ";
    static constexpr int32_t kHistoryBackgroundId = 909;
    static constexpr int32_t kLockedHighlightSteps = 6;

    // [GUI thread] The section maker of the editor's layout (class "PresetManager").
    static Section* make(EffectBase* effect, int32_t id, int32_t firstParameter, const CRect& rect, CFrame* frame,
                         CBitmap* background);

    PresetManager(EffectBase* effect, int32_t id, int32_t firstParameter, const CRect& rect, CFrame* frame, CBitmap* background);
    ~PresetManager() override;

    // [GUI thread] The panel's own fields and buttons.
    void valueChanged(CDrawContext* context, CControl* control) override;
    // [GUI thread] Events 13 (show or hide), 23 (preset switches while the editor is open), 27 and 29.
    void process(IEvent* event) override;

    // ---- the panel operations the lists and workers call ---------------------------------------------
    // Publishes on the instance's bus, synchronously.
    virtual void postEvent(IEvent* event);
    // Publishes ReloadChunkEvent from the next idle tick.
    virtual void reloadChunkAsync();
    virtual BrowserFolder& getSelectedFolder();
    // The folder the user copied (id -1: none); paste is allowed only with one.
    virtual const BrowserFolder& getCopiedFolder() { return copiedFolder; }
    // Not while the loaded preset came from the history.
    virtual bool isFolderView();
    // The option menu under tag 37: one entry that opens the folder of selectedFolderPath.
    virtual COptionMenu* getFolderContextMenu();
    // [any thread] The queue takes over the worker's reference.
    virtual void enqueueIdleWorker(IdleWorkerBase* worker);
    virtual int32_t getSelectedPresetCount();
    virtual void updatePresetButtons() {}
    // The toolkit's idle while work is queued: one worker a tick.
    void onIdle() override;

    // The left-pane kind shown: 0 folder tree, 1 authors, 2 tags, 3 favourites tree.
    virtual int32_t getCategoryKind();
    // Shows the left list of a kind and rebuilds it; refresh announces the selection again.
    virtual void showCategory(int32_t kind, bool update, bool refresh);
    virtual void updateFolderButtons(uint32_t actionMask, bool enable, bool refreshOnly) {}
    virtual bool writePresetFile(Preset* preset, Bank* bank);
    virtual void createInitPresetInFolder();
    virtual void showPresetInfo(Preset* preset) {}
    virtual void setMetadataFavoritesOnly(bool favoritesOnly);
    bool getMetadataFavoritesOnly() const { return metadataFavoritesOnly; }
    // The locate-preset highlight is counting down.
    bool isHighlightRunning();
    // The AI generation button (on/off control, tag 14); null while the panel has none.
    COnOffButton* getAiButton() { return getOnOffButton(kAiButtonTag); }

    std::vector<TableItem>& getPresetRows() { return presetRows; }
    PresetManagerModel* getModel() { return model; }
    IdleWorkerQueue& getIdleQueue() { return idleQueue; }
    CDataBrowser* getLeftBrowser() { return leftBrowser; }
    CDataBrowser* getTableBrowser() { return tableBrowser; }
    CDataBrowser* getHistoryBrowser() { return historyBrowser; }
    CDataBrowser* getGlobalSearchBrowser() { return searchBrowser; }
    CDataBrowserDelegateHolder* getDelegateHolder() { return holder; }
    CFolderDataBrowserDelegate* getFolderDelegate() { return folderDelegate; }
    CFolderDataBrowserDelegate* getFavoritesDelegate() { return favoritesDelegate; }
    CMetaDataBrowserDelegate* getAuthorsDelegate() { return authorsDelegate; }
    CMetaDataBrowserDelegate* getTagsDelegate() { return tagsDelegate; }
    CRightDataBrowserDelegate* getTableDelegate() { return tableDelegate; }
    CHistoryBrowserDelegate* getHistoryDelegate() { return historyDelegate; }
    CGlobalSearchBrowserDelegate* getGlobalSearchDelegate() { return searchDelegate; }

    // [GUI thread] The panel as the editor's frame shows it.
    void setShown(bool shown);
    // [GUI thread] Shows the search results instead of the history in the right-hand pane.
    void showGlobalSearch(bool shown);
    // [GUI thread] A new text of the global search field: stored in the model and searched a few
    // idle ticks later.
    void setGlobalSearchText(const std::string& text);
    // [GUI thread] A new text of the preset filter field, filtered a few idle ticks later.
    void setFilterText(const std::string& text);

protected:
    void buildLists();
    void layoutRightPane();

    PresetManagerModel* model = nullptr;
    IdleWorkerQueue idleQueue;
    std::vector<TableItem> presetRows;
    BrowserFolder copiedFolder;
    bool metadataFavoritesOnly = false;
    bool globalSearchShown = false;
    CDataBrowser* leftBrowser = nullptr;
    CDataBrowser* tableBrowser = nullptr;
    CDataBrowser* historyBrowser = nullptr;
    CDataBrowser* searchBrowser = nullptr;
    CDataBrowserDelegateHolder* holder = nullptr;
    CFolderDataBrowserDelegate* folderDelegate = nullptr;
    CFolderDataBrowserDelegate* favoritesDelegate = nullptr;
    CMetaDataBrowserDelegate* authorsDelegate = nullptr;
    CMetaDataBrowserDelegate* tagsDelegate = nullptr;
    CRightDataBrowserDelegate* tableDelegate = nullptr;
    CHistoryBrowserDelegate* historyDelegate = nullptr;
    CGlobalSearchBrowserDelegate* searchDelegate = nullptr;
    EventBus* subscribedBus = nullptr;
};
