/*
 * Presents the folder index as a tree, whole or favourites only, flattened into rows in display
 * order. Open folders and the selection are remembered as path keys in expandedKeys and
 * selectedKey, because rebuild replaces every row and with it the indexes and references into
 * rows. Clicks, keys and bus events set the keys and the model first, let rebuild read the index
 * where the tree's shape changes, and then tell the panel through announce and
 * updateFolderButtons. A refused read leaves the old rows in place, and the callers take their own
 * changes back.
 */
#include "browser/CFolderDataBrowserDelegate.h"

#include <cmath>
#include <utility>
#include <nlohmann/json.hpp>

#include "browser/BrowserListOwner.h"
#include "core/Config.h"
#include "core/ParameterIndexes.h"
#include "core/DialogEvents.h"
#include "core/EventIds.h"
#include "core/PresetEvents.h"
#include "core/PresetRecord.h"
#include "library/PresetManagerModel.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/COptionMenu.h"
#include "storage/Bank.h"
#include "storage/FolderItem.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"

namespace {

constexpr int32_t kReturnKeyCode = 3;  // the code dbOnKeyDown answers for the tree's keys
constexpr CColor kWarningColour{255, 242, 0, 255};
constexpr int32_t kComparedParameters = kParameterCount;

bool isTreeKey(const VstKeyCode& key) {
    return key.virt == VKEY_RETURN || key.virt == VKEY_ENTER || key.virt == VKEY_UP || key.virt == VKEY_DOWN;
}

// A single button among the five, modifiers and double-click allowed.
int32_t singleButton(const CButtonState& buttons) {
    // Two buttons held together equal none of the five and give 0, which dbOnMouseDown ignores.
    const int32_t b = buttons.getButtonState();
    for (int32_t one : {int32_t(kLButton), int32_t(kMButton), int32_t(kRButton), int32_t(kButton4), int32_t(kButton5)})
        if (b == one) return one;
    return 0;
}

// Parameter values compared the way stored presets round them: to 1 / 20000.
int32_t roundedValue(float v) { return int32_t(v * 10000.f * 2.f + 0.5f) >> 1; }

}  // namespace

CFolderDataBrowserDelegate::CFolderDataBrowserDelegate(BrowserListOwner* o, bool favourites)
    : DataBrowserDelegateBase(o), favoritesMode(favourites) {
    // The folder tree and the favourites tree may both be subscribed at once; process lets only
    // the one on show react.
    if (EventBus* bus = owner ? owner->getEventBus() : nullptr) {
        bus->subscribe(EventIds::ReloadChunk, this);
        bus->subscribe(EventIds::HighlightLoadedPreset, this);
        bus->subscribe(EventIds::OnKeydown, this);
    }
}

CDataBrowser* CFolderDataBrowserDelegate::browser() { return owner ? owner->getLeftBrowser() : nullptr; }

bool CFolderDataBrowserDelegate::isVisibleList() { return owner && owner->getCategoryKind() == kind(); }

CCoord CFolderDataBrowserDelegate::dbGetCurrentColumnWidth(int32_t, CDataBrowser* b) {
    // A negative columnWidth means nothing was measured; the list's width less 14 stands in.
    if (columnWidth >= 0) return columnWidth;
    return b ? b->getWidth() - 14 : 0;
}

int32_t CFolderDataBrowserDelegate::measureColumnWidth(const std::vector<BrowserFolder>& list, CDataBrowser* b) const {
    if (!font) return -1;
    const int32_t floorWidth = int32_t((b ? b->getWidth() : 0) - 14);
    int32_t result = -1;
    for (const BrowserFolder& row : list) {
        // dbDrawCell starts the label at the icon's width + 6 * depth + 6, so this sum leaves 12
        // pixels free to the right of the text.
        const int32_t w = int32_t(textWidth(row.label) + 6 * (row.depth + 2) + treeIconWidth() + 6);
        // The first row lifts the result to at least floorWidth. In a list 200 wide the floor is
        // 186: a row of 150 gives 186, and a later one of 190 gives 190. Without rows the result
        // stays -1.
        if (w > result) result = std::max(w, floorWidth);
    }
    return result;
}

