#include "browser/PresetManager.h"

#include <algorithm>
#include <filesystem>

#include "browser/BrowserIdleWorkers.h"
#include "browser/BrowserOperations.h"
#include "browser/BrowserRecords.h"
#include "browser/BrowserText.h"
#include "browser/CFolderDataBrowserDelegate.h"
#include "browser/CGlobalSearchBrowserDelegate.h"
#include "browser/CHistoryBrowserDelegate.h"
#include "browser/CMetaDataBrowserDelegate.h"
#include "browser/CRightDataBrowserDelegate.h"
#include "browser/DataBrowserDelegateBase.h"
#include "browser/PresetFileWriter.h"
#include "browser/PresetLoadUndoItems.h"
#include "browser/PresetManagerModel.h"
#include "browser/OnlinePresetStoreLink.h"
#include "browser/PresetManagerOnline.h"
#include "core/AIEvents.h"
#include "core/Config.h"
#include "core/EventIds.h"
#include "core/DialogEvents.h"
#include "core/PresetEvents.h"
#include "core/PresetMetadata.h"
#include "editor/controls/CBitmapView.h"
#include "editor/controls/MIDIKeyboard.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDataBrowser.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CSplitView.h"
#include "platform/gui/CSwitchBase.h"
#include "platform/gui/CTextButton.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/CTextLabel.h"
#include "platform/gui/IdleScheduler.h"
#include "platform/kit/Base64.h"
#include "platform/os/OpenExternal.h"
#include "storage/Bank.h"
#include "storage/Chunk.h"
#include "storage/FolderItem.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"
#include "platform/os/ThreadCheck.h"

namespace {

// Places at scale 1, inside the panel's 900 x 484: lists above, the button rows and the loaded
// preset's details below them.
const CRect kLeftList{8, 30, 262, 429};
// The split view on the right holds the preset table and, beside it, the history list or the
// global-search pane; their rectangles are inside the split view, the search pane's children inside it.
const CRect kSplitView{275, 26, 902, 371};
const CRect kTable{6, 2, 635, 345};
const CRect kHistoryList{0, 2, 210, 344};
const CRect kSearchPane{0, 2, 187, 344};
const CRect kSearchHeading{4, 4, 186, 26};
const CPoint kSearchHeadingSource{1544, 67};
const CRect kSearchList{2, 28, 184, 342};
// What the split view keeps free at the panel's right edge.
constexpr CCoord kPaneMargin = 2;
constexpr CColor kFieldText{255, 255, 255, 255};
constexpr CColor kFilterBack{9, 15, 23, 255};
constexpr CColor kSearchBack{20, 24, 32, 255};
constexpr int32_t kFilterMaxChars = 16;
constexpr int32_t kSearchMaxChars = 20;
constexpr int32_t kClearSourceX = 1858;

constexpr int32_t kButtonBitmap = 905;
constexpr int32_t kPreferencesDialog = 8;
constexpr CColor kInfoColour{198, 212, 224, 255};
constexpr CColor kIconFrame{49, 56, 66, 255};
constexpr CColor kNameFill{27, 33, 43, 255};
constexpr CColor kNamePressed{64, 74, 85, 255};

// Kick buttons with a hover frame: tag, x, y, width, image offset in bitmap 905 (scale 1).
struct ButtonPlace {
    int32_t tag, x, y, width, source;
};
constexpr ButtonPlace kKickButtons[] = {
    {2, 3, 433, 64, 1},      {3, 70, 433, 64, 68},    {4, 137, 433, 64, 135},  {5, 204, 433, 64, 202},
    {6, 3, 457, 64, 537},    {7, 70, 457, 64, 269},   {8, 137, 457, 64, 336},  {9, 204, 457, 64, 604},
    {19, 386, 457, 64, 1},   {18, 452, 457, 64, 403}, {20, 518, 457, 64, 68},  {21, 584, 457, 64, 135},
    {22, 650, 457, 64, 202}, {23, 716, 457, 64, 537}, {28, 757, 5, 10, 1752},  {24, 832, 457, 64, 470},
};
constexpr const char* kExportMenuSpec =
    "Zelvo_workspace_folder_archive_(*.zwzip) Orvanta_Patches_Archive_(*.ovpatch.zip) "
    "Zelvo_Legacy_Presets_Archive_(*.zvp.zip) Zelvo_Legacy_Bank_(*.zvk) ";

// The category switch's value of a left-pane kind, and back.
constexpr float kCategoryStep = 0.33333334f;
int32_t categoryOfValue(float value) { return int32_t(value * 3.99f); }

constexpr int32_t kBrowserStyle = CDataBrowser::kVerticalScrollbar | CDataBrowser::kHorizontalScrollbar | CDataBrowser::kAutoHideScrollbars;
constexpr int32_t kTableStyle = CDataBrowser::kHorizontalScrollbar | CDataBrowser::kDrawColumnLines | CDataBrowser::kAutoHideScrollbars;
constexpr int32_t kHistoryStyle = CDataBrowser::kVerticalScrollbar | CDataBrowser::kAutoHideScrollbars;

}  // namespace

Section* PresetManager::make(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background) {
    return new PresetManager(effect, id, first, rect, frame, background);
}

PresetManager::PresetManager(EffectBase* e, int32_t id, int32_t first, const CRect& rect, CFrame* f, CBitmap* background)
    : Section(e, id, first, rect, f, background) {
    model = getPresetManagerModel();
    setVisible(false);
    // Workers arrive from other threads too: the queue is a Queue entry of the idle scheduler, stepped on
    // every idle pass of the panel's frame, and answers an empty step at once.
    idleQueueEntry = IdleScheduler::gui().addFrameTask(IdleScheduler::Role::Queue, this, [this] { onIdle(); });
    idleQueue.setEditorLock(getMutex());
    // The highlight waits while the name button that asked for it is held down.
    idleQueue.setHighlightHooks([this] { return nameButton ? nameButton->getValue() : 0.f; }, [this] {
        if (tableBrowser) tableBrowser->recalculateLayout(true);
    });
    // Arial, 12 points at 100 %, 18 at 150 %, 24 at 200 %.
    const int32_t guiScale = getChunk() ? getChunk()->getGuiScale() : 1;
    panelFont = new CFontDesc("Arial", guiScale == 2 ? 18 : guiScale == 3 ? 24 : 12);
    if (!model) return;
    operations = std::make_unique<BrowserOperations>(this);
    buildLists();
    buildButtons();
    // The store link of the top row, over the browser's button images.
    if (CBitmap* buttons = getBitmap(905)) {
        auto* link = new OnlinePresetStoreLink(scaled(CRect(672, 4, 748, 26)), this, CPoint(int(1762 * scale), 0), buttons);
        addView(link);
    }
    if (EventBus* bus = getEventBus()) {
        for (int32_t event : {EventIds::SetPresetManagerVisibility, EventIds::PresetListSelectionChange,
                              EventIds::ModalDialogClosed, EventIds::SwitchPreset, EventIds::EndEditPresetInfo,
                              EventIds::OnPresetParameterChanged, EventIds::OnPresetLoaded, EventIds::OnFrameActivate,
                              EventIds::ConfigChanged, EventIds::CheckForUpdate, EventIds::StartAIRequest,
                              EventIds::StartFolderPendingAnimation, EventIds::UpdateFolderPendingAnimation,
                              EventIds::MessageDialogCloseResult, EventIds::AIDialogSubmitResult})
            bus->subscribe(event, this);
        subscribedBus = bus;
    }
    // Both trees open their roots once; the list shown announces its selection.
    const int32_t kind = model->leftViewIndex >= 0 && model->leftViewIndex < 4 ? model->leftViewIndex : 0;
    holder->selectDelegate(kind);
    if (CHorizontalSwitch* category = getHorizontalSwitch(kCategoryTag)) category->setValue(float(kind) * kCategoryStep);
    folderDelegate->rebuild(kind == 0 ? leftBrowser : nullptr, true, kind == 0, true);
    favoritesDelegate->rebuild(kind == 3 ? leftBrowser : nullptr, true, kind == 3, true);
    if (kind == 1 || kind == 2) showCategory(kind, true, true);
    // The history pane survives the editor in the model and the plug-in state.
    if (model->showHistory) showHistory(true, true);
    UpdateFolderPendingAnimationEvent pending{std::string()};
    postEvent(&pending);
}

