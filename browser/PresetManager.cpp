#include "browser/PresetManager.h"

#include "browser/BrowserIdleWorkers.h"
#include "browser/CFolderDataBrowserDelegate.h"
#include "browser/CGlobalSearchBrowserDelegate.h"
#include "browser/CHistoryBrowserDelegate.h"
#include "browser/CMetaDataBrowserDelegate.h"
#include "browser/CRightDataBrowserDelegate.h"
#include "browser/DataBrowserDelegateBase.h"
#include "browser/PresetFileWriter.h"
#include "browser/PresetManagerModel.h"
#include "browser/OnlinePresetStoreLink.h"
#include "browser/PresetManagerOnline.h"
#include "core/AIEvents.h"
#include "core/Config.h"
#include "core/EventIds.h"
#include "core/PresetEvents.h"
#include "platform/gui/CDataBrowser.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CTextButton.h"
#include "platform/gui/CTextEdit.h"
#include "platform/os/OpenExternal.h"
#include "storage/Bank.h"

namespace {

// Places at scale 1, inside the panel's 900 x 484.
const CRect kCategoryButtons{10, 8, 230, 30};
const CRect kLeftList{10, 36, 230, 476};
const CRect kFilterField{240, 8, 640, 30};
const CRect kTable{240, 36, 640, 476};
const CRect kHistoryList{650, 36, 890, 250};
const CRect kSearchField{650, 258, 890, 280};
const CRect kSearchList{650, 286, 890, 476};

constexpr int32_t kFirstCategoryTag = 60;  // 60 to 63: the left-pane kinds
constexpr int32_t kFilterTag = 64;
constexpr int32_t kSearchTag = 65;
constexpr const char* kCategoryTitles[] = {"Folders", "Authors", "Tags", "Favourites"};

constexpr int32_t kBrowserStyle = CDataBrowser::kVerticalScrollbar | CDataBrowser::kHorizontalScrollbar | CDataBrowser::kAutoHideScrollbars;
constexpr int32_t kTableStyle = CDataBrowser::kHorizontalScrollbar | CDataBrowser::kDrawColumnLines | CDataBrowser::kAutoHideScrollbars;

}  // namespace

Section* PresetManager::make(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background) {
    return new PresetManager(effect, id, first, rect, frame, background);
}

PresetManager::PresetManager(EffectBase* e, int32_t id, int32_t first, const CRect& rect, CFrame* f, CBitmap* background)
    : Section(e, id, first, rect, f, background) {
    model = getPresetManagerModel();
    setVisible(false);
    idleQueue.setWantsIdleHandler([this](bool on) { setWantsIdle(on); });
    idleQueue.setEditorLock(getMutex());
    idleQueue.setHighlightHooks([] { return 0.f; }, [this] {
        if (tableBrowser) tableBrowser->recalculateLayout(true);
    });
    if (!model) return;
    buildLists();
    // The store link of the top row, over the browser's button images.
    if (CBitmap* buttons = getBitmap(905)) {
        auto* link = new OnlinePresetStoreLink(scaled(CRect(672, 4, 748, 26)), this, CPoint(int(1762 * scale), 0), buttons);
        addView(link);
    }
    if (EventBus* bus = getEventBus()) {
        for (int32_t event : {EventIds::SetPresetManagerVisibility, EventIds::SwitchPreset, EventIds::OnPresetLoaded,
                              EventIds::OnPresetParameterChanged, EventIds::CheckForUpdate, EventIds::StartAIRequest})
            bus->subscribe(event, this);
        subscribedBus = bus;
    }
    // Both trees open their roots once; the list shown announces its selection.
    const int32_t kind = model->leftViewIndex >= 0 && model->leftViewIndex < 4 ? model->leftViewIndex : 0;
    holder->selectDelegate(kind);
    folderDelegate->rebuild(kind == 0 ? leftBrowser : nullptr, true, kind == 0, true);
    favoritesDelegate->rebuild(kind == 3 ? leftBrowser : nullptr, true, kind == 3, true);
    if (kind == 1 || kind == 2) showCategory(kind, true, true);
}

PresetManager::~PresetManager() {
    if (subscribedBus) subscribedBus->unsubscribeAll(this);
    stopUpdateCheck(this);
    idleQueue.clear();
    // The views go with the children; their delegates leave the bus as they go.
    removeAll(true);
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

    tableDelegate = new CRightDataBrowserDelegate(this);
    tableBrowser = addDataBrowser(-1, kTable, tableDelegate, kTableStyle);
    tableDelegate->forget();
    historyDelegate = new CHistoryBrowserDelegate(this);
    historyBrowser = addDataBrowser(-1, kHistoryList, historyDelegate, kBrowserStyle);
    historyDelegate->forget();
    searchDelegate = new CGlobalSearchBrowserDelegate(this);
    searchBrowser = addDataBrowser(-1, kSearchList, searchDelegate, kBrowserStyle);
    searchDelegate->forget();

    for (int32_t kind = 0; kind < 4; ++kind) {
        const double w = kCategoryButtons.getWidth() / 4;
        CRect r(kCategoryButtons.left + kind * w, kCategoryButtons.top, kCategoryButtons.left + (kind + 1) * w - 2,
                kCategoryButtons.bottom);
        auto* button = new CTextButton(scaled(r), this, kFirstCategoryTag + kind, kCategoryTitles[kind]);
        addView(button);
    }
    for (auto [tag, place] : {std::pair{kFilterTag, kFilterField}, std::pair{kSearchTag, kSearchField}}) {
        CTextEdit* edit = addTextEdit(place.left, place.top, place.getWidth(), place.getHeight(), tag, false);
        edit->setImmediateTextChange(true);
        addView(edit);
    }
    addOptionMenuFromSpec(-1, kFolderContextMenuSpec, 0, 0, kFolderContextMenuTag);
    if (model) model->showHistory = true;
    if (historyDelegate) historyDelegate->reload();
}

