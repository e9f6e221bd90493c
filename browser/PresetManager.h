#pragma once
// The preset browser panel (section 34): it hosts the browser's lists (left: folder tree, authors, tags,
// favourites tree through one delegate holder; right: the preset table, the load history and the
// global search), runs the browser's idle-worker queue, shows and hides itself on the top bar's request
// and hands preset switches of the instance to the preset table while the editor is open.
//
// PresetManager.cpp builds the panel: the lists, their placement, the buttons, fields and the
// information area. PresetManagerCommands.cpp is its controller half: what the controls, the events
// and the lists ask of it, handed on to the library's operations and model.
//
// Threads: the GUI thread, except enqueueIdleWorker (any thread).
#include <cstdint>
#include <memory>
#include <vector>

#include "browser/BrowserListOwner.h"
#include "core/EventBus.h"
#include "core/TableItem.h"
#include "editor/Section.h"
#include "library/BrowserFolder.h"
#include "library/IdleWorkerBase.h"
#include "library/IdleWorkerQueue.h"

class Bank;
class BrowserOperations;
class CBitmapView;
class CDataBrowser;
class CFontDesc;
class CTextButton;
class CTextEdit;
class CViewContainer;
class CTextLabel;
class CDataBrowserDelegateHolder;
class CFolderDataBrowserDelegate;
class CGlobalSearchBrowserDelegate;
class CHistoryBrowserDelegate;
class CMetaDataBrowserDelegate;
class CRightDataBrowserDelegate;
class CSplitView;
class IdleWorkerBase;
class MIDIKeyboard;
class Preset;
class PresetManagerModel;
class SwitchPresetEvent;

class PresetManager : public Section, public IEventProcessor, public BrowserListOwner {
public:
    static constexpr int32_t kSectionId = BrowserListOwner::kSectionId;
    // Control tags of the panel's buttons and menus.
    enum Tag : int32_t {
        kCreateFolderTag = 2, kRenameFolderTag = 3, kCopyFolderTag = 4, kPasteFolderTag = 5, kDeleteFolderTag = 6,
        kExportTag = 7, kImportTag = 8, kRescanTag = 9, kPreferencesTag = 13, kSavePresetTag = 18,
        kCreatePresetTag = 19, kRenamePresetTag = 20, kCopyPresetsTag = 21, kPastePresetsTag = 22,
        kDeletePresetsTag = 23, kEditInfoTag = 24, kNameButtonTag = 25, kFavoriteTag = 26, kHistoryTag = 27,
        kClearHistoryTag = 28, kExportMenuTag = 35, kFilterTag = 11, kGlobalSearchTag = 12, kClearFilterTag = 29,
        kClearGlobalSearchTag = 30, kGlobalSearchPaneTag = 31, kCategoryTag = 0, kDefaultPresetMenuTag = 34,
        kVolumeKnobTag = 38, kFavoritesOnlyTag = 10,
    };
    // The master volume, which the panel's knob edits and follows.
    static constexpr int32_t kVolumeParameter = P::volume;
    static constexpr const char* kDefaultPresetMenuSpec = "Mark_as_default_preset ";
    static constexpr int32_t kButtonStateCount = 33;
    static constexpr int32_t kAiButtonTag = 14;
    static constexpr int32_t kFolderContextMenuTag = 37;
    static constexpr const char* kFolderContextMenuSpec = "Open_Folder_in_File_Explorer ";
    static constexpr int32_t kHistoryBackgroundId = 909;
    static constexpr int32_t kLockedHighlightSteps = 6;
    static constexpr int32_t kPreferencesDialog = 8;
    // The category switch's value of a left-pane kind, and back.
    static constexpr float kCategoryStep = 0.33333334f;
    static int32_t categoryOfValue(float value) { return int32_t(value * 3.99f); }

    // [GUI thread] The section maker of the editor's layout (class "PresetManager").
    static Section* make(EffectBase* effect, int32_t id, int32_t firstParameter, const CRect& rect, CFrame* frame,
                         CBitmap* background);

    PresetManager(EffectBase* effect, int32_t id, int32_t firstParameter, const CRect& rect, CFrame* frame, CBitmap* background);
    ~PresetManager() override;