PresetManager::~PresetManager() {
    // A running rescan ends first, before any lock of the panel or the editor is taken: its worker
    // hands its completion to the idle queue and must not wait for a lock this teardown holds.
    if (operations) operations->rescan().abortAndJoin();
    IdleScheduler::gui().remove(idleQueueEntry);
    if (subscribedBus) subscribedBus->unsubscribeAll(this);
    idleQueue.clear();
    operations.reset();
    // A pane out of the split view is in no container: the panel holds its only reference.
    if (historyBrowser && !historyBrowser->getParentView()) historyBrowser->forget();
    if (searchPane && !searchPane->getParentView()) searchPane->forget();
    // The views go with the children; their delegates leave the bus as they go.
    removeAll(true);
    if (panelFont) panelFont->forget();
}

void PresetManager::buildLists() {
    holder = new CDataBrowserDelegateHolder();
    folderDelegate = new CFolderDataBrowserDelegate(this, false);
    authorsDelegate = new AuthorsBrowserDelegate(this);
    tagsDelegate = new TagsBrowserDelegate(this);
    favoritesDelegate = new CFolderDataBrowserDelegate(this, true);
    for (DataBrowserDelegateBase* d : {static_cast<DataBrowserDelegateBase*>(folderDelegate), static_cast<DataBrowserDelegateBase*>(authorsDelegate),
                                       static_cast<DataBrowserDelegateBase*>(tagsDelegate), static_cast<DataBrowserDelegateBase*>(favoritesDelegate)})
        holder->addDelegate(d);
    holder->selectDelegate(0);
    leftBrowser = addDataBrowser(-1, kLeftList, holder, kBrowserStyle);
    holder->forget();  // the browser holds it

    splitView = new CSplitView(scaled(kSplitView), 0);
    splitView->setTransparency(true);
    addView(splitView);
    tableDelegate = new CRightDataBrowserDelegate(this);
    tableBrowser = addDataBrowser(-1, kTable, tableDelegate, kTableStyle, splitView);
    tableDelegate->forget();
    historyDelegate = new CHistoryBrowserDelegate(this);
    historyBrowser = addDataBrowser(kHistoryBackgroundId, kHistoryList, historyDelegate, kHistoryStyle, splitView);
    historyDelegate->forget();
    splitView->removeView(historyBrowser, false);
    fitSplitViewIntoPanel();

    addSwitch(901, 4, 11, 10, true, kCategoryTag);  // folder tree, authors, tags, favourites tree
    addOptionMenuFromSpec(-1, kFolderContextMenuSpec, 0, 0, kFolderContextMenuTag);
}

// The split view reaches two units past the panel's right edge (902 against 900): a pane opened beside
// the table would end outside the panel and the window. The split view ends a margin inside the panel
// instead; the table narrows with it and keeps its two units of overhang, which the pane's gap takes up.
void PresetManager::fitSplitViewIntoPanel() {
    const CCoord right = getWidth() - kPaneMargin * scale;
    CRect split = splitView->getViewSize();
    if (split.right <= right) return;
    split.right = right;
    splitView->setViewSize(split);
}

