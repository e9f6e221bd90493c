#include "browser/PresetManager.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "browser/CFolderDataBrowserDelegate.h"
#include "browser/CGlobalSearchBrowserDelegate.h"
#include "browser/CHistoryBrowserDelegate.h"
#include "browser/CMetaDataBrowserDelegate.h"
#include "browser/CRightDataBrowserDelegate.h"
#include "browser/DataBrowserDelegateBase.h"
#include "browser/OnlinePresetStoreLink.h"
#include "core/AIEvents.h"
#include "core/Config.h"
#include "core/DialogEvents.h"
#include "core/EventIds.h"
#include "core/PresetEvents.h"
#include "core/PresetMetadata.h"
#include "editor/controls/CBitmapView.h"
#include "editor/controls/MIDIKeyboard.h"
#include "editor/dialogs/MessageBoxDialog.h"
#include "library/BrowserIdleWorkers.h"
#include "library/BrowserOperations.h"
#include "library/BrowserRecords.h"
#include "library/BrowserText.h"
#include "library/PresetManagerModel.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDataBrowser.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CSplitView.h"
#include "platform/gui/CSwitchBase.h"
#include "platform/gui/CTextButton.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/CTextLabel.h"
#include "platform/gui/IdleScheduler.h"
#include "platform/kit/Base64.h"
#include "storage/Bank.h"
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
constexpr CColor kInfoColour{198, 212, 224, 255};
constexpr CColor kIconFrame{49, 56, 66, 255};
constexpr CColor kNameFill{27, 33, 43, 255};
constexpr CColor kNamePressed{64, 74, 85, 255};

// A workspace preset with a file of its own, the only kind whose file takes edited details: the factory
// presets are read-only, and a legacy preset or bank entry has no preset file of its own.
bool hasOwnWorkspaceFile(const TableItem& row) { return row.type == 0 && !row.isFactory; }

// The same of the loaded preset, into which INFO's OK writes the details of one preset: it may have come
// from a search or the history while another row stays selected, and the init sound has no file yet.
bool hasOwnWorkspaceFile(const Preset& loaded, const MetadataStorage* index) {
    return loaded.getDatabaseId() != Preset::kNoDatabaseId && loaded.getSourceType() == 0 &&
           factoryLibraryRefusal(loaded.getFilePath(), index ? index->getFactoryFolder() : std::string()).empty();
}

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

// Every list: no frame of its own (the panel's wells frame them), drag scrolling, and the selection
// kept in view while the list has the keyboard focus.
constexpr int32_t kListStyle = CDataBrowser::kDontDrawFrame | CDataBrowser::kAutoDragScrolling | CDataBrowser::kFollowFocusView;
constexpr int32_t kBrowserStyle = kListStyle | CDataBrowser::kHorizontalScrollbar | CDataBrowser::kVerticalScrollbar;  // 47
// The grid of names grows to the right only: no vertical bar.
constexpr int32_t kTableStyle = kListStyle | CDataBrowser::kHorizontalScrollbar | CDataBrowser::kDrawColumnLines;  // 301
constexpr int32_t kHistoryStyle = kListStyle | CDataBrowser::kVerticalScrollbar;  // 46
static_assert(kBrowserStyle == 47 && kTableStyle == 301 && kHistoryStyle == 46);

}  // namespace

Section* PresetManager::make(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background) {
    return new PresetManager(effect, id, first, rect, frame, background);
}

PresetManager::PresetManager(EffectBase* e, int32_t id, int32_t first, const CRect& rect, CFrame* f, CBitmap* background)
    : Section(e, id, first, rect, f, background) {
    holdPointerWhileShown();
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
    model->setShownRows(&presetRows);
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
                              EventIds::MessageDialogCloseResult, EventIds::AIDialogSubmitResult,
                              EventIds::OnSetPresetInitValues})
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
    // Behind the refreshes queued above: the imports that were cut short, and what the editor closed before
    // had still to tell.
    enqueueIdleWorker(new PanelStartWorker(*this));
}

PresetManager::PanelStartWorker::PanelStartWorker(PresetManager& panel) : panel_(panel) {}

void PresetManager::PanelStartWorker::run() {
    PresetManagerModel* model = panel_.model;
    if (!model || !panel_.operations) return;
    const std::string told = std::exchange(model->untold, std::string());
    const bool storageError = std::exchange(model->untoldIsStorageError, false);
    // Listed off the GUI thread as a rescan is, with what was to be told in the box of its outcome.
    if (panel_.operations->finishNotedImports(told, storageError)) return;
    if (told.empty()) return;
    ShowMessageOkDialogEvent box(&told, 0, storageError ? "Workspace action error" : "");
    if (EventBus* bus = panel_.getEventBus()) bus->publish(&box);
}