// ---- rows

StorageResult CFolderDataBrowserDelegate::addChildFolders(std::vector<BrowserFolder>& out, std::set<std::string>& expanded,
                                                          int32_t parentId) {
    MetadataStorage* storage = owner ? owner->getStorage() : nullptr;
    if (!storage) return {};
    std::vector<FolderItem> children;
    // On an error out may already hold part of the subtree, so the caller has to discard the list,
    // as rebuild does with fresh.
    if (StorageResult read = storage->getChildFolders(children, false, parentId); read.isError()) return read;
    for (const FolderItem& child : children) {
        // Its subfolders are not looked at either: the whole branch is left out.
        if (favoritesMode && child.favoritePresetCount == 0) continue;
        BrowserFolder folder = BrowserFolder::fromFolderItem(child, favoritesMode);
        folder.isExpanded = expanded.count(folder.toWorkspacePath().getKey()) != 0;
        // A folder goes in ahead of its descendants, which gives the order the rows are drawn in.
        // Closed folders are not read any deeper.
        out.push_back(folder);
        if (folder.isExpanded)
            if (StorageResult read = addChildFolders(out, expanded, folder.id); read.isError()) return read;
    }
    return {};
}

// Reads the tree again and returns true only when rows was replaced. Without storage or after a
// refused read it returns false, with rows, selectedRow and columnWidth untouched, though
// expandedKeys may have changed by then. openRoots opens both roots, unless the config keeps the
// factory one closed; afterRefusal is added to the lock's message.
bool CFolderDataBrowserDelegate::rebuild(CDataBrowser* b, bool openRoots, bool announceSelection, bool scrollToLoaded,
                                         const std::string& afterRefusal) {
    MetadataStorage* storage = owner ? owner->getStorage() : nullptr;
    EventBus* bus = owner ? owner->getEventBus() : nullptr;
    if (!storage) return false;
    // Open rows only ever add keys here. To close a folder, both its isExpanded flag and its key
    // must be cleared before the call, as toggle does, or it opens again.
    for (const BrowserFolder& row : rows)
        if (row.isExpanded) expandedKeys.insert(row.toWorkspacePath().getKey());

    // Everything is collected in fresh, so that an error halfway can simply drop it.
    std::vector<BrowserFolder> fresh;
    // The factory root is read first, so where there is one it becomes row 0, the row toggle ties
    // to expandFactory.
    for (bool factory : {true, false}) {
        std::vector<FolderItem> roots;
        // Any read the index refuses (another instance holds it) leaves the tree as it was, with the
        // lock said: a tree without the folders of that read would pass for the whole library.
        const auto refused = [&](const StorageResult& result) {
            if (bus) showStorageError(afterRefusal.empty() ? result : StorageResult{result.code, result.message + "\n" + afterRefusal}, *bus);
            return false;
        };
        StorageResult result = storage->getChildFolders(roots, factory, -1);
        if (result.isError()) return refused(result);
        if (roots.empty()) continue;
        BrowserFolder root = BrowserFolder::fromFolderItem(roots.front(), favoritesMode);
        root.name = factory ? kFactoryRootName : kUserRootName;
        root.label = root.name + root.countSuffix(favoritesMode);
        const std::string rootKey = root.toWorkspacePath().getKey();
        root.isExpanded = openRoots || expandedKeys.count(rootKey) != 0;
        if (factory) {
            Config* config = owner->getConfig();
            // The config has the last word on the factory root: 0 closes it even against openRoots
            // or a remembered key, 1 opens it, and any other value leaves the state worked out
            // above.
            const int32_t expand = config ? config->expandFactory : -1;
            if (expand == 0) {
                root.isExpanded = false;
                expandedKeys.erase(rootKey);
            } else if (expand == 1) {
                root.isExpanded = true;
            }
        }
        fresh.push_back(root);
        if (!root.isExpanded) continue;
        std::vector<FolderItem> children;
        if (result = storage->getChildFolders(children, factory, root.id); result.isError()) return refused(result);
        for (const FolderItem& child : children) {
            if (favoritesMode && child.favoritePresetCount == 0) continue;
            BrowserFolder folder = BrowserFolder::fromFolderItem(child, favoritesMode);
            // Only user folders take their open state from expandedKeys at this level; a factory
            // folder keeps what fromFolderItem gave it.
            if (!factory) folder.isExpanded = expandedKeys.count(folder.toWorkspacePath().getKey()) != 0;
            fresh.push_back(folder);
            if (folder.isExpanded)
                if (result = addChildFolders(fresh, expandedKeys, folder.id); result.isError()) return refused(result);
        }
    }

    // No read is left that could fail, so the old state may go from here on.
    selectedRow = -1;
    if (b) b->unselectAll();
    PresetManagerModel* model = owner->getModel();
    for (size_t i = 0; i < fresh.size(); ++i) {
        // The selection is found again by path, since rows above it may have come or gone. If its
        // folder is not among the rows, selectedRow stays -1 and the model keeps its
        // selectedFolder.
        if (fresh[i].toWorkspacePath().getKey() != selectedKey) continue;
        selectedRow = int32_t(i);
        if (model) model->selectedFolder = fresh[i];
        break;
    }
    rows = std::move(fresh);
    columnWidth = measureColumnWidth(rows, b);
    // Works on rows, so it has to follow the move; the fresh rows do not know yet which folders
    // have a job running.
    refreshPendingFlags(true);
    if (b) {
        b->recalculateLayout(true);
        if (selectedRow >= 0) b->setSelectedRow(selectedRow, true);
    }
    // -1 tells the listeners that no folder is selected.
    if (announceSelection) announce(selectedRow >= 0 && model ? model->selectedFolder.id : -1, scrollToLoaded);
    return true;
}