void PresetManager::valueChanged(CDrawContext*, CControl* control) {
    ZELVO_EXPECT_THREAD(Gui, "PresetManager::valueChanged");
    if (!control || !model) return;
    const int32_t tag = control->getTag();
    if (tag == kCategoryTag) {
        showCategory(categoryOfValue(control->getValue()), true, true);
    } else if (tag == kDefaultPresetMenuTag) {
        markAsDefaultPreset();
    } else if (tag == kVolumeKnobTag) {
        setParameter(kVolumeParameter, control->getValue());
        showParameterStatus(kVolumeParameter);
    } else if (tag == kFilterTag) {
        const std::string text = static_cast<CTextEdit*>(control)->getText();
        if (CKickButton* clear = getKickButton(kClearFilterTag)) clear->setVisible(!text.empty());
        setFilterText(text);
    } else if (tag == kGlobalSearchTag) {
        const std::string text = static_cast<CTextEdit*>(control)->getText();
        if (CKickButton* clear = getKickButton(kClearGlobalSearchTag)) clear->setVisible(!text.empty());
        if (searchBrowser) searchBrowser->recalculateLayout(false);
        setGlobalSearchText(text);
    } else if (tag == kClearFilterTag || tag == kClearGlobalSearchTag) {
        clearSearchField(tag == kClearFilterTag ? kFilterTag : kGlobalSearchTag);
    } else if (tag == kGlobalSearchPaneTag) {
        const bool shown = control->getValue() > 0.f;
        showGlobalSearch(shown);
        if (COnOffButton* history = getOnOffButton(kHistoryTag)) history->setVisible(!shown);
        invalid();
    } else if (tag == kAiButtonTag) {
        if (control->getValue() > 0.5f) openAIGenerator(*model, getMetadataStorage(), getConfig(), getEventBus());
    } else if (tag == kFolderContextMenuTag) {
        std::error_code error;
        if (!model->selectedFolderPath.empty() && std::filesystem::is_directory(model->selectedFolderPath, error)) {
            os::openExternal(model->selectedFolderPath);
        } else {
            ShowMessageOkDialogEvent box(std::string("Error: ") + "Folder was deleted or unavailable");
            postEvent(&box);
        }
    } else if (tag == kExportMenuTag) {
        if (auto* menu = getOptionMenu(kExportMenuTag)) exportSelection(menu->getCurrentIndex(false));
    } else if (tag == kFavoritesOnlyTag) {
        setMetadataFavoritesOnly(control->getValue() > 0.f);
    } else if (tag == kFavoriteTag) {
        markSelectedAsFavorite();
    } else if (tag == kHistoryTag) {
        showHistory(control->getValue() > 0.f, false);
        if (COnOffButton* search = getOnOffButton(kGlobalSearchPaneTag)) search->setVisible(control->getValue() == 0.f);
        invalid();
    } else if (control->getValue() != 0.f) {
        // Buttons act on the press only.
        switch (tag) {
        case kCreateFolderTag: createFolder(); break;
        case kRenameFolderTag: renameFolder(); break;
        case kCopyFolderTag: copySelectedFolder(); break;
        case kPasteFolderTag: pasteFolder(); break;
        case kDeleteFolderTag: deleteFolder(); break;
        case kExportTag:
            if (auto* menu = getOptionMenu(kExportMenuTag)) menu->popup();
            break;
        case kImportTag: importFiles(); break;
        case kRescanTag: rescanWorkspace(); break;
        case kSavePresetTag: saveCurrentPreset(true); break;
        case kCreatePresetTag: createPreset(); break;
        case kRenamePresetTag: renamePreset(); break;
        case kCopyPresetsTag: copySelectedPresets(); break;
        case kPastePresetsTag: pasteSelectedPresets(); break;
        case kDeletePresetsTag: deleteSelectedPresets(); break;
        case kClearHistoryTag: clearHistory(); break;
        case kNameButtonTag: locateLoadedPreset(); break;
        case kPreferencesTag: {
            ShowConfigDialogEvent show(kPreferencesDialog);
            postEvent(&show);
            break;
        }
        case kEditInfoTag: {
            Bank* bank = getBank();
            if (!bank) break;
            PresetMetadata metadata;
            bank->storeParametersToCurrent();
            if (Preset* working = bank->getWorkingPreset(-1)) fillPresetMetadata(metadata, *working);
            BeginEditPresetInfoEvent begin(&metadata, selectionCount > 1);
            postEvent(&begin);
            break;
        }
        default:
            break;
        }
    }
}

void PresetManager::setFilterText(const std::string& text) {
    if (!model) return;
    model->filterText = text;
    enqueueIdleWorker(new SearchDelayWorker(this, text));
}

void PresetManager::clearSearchField(int32_t fieldTag) {
    const bool filter = fieldTag == kFilterTag;
    CTextEdit* field = filter ? filterField : searchField;
    if (field) field->setText("");
    if (CKickButton* clear = getKickButton(filter ? kClearFilterTag : kClearGlobalSearchTag)) clear->setVisible(false);
    if (filter) setFilterText("");
    else setGlobalSearchText("");
    if (field) field->invalid();
    invalid();
}

void PresetManager::showGlobalSearch(bool shown) {
    globalSearchShown = shown;
    if (!searchPane || !model || !splitView) return;
    if (shown) {
        // What the user filtered the table by is usually what they want to look for everywhere.
        if (filterField && searchField && !filterField->getText().empty()) {
            searchField->setText(filterField->getText());
            if (CKickButton* clear = getKickButton(kClearGlobalSearchTag)) clear->setVisible(true);
            if (searchDelegate) searchDelegate->setSearching(true);
        }
        if (searchField) model->globalFilterText = searchField->getText();
        placePane(searchPane, true);
        if (searchBrowser) searchBrowser->recalculateLayout(true);
        searchPane->invalid();
        enqueueIdleWorker(new GlobalSearchDelayWorker(this, model->globalFilterText));
    } else {
        placePane(searchPane, false);
    }
    splitView->invalid();
    invalid();
}

// The table gives a pane beside it the room up to the split view's right edge, which at 100 % is the
// pane's width plus the table's two units of overhang; at the larger scales the overhang scales too,
// so the room is measured rather than a fixed gap.
void PresetManager::placePane(CView* pane, bool shown) {
    if (splitView->isChild(pane) == shown) return;
    if (shown) {
        if (splitView->getNbViews() == 1) tableFullWidth = tableBrowser->getWidth();
        splitView->addView(pane);
        splitView->changeViewWidth(tableBrowser, splitView->getWidth() - pane->getWidth() - tableBrowser->getViewSize().right);
    } else {
        splitView->removeView(pane, false);
        if (splitView->getNbViews() == 1) splitView->changeViewWidth(tableBrowser, tableFullWidth - tableBrowser->getWidth());
    }
}

void PresetManager::showHistory(bool shown, bool setToggle) {
    if (!model || !splitView || !historyBrowser) return;
    if (setToggle)
        if (COnOffButton* toggle = getOnOffButton(kHistoryTag)) toggle->setValue(shown ? 1.f : 0.f);
    placePane(historyBrowser, shown);
    if (CKickButton* clear = getKickButton(kClearHistoryTag)) clear->setVisible(shown);
    if (shown && historyDelegate) historyDelegate->reload();
    model->showHistory = shown;
    historyBrowser->recalculateLayout(true);
    invalid();
}

void PresetManager::locateLoadedPreset() {
    if (!model) return;
    idleQueue.startHighlight(kLockedHighlightSteps);
    const auto loaded = std::find_if(presetRows.begin(), presetRows.end(), [](const TableItem& row) { return row.isLoaded; });
    if (loaded != presetRows.end()) {
        if (tableBrowser && tableDelegate) {
            if (tableBrowser->hasHorizontalScrollbar()) {
                tableBrowser->setScrollOffset(CPoint(0, tableBrowser->getScrollOffset().y));
                const int32_t rows = tableDelegate->dbGetNumRows(tableBrowser);
                if (rows > 0)
                    tableDelegate->scrollToColumn(int32_t(loaded - presetRows.begin()) / rows, 0,
                                                  tableDelegate->dbGetNumColumns(tableBrowser), tableBrowser);
            }
            tableBrowser->invalid();
        }
        return;
    }
    // The table shows another folder or list: the folder tree finds the preset's folder.
    showCategory(0, true, true);
    HighlightLoadedPresetEvent highlight(true);
    postEvent(&highlight);
}

void PresetManager::setGlobalSearchText(const std::string& text) {
    if (!model) return;
    model->globalFilterText = text;
    if (searchDelegate && !text.empty()) searchDelegate->setSearching(true);
    enqueueIdleWorker(new GlobalSearchDelayWorker(this, text));
}

