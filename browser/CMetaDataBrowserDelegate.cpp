/*
 * Shows the authors or the tags as a tree, kept as a flat vector in which each open row is
 * directly followed by its children. reloadRows() rebuilds that vector from storage, and the set
 * of expanded keys carries the open state from one build to the next. Clicks and keys change the
 * selection, store it in the model and then announce it, so that the preset table can follow. The
 * idle workers at the end act later on the same panel: two pass on search text if it is still
 * current, and one refreshes the left list after indexing.
 */
#include "browser/CMetaDataBrowserDelegate.h"

#include <algorithm>

#include "browser/BrowserListOwner.h"
#include "browser/CFolderDataBrowserDelegate.h"
#include "browser/CGlobalSearchBrowserDelegate.h"
#include "core/DialogEvents.h"
#include "core/EventIds.h"
#include "core/PresetEvents.h"
#include "library/BrowserRecords.h"
#include "library/PresetManagerModel.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/COnOffButton.h"
#include "storage/MetadataStorage.h"

namespace {

// The keys that process() can act on; any other key is answered with -1 in dbOnKeyDown().
bool isListKey(const VstKeyCode& key) {
    return key.virt == VKEY_RETURN || key.virt == VKEY_ENTER || key.virt == VKEY_UP || key.virt == VKEY_DOWN;
}

}  // namespace

CMetaDataBrowserDelegate::CMetaDataBrowserDelegate(BrowserListOwner* o, int32_t type) : DataBrowserDelegateBase(o), metadataType(type) {
    if (EventBus* bus = owner ? owner->getEventBus() : nullptr) bus->subscribe(EventIds::OnKeydown, this);
}

// Returns a reference into the model, so assigning to it stores the selection. Authors use slot 0
// and tags slot 1, which is kind() - 1, the index FinishIndexingIdleWorker reads. The model must
// exist.
MetadataSelection& CMetaDataBrowserDelegate::remembered() {
    return owner->getModel()->metadataSelection[metadataType == kAuthors ? 0 : 1];
}

int32_t CMetaDataBrowserDelegate::measureColumnWidth(const std::vector<MetadataSelection>& list, CDataBrowser*) const {
    if (!font) return -1;
    int32_t result = -1;
    // Adds up the same parts that dbDrawCell() uses to place the label, so the two must change
    // together. A label 80 wide at level 2 with an icon of 12 needs 80 + 12 + 12 + 6 = 110.
    for (const MetadataSelection& row : list)
        result = std::max(result, int32_t(textWidth(row.displayText()) + 6 * row.level + treeIconWidth() + 6));
    return result;
}

// Appends the folders below one parent, depth first, so each open folder is followed at once by
// its own children. The level passed in is the parent's: called with 1, it adds rows of level 2.
// After an error, out holds part of the tree, so the caller has to discard it.
StorageResult CMetaDataBrowserDelegate::addFolderChildren(std::vector<MetadataSelection>& out, const MetadataItem& value,
                                                          std::set<std::string>& expanded, int32_t parentFolderId, int32_t level) {
    std::vector<MetadataFolderItem> folders;
    StorageResult result = owner->getStorage()->getFoldersWithMetadata(folders, value.id, parentFolderId, false);
    if (result.isError()) return result;
    for (const MetadataFolderItem& folder : folders) {
        MetadataSelection row{value, folder, level + 1, false, folder.type == 1};
        row.isExpanded = expanded.count(row.key()) != 0;
        out.push_back(row);
        if (row.isExpanded) {
            StorageResult inner = addFolderChildren(out, value, expanded, folder.folderId, level + 1);
            if (inner.isError()) return inner;
        }
    }
    return StorageResult{};
}

void CMetaDataBrowserDelegate::reloadRows(CDataBrowser* browser) {
    MetadataStorage* storage = owner ? owner->getStorage() : nullptr;
    EventBus* bus = owner ? owner->getEventBus() : nullptr;
    if (!storage || !bus) return;
    // Saves the open state before the rows are replaced. This step only adds keys, so a row being
    // closed must have its flag cleared and its key erased beforehand, as toggle() does.
    for (const MetadataSelection& row : rows)
        if (row.isExpanded) expandedKeys.insert(row.key());
    std::vector<MetadataItem> values;
    StorageResult result = storage->getMetadataOfType(metadataType, values);
    // This and the later error exits come before rows is assigned, so a failure in the middle
    // leaves the old tree whole.
    if (result.isError()) return showStorageError(result, *bus);
    // The stable sort keeps values that compare equal in the order storage gave them, so they
    // don't swap places between reloads.
    std::stable_sort(values.begin(), values.end(), caseInsensitiveLess);
    std::vector<MetadataSelection> fresh;
    for (const MetadataItem& value : values) {
        MetadataSelection row;
        row.item = value;
        // A folder type of -1 marks the row of the value itself, as against a folder below it;
        // dbDrawCell() relies on it.
        row.folder.type = -1;
        row.isExpanded = expandedKeys.count(row.key()) != 0;
        fresh.push_back(row);
        // Folders are read for open values only, so a closed one costs no query.
        if (!row.isExpanded) continue;
        std::vector<MetadataFolderItem> folders;
        result = storage->getFoldersWithMetadata(folders, value.id, -1, false);
        if (result.isError()) return showStorageError(result, *bus);
        for (const MetadataFolderItem& folder : folders) {
            MetadataSelection child{value, folder, 1, false, folder.type == 1};
            child.isExpanded = expandedKeys.count(child.key()) != 0;
            fresh.push_back(child);
            if (!child.isExpanded) continue;
            // The child just added has level 1, so its own folders come out at level 2.
            result = addFolderChildren(fresh, value, expandedKeys, folder.folderId, 1);
            if (result.isError()) return showStorageError(result, *bus);
        }
    }
    rows = std::move(fresh);
    // Measured before the layout runs, because dbGetCurrentColumnWidth() hands out this stored
    // number.
    columnWidth = measureColumnWidth(rows, browser);
    if (browser) browser->recalculateLayout(true);
}