void CFolderDataBrowserDelegate::refreshPendingFlags(bool) {
    PresetManagerModel* model = owner ? owner->getModel() : nullptr;
    if (!model) return;
    for (BrowserFolder& row : rows) row.setInProgress(model->isFolderPending(row.toWorkspacePath().getKey()));
}

void CFolderDataBrowserDelegate::announce(int32_t folderId, bool scrollToLoaded) {
    LeftRowSelectedEvent e(nullptr, nullptr, kind());
    // The event can live on the stack because postEvent delivers it before returning.
    e.folderId = folderId;
    e.scrollToLoaded = scrollToLoaded;
    owner->postEvent(&e);
}

// ---- drawing

void CFolderDataBrowserDelegate::drawFolderIcon(CDrawContext* context, const CRect& cell, bool selected, bool expanded, bool bank,
                                                int32_t depth, bool hasChildren, bool) {
    drawIconCell(context, cell, selected, expanded, bank, depth, hasChildren);
}

bool CFolderDataBrowserDelegate::rescanWarningShown() {
    MetadataStorage* storage = owner ? owner->getStorage() : nullptr;
    // Drawing and clicking both ask here, so the sign reacts to a click only while it is drawn.
    return storage && storage->hasVersionChanged();
}

void CFolderDataBrowserDelegate::dbDrawCell(CDrawContext* context, const CRect& cell, int32_t row, int32_t, int32_t,
                                            CDataBrowser* b) {
    if (row < 0 || row >= int32_t(rows.size())) return;
    const BrowserFolder& folder = rows[size_t(row)];
    context->setAntialias(true);
    const bool selected = row == selectedRow;
    if (selected) {
        // Filled before the label and icon, which would otherwise be covered.
        context->setFillColor(kSelectedRowFill);
        context->drawRect(CRect(cell.left, cell.top, cell.left + dbGetCurrentColumnWidth(0, b), cell.bottom), kDrawFilled);
    }
    drawLabel(context, folder.label, cell.left + treeIconWidth() + 6 * folder.depth + 6, cell, kRowText);
    drawFolderIcon(context, cell, selected, folder.isExpanded, folder.isBank, folder.depth, folder.isExpandable, folder.isInProgress);
    if (row == 0 && rescanWarningShown()) {
        // Right-aligned in the column: with a width of 186, a font size of 12 and guiScale 1 the
        // sign starts at 174, and with guiScale 2 at 172.
        const CCoord x = cell.left + dbGetCurrentColumnWidth(0, b) - font->getSize() - (2 * guiScale - 2);
        drawLabel(context, warningText, x, cell, kWarningColour);
    }
}