void PresetManager::process(IEvent* event) {
    if (!model) return;
    switch (event->getType()) {
    case EventIds::SetPresetManagerVisibility:
        setShown(static_cast<SetPresetManagerVisibilityEvent*>(event)->visible);
        break;
    case EventIds::SwitchPreset: {
        // With the editor closed the browser model answers the switch itself.
        auto* e = static_cast<SwitchPresetEvent*>(event);
        if (e->editorOpen && tableDelegate) switchPreset(*e);
        break;
    }
    case EventIds::OnPresetLoaded:
        model->presetModified = false;
        updatePresetButtons();
        break;
    case EventIds::CheckForUpdate: startUpdateCheck(getEventBus()); break;
    case EventIds::StartAIRequest:
        if (const AIParams* p = static_cast<StartAIRequestEvent*>(event)->getParam())
            submitAIRequest(*model, getMetadataStorage(), getConfig(), getEventBus(), *p);
        break;
    case EventIds::OnPresetParameterChanged:
        if (model->presetModified) break;
        model->presetModified = true;
        if (tableBrowser) tableBrowser->invalid();
        if (isVisible()) {
            setPresetButtonsEnabled(false);
            updatePresetButtons();
        }
        break;
    case EventIds::PresetListSelectionChange:
        onSelectionChanged(static_cast<PresetListSelectionChangeEvent*>(event)->selectedRows);
        break;
    case EventIds::EndEditPresetInfo:
        onPresetDetails(event);
        break;
    case EventIds::OnFrameActivate:
        onFrameActivate(static_cast<OnFrameActivateEvent*>(event)->isActive());
        break;
    case EventIds::ConfigChanged:
        onConfigChanged(static_cast<ConfigChangedEvent*>(event)->changes);
        break;
    case EventIds::StartFolderPendingAnimation:
        onFolderPendingStarted(static_cast<StartFolderPendingAnimationEvent*>(event)->getParam());
        break;
    case EventIds::UpdateFolderPendingAnimation:
        onFolderPendingUpdated(static_cast<UpdateFolderPendingAnimationEvent*>(event)->folderKey);
        break;
    case EventIds::ModalDialogClosed:
        onModalDialogClosed(static_cast<ModalDialogClosedEvent*>(event)->dialogId);
        break;
    case EventIds::MessageDialogCloseResult: {
        auto* answer = static_cast<MessageDialogCloseResultEvent*>(event);
        answerAIQuestion(*model, getMetadataStorage(), getConfig(), getEventBus(), answer->dialogId, answer->result);
        break;
    }
    case EventIds::AIDialogSubmitResult:
        // A generation was handed in: the folder now waits for it, so no second one starts from here.
        if (COnOffButton* ai = getAiButton()) {
            ai->setMouseEnabled(false);
            ai->invalid();
        }
        break;
    default:
        break;
    }
}

void PresetManager::setShown(bool shown) {
    setVisible(shown);
    if (shown) {
        // The lists catch up with what changed while the panel was hidden.
        OnFrameActivateEvent activate(true);
        postEvent(&activate);
        focusPresetTable();
    } else if (CFrame* f = getFrame()) {
        f->setFocusView(nullptr);
    }
    invalid();
}

void PresetManager::onFrameActivate(bool active) {
    if (!active || !isVisible() || getAlphaValue() <= 0.f || (operations && operations->rescan().isRunning())) return;
    const int32_t kind = getCategoryKind();
    if (kind == 0 && folderDelegate) {
        folderDelegate->rebuild(leftBrowser, false, true, true);
        announceSelectedFolder();
    } else if (kind == 1 || kind == 2) {
        reloadMetadataList(kind);
    }
    if (model->showHistory && historyDelegate) historyDelegate->reload();
    // Jobs another instance owns may have moved on: their folders are read again.
    MetadataStorage* storage = getMetadataStorage();
    bool foreign = false;
    if (!storage || storage->getForeignAiTaskCount(model->getPlugUuid(), foreign).isError() || !foreign) return;
    model->clearPendingFolders();
    std::vector<AiTaskRow> tasks;
    if (storage->getAiTasks(tasks).isError()) return;
    for (const AiTaskRow& task : tasks) {
        bool ok = false;
        const WorkspacePath folder = WorkspacePath::fromToken(task.payload, ok);
        if (ok) model->addPendingFolder(folder.getKey());
    }
}

void PresetManager::onConfigChanged(int32_t changes) {
    Bank* bank = getBank();
    Config* config = getConfig();
    MetadataStorage* storage = getMetadataStorage();
    if ((changes & 2) && storage && config) {
        storage->setWorkspace(bank, config->workspaceDir, factoryPresetsDir());
        model->presetModified = true;
    }
    model->selectedFolder = BrowserFolder();
    copiedFolder = BrowserFolder();
    if (operations) operations->folderClipboard = BrowserFolder();
    model->metadataSelection.fill(MetadataSelection());
    model->selectedPreset = TableItem();
    model->selectedPreset.dirId = model->selectedFolder.id;
    model->browseIndex = -1;
    model->browseList.clear();
    PresetsToBrowseListChangedEvent browse(&model->browseList);
    postEvent(&browse);
    presetRows.clear();
    if (operations) operations->presetClipboard.clear();
    selectionCount = 0;
    // The text goes with the field: a filter the field no longer shows would hide presets unseen.
    if (filterField) filterField->setText("");
    model->filterText.clear();
    if (CKickButton* clear = getKickButton(kClearFilterTag)) clear->setVisible(false);
    std::fill(std::begin(buttonStates), std::end(buttonStates), false);
    ReloadChunkEvent reload;
    postEvent(&reload);
}

void PresetManager::onModalDialogClosed(int32_t dialogId) {
    if (dialogId == kPreferencesDialog) {
        if (COnOffButton* preferences = getOnOffButton(kPreferencesTag)) {
            preferences->setValue(0.f);
            preferences->invalid();
        }
        return;
    }
    // The AI dialog, its two questions and its reply box: the button pops out and the tree shows what
    // the AI work changed.
    if (dialogId != 9 && dialogId != 22 && dialogId != 23 && dialogId != 24) return;
    if (COnOffButton* ai = getAiButton()) {
        ai->setValue(0.f);
        ai->invalid();
    }
    rebuildFolderTree();
}

void PresetManager::refreshSelectedFolderMark() {
    BrowserFolder& folder = model->selectedFolder;
    folder.setInProgress(model->isFolderPending(folder.toWorkspacePath().getKey()));
}

void PresetManager::onFolderPendingStarted(const WorkspacePath* folder) {
    if (folder) model->addPendingFolder(folder->getKey());
    if (folderDelegate) folderDelegate->refreshPendingFlags(true);
    refreshSelectedFolderMark();
    updateFolderButtons(model->selectedFolder.actionMask(getCopiedFolder()), true, false);
    if (leftBrowser) leftBrowser->recalculateLayout(true);
}