    // [GUI thread] The panel's own fields and buttons.
    void valueChanged(CDrawContext* context, CControl* control) override;
    // [GUI thread] Only the master volume reaches the panel: its knob shows the value.
    void parameterChanged(int32_t index, float value) override;
    // [GUI thread] The events the panel subscribes to: the editor shown and activated, selection and
    // preset changes, preset switches while the editor is open, configuration changes, dialog answers,
    // the update check, AI requests and the folders with pending AI work.
    void process(IEvent* event) override;

    // ---- the panel operations the lists and workers call ---------------------------------------------
    // Publishes on the instance's bus, synchronously.
    void postEvent(IEvent* event) override;
    using BrowserPanel::postEvent;
    // Publishes ReloadChunkEvent from the next idle tick.
    virtual void reloadChunkAsync();
    virtual BrowserFolder& getSelectedFolder();
    // The folder the user copied (id -1: none); paste is allowed only with one.
    const BrowserFolder& getCopiedFolder() override;
    // Not while the loaded preset came from the history.
    virtual bool isFolderView();
    // The option menu under tag 37: one entry that opens the folder of selectedFolderPath.
    virtual COptionMenu* getFolderContextMenu();
    // [any thread] The queue takes over the worker's reference.
    void enqueueIdleWorker(IdleWorkerBase* worker) override;
    virtual int32_t getSelectedPresetCount();
    // Save follows the modified flag; create preset needs a writable folder in the folder view.
    virtual void updatePresetButtons();
    // [GUI thread] One step of the idle-worker queue: the panel's Queue entry in the idle scheduler.
    void onIdle() override;

    // The left-pane kind shown: 0 folder tree, 1 authors, 2 tags, 3 favourites tree, as the category
    // switch (tag 0) holds it.
    int32_t getCategoryKind() override;
    // Shows the left list of a kind and rebuilds it; update moves the category switch and the folder
    // buttons along (while the workspace database answers), refresh announces the folder-tree
    // selection again.
    void showCategory(int32_t kind, bool update, bool refresh) override;
    // [GUI thread] The working preset's name and the current values become the instance's defaults
    // and the configuration's default preset, saved at once.
    virtual void markAsDefaultPreset();
    // Folder buttons 2 to 8 from an action mask (bit k: tag k + 2); force touches the cleared ones too,
    // repeat applies an unchanged mask again. Only in the folder view.
    void updateFolderButtons(uint32_t actionMask, bool force, bool repeat) override;
    void createInitPresetInFolder() override;
    // The information area: name, author and vendor, bank, tags and icon of the preset (null: empty).
    void showPresetInfo(Preset* preset) override;
    // The stored enabled state of a button, applied (outside the folder view only copy and save).
    void setButtonEnabled(int32_t tag, bool enabled) override;
    virtual void refreshButton(int32_t tag);
    virtual void setPresetButtonsEnabled(bool enabled);
    virtual void focusPresetTable();
    // A preset switch of the instance (program change, learned controller) while the editor is open:
    // shows the list the loaded preset came from and moves the loaded preset in it; skipHistory keeps
    // the load out of the load history and the undo list.
    virtual void switchPreset(const SwitchPresetEvent& event);

    // ---- folder and preset operations (BrowserOperations) ----------------------------------------------
    virtual void createFolder();
    virtual void renameFolder();
    virtual void deleteFolder();
    virtual void copySelectedFolder();
    virtual void pasteFolder();
    virtual void rescanWorkspace();
    virtual void createPreset();
    virtual void renamePreset();
    virtual void deleteSelectedPresets();
    virtual void clearHistory();
    virtual void copySelectedPresets();
    virtual void pasteSelectedPresets();
    virtual void saveCurrentPreset(bool fromSaveButton);
    virtual void markSelectedAsFavorite();
    virtual void importFiles();
    virtual void exportSelection(int32_t format);
    BrowserOperations* getOperations() { return operations.get(); }