// ---- mouse and keys

void CFolderDataBrowserDelegate::toggle(int32_t row, CDataBrowser* b) {
    BrowserFolder& folder = rows[size_t(row)];
    // Key and old state are copied because a successful rebuild replaces rows and leaves the
    // folder reference dangling.
    const std::string key = folder.toWorkspacePath().getKey();
    const bool wasExpanded = folder.isExpanded;
    folder.isExpanded = !wasExpanded;
    // Opening needs no insert: rebuild collects the keys of open rows itself.
    if (!folder.isExpanded) expandedKeys.erase(key);
    Config* config = row == 0 ? owner->getConfig() : nullptr;
    const int32_t expandFactory = config ? config->expandFactory : -1;
    // Set before rebuild, which reads expandFactory and would otherwise undo the click on the
    // factory root.
    if (config) config->expandFactory = folder.isExpanded ? 1 : 0;
    if (!rebuild(b, false, true, true)) {
        // The rows were kept: the folder stays open or closed as they show it.
        rows[size_t(row)].isExpanded = wasExpanded;
        if (wasExpanded) expandedKeys.insert(key);
        else expandedKeys.erase(key);
        if (config) config->expandFactory = expandFactory;
        return;
    }
    // Written to disk only once the tree has really changed.
    if (config) config->save();
}

CMouseEventResult CFolderDataBrowserDelegate::dbOnMouseDown(const CPoint& where, const CButtonState& buttons, int32_t row, int32_t,
                                                            CDataBrowser* b) {
    const auto handled = kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (!owner || row < 0 || row >= int32_t(rows.size())) return handled;
    const int32_t button = singleButton(buttons);
    if (button == kLButton) {
        // Tested first, so that a click on the warning sign shows its message and leaves the
        // selection alone.
        if (row == 0 && rescanWarningShown()) {
            // With a column of 186, a font size of 12 and guiScale 1, r is 188 and the sign
            // answers from 172 to 188, a little wider than it is drawn.
            const int32_t r = int32_t(dbGetCurrentColumnWidth(0, b)) + (2 - guiScale) * 2;
            if (where.x >= int32_t(r - font->getSize() - 4) && where.x <= r) {
                ShowMessageOkDialogEvent e{std::string(kRescanWarning)};
                if (EventBus* bus = owner->getEventBus()) bus->publish(&e);
                return handled;
            }
        }
        BrowserFolder& folder = rows[size_t(row)];
        // The zone ends where the label starts: at depth 2 that is the icon's width + 18. A single
        // click left of it opens or closes the folder, while on the label it takes a double-click.
        // Banks never open.
        const int32_t zone = int32_t(treeIconWidth() + 6 * (folder.depth + 1));
        const bool toggles = !folder.isBank && (where.x < zone || buttons.isDoubleClick());
        // Mask and id are taken now, since toggle may replace rows and invalidate folder.
        const uint32_t mask = folder.actionMask(owner->getCopiedFolder());
        const int32_t folderId = folder.id;
        // Must be set before toggle, whose rebuild looks for the selected row by this key.
        selectedKey = folder.toWorkspacePath().getKey();
        if (PresetManagerModel* model = owner->getModel()) model->selectedFolder = folder;
        if (toggles) toggle(row, b);
        // The index still fits after toggle, because opening or closing a folder adds or drops
        // only rows beneath it.
        selectedRow = row;
        owner->updateFolderButtons(mask, true, false);
        if (b) {
            b->setSelectedRow(row, false);
            b->recalculateLayout(true);
        }
        announce(folderId, true);
    } else if (button == kRButton) {
        // A right-click leaves the tree's selection as it is and only notes the path for the menu.
        // Banks get no menu.
        const BrowserFolder& folder = rows[size_t(row)];
        if (folder.isBank) return handled;
        PresetManagerModel* model = owner->getModel();
        Config* config = owner->getConfig();
        if (model && config) model->selectedFolderPath = folder.absolutePath(*config);
        owner->popupFolderMenuAt(b, where);
    }
    return handled;
}