PresetManager::~PresetManager() {
    // A running rescan ends first, before any lock of the panel or the editor is taken: its worker
    // hands its completion to the idle queue and must not wait for a lock this teardown holds. One that
    // lists an import's files runs to its end: a host closes the editor whenever its user wants, and
    // the files are in the workspace already.
    if (operations) {
        std::string untold;
        bool storageError = false;
        operations->rescan().endForTeardown(untold, storageError);
        if (model && !untold.empty()) {
            model->untold = std::move(untold);
            model->untoldIsStorageError = storageError;
        }
    }
    IdleScheduler::gui().remove(idleQueueEntry);
    if (subscribedBus) subscribedBus->unsubscribeAll(this);
    if (model) model->dropShownRows(&presetRows);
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
    // The notes lie over the keyboard's area, whole lines only; the keyboard hides them while the
    // mouse is over its keys, so the keys show through while they are played.
    notesLabel = infoLabel(CRect(587, 380, 894, 442), kNoFrame | kWordWrapStyle);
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
    searchBrowser = addDataBrowser(-1, kSearchList, searchDelegate, kHistoryStyle, searchPane);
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
        bool allFavorite = true, readOnlyRow = false;
        for (const TableItem& row : presetRows) {
            if (!row.isSelected) continue;
            allFavorite = allFavorite && row.isFavorite;
            readOnlyRow = readOnlyRow || !hasOwnWorkspaceFile(row);
        }
        if (favorite) {
            favorite->setMouseEnabled(true);
            favorite->setValue(allFavorite ? 1.f : 0.f);
            favorite->invalid();
        }
        // The details go into the files of the selected rows, or for one row into the loaded preset's: INFO
        // takes a click only where each of them is a workspace preset's own file, in every view (the folder
        // tree's selection, hidden behind another view, says nothing of them).
        Bank* bank = getBank();
        const Preset* loaded = bank ? bank->getWorkingPreset(-1) : nullptr;
        const bool target = count > 1 || (loaded && hasOwnWorkspaceFile(*loaded, getMetadataStorage()));
        const bool editable = !model->presetModified && !readOnlyRow && target;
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

void PresetManager::onInitValuesSwapped() {
    Bank* bank = getBank();
    if (!bank) return;
    showPresetInfo(bank->getWorkingPreset(-1));
    // INFO has no file to write the init sound's details into, and takes the restored preset's again.
    onSelectionChanged(static_cast<int32_t>(selectedTableRows().size()));
}

void PresetManager::onPresetDetails(IEvent* event) {
    auto* end = static_cast<EndEditPresetInfoEvent*>(event);
    const PresetMetadata* details = end->getParam();
    Bank* bank = getBank();
    MetadataStorage* storage = getMetadataStorage();
    if (!end->accepted || !details || !bank || !storage) return;
    const auto readOnlyRow = [](const TableItem& row) { return row.isSelected && !hasOwnWorkspaceFile(row); };
    if (std::any_of(presetRows.begin(), presetRows.end(), readOnlyRow)) return;  // INFO is off for them
    // The index takes the details before a file does: a file rewritten with an author the index refused
    // (a read-only or locked workspace.db) would be listed under the old one. A refusal is told behind
    // the refresh, which closes message boxes.
    auto refused = [&](const std::string& cause, const std::string& files) {
        queueRecountAndRefresh();
        enqueueIdleWorker(new ShowMessageIdleWorker(getEventBus(), cause + "\n" + files, "Workspace action error"));
    };
    // The file write failed after the index took the details; back is the index's taking them back.
    auto notWritten = [&](const std::string& name, const std::string& cause, const StorageResult& back, const std::string& files) {
        queueRecountAndRefresh();
        const std::string text = "Failed to save preset '" + name + "'\n" + (cause.empty() ? std::string() : cause + ".\n") +
                                 (back.isError() ? back.message + "\nThe preset file was not changed; the list shows the new "
                                                                  "details until a rescan."
                                                 : std::string(files));
        enqueueIdleWorker(new ShowMessageIdleWorker(getEventBus(), text, ""));
    };
    if (end->severalPresets) {
        bool anyTag = false;
        for (const std::string& tag : details->tags) anyTag = anyTag || !tag.empty();
        const bool metadata = !details->author.empty() || !details->vendor.empty() || anyTag;
        if (metadata || !details->bank.empty() || !details->notes.empty() || !details->icon.empty()) {
            if (StorageResult writable = storage->checkWritable(); writable.isError())
                return refused(writable.message, "The details of the selected presets were not changed.");
            Preset* working = bank->getWorkingPreset(-1);
            std::vector<std::string> names;
            for (const TableItem& row : presetRows)
                if (row.isSelected) names.push_back(row.name);
            // A stop at the nth selected row (from 0): the rows before it hold the new details, in their
            // files and in the index; it and those after it hold the old.
            std::size_t done = 0;
            const auto stoppedHere = [&]() -> std::string {
                if (done == 0) return "The details of the selected presets were not changed.";
                return "The details of " + quotedNames({names.begin(), names.begin() + std::ptrdiff_t(done)}) +
                       " were changed; those of " + quotedNames({names.begin() + std::ptrdiff_t(done), names.end()}) + " were not.";
            };
            for (const TableItem& row : presetRows) {
                if (!row.isSelected) continue;
                std::unique_ptr<Preset> loaded;
                Preset* preset = working && row.id == working->getDatabaseId() ? working : nullptr;
                if (!preset) {
                    loaded = model->loadPresetById(row.id);
                    preset = loaded.get();
                }
                // A read the index refused (another instance holds it) is said with the lock's text.
                if (!preset && model->lastLoadRefusedByIndex())
                    return refused(model->lastLoadError, stoppedHere());
                // A file that cannot be read (damaged) cannot take the details either: told as a file
                // that cannot be written, before the index takes them.
                if (!preset)
                    return notWritten(row.name, "its file cannot be read", StorageResult{}, stoppedHere());
                Preset edited(*preset);
                if (!details->bank.empty()) edited.setBank(details->bank);
                if (!details->author.empty()) edited.setAuthor(details->author);
                if (!details->vendor.empty()) edited.setVendor(details->vendor);
                if (!details->notes.empty()) edited.setNotes(details->notes);
                if (!details->icon.empty()) edited.setIcon(details->icon);
                if (anyTag) edited.setTags(details->tags);
                if (metadata)
                    if (StorageResult taken = storage->updatePresetMetadata(edited); taken.isError())
                        return refused(taken.message, stoppedHere());
                // A file that cannot be written (read-only, or a full disk) keeps its details: so do its
                // row and the presets after it.
                if (std::string cause; !BrowserPanel::writePresetFile(edited, *bank, &cause)) {
                    const StorageResult back = metadata ? storage->updatePresetMetadata(*preset) : StorageResult{};
                    return notWritten(edited.getName(), cause, back, stoppedHere());
                }
                *preset = edited;
                ++done;
            }
        }
    } else {
        Preset* working = bank->getWorkingPreset(-1);
        if (!working || !hasOwnWorkspaceFile(*working, storage)) return;  // INFO is off for it
        bank->storeParametersToCurrent();
        Preset edited(*working);
        edited.setAuthor(details->author);
        edited.setVendor(details->vendor);
        edited.setTags(details->tags);
        edited.setIcon(details->icon);
        edited.setNotes(details->notes);
        edited.setBank(details->bank);
        if (StorageResult taken = storage->updatePresetMetadata(edited); taken.isError())
            return refused(taken.message, "The preset details were not changed.");
        // The panel and the row show what the file holds: a file that cannot be written keeps its
        // details, and the row takes them back.
        if (std::string cause; !BrowserPanel::writePresetFile(edited, *bank, &cause))
            return notWritten(edited.getName(), cause, storage->updatePresetMetadata(*working), "The preset details were not changed.");
        *working = edited;
        if (selectionCount == 1) showPresetInfo(working);
    }
    queueRecountAndRefresh();
}

void PresetManager::showPresetInfo(Preset* preset) {
    if (COnOffButton* favorite = getOnOffButton(kFavoriteTag)) {
        favorite->setMouseEnabled(preset != nullptr);
        // With no row of the table selected the button marks the loaded preset, and shows its mark.
        if (preset && selectedTableRows().empty()) {
            const std::vector<TableItem*> rows = favoriteRows();
            favorite->setValue(!rows.empty() && rows.front()->isFavorite ? 1.f : 0.f);
        }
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

bool PresetManager::messageBoxShowsWhole(const std::string& text) {
    const MessageBoxDialog* box = MessageBoxDialog::inFrame(getFrame());
    return !box || box->getMessageLabel()->fitsWhole(text);
}