void PresetManager::onFolderPendingUpdated(const std::string& folderKey) {
    if (folderDelegate) folderDelegate->refreshPendingFlags(false);
    rebuildFolderTree();
    refreshSelectedFolderMark();
    updateFolderButtons();
    if (leftBrowser) leftBrowser->recalculateLayout(true);
    if (folderKey.empty()) return;
    // The folder that received presets opens and is announced again, so the table lists them.
    addExpandedFolderKey(":w:" + model->selectedFolder.relativePath);
    rebuildFolderTree();
    announceSelectedFolder();
}

void PresetManager::announceSelectedFolder() {
    LeftRowSelectedEvent selected(nullptr, nullptr, 0);
    selected.folderId = model->selectedFolder.id;
    postEvent(&selected);
}

void PresetManager::switchPreset(const SwitchPresetEvent& e) {
    if (e.fromMidiLearn || !model->showHistory) model->fromHistory = false;
    if (model->browseList.empty()) return;
    // The switch walks the list the loaded preset came from: that list is shown again first.
    if (model->loadedLeftViewIndex >= 0 && model->loadedLeftViewIndex < 4 && model->loadedLeftViewIndex != model->leftViewIndex)
        showCategory(model->loadedLeftViewIndex, true, true);
    const int32_t kind = model->leftViewIndex;
    if (kind == 0 || kind == 3) {
        if (model->selectedFolder.id != model->selectedPreset.dirId) {
            HighlightLoadedPresetEvent highlight(true);
            postEvent(&highlight);
        }
    } else if (kind == 1 || kind == 2) {
        const MetadataSelection loaded = model->loadedMetadataSelection[size_t(kind - 1)];
        if (loaded.key() != model->metadataSelection[size_t(kind - 1)].key()) {
            (kind == 1 ? authorsDelegate : tagsDelegate)->selectRowByKey(leftBrowser, loaded.key());
            MetadataFolderItem folder = loaded.folder;
            MetadataItem item = loaded.item;
            LeftRowSelectedEvent selected(&folder, &item, kind);
            postEvent(&selected);
        }
    }
    // A switch that keeps out of the load history (a program change) keeps out of the undo list too.
    if (e.kind == SwitchPresetEvent::kByIndex) {
        if (e.index >= 0 && e.index <= 127) tableDelegate->selectByIndex(e.index, tableBrowser, !e.skipHistory);
    } else if (e.kind == SwitchPresetEvent::kPrevious || e.kind == SwitchPresetEvent::kNext) {
        if (model->fromHistory && !e.fromMidiLearn && historyDelegate) {
            historyDelegate->step(e.kind);
        } else {
            VstKeyCode key;
            key.virt = e.kind == SwitchPresetEvent::kNext ? VKEY_DOWN : VKEY_UP;
            tableDelegate->navigate(key, tableBrowser, false, e.skipHistory);
        }
    }
}

void PresetManager::reloadMetadataList(int32_t kind) {
    (kind == 1 ? authorsDelegate : tagsDelegate)->reloadRows(leftBrowser);
    // The event carries copies: a listener may change the remembered selection while it runs.
    const MetadataSelection& remembered = model->metadataSelection[size_t(kind - 1)];
    MetadataFolderItem folder = remembered.folder;
    MetadataItem item = remembered.item;
    LeftRowSelectedEvent selected(&folder, &item, kind);
    postEvent(&selected);
}

// ---- panel operations

void PresetManager::postEvent(IEvent* event) {
    if (EventBus* bus = getEventBus()) bus->publish(event);
}

void PresetManager::reloadChunkAsync() { enqueueIdleWorker(new AsyncReloadChunk(getEventBus(), this)); }

BrowserFolder& PresetManager::getSelectedFolder() { return model->selectedFolder; }

bool PresetManager::isFolderView() { return !model || !model->fromHistory; }

COptionMenu* PresetManager::getFolderContextMenu() { return getOptionMenu(kFolderContextMenuTag); }

void PresetManager::enqueueIdleWorker(IdleWorkerBase* worker) { idleQueue.enqueue(worker); }

int32_t PresetManager::getSelectedPresetCount() { return tableDelegate ? tableDelegate->countSelected() : 0; }

void PresetManager::onIdle() { idleQueue.onIdle(); }

int32_t PresetManager::getCategoryKind() {
    if (CHorizontalSwitch* category = getHorizontalSwitch(kCategoryTag)) return categoryOfValue(category->getValue());
    return holder ? holder->getSelectedIndex() : 0;
}

void PresetManager::showCategory(int32_t kind, bool update, bool refresh) {
    if (kind < 0 || kind > 3 || !holder || !model) return;
    MetadataStorage* storage = getMetadataStorage();
    // While a rescan holds the database the switch stays, so that it keeps telling the list the
    // buttons were last set for.
    if (update && storage && !storage->probe().isError()) {
        if (CHorizontalSwitch* category = getHorizontalSwitch(kCategoryTag)) {
            category->setValue(float(kind) * kCategoryStep);
            category->invalid();
        }
        if (kind != 0) {
            // Folder operations need the folder tree's selection.
            for (int32_t tag = kCreateFolderTag; tag <= kImportTag; ++tag)
                if (CKickButton* button = getKickButton(tag)) {
                    button->setMouseEnabled(false);
                    button->setAlphaValue(0.5f);
                    button->invalid();
                }
            if (COptionMenu* menu = getOptionMenu(kExportMenuTag)) menu->setMouseEnabled(false);
        } else {
            updateFolderButtons(folderButtonMask, true, true);
        }
    }
    holder->selectDelegate(kind);
    if (leftBrowser) leftBrowser->recalculateLayout(true);
    COnOffButton* ai = getAiButton();
    if (kind == 0 || kind == 3) {
        (kind == 3 ? favoritesDelegate : folderDelegate)->rebuild(leftBrowser, false, kind == 3 || refresh, true);
        // AI presets are generated into a folder of the folder tree.
        if (ai) ai->setMouseEnabled(kind == 0 && model->selectedFolder.id != -1);
    } else {
        reloadMetadataList(kind);
        if (ai) ai->setMouseEnabled(false);
    }
    if (ai) ai->invalid();
    if (CFrame* f = getFrame(); f && leftBrowser) f->setFocusView(leftBrowser);
    model->leftViewIndex = kind;
}

void PresetManager::markAsDefaultPreset() {
    Bank* bank = getBank();
    Config* config = getConfig();
    Preset* working = bank ? bank->getWorkingPreset(-1) : nullptr;
    if (!working || !config) return;
    const std::string name = working->getName();
    bank->captureDefaults();
    config->setDefaultPreset(name, bank->getDefaultValues());
    config->save();
}

void PresetManager::parameterChanged(int32_t index, float value) {
    if (index != kVolumeParameter) return;
    if (CKnob* knob = getKnob(kVolumeKnobTag)) {
        knob->setValue(value);
        knob->invalid();
    }
}