// Only claims the key. The work is done in process, when the OnKeydown event comes round with this
// code as its result.
int32_t CFolderDataBrowserDelegate::dbOnKeyDown(const VstKeyCode& key, CDataBrowser*) { return isTreeKey(key) ? kReturnKeyCode : -1; }

void CFolderDataBrowserDelegate::process(IEvent* event) {
    // A hidden tree ignores every event, so the two trees do not both answer one key or one loaded
    // preset.
    if (!owner || !isVisibleList()) return;
    switch (event->getType()) {
    case EventIds::OnKeydown: {
        auto* e = static_cast<OnKeydownEvent*>(event);
        if (e->result != kReturnKeyCode) return;
        CDataBrowser* b = browser();
        const int32_t n = int32_t(rows.size());
        const uint8_t k = e->keyCode.virt;
        if (k == VKEY_UP || k == VKEY_DOWN) {
            int32_t target = -1;
            if (k == VKEY_UP && selectedRow > 0) target = selectedRow - 1;
            // Down with nothing selected goes to row 0. Up from row 0 and Down from the last row
            // leave target at -1, and nothing happens.
            if (k == VKEY_DOWN && selectedRow < n - 1 && n > 0) target = selectedRow < 0 ? 0 : selectedRow + 1;
            if (target < 0) return;
            selectedRow = target;
            BrowserFolder& folder = rows[size_t(target)];
            // Moving the selection changes no row, so no rebuild is needed and folder stays valid
            // here.
            selectedKey = folder.toWorkspacePath().getKey();
            if (PresetManagerModel* model = owner->getModel()) model->selectedFolder = folder;
            owner->updateFolderButtons(folder.actionMask(owner->getCopiedFolder()), true, false);
            if (b) {
                b->setSelectedRow(target, true);
                b->recalculateLayout(true);
            }
            announce(folder.id, true);
        } else if (k == VKEY_RETURN || k == VKEY_ENTER) {
            if (selectedRow < 0 || selectedRow >= n || rows[size_t(selectedRow)].isBank) return;
            // Read before toggle, since its rebuild may no longer find the selected folder;
            // selectedRow is then -1 and the buttons get an empty mask.
            const uint32_t mask = rows[size_t(selectedRow)].actionMask(owner->getCopiedFolder());
            toggle(selectedRow, b);
            owner->updateFolderButtons(selectedRow >= 0 ? mask : 0, true, false);
            if (b) b->recalculateLayout(true);
        }
        return;
    }
    case EventIds::ReloadChunk:
        // A restored state always announces the selection, while the highlight event brings its
        // own choice.
        locateLoadedPreset(true);
        return;
    case EventIds::HighlightLoadedPreset:
        locateLoadedPreset(static_cast<HighlightLoadedPresetEvent*>(event)->highlight);
        return;
    default:
        return;
    }
}

// ---- following the loaded preset