    // ---- BrowserPanel and BrowserListOwner ---------------------------------------------------------
    EffectBase* getEditorEffect() override { return getEffect(); }
    bool isPanelShown() override { return isVisible() && getAlphaValue() > 0.f; }
    EventBus* getEventBus() override { return Section::getEventBus(); }
    MetadataStorage* getStorage() override { return getMetadataStorage(); }
    Config* getConfig() override { return Section::getConfig(); }
    Bank* getBank() override { return Section::getBank(); }
    CFrame* getSelectorFrame() override { return getFrame(); }
    void showPresetInfo(const Preset* preset) override { showPresetInfo(const_cast<Preset*>(preset)); }
    bool messageBoxShowsWhole(const std::string& text) override;
    IdleWorkerBase* makeFinishIndexingWorker() override;
    IdleWorkerBase* makeMarkFavoritesWorker(const std::vector<int32_t>& ids, bool favorite) override;
    void addExpandedFolderKey(const std::string& key) override;
    void setSelectedFolderKey(const std::string& key) override;
    void rebuildFolderTree(const std::string& afterRefusal = std::string()) override;
    void reloadPresetTable() override;
    void relayoutPresetTable(bool keepSelection) override;
    std::vector<TableItem>& presetTableRows() override { return presetRows; }
    void reloadHistory() override;
    void updateFolderButtons() override;
    float favoriteButtonValue() override;
    virtual void setMetadataFavoritesOnly(bool favoritesOnly);
    bool getMetadataFavoritesOnly() const override { return metadataFavoritesOnly; }
    // Moves the folder menu's top-left corner to a point of a list's content and pops it up.
    void popupFolderMenuAt(CDataBrowser* list, const CPoint& where) override;
    // Right-click on a preset of a list: the folder that holds it (for a legacy bank entry, the folder
    // of the bank file) becomes the model's selected folder path and the folder menu pops up there.
    void popupFolderMenuForPreset(CDataBrowser* list, const CPoint& where, int32_t presetId, int32_t type) override;
    // The locate-preset highlight is counting down.
    bool isHighlightRunning() override;
    // The AI generation button (on/off control, tag 14); null while the panel has none.
    COnOffButton* getAiButton() override { return getOnOffButton(kAiButtonTag); }

    std::vector<TableItem>& getPresetRows() { return presetRows; }
    PresetManagerModel* getModel() override { return model; }
    bool getButtonState(int32_t tag) const { return tag >= 0 && tag < kButtonStateCount && buttonStates[tag]; }
    CTextButton* getNameButton() const { return nameButton; }
    CTextLabel* getInfoLabel(int32_t line) const { return line >= 0 && line < 3 ? infoLabels[line] : nullptr; }
    CTextLabel* getNotesLabel() const { return notesLabel; }
    MIDIKeyboard* getKeyboard() const { return keyboard; }
    IdleWorkerQueue& getIdleQueue() { return idleQueue; }
    CDataBrowser* getLeftBrowser() override { return leftBrowser; }
    CDataBrowser* getTableBrowser() override { return tableBrowser; }
    CDataBrowser* getHistoryBrowser() override { return historyBrowser; }
    CDataBrowser* getGlobalSearchBrowser() override { return searchBrowser; }
    CDataBrowserDelegateHolder* getDelegateHolder() { return holder; }
    CFolderDataBrowserDelegate* getFolderDelegate() override { return folderDelegate; }
    CFolderDataBrowserDelegate* getFavoritesDelegate() override { return favoritesDelegate; }
    CMetaDataBrowserDelegate* getAuthorsDelegate() override { return authorsDelegate; }
    CMetaDataBrowserDelegate* getTagsDelegate() override { return tagsDelegate; }
    CRightDataBrowserDelegate* getTableDelegate() override { return tableDelegate; }
    CHistoryBrowserDelegate* getHistoryDelegate() { return historyDelegate; }
    CGlobalSearchBrowserDelegate* getGlobalSearchDelegate() { return searchDelegate; }
    CTextEdit* getFilterField() { return filterField; }
    CTextEdit* getGlobalSearchField() { return searchField; }
    CViewContainer* getGlobalSearchPane() { return searchPane; }

    // [GUI thread] The panel as the editor's frame shows it.
    void setShown(bool shown);
    // [GUI thread] The history list beside the preset table (it narrows the table by its width + 2) or
    // out of the split view; setToggle also sets the history toggle.
    virtual void showHistory(bool shown, bool setToggle);
    // [GUI thread] The global-search pane beside the preset table, or out of the split view.
    void showGlobalSearch(bool shown);
    // [GUI thread] The name button: scrolls the preset table to the loaded preset and highlights it for a
    // few idle ticks; a table without it hands the search to the folder tree.
    void locateLoadedPreset();
    CSplitView* getSplitView() { return splitView; }
    // [GUI thread] A new text of the global search field: stored in the model and searched a few
    // idle ticks later.
    void setGlobalSearchText(const std::string& text);
    // [GUI thread] A new text of the preset filter field, filtered a few idle ticks later.
    void setFilterText(const std::string& text);

protected:
    // The panel's first idle pass: finishes the imports cut short (BrowserOperations::finishNotedImports)
    // and tells what the editor closed before had still to tell. Cleared with the queue, never after it.
    class PanelStartWorker : public IdleWorkerBase {
    public:
        explicit PanelStartWorker(PresetManager& panel);
        void run() override;