bool PresetManager::writePresetFile(Preset* preset, Bank*) {
    Bank* bank = getBank();
    return preset && bank && writeBrowserPresetFile(*preset, *bank);
}

void PresetManager::createInitPresetInFolder() {
    Bank* bank = getBank();
    Config* config = getConfig();
    EventBus* bus = getEventBus();
    if (model && bank && config && bus) ::createInitPresetInFolder(*model, *bank, *config, *bus, idleQueue, new FinishIndexingIdleWorker(this));
}

void PresetManager::setMetadataFavoritesOnly(bool favoritesOnly) {
    // The folder trees have no such mode: the flag waits for the authors or tags view.
    const int32_t kind = getCategoryKind();
    if (kind != 1 && kind != 2) return;
    metadataFavoritesOnly = favoritesOnly;
    if (!tableDelegate) return;
    const MetadataSelection entry = model->metadataSelection[size_t(kind - 1)];
    tableDelegate->reloadMetadata(entry.folder, entry, nullptr, true);
}

bool PresetManager::isHighlightRunning() { return idleQueue.highlightPending || idleQueue.highlightSteps > 0; }

void PresetManager::popupFolderMenuAt(CDataBrowser* list, const CPoint& where) {
    COptionMenu* menu = getFolderContextMenu();
    if (!menu) return;
    CRect r = menu->getViewSize();
    const CRect area = list ? list->getContentArea() : CRect();
    const CPoint scroll = list ? list->getScrollOffset() : CPoint();
    r.moveTo(area.left + where.x - scroll.x, area.top + where.y - scroll.y);
    menu->setViewSize(r);
    menu->popup();
}

void PresetManager::popupFolderMenuForPreset(CDataBrowser* list, const CPoint& where, int32_t presetId, int32_t type) {
    MetadataStorage* storage = getMetadataStorage();
    Config* config = getConfig();
    if (!storage || !config || !model) return;
    FolderItem folder;
    StorageResult result = storage->getFolderOfPreset(presetId, folder);
    if (result.isError()) {
        if (EventBus* bus = getEventBus()) showStorageError(result, *bus);
        return;
    }
    std::string path = WorkspacePath(folder.path, folder.isFactory).getAbsolutePath(*config);
    if (type == 2) {
        const size_t slash = path.find_last_of('/');
        if (slash != std::string::npos) path.erase(slash);
    }
    model->selectedFolderPath = path;
    popupFolderMenuAt(list, where);
}

// ---- buttons and the information area

void PresetManager::buildButtons() {
    for (const ButtonPlace& b : kKickButtons)
        addKickButtonExt(kButtonBitmap, b.x, b.y, b.tag, CPoint(b.source, 0), b.width);
    if (COptionMenu* exportMenu = addOptionMenu(CRect(70, 457, 134, 477), kExportMenuSpec, kExportMenuTag))
        exportMenu->setStyle(exportMenu->getStyle() | kNoTextStyle);
    // Authors and tags limited to favourites: reachable through its tag only, never shown.
    if (COnOffButton* favouritesOnly = addOnOffButton(kButtonBitmap, 70, 457, kFavoritesOnlyTag, CPoint(1340, 0), 126, 42))
        favouritesOnly->setVisible(false);
    addOnOffButton(kButtonBitmap, 492, 4, kFavoriteTag, CPoint(1543, 0), 110, 44);
    addOnOffButton(kButtonBitmap, 772, 4, kHistoryTag, CPoint(1710, 0), 45, 44);
    addOnOffButton(kButtonBitmap, 832, 4, kPreferencesTag, CPoint(1653, 0), 57, 42);  // the preferences dialog
    addOnOffButton(kButtonBitmap, 617, 4, kAiButtonTag, CPoint(1870, 0), 37, 42);  // opens the AI generator
    buildSearchFields();
    // Shown with the history pane (the constructor restores the pane).
    if (CKickButton* clear = getKickButton(kClearHistoryTag)) clear->setVisible(false);

    CRect keys = scaled(CRect(585, 380, 894, 442));
    if (scaleIndex == 2) keys.left -= 1;  // 585 x 1.5 falls between two pixels
    keyboard = new MIDIKeyboard(getEffect(), keys, getBitmap(912));
    addView(keyboard);
    nameButton = new CTextButton(scaled(CRect(386, 378, 557, 399)), this, kNameButtonTag, "");
    nameButton->setFont(panelFont);
    nameButton->setFontColor(kInfoColour);
    nameButton->setFlatColours(kNameFill, kNameFill, kNamePressed, kNamePressed, 5);
    addView(nameButton);
    // The two menus show their image only: the chosen entry is a command, not a state to display.
    if (COptionMenu* defaultMenu = addOptionMenuFromSpec(911, kDefaultPresetMenuSpec, 560, 379, kDefaultPresetMenuTag))
        defaultMenu->setStyle(defaultMenu->getStyle() | kNoTextStyle);
    const CRect lines[3] = {CRect(386, 400, 577, 416), CRect(386, 419, 577, 433), CRect(386, 436, 582, 452)};
    auto infoLabel = [&](const CRect& r, int32_t style) {
        CTextLabel* label = addTextLabel(r, "", kLeftText, style);
        label->setTransparency(true);
        label->setFontColor(kInfoColour);
        label->setFont(panelFont);
        label->setMouseEnabled(false);
        return label;
    };
    for (int32_t i = 0; i < 3; ++i) infoLabels[i] = infoLabel(lines[i], kNoFrame);
    notesLabel = infoLabel(CRect(587, 380, 894, 442), kNoFrame | kWordWrapStyle);  // lies over the keyboard
    keyboard->setHoverLabel(notesLabel);
    iconView = new CBitmapView(scaled(CRect(272, 378, 376, 482)));
    iconView->setFrameWidth(1);
    iconView->setFrameColor(kIconFrame);
    addView(iconView);
    addKnob(913, 63, 796, 458, kVolumeKnobTag, kVolumeParameter);  // the default is the bank's

    folderButtonMask = 0;
    updateFolderButtons(0, true, true);
    setPresetButtonsEnabled(false);
}