void CFolderDataBrowserDelegate::locateLoadedPreset(bool announceSelection) {
    PresetManagerModel* model = owner->getModel();
    Bank* bank = owner->getBank();
    MetadataStorage* storage = owner->getStorage();
    EventBus* bus = owner->getEventBus();
    if (!model || !bank || !storage || !bus) return;
    owner->showCategory(model->leftViewIndex, true, announceSelection);
    // The category switch may have rebuilt the other tree; this one goes on only while it is shown.
    if (!isVisibleList()) return;
    Preset* working = bank->getWorkingPreset(-1);
    const std::string& locationJson = working->getLocationJson();
    // A preset without a location belongs to no folder, so the tree stays as it is and only name
    // and id reach the model.
    if (locationJson.empty()) {
        model->selectedPreset.name = working->getName();
        model->selectedPreset.id = working->getDatabaseId();
        return;
    }
    nlohmann::json json = nlohmann::json::parse(locationJson, nullptr, false);
    // Text that does not parse gives a discarded value, on which value() would throw; with an
    // empty object the reads below get their defaults.
    if (!json.is_object()) json = nlohmann::json::object();
    std::string relPath = json.value("rel_path", std::string());
    // Keys have no separator after the prefix: "/Bass" in the user library has to become ":w:Bass"
    // to match a row.
    if (!relPath.empty() && (relPath[0] == '/' || relPath[0] == '\\')) relPath.erase(0, 1);
    const bool factory = json.value("factory", false);
    const std::string prefix = factory ? ":f:" : ":w:";
    const std::string key = prefix + relPath;
    // For a preset inside a bank the path ends in the bank file, a row that cannot be opened, so
    // its key stays out of expandedKeys.
    const bool bankFile = relPath.size() >= 4 && relPath.compare(relPath.size() - 4, 4, ".zvk") == 0;
    const std::set<std::string> keptExpanded = expandedKeys;
    if (!bankFile) expandedKeys.insert(key);
    CDataBrowser* b = browser();
    if (key != selectedKey) {
        const std::string keptSelected = selectedKey;
        selectedKey = key;
        if (!relPath.empty()) {
            // Each folder above has to be open, or rebuild never reads down to the target. For
            // ":w:Bass/Deep/Sub" this adds ":w:", ":w:Bass/Deep" and ":w:Bass".
            expandedKeys.insert(prefix);
            std::string ancestor = relPath;
            for (;;) {
                const size_t cut = ancestor.find_last_of("/\\");
                if (cut == std::string::npos) break;
                ancestor.erase(cut);
                expandedKeys.insert(prefix + ancestor);
            }
        }
        if (!rebuild(b, false, true, true)) {
            // The lock's box is up and the tree kept as it was: it is not followed to the loaded preset.
            expandedKeys = keptExpanded;
            selectedKey = keptSelected;
            owner->showPresetInfo(working);
            return;
        }
        if (b) b->recalculateLayout(true);
    }

    const int32_t jsonId = json.value("id", -1);
    if (jsonId != -1) {
        PresetRecord stored;
        // The id was saved with the sound and may mean another preset in this index, so the stored
        // record is compared field by field before it is used.
        StorageResult result = storage->getPresetById(jsonId, stored);
        if (result.isError()) return showStorageError(result, *bus);
        PresetLocation location;
        location.type = json.value("type", -1);
        location.fileName = json.value("filename", std::string());
        location.name = json.value("name", std::string());
        // A missing index becomes -2, not the -1 of single files, so it does not pass for one of
        // those.
        location.bankIndex = json.value("index", -2);
        location.isFactory = factory;
        location.folderPath = relPath;
        if (stored.id >= 0 && stored.type != -1 && stored.type == location.type && stored.fileName == location.fileName &&
            stored.name == location.name && stored.bankIndex == location.bankIndex && stored.isFactory == location.isFactory &&
            stored.folderPath == location.folderPath) {
            location.id = stored.id;
            location.isFavorite = stored.isFavorite;
            working->setDatabaseId(stored.id);
        } else {
            // The saved id does not fit this location, so the preset is looked up by path and
            // name. What is found goes into location, while the working preset gives up its id.
            int32_t id = -1;
            result = storage->getPresetIdByLocation(location, id);
            if (result.isError()) return showStorageError(result, *bus);
            location.id = id;
            working->setDatabaseId(-1);
        }
        // The preset's folder is not among the rows, so there is no table to follow; what remains
        // is to find out whether the sound differs from the stored one.
        if (selectedRow < 0) {
            std::unique_ptr<Preset> loaded = model->loadPresetById(jsonId);
            // A load the index refused says nothing about the content and must not count as a
            // change. A preset that is gone or has another hash does.
            const bool refused = !loaded && saidStoredReadRefused();
            const bool modified = !refused && working->getDatabaseId() != Preset::kNoDatabaseId &&
                                  (!loaded || loaded->contentHash() != working->contentHash());
            if (modified) {
                OnPresetParameterChangedEvent changed(-1, 0.f);
                owner->postEvent(&changed);
            }
        } else if (location.id == -1) {
            // Nothing is stored at this location any more: the preset is shown by name, without a
            // place in the browse list, and reported as changed.
            model->selectedPreset = TableItem::fromPresetRecord(location, model->selectedFolder.id, false);
            model->browseIndex = -1;
            OnPresetParameterChangedEvent changed(-1, 0.f);
            owner->postEvent(&changed);
            owner->updateFolderButtons(rows[size_t(selectedRow)].actionMask(owner->getCopiedFolder()), true, false);
        } else {
            // Kept before selectedPreset is overwritten, as the test below needs the folder of the
            // preset before this one.
            const int32_t previousDir = model->selectedPreset.dirId;
            model->selectedPreset = TableItem::fromPresetRecord(location, model->selectedFolder.id, true);
            // A table the index refused to read again still lists the folder selected before: the list
            // the switch walks stays as it was then.
            const std::vector<TableItem>& table = owner->presetTableRows();
            const bool tableOfFolder = table.empty() || table.front().dirId == model->selectedFolder.id;
            // Within the same folder a list that is already filled stays, so loading its next
            // preset does not replace what the user steps through.
            if (tableOfFolder && (previousDir != model->selectedFolder.id || model->browseList.empty())) {
                model->browseList = table;
                PresetsToBrowseListChangedEvent changed(&model->browseList);
                owner->postEvent(&changed);
            }
            owner->updateFolderButtons(rows[size_t(selectedRow)].actionMask(owner->getCopiedFolder()), true, false);
            LeftRowSelectedEvent selected(nullptr, nullptr, owner->getCategoryKind());
            selected.folderId = model->selectedFolder.id;
            owner->postEvent(&selected);
        }
    } else if (model->selectedPreset.id < 1) {
        // Neither the location nor the model has an id, so the sound is measured against the
        // default preset. Without a config it counts as changed.
        Config* config = owner->getConfig();
        bool same = config != nullptr;
        const float* values = std::as_const(*working).getParameters();
        for (int32_t i = 0; same && i < kComparedParameters; ++i) {
            // A difference in these three alone does not count as a change.
            if (i == 720 || i == 723 || i == 724) continue;
            // Rounding hides tiny differences: 0.5 and 0.50004 both give 5000, while 0.5001 gives
            // 5001.
            same = roundedValue(values[i]) == roundedValue(config->defaultPresetValues[size_t(i)]);
        }
        if (same) {
            owner->updateFolderButtons(model->selectedFolder.actionMask(owner->getCopiedFolder()), true, false);
        } else {
            OnPresetParameterChangedEvent changed(-1, 0.f);
            owner->postEvent(&changed);
        }
    }
    // Comes last, when the working preset's database id is settled; the storage errors above
    // return without getting here.
    owner->showPresetInfo(working);
}