void PresetManager::valueChanged(CDrawContext*, CControl* control) {
    if (!control || !model) return;
    const int32_t tag = control->getTag();
    if (tag >= kFirstCategoryTag && tag < kFirstCategoryTag + 4) {
        if (control->getValue() != 0.f) showCategory(tag - kFirstCategoryTag, true, true);
    } else if (tag == kFilterTag || tag == kSearchTag) {
        auto* edit = static_cast<CTextEdit*>(control);
        if (tag == kFilterTag) setFilterText(edit->getText());
        else setGlobalSearchText(edit->getText());
    } else if (tag == kAiButtonTag) {
        if (control->getValue() > 0.5f) openAIGenerator(*model, getMetadataStorage(), getConfig(), getEventBus());
    } else if (tag == kFolderContextMenuTag) {
        if (!model->selectedFolderPath.empty()) os::openExternal(model->selectedFolderPath);
    }
}

void PresetManager::setFilterText(const std::string& text) {
    if (!model) return;
    model->filterText = text;
    enqueueIdleWorker(new SearchDelayWorker(this, text));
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
        auto* e = static_cast<SwitchPresetEvent*>(event);
        if (!e->editorOpen || !tableDelegate) break;
        if (e->kind == SwitchPresetEvent::kByIndex) {
            model->fromHistory = false;
            tableDelegate->selectByIndex(e->index, tableBrowser, true);
        } else if (model->fromHistory && historyDelegate) {
            historyDelegate->step(e->kind);
        } else if (e->kind == SwitchPresetEvent::kPrevious || e->kind == SwitchPresetEvent::kNext) {
            VstKeyCode key;
            key.virt = e->kind == SwitchPresetEvent::kNext ? VKEY_DOWN : VKEY_UP;
            tableDelegate->navigate(key, tableBrowser, false, e->skipHistory);
        }
        break;
    }
    case EventIds::OnPresetLoaded:
        model->presetModified = false;
        break;
    case EventIds::CheckForUpdate: startUpdateCheck(this, getEventBus()); break;
    case EventIds::StartAIRequest:
        if (const AIParams* p = static_cast<StartAIRequestEvent*>(event)->getParam())
            submitAIRequest(*model, getMetadataStorage(), getConfig(), getEventBus(), *p);
        break;
    case EventIds::OnPresetParameterChanged:
        model->presetModified = true;
        if (tableBrowser) tableBrowser->invalid();
        break;
    default:
        break;
    }
}

void PresetManager::setShown(bool shown) {
    setVisible(shown);
    if (shown) {
        if (historyDelegate) historyDelegate->reload();
        if (CFrame* f = getFrame()) f->setFocusView(tableBrowser);
    }
    invalid();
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

int32_t PresetManager::getCategoryKind() { return holder ? holder->getSelectedIndex() : 0; }

void PresetManager::showCategory(int32_t kind, bool, bool refresh) {
    if (!holder || !holder->selectDelegate(kind)) return;
    model->leftViewIndex = kind;
    if (leftBrowser) leftBrowser->recalculateLayout(true);
    if (kind == 0 || kind == 3) {
        (kind == 3 ? favoritesDelegate : folderDelegate)->rebuild(leftBrowser, false, refresh, true);
    } else {
        CMetaDataBrowserDelegate* list = kind == 1 ? authorsDelegate : tagsDelegate;
        list->reloadRows(leftBrowser);
        if (refresh) {
            MetadataSelection& remembered = model->metadataSelection[size_t(kind - 1)];
            MetadataFolderItem folder = remembered.folder;
            MetadataItem item = remembered.item;
            LeftRowSelectedEvent e(&folder, &item, kind);
            postEvent(&e);
        }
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
    metadataFavoritesOnly = favoritesOnly;
    const int32_t kind = getCategoryKind();
    if (!tableDelegate || (kind != 1 && kind != 2)) return;
    const MetadataSelection entry = model->metadataSelection[size_t(kind - 1)];
    tableDelegate->reloadMetadata(entry.folder, entry, nullptr, true);
}

bool PresetManager::isHighlightRunning() { return idleQueue.highlightPending || idleQueue.highlightSteps > 0; }