void PresetManager::buildSearchFields() {
    CFontDesc* font = tableDelegate ? tableDelegate->getFont() : nullptr;
    auto makeField = [&](CCoord x, CCoord y, int32_t tag, int32_t maxChars, const CColor& back, const std::string& text) {
        CTextEdit* field = addTextEdit(x, y, 162, 18, tag, false);
        field->setImmediateTextChange(true);
        field->setMaxLength(maxChars);
        if (font) field->setFont(font);
        field->setFontColor(kFieldText);
        field->setBackColor(back);
        field->setFrameColor(back);
        field->setStyle(field->getStyle() | kRoundRectStyle);
        field->setTextInset(CPoint(5, 0));
        field->setText(text.substr(0, size_t(maxChars)));
        return field;
    };
    filterField = makeField(302, 4, kFilterTag, kFilterMaxChars, kFilterBack, model->filterText);
    addView(filterField);
    if (CKickButton* clear = addKickButtonExt(kButtonBitmap, 463, 4, kClearFilterTag, CPoint(kClearSourceX, 0), 12))
        clear->setVisible(!filterField->getText().empty());

    addOnOffButton(kButtonBitmap, 276, 3, kGlobalSearchPaneTag, CPoint(1840, 0), 16, 44);
    if (COnOffButton* toggle = getOnOffButton(kGlobalSearchPaneTag)) toggle->setVisible(!model->showHistory);

    searchPane = new CViewContainer(scaled(kSearchPane));
    searchPane->setBackground(getBitmap(kHistoryBackgroundId));
    if (CBitmap* buttons = getBitmap(kButtonBitmap)) {
        auto* heading = new CSubImageView(scaled(kSearchHeading), buttons,
                                          CPoint(int(kSearchHeadingSource.x * scale), int(kSearchHeadingSource.y * scale)));
        heading->setTransparency(true);
        searchPane->addView(heading);
    }
    searchField = makeField(6, 5, kGlobalSearchTag, kSearchMaxChars, kSearchBack, model->globalFilterText);
    searchPane->addView(searchField);
    if (CKickButton* clear = addKickButtonExt(kButtonBitmap, 166, 4, kClearGlobalSearchTag, CPoint(kClearSourceX, 0), 12, searchPane))
        clear->setVisible(!searchField->getText().empty());
    searchDelegate = new CGlobalSearchBrowserDelegate(this);
    searchBrowser = addDataBrowser(-1, kSearchList, searchDelegate, kBrowserStyle, searchPane);
    searchDelegate->forget();
}

const BrowserFolder& PresetManager::getCopiedFolder() { return operations ? operations->folderClipboard : copiedFolder; }

void PresetManager::updateFolderButtons(uint32_t mask, bool force, bool repeat) {
    if ((mask == folderButtonMask && !repeat) || getCategoryKind() != 0) return;
    folderButtonMask = mask;
    for (int32_t tag = kCreateFolderTag; tag <= kImportTag; ++tag) {
        const bool on = (mask >> (tag - 2)) & 1u;
        if (!on && !force) continue;
        if (CKickButton* button = getKickButton(tag)) {
            button->setMouseEnabled(on);
            button->setAlphaValue(on ? 1.f : 0.5f);
            button->invalid();
        }
        if (tag == kExportTag)
            if (COptionMenu* menu = getOptionMenu(kExportMenuTag)) menu->setMouseEnabled(on);
    }
}

void PresetManager::updateFolderButtons() {
    updateFolderButtons(model->selectedFolder.actionMask(getCopiedFolder()), true, true);
}

void PresetManager::setButtonEnabled(int32_t tag, bool enabled) {
    if (tag < 0 || tag >= kButtonStateCount) return;
    buttonStates[tag] = enabled;
    CKickButton* button = getKickButton(tag);
    if (!button) return;
    const bool on = enabled && (getCategoryKind() == 0 || tag == kCopyPresetsTag || tag == kSavePresetTag);
    button->setMouseEnabled(on);
    button->setAlphaValue(on ? 1.f : 0.5f);
    button->invalid();
}

void PresetManager::refreshButton(int32_t tag) { setButtonEnabled(tag, getButtonState(tag)); }

void PresetManager::setPresetButtonsEnabled(bool enabled) {
    for (int32_t tag : {kCreatePresetTag, kRenamePresetTag, kCopyPresetsTag, kPastePresetsTag, kDeletePresetsTag,
                        kSavePresetTag, kEditInfoTag})
        setButtonEnabled(tag, enabled);
}

void PresetManager::updatePresetButtons() {
    if (!model) return;
    setButtonEnabled(kSavePresetTag, model->presetModified);
    if (getCategoryKind() == 0)
        setButtonEnabled(kCreatePresetTag, !model->selectedFolder.isBank && !model->selectedFolder.isFactory);
}

void PresetManager::onSelectionChanged(int32_t count) {
    selectionCount = count;
    BrowserFolder& folder = model->selectedFolder;
    const bool clipboard = operations && !operations->presetClipboard.empty();
    folder.setInProgress(model->isFolderPending(folder.toWorkspacePath().getKey()));
    const bool readOnly = folder.isBank || folder.isFactory;
    setPresetButtonsEnabled(false);
    if (readOnly) {
        setButtonEnabled(kCopyPresetsTag, count > 0);
    } else if (count == 1) {
        if (model->presetModified) {
            setButtonEnabled(kSavePresetTag, true);
            setButtonEnabled(kCreatePresetTag, true);
        } else {
            setButtonEnabled(kRenamePresetTag, true);
            setButtonEnabled(kDeletePresetsTag, true);
            setButtonEnabled(kCopyPresetsTag, true);
        }
    } else if (count == 0) {
        setButtonEnabled(kCreatePresetTag, true);
    } else {
        setButtonEnabled(kDeletePresetsTag, true);
        setButtonEnabled(kCopyPresetsTag, true);
    }
    setButtonEnabled(kPastePresetsTag, clipboard && !readOnly);
    if (COnOffButton* ai = getAiButton()) ai->setMouseEnabled(!readOnly);
    updatePresetButtons();

    CKickButton* edit = getKickButton(kEditInfoTag);
    COnOffButton* favorite = getOnOffButton(kFavoriteTag);
    if (count == 0) {
        if (edit) edit->setMouseEnabled(false);
        if (favorite) favorite->setMouseEnabled(false);
    } else {
        bool allFavorite = true, legacy = false;
        for (const TableItem& row : presetRows) {
            if (!row.isSelected) continue;
            allFavorite = allFavorite && row.isFavorite;
            legacy = legacy || row.type == 1 || row.type == 2;
        }
        if (favorite) {
            favorite->setMouseEnabled(true);
            favorite->setValue(allFavorite ? 1.f : 0.f);
            favorite->invalid();
        }
        const bool editable = !model->presetModified && !legacy;
        buttonStates[kEditInfoTag] = editable;
        if (edit) {
            edit->setMouseEnabled(editable);
            edit->setAlphaValue(editable ? 1.f : 0.5f);
            edit->invalid();
        }
    }
    Bank* bank = getBank();
    if (count == 1 && bank) {
        if (model->presetModified) bank->storeParametersToCurrent();
        showPresetInfo(bank->getWorkingPreset(-1));
    } else if (count > 1) {
        showPresetInfo(static_cast<Preset*>(nullptr));
        if (nameButton) nameButton->setTitle("Selected " + std::to_string(count) + " presets.");
    }
}