    private:
        PresetManager& panel_;
    };

    void buildLists();
    void buildButtons();
    void onSelectionChanged(int32_t count);
    // INIT's values, and their UNDO and REDO, put a sound into the loaded preset in place: the panel names
    // that sound and its buttons follow it, whatever rows stay selected.
    void onInitValuesSwapped();
    void onPresetDetails(IEvent* event);
    // Reloads the left list and the folders with AI work of other instances (the editor activated).
    void onFrameActivate(bool active);
    // Announces the folder tree's selection, so the table lists its presets.
    void announceSelectedFolder();
    // Reloads the authors (1) or tags (2) list and announces the entry remembered for it.
    void reloadMetadataList(int32_t kind);
    // Puts a pane beside the preset table or takes it out, the table giving up or taking back its width.
    void placePane(CView* pane, bool shown);
    // Points the database at a new workspace folder (bit 2) and forgets every selection.
    void onConfigChanged(int32_t changes);
    // A folder's AI work started (38) or changed (39; folderKey empty: a refresh only).
    void onFolderPendingStarted(const WorkspacePath* folder);
    void onFolderPendingUpdated(const std::string& folderKey);
    void refreshSelectedFolderMark();
    // The preferences dialog or one of the AI dialogs closed: its button goes back to 0.
    void onModalDialogClosed(int32_t dialogId);
    void buildSearchFields();
    // Empties a search field and its model text, hides its clear button and searches again.
    void clearSearchField(int32_t fieldTag);

    PresetManagerModel* model = nullptr;
    IdleWorkerQueue idleQueue;
    uint64_t idleQueueEntry = 0;  // in the idle scheduler
    std::vector<TableItem> presetRows;
    BrowserFolder copiedFolder;
    bool metadataFavoritesOnly = false;
    bool globalSearchShown = false;
    CDataBrowser* leftBrowser = nullptr;
    CSplitView* splitView = nullptr;  // the preset table and, beside it, the history or the search pane
    CDataBrowser* tableBrowser = nullptr;
    CDataBrowser* historyBrowser = nullptr;  // the panel holds it while it is out of the split view
    CDataBrowser* searchBrowser = nullptr;
    CViewContainer* searchPane = nullptr;  // the global-search field, clear button and list; held as the history
    CTextEdit* filterField = nullptr;
    CTextEdit* searchField = nullptr;
    CDataBrowserDelegateHolder* holder = nullptr;
    CFolderDataBrowserDelegate* folderDelegate = nullptr;
    CFolderDataBrowserDelegate* favoritesDelegate = nullptr;
    CMetaDataBrowserDelegate* authorsDelegate = nullptr;
    CMetaDataBrowserDelegate* tagsDelegate = nullptr;
    CRightDataBrowserDelegate* tableDelegate = nullptr;
    CHistoryBrowserDelegate* historyDelegate = nullptr;
    CGlobalSearchBrowserDelegate* searchDelegate = nullptr;
    EventBus* subscribedBus = nullptr;
    std::unique_ptr<BrowserOperations> operations;
    bool buttonStates[kButtonStateCount] = {};
    uint32_t folderButtonMask = 0;
    int32_t selectionCount = 0;
    CTextLabel* infoLabels[3] = {};  // author and vendor, bank, tags
    CTextLabel* notesLabel = nullptr;  // over the keyboard, which hides its text while the mouse is there
    MIDIKeyboard* keyboard = nullptr;
    CBitmapView* iconView = nullptr;
    CTextButton* nameButton = nullptr;
    CFontDesc* panelFont = nullptr;  // the information area's font, by GUI scale
    void fitSplitViewIntoPanel();
    CCoord tableFullWidth = 0;  // the table's width with no pane beside it
};