void CMetaDataBrowserDelegate::dbDrawCell(CDrawContext* context, const CRect& cell, int32_t row, int32_t, int32_t, CDataBrowser*) {
    if (row < 0 || row >= int32_t(rows.size())) return;
    const MetadataSelection& r = rows[size_t(row)];
    context->setAntialias(true);
    const bool selected = row == selectedRow;
    if (selected) {
        context->setFillColor(kSelectedRowFill);
        // The fill takes the width of the widest row, not of the cell.
        context->drawRect(CRect(cell.left, cell.top, cell.left + columnWidth, cell.bottom), kDrawFilled);
    }
    // Lifts the label by one unit; the icon is still placed by the unmoved cell.
    CRect raised = cell;
    raised.offset(0, -1);
    drawLabel(context, r.displayText(), cell.left + treeIconWidth() + 6 * r.level + 6, raised, kRowText);
    // A value is shown as openable without asking storage whether it has folders. A folder row
    // brings that answer with it.
    const bool hasChildren = r.folder.type == -1 ? true : r.folder.isExpandable;
    drawIconCell(context, cell, selected, r.isExpanded && !r.isBank, r.isBank, r.level, hasChildren);
}

// The event points at copies local to this call, so a receiver can't alter the row and must not
// keep the pointers after the event.
void CMetaDataBrowserDelegate::announce(const MetadataSelection& row) {
    MetadataFolderItem folder = row.folder;
    MetadataItem item = row.item;
    LeftRowSelectedEvent e(&folder, &item, kind());
    owner->postEvent(&e);
}

// The caller checks the row. Clearing the flag and erasing the key must both come before
// reloadRows(), which would otherwise open the row again. Keys of open folders inside a closed row
// stay in the set, so they are open again when the row is. The reference r is dead after the
// reload.
void CMetaDataBrowserDelegate::toggle(int32_t row, CDataBrowser* browser) {
    MetadataSelection& r = rows[size_t(row)];
    r.isExpanded = !r.isExpanded;
    if (!r.isExpanded) expandedKeys.erase(r.key());
    reloadRows(browser);
}

CMouseEventResult CMetaDataBrowserDelegate::dbOnMouseDown(const CPoint& where, const CButtonState& buttons, int32_t row, int32_t,
                                                          CDataBrowser* browser) {
    const auto handled = kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (!owner || buttons.getButtonState() != kLButton || row < 0 || row >= int32_t(rows.size())) return handled;
    // A copy, because toggle() replaces rows before the selection is announced.
    const MetadataSelection clicked = rows[size_t(row)];
    // The zone covers the indent and the icon: with an icon 12 wide at level 2 it ends at 24, so a
    // press at 20 opens or closes the row and one at 30 just selects it. A double click toggles
    // anywhere on the row.
    const int32_t zone = int32_t(treeIconWidth() + 6 * clicked.level);
    const bool toggles = where.x < zone || buttons.isDoubleClick();
    selectedRow = row;
    if (browser) browser->setSelectedRow(row, false);
    // Stored ahead of the announcement, so whoever handles the event finds the model already up to
    // date.
    remembered() = clicked;
    if (toggles) toggle(row, browser);
    if (browser) browser->recalculateLayout(true);
    announce(clicked);
    return handled;
}

// Claims the key for this list; the movement itself happens in process().
int32_t CMetaDataBrowserDelegate::dbOnKeyDown(const VstKeyCode& key, CDataBrowser*) { return isListKey(key) ? keyCode() : -1; }