void PresetManager::onPresetDetails(IEvent* event) {
    auto* end = static_cast<EndEditPresetInfoEvent*>(event);
    const PresetMetadata* details = end->getParam();
    Bank* bank = getBank();
    MetadataStorage* storage = getMetadataStorage();
    if (!end->accepted || !details || !bank || !storage) return;
    if (end->severalPresets) {
        bool anyTag = false;
        for (const std::string& tag : details->tags) anyTag = anyTag || !tag.empty();
        const bool metadata = !details->author.empty() || !details->vendor.empty() || anyTag;
        if (metadata || !details->bank.empty() || !details->notes.empty() || !details->icon.empty()) {
            Preset* working = bank->getWorkingPreset(-1);
            for (const TableItem& row : presetRows) {
                if (!row.isSelected) continue;
                std::unique_ptr<Preset> loaded;
                Preset* preset = working && row.id == working->getDatabaseId() ? working : nullptr;
                if (!preset) {
                    loaded = model->loadPresetById(row.id);
                    preset = loaded.get();
                }
                if (!preset) continue;
                if (!details->bank.empty()) preset->setBank(details->bank);
                if (!details->author.empty()) preset->setAuthor(details->author);
                if (!details->vendor.empty()) preset->setVendor(details->vendor);
                if (!details->notes.empty()) preset->setNotes(details->notes);
                if (!details->icon.empty()) preset->setIcon(details->icon);
                if (anyTag) preset->setTags(details->tags);
                if (metadata) storage->updatePresetMetadata(*preset);
                BrowserPanel::writePresetFile(*preset, *bank);
            }
        }
    } else {
        bank->storeParametersToCurrent();
        Preset* working = bank->getWorkingPreset(-1);
        working->setAuthor(details->author);
        working->setVendor(details->vendor);
        working->setTags(details->tags);
        working->setIcon(details->icon);
        working->setNotes(details->notes);
        working->setBank(details->bank);
        if (selectionCount == 1) showPresetInfo(working);
        BrowserPanel::writePresetFile(*working, *bank);
        storage->updatePresetMetadata(*working);
    }
    queueRecountAndRefresh();
}

void PresetManager::showPresetInfo(Preset* preset) {
    if (COnOffButton* favorite = getOnOffButton(kFavoriteTag)) {
        favorite->setMouseEnabled(preset != nullptr);
        favorite->invalid();
    }
    if (nameButton) nameButton->setTitle(preset ? preset->getName() : "");
    std::string author = preset ? preset->getAuthor() : std::string();
    std::string vendor = preset ? preset->getVendor() : std::string();
    if (author.size() + vendor.size() > 35) {
        vendor = vendor.substr(0, 14) + "..";
        if (author.size() + vendor.size() > 35) author = author.substr(0, 14) + "..";
    }
    std::string tags;
    std::vector<std::string> seen;
    if (preset)
        for (const std::string& tag : preset->getTags()) {
            const std::string lower = lowerAscii(tag);
            if (std::find(seen.begin(), seen.end(), lower) != seen.end()) continue;
            seen.push_back(lower);
            if (!tag.empty()) tags += tag + " / ";
        }
    if (tags.size() >= 3) tags.resize(tags.size() - 3);
    const std::string texts[3] = {author + (!author.empty() && !vendor.empty() ? " / " : "") + vendor,
                                  preset ? preset->getBank() : std::string(), tags};
    for (int32_t i = 0; i < 3; ++i)
        if (infoLabels[i]) infoLabels[i]->setText(texts[i]);
    if (notesLabel) notesLabel->setText(preset ? preset->getNotes() : std::string());
    if (iconView) {
        CBitmap* image = nullptr;
        if (preset && !preset->getIcon().empty())
            if (std::optional<std::string> bytes = kit::base64Decode(preset->getIcon())) {
                image = CBitmap::fromPngData(bytes->data(), bytes->size());
                if (!image->isLoaded()) {
                    image->forget();
                    image = nullptr;
                }
            }
        iconView->setBackground(image);
        if (image) image->forget();
        iconView->invalid();
    }
}

void PresetManager::focusPresetTable() {
    if (CFrame* frame = getFrame(); frame && tableBrowser) {
        tableBrowser->setWantsFocus(true);
        frame->setFocusView(tableBrowser);
        frame->invalid();
    }
}

float PresetManager::favoriteButtonValue() {
    COnOffButton* favorite = getOnOffButton(kFavoriteTag);
    return favorite ? favorite->getValue() : 0.f;
}

// ---- folder and preset operations

void PresetManager::createFolder() { operations->createFolder(); }
void PresetManager::renameFolder() { operations->renameFolder(); }
void PresetManager::deleteFolder() { operations->deleteFolder(); }
void PresetManager::copySelectedFolder() { operations->copySelectedFolder(); }
void PresetManager::pasteFolder() { operations->pasteFolder(); }
void PresetManager::rescanWorkspace() { operations->rescanWorkspace(); }
void PresetManager::createPreset() { operations->createPreset(); }
void PresetManager::renamePreset() { operations->renamePreset(); }
void PresetManager::deleteSelectedPresets() { operations->deleteSelectedPresets(); }
void PresetManager::clearHistory() { operations->clearHistory(); }
void PresetManager::copySelectedPresets() { operations->copySelectedPresets(); }
void PresetManager::pasteSelectedPresets() { operations->pasteSelectedPresets(); }
void PresetManager::saveCurrentPreset(bool fromSaveButton) { operations->saveCurrentPreset(fromSaveButton); }
void PresetManager::markSelectedAsFavorite() { operations->markSelectedAsFavorite(); }
void PresetManager::importFiles() { operations->importFiles(); }
void PresetManager::exportSelection(int32_t format) { operations->exportSelection(format); }

// ---- what the operations need of the views

IdleWorkerBase* PresetManager::makeFinishIndexingWorker() { return new FinishIndexingIdleWorker(this); }

IdleWorkerBase* PresetManager::makeMarkFavoritesWorker(const std::vector<int32_t>& ids, bool favorite) {
    return new MarkPresetsAsFavorite(this, ids, favorite);
}

void PresetManager::addExpandedFolderKey(const std::string& key) {
    if (folderDelegate) folderDelegate->addExpandedKey(key);
}

void PresetManager::setSelectedFolderKey(const std::string& key) {
    if (folderDelegate) folderDelegate->setSelectedKey(key);
}

void PresetManager::rebuildFolderTree() {
    if (folderDelegate) folderDelegate->rebuild(getCategoryKind() == 0 ? leftBrowser : nullptr, false, true, true);
}

void PresetManager::reloadPresetTable() {
    if (tableDelegate) tableDelegate->reload(nullptr, true, false, false, true);
}

void PresetManager::relayoutPresetTable(bool keepSelection) {
    if (tableBrowser) tableBrowser->recalculateLayout(keepSelection);
}

void PresetManager::reloadHistory() {
    if (historyDelegate) historyDelegate->reload();
    if (historyBrowser) historyBrowser->recalculateLayout(true);
}