void CMetaDataBrowserDelegate::process(IEvent* event) {
    // The author and tag lists both hear each key event. The category shown and the key code, 5
    // for authors and 4 for tags, pick the one that answers.
    if (!owner || event->getType() != EventIds::OnKeydown || owner->getCategoryKind() != kind()) return;
    auto* e = static_cast<OnKeydownEvent*>(event);
    if (e->result != keyCode()) return;
    CDataBrowser* browser = owner->getLeftBrowser();
    const int32_t n = int32_t(rows.size());
    const uint8_t k = e->keyCode.virt;
    if (k == VKEY_UP || k == VKEY_DOWN) {
        // A target of -1 means no move. The selection stops at both ends, Down without a selection
        // starts at row 0, and Up without one does nothing.
        int32_t target = -1;
        if (k == VKEY_UP && selectedRow > 0) target = selectedRow - 1;
        if (k == VKEY_DOWN && n > 0 && selectedRow < n - 1) target = selectedRow < 0 ? 0 : selectedRow + 1;
        if (target < 0) return;
        selectedRow = target;
        if (browser) {
            browser->setSelectedRow(target, true);
            browser->recalculateLayout(false);
        }
        remembered() = rows[size_t(target)];
        announce(rows[size_t(target)]);
    } else if ((k == VKEY_RETURN || k == VKEY_ENTER) && selectedRow >= 0 && selectedRow < n) {
        // Return opens or closes the row but announces nothing, as the selection is still the
        // same.
        toggle(selectedRow, browser);
        if (browser) browser->recalculateLayout(true);
    }
}

void CMetaDataBrowserDelegate::selectRowByKey(CDataBrowser* browser, const std::string& key) {
    // Splits at the first colon: "Pad:Keys/Soft/Warm" gives the value "Pad" and the path
    // "Keys/Soft/Warm".
    const size_t colon = key.find(':');
    const std::string value = colon == std::string::npos || colon == 0 ? key : key.substr(0, colon);
    const std::string path = colon == std::string::npos || colon + 1 >= key.size() ? std::string() : key.substr(colon + 1);
    expandedKeys.insert(value + ":");
    // Opens the target row as well. With an empty path this is the same key as the line before,
    // and the set keeps one.
    expandedKeys.insert(value + ":" + path);
    // Adds each folder on the way down, here "Pad:Keys" and "Pad:Keys/Soft". If one were absent,
    // reloadRows() would stop there and the target would have no row to select.
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        expandedKeys.insert(value + ":" + path.substr(0, slash));
    reloadRows(browser);
    // If no row has the key, the old selection stays and the opened folders remain open. A match
    // is stored in the model but not announced; that is left to the caller.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].key() != key) continue;
        selectedRow = int32_t(i);
        if (browser) browser->setSelectedRow(selectedRow, false);
        remembered() = rows[i];
        return;
    }
}

// ---- workers

void SearchDelayWorker::run() {
    PresetManagerModel* model = owner ? owner->getModel() : nullptr;
    // The text was captured when the worker was made. If the field has gone from "ba" to "bas"
    // since then, the worker holding "ba" finds a difference and does nothing.
    if (!model || model->filterText != text) return;
    UpdatePresetFilterEvent e(&text);
    owner->postEvent(&e);
}

void GlobalSearchDelayWorker::run() {
    PresetManagerModel* model = owner ? owner->getModel() : nullptr;
    // The same test against the global filter text, which the model keeps apart from the table's.
    if (!model || model->globalFilterText != text) return;
    UpdatePresetGlobalFilterEvent e(&text);
    owner->postEvent(&e);
    if (CDataBrowser* browser = owner->getGlobalSearchBrowser()) browser->recalculateLayout(true);
}

void FinishIndexingIdleWorker::run() {
    if (!owner) return;
    PresetManagerModel* model = owner->getModel();
    COnOffButton* aiButton = owner->getAiButton();
    CDataBrowser* left = owner->getLeftBrowser();
    const int32_t kind = owner->getCategoryKind();
    // Stays false for the lists other than the folder tree, so the button is switched off with
    // them.
    bool aiAllowed = false;
    if (kind == 0) {
        if (CFolderDataBrowserDelegate* tree = owner->getFolderDelegate()) tree->rebuild(left, false, true, false);
        const BrowserFolder& folder = model->selectedFolder;
        // The button needs a selected folder that is neither factory content nor a bank.
        aiAllowed = folder.id != -1 && !folder.isFactory && !folder.isBank;
    } else if (kind == 1 || kind == 2) {
        CMetaDataBrowserDelegate* list = kind == 1 ? owner->getAuthorsDelegate() : owner->getTagsDelegate();
        // The rows are renewed before the selection is announced, so the table is filled from the
        // list as it is now.
        if (list) list->reloadRows(left);
        MetadataSelection& remembered = model->metadataSelection[size_t(kind - 1)];
        // Copies again, so the event doesn't expose the model's own selection to its receivers.
        MetadataFolderItem folder = remembered.folder;
        MetadataItem item = remembered.item;
        LeftRowSelectedEvent e(&folder, &item, kind);
        owner->postEvent(&e);
    } else if (kind == 3) {
        if (CFolderDataBrowserDelegate* tree = owner->getFavoritesDelegate()) tree->rebuild(left, false, true, true);
        // The event points to the model's list, so the copy must be made first.
        model->browseList = owner->presetTableRows();
        PresetsToBrowseListChangedEvent e(&model->browseList);
        owner->postEvent(&e);
    }
    if (aiButton) {
        aiButton->setMouseEnabled(aiAllowed);
        aiButton->invalid();
    }
    if (left) left->recalculateLayout(true);
    // Sent last and for any category, once the list and the button are up to date; without it the
    // progress message would stay open.
    CloseAsyncMessageDialogEvent close;
    owner->postEvent(&close);
}
