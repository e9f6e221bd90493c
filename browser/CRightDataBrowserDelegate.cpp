/*
 * Shows the presets of a folder, author or tag as one list that runs down the first column and on
 * into the next. The items belong to the owner, and their flags hold what is selected and loaded.
 * reload() fills the list from a folder and reloadMetadata() from an author or tag; both look for
 * the current preset, compare it with its stored form and, on request, publish a copy of the list
 * for browsing. Clicks change the flags or load a preset, after a question if the current one has
 * unsaved changes. Layout, drawing and clicks must use the same row count per column, or an index
 * would mean different presets.
 */
#include "browser/CRightDataBrowserDelegate.h"

#include <algorithm>
#include <cctype>

#include "browser/BrowserListOwner.h"
#include "core/Config.h"
#include "core/DialogEvents.h"
#include "core/EffectBase.h"
#include "core/EventIds.h"
#include "core/PresetEvents.h"
#include "library/PresetManagerModel.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/COptionMenu.h"
#include "storage/Bank.h"
#include "storage/FolderItem.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"

namespace {

constexpr CColor kLegacyText{55, 191, 255, 255};
constexpr CColor kLegacySelectedText{0, 114, 150, 255};
constexpr CColor kSelectedText{28, 32, 38, 255};
constexpr CColor kSelectedFill{206, 221, 233, 255};
constexpr CColor kHighlightFill{22, 76, 102, 255};
constexpr CColor kModifiedMarker{255, 159, 0, 255};
constexpr CColor kLoadedMarker{64, 200, 255, 255};
constexpr CColor kGridLine{45, 53, 68, 255};

bool isArrow(uint8_t k) { return k == VKEY_LEFT || k == VKEY_UP || k == VKEY_RIGHT || k == VKEY_DOWN; }

std::string lower(std::string s) {
    // The cast is needed because tolower() is undefined for negative values, which a plain char
    // may hold.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// An empty part is found in any text. "Warm Pad" contains "PAD", found at position 5 once both are
// in lower case.
bool containsIgnoringCase(const std::string& text, const std::string& part) { return lower(text).find(lower(part)) != std::string::npos; }

}  // namespace

CRightDataBrowserDelegate::CRightDataBrowserDelegate(BrowserListOwner* o) : DataBrowserDelegateBase(o) {
    if (EventBus* bus = owner ? owner->getEventBus() : nullptr)
        for (int32_t id : {EventIds::LeftRowSelected, EventIds::OnPresetLoaded, EventIds::UpdatePresetFilter,
                           EventIds::MessageDialogCloseResult, EventIds::OnInitPreset, EventIds::CheckSaveModifiedPreset,
                           EventIds::OnKeydown})
            bus->subscribe(id, this);
    // May stay null, which dbDrawCell() checks before drawing the icon.
    if (owner) favouriteIcon = owner->getEditorEffect()->getBitmap(kFavouriteIconId);
}

// A reference to the owner's list, not a copy. Item references taken from it end when a reload
// moves new rows in.
std::vector<TableItem>& CRightDataBrowserDelegate::rows() { return owner->presetTableRows(); }

// ---- layout

int32_t CRightDataBrowserDelegate::rowsPerColumn(int32_t count, CDataBrowser* browser) {
    const int32_t h = browser ? int32_t(browser->getHeight()) : 0;
    // Holds back one row of height, and a second at scale 1 or below. A height of 300 with rows of
    // 18 at scale 1 gives 16 - 2 = 14. Without a browser the result is negative, so callers must
    // cope with values below 1.
    const int32_t visible = int32_t(h / rowHeight() - 1 - (guiScale <= 1 ? 1 : 0));
    return std::min(count, visible);
}

int32_t CRightDataBrowserDelegate::dbGetNumRows(CDataBrowser* browser) { return rowsPerColumn(int32_t(rows().size()), browser); }

int32_t CRightDataBrowserDelegate::dbGetNumColumns(CDataBrowser* browser) {
    const int32_t r = dbGetNumRows(browser);
    // Covers an empty list and a view too low for a row, and keeps the division below from failing
    // on zero.
    if (r <= 0) return 1;
    const int32_t n = int32_t(rows().size());
    // Rounds up: 40 presets in columns of 14 need 3 columns, 28 need exactly 2.
    return n / r + (n % r != 0 ? 1 : 0);
}

CCoord CRightDataBrowserDelegate::dbGetCurrentColumnWidth(int32_t column, CDataBrowser* browser) {
    const int32_t minimum = int32_t(owner->getEditorEffect()->getScaleFactor() * 96);
    const std::vector<TableItem>& list = rows();
    const int32_t n = int32_t(list.size());
    // This answer is not cached, so real widths are measured once there are rows and a font.
    if (!font || n == 0) return minimum;
    // The cached width stands until a reload clears it; code that changes names or the list must
    // clear columnWidths too.
    if (column >= 0 && column < int32_t(columnWidths.size())) return columnWidths[size_t(column)];
    const int32_t r = std::max(1, dbGetNumRows(browser));
    int32_t w = -1;
    // Measures the names of this column alone. A column past the end has none, w stays -1 and the
    // minimum applies.
    for (int32_t i = r * column; i < std::min(r * (column + 1), n); ++i) w = std::max(w, int32_t(textWidth(list[size_t(i)].name) + 9));
    // At scale 1 a widest name of 120 gives 129, which beats the minimum of 96, so the column is
    // 139 wide. The last column gets 10 more, 149.
    double width = std::max(w, minimum) + 10;
    if (r * (column + 1) >= n) width += 10;
    // Stored only if it is the next one due, so that position and column number agree. A column
    // asked for out of turn is measured but not kept.
    if (column == int32_t(columnWidths.size())) columnWidths.push_back(width);
    return width;
}

bool CRightDataBrowserDelegate::dbGetLineWidthAndColor(CCoord& width, CColor& color, CDataBrowser*) {
    // scrollToColumn() reads this width too, to count the lines between the columns.
    width = 1;
    color = kGridLine;
    return true;
}

// ---- drawing

void CRightDataBrowserDelegate::dbDrawCell(CDrawContext* context, const CRect& cell, int32_t row, int32_t column, int32_t,
                                           CDataBrowser* browser) {
    const std::vector<TableItem>& list = rows();
    const int32_t r = dbGetNumRows(browser);
    // The list runs down the columns: with 14 rows, row 3 of column 2 is item 31. Cells after the
    // last item in the final column draw nothing.
    const int32_t i = r * column + row;
    if (i < 0 || i >= int32_t(list.size())) return;
    const TableItem& item = list[size_t(i)];
    context->setAntialias(true);
    CRect text(cell.left, cell.top, cell.right - 2, cell.bottom - 1);
    const bool legacy = item.type == 1 || item.type == 2;
    const CColor colour = legacy ? (item.isSelected ? kLegacySelectedText : kLegacyText) : (item.isSelected ? kSelectedText : kRowText);
    if (item.isSelected) {
        // The fill differs while the owner's highlight runs; the text colours stay the same.
        context->setFillColor(owner->isHighlightRunning() ? kHighlightFill : kSelectedFill);
        context->drawRect(text, kDrawFilled);
    }
    const double s = owner->getEditorEffect()->getScaleFactor();
    // Leaves room for the favourite icon on the left: 8 units at scale 1, 10 at 1.5.
    const CCoord nameLeft = text.left + (s + 1) * 4;
    CFontDesc* previous = context->getFont();
    context->setFont(font);
    context->setFontColor(colour);
    context->drawString(item.name, CRect(nameLeft, text.top, text.right - 5, text.bottom), kLeftText, true);
    context->setFont(previous);
    if (item.isLoaded) {
        CRect marker(cell.right - 5, cell.top, cell.right + 1, cell.bottom - 1);
        // The marker reaches one unit past the cell's right edge, so in the last column it is
        // moved back by 3.
        if (column == dbGetNumColumns(browser) - 1) marker.offset(-3, 0);
        PresetManagerModel* model = owner->getModel();
        const CColor markerColour = model && model->presetModified ? kModifiedMarker : kLoadedMarker;
        context->setFillColor(markerColour);
        context->setFrameColor(markerColour);
        context->drawRect(marker, kDrawFilledAndStroked);
    }
    if (item.isFavorite && favouriteIcon) {
        CRect dest(cell.left + 2, cell.top, nameLeft - 1, cell.bottom);
        // The position in the bitmap grows with the scale: x is 1544 at scale 1 and 3088 at 2.
        // Scales 1 and 1.5 each get a correction of one unit.
        CPoint source(1543 * s + s, 2 * s);
        if (s == 1.0) source.y -= 1;
        if (s == 1.5) dest.left -= 1;
        context->drawBitmap(favouriteIcon, dest, source, 1.f);
    }
}

// ---- selection and mouse

void CRightDataBrowserDelegate::selectOnly(int32_t row) {
    std::vector<TableItem>& list = rows();
    // Clears the loaded mark along with the selection. A row out of range, such as -1, therefore
    // just clears the list.
    for (TableItem& item : list) item.isSelected = item.isLoaded = false;
    if (row >= 0 && row < int32_t(list.size())) list[size_t(row)].isSelected = true;
}

void CRightDataBrowserDelegate::selectAll() {
    std::vector<TableItem>& list = rows();
    for (TableItem& item : list) item.isSelected = true;
    // An empty list publishes nothing, so listeners keep the count they had.
    if (!list.empty()) publishSelectionCount(int32_t(list.size()));
}

int32_t CRightDataBrowserDelegate::countSelected() const {
    const std::vector<TableItem>& list = owner->presetTableRows();
    return int32_t(std::count_if(list.begin(), list.end(), [](const TableItem& t) { return t.isSelected; }));
}

void CRightDataBrowserDelegate::collectSelected(std::vector<PresetListItem>& out) const {
    // Appends to out without emptying it, and leaves the name blank; whoever uses the result has
    // to go by the id.
    for (const TableItem& t : owner->presetTableRows())
        if (t.isSelected) out.push_back(PresetListItem{t.id, std::string(), t.type, t.isFavorite, -1, t.isFactory});
}

void CRightDataBrowserDelegate::publishSelectionCount(int32_t count) {
    PresetListSelectionChangeEvent e(count);
    owner->postEvent(&e);
}

void CRightDataBrowserDelegate::showMessage(const char* text) {
    ShowMessageOkDialogEvent e{std::string(text)};
    owner->postEvent(&e);
}

CMouseEventResult CRightDataBrowserDelegate::dbOnMouseDown(const CPoint& where, const CButtonState& buttons, int32_t row,
                                                           int32_t column, CDataBrowser* browser) {
    const auto handled = kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    std::vector<TableItem>& list = rows();
    PresetManagerModel* model = owner->getModel();
    const int32_t r = dbGetNumRows(browser);
    const int32_t i = r * column + row;
    // The index is checked as well as the row, since the last column can have cells without a
    // preset.
    if (!model || row < 0 || i < 0 || i >= int32_t(list.size())) return handled;
    const int32_t pressed = buttons.getButtonState();
    if (pressed == kLButton) {
        bool asked = false;
        if (buttons & kControl) {
            // While the loaded preset has unsaved changes, Ctrl and Shift leave the selection
            // alone.
            if (!model->presetModified) {
                list[size_t(i)].isSelected = !list[size_t(i)].isSelected;
                publishSelectionCount(countSelected());
            }
        } else if (buttons & kShift) {
            if (!model->presetModified) {
                // A kept anchor lets the range grow, shrink or turn round: with anchor 4, a press
                // on 9 selects 4 to 9, and a following one on 2 selects 2 to 4.
                if (rangeAnchor >= 0) {
                    for (int32_t k = 0; k < int32_t(list.size()); ++k)
                        if (k != rangeAnchor) list[size_t(k)].isSelected = false;
                } else {
                    // The first Shift press starts from the loaded preset, or from the clicked one
                    // if none is loaded, and leaves other selected items as they are.
                    rangeAnchor = loadedIndex >= 0 ? loadedIndex : i;
                }
                for (int32_t k = std::min(rangeAnchor, i); k <= std::max(rangeAnchor, i); ++k) list[size_t(k)].isSelected = true;
                publishSelectionCount(countSelected());
            }
        } else {
            // A plain click ends the range, so the next Shift press picks a new anchor.
            rangeAnchor = -1;
            model->fromHistory = false;
            // A copy, because the list may be refilled while the question or the load is handled.
            const TableItem target = list[size_t(i)];
            // A true result means that the user is being asked, so neither the load nor the new
            // layout happens in this call.
            asked = checkSaveModified(model->selectedPreset, target, i, Cell{row, column}, Source{0, -1}, false);
            if (!asked && !loadPreset(target, i, Cell{row, column}, true, false)) showLoadFailure();
        }
        if (!asked && browser) browser->recalculateLayout(true);
    } else if (pressed == kRButton) {
        owner->popupFolderMenuForPreset(browser, where, list[size_t(i)].id, list[size_t(i)].type);
    }
    return handled;
}

// Claims all four arrows, as the list runs sideways as well as down.
int32_t CRightDataBrowserDelegate::dbOnKeyDown(const VstKeyCode& key, CDataBrowser*) { return isArrow(key.virt) ? kKeyCode : -1; }

// ---- rows

void CRightDataBrowserDelegate::markModifiedWhenChanged(int32_t id, bool) {
    PresetManagerModel* model = owner->getModel();
    Bank* bank = owner->getBank();
    // A preset already marked as modified needs no comparison, which also saves the read.
    if (!model || !bank || model->presetModified) return;
    Preset* working = bank->getWorkingPreset(-1);
    // A working preset without a database id has no stored form to be compared with.
    if (working->getDatabaseId() == Preset::kNoDatabaseId) return;
    std::unique_ptr<Preset> stored = model->loadPresetById(id);
    // A refused read says nothing about the content, so it must not mark the preset. A preset that
    // is simply not found does count as changed, by the next test.
    if (!stored && saidStoredReadRefused()) return;
    if (!stored || stored->contentHash() != working->contentHash()) {
        OnPresetParameterChangedEvent e(-1, 0.f);
        owner->postEvent(&e);
    }
}

bool CRightDataBrowserDelegate::reload(int32_t* outIndex, bool publish, bool favoritesOnly, bool withSubfolders, bool scroll) {
    PresetManagerModel* model = owner->getModel();
    MetadataStorage* storage = owner->getStorage();
    Bank* bank = owner->getBank();
    if (!model || !storage || !bank) return false;
    // Two ids are followed: w is the preset in the bank's working slot, l the one the model holds
    // as selected. They are usually looked for in the same list but need not be equal.
    const int32_t w = bank->getWorkingPreset(-1)->getDatabaseId();
    const int32_t l = model->selectedPreset.id;
    const std::string filter = model->filterText;
    std::vector<PresetListItem> presets;
    // Without a selected folder nothing is read and the table becomes empty.
    if (model->selectedFolder.id != -1) {
        StorageResult result = storage->getPresetsOfFolder(presets, model->selectedFolder.id, favoritesOnly, withSubfolders, filter);
        if (result.isError()) {
            if (EventBus* bus = owner->getEventBus()) showStorageError(result, *bus);
            // Leaves the shown rows in place, since they are replaced only after a good read.
            return false;
        }
    }
    std::vector<TableItem> fresh;
    int32_t matchW = -1, matchL = -1;
    for (const PresetListItem& p : presets) {
        TableItem item{p.id, p.name, p.type, p.id == w, p.isFavorite, p.id == w, model->selectedFolder.id, p.isFactory};
        fresh.push_back(item);
        const int32_t index = int32_t(fresh.size()) - 1;
        if (p.id == l) {
            for (TableItem& t : fresh) t.isSelected = t.isLoaded = false;
            fresh.back().isSelected = true;
            // The selected preset counts as loaded only if it is also the working one.
            fresh.back().isLoaded = p.id == w;
            model->browseIndex = index;
            matchL = index;
        }
        if (p.id == w) {
            matchW = index;
            if (outIndex) *outIndex = index;
            // May post an event while the new list is still local, so a receiver sees the former
            // rows.
            markModifiedWhenChanged(w, true);
            model->browseIndex = index;
        }
    }
    // The widths belong to the old names and must go before any layout asks for them.
    columnWidths.clear();
    rows() = std::move(fresh);
    CDataBrowser* browser = owner->getTableBrowser();
    // If neither preset is listed, the browse list is not replaced, and previous and next go on
    // through the list they had.
    if (matchW >= 0 || matchL >= 0) {
        if (publish) {
            model->browseList = rows();
            // Points at the model's own copy, which later changes of selection in the table don't
            // touch.
            PresetsToBrowseListChangedEvent e(&model->browseList);
            owner->postEvent(&e);
        }
        if (matchW >= 0) model->selectedPreset = rows()[size_t(matchW)];
        if (scroll && browser && browser->hasHorizontalScrollbar()) {
            // Going back to the start makes the old column 0 given below true. The target column
            // is index / r: item 31 with 14 rows is in column 2.
            browser->setScrollOffset(CPoint(0, 0));
            const int32_t r = dbGetNumRows(browser);
            if (r > 0) scrollToColumn((matchL >= 0 ? matchL : matchW) / r, 0, dbGetNumColumns(browser), browser);
        }
    }
    if (browser) browser->recalculateLayout(false);
    // True only if the working preset is listed; finding just the selected one gives false.
    return matchW >= 0;
}

bool CRightDataBrowserDelegate::reloadMetadata(const MetadataFolderItem& folder, const MetadataSelection& row, int32_t* outIndex,
                                               bool publish) {
    PresetManagerModel* model = owner->getModel();
    MetadataStorage* storage = owner->getStorage();
    EventBus* bus = owner->getEventBus();
    if (!model || !storage || !bus) return false;
    const int32_t l = model->selectedPreset.id;
    const bool favourites = owner->getMetadataFavoritesOnly();
    std::vector<PresetListItem> presets;
    StorageResult result;
    // A folder id of -1 stands for the author or tag as a whole, so the presets of each root
    // folder are gathered into one list.
    if (folder.folderId != -1) {
        result = storage->getPresetsOfFolderWithMetadata(presets, folder.folderId, folder.metadataId, favourites, true);
    } else {
        std::vector<FolderItem> roots;
        result = storage->getChildFolders(roots, true, -1);
        if (!result.isError()) result = storage->getChildFolders(roots, false, -1);
        for (const FolderItem& root : roots) {
            // The first error ends the loop and is reported by the check after it; the presets
            // gathered so far are dropped.
            if (result.isError()) break;
            result = storage->getPresetsOfFolderWithMetadata(presets, root.id, row.item.id, favourites, true);
        }
    }
    if (result.isError()) {
        showStorageError(result, *bus);
        return false;
    }
    std::vector<TableItem> fresh;
    int32_t match = -1;
    for (const PresetListItem& p : presets) {
        // The name filter is applied here, whereas reload() passes it to storage.
        if (!model->filterText.empty() && !containsIgnoringCase(p.name, model->filterText)) continue;
        fresh.push_back(TableItem::fromPresetListItem(p, l, p.id == l));
        if (p.id != l) continue;
        // The index counts the rows that passed the filter: if the first of three presets is
        // filtered out and the third is the selected one, match is 1.
        match = int32_t(fresh.size()) - 1;
        if (outIndex) *outIndex = match;
        if (!model->presetModified) {
            std::unique_ptr<Preset> stored = model->loadPresetById(l);
            Bank* bank = owner->getBank();
            // The match is already recorded, so a refused read skips the comparison and nothing
            // else.
            if (!stored && saidStoredReadRefused()) continue;
            if (bank && (!stored || stored->contentHash() != bank->getWorkingPreset(-1)->contentHash())) {
                OnPresetParameterChangedEvent e(-1, 0.f);
                owner->postEvent(&e);
            }
        }
    }
    columnWidths.clear();
    rows() = std::move(fresh);
    if (CDataBrowser* browser = owner->getTableBrowser()) browser->recalculateLayout(false);
    // The table shows the new rows, but the browse list, its index and the selected preset stay as
    // they were.
    if (match < 0) return false;
    if (publish) {
        model->browseList = rows();
        PresetsToBrowseListChangedEvent e(&model->browseList);
        owner->postEvent(&e);
    }
    model->browseIndex = match;
    // Takes the item from the new rows, so a changed name or favourite mark reaches the model.
    model->selectedPreset = rows()[size_t(match)];
    return true;
}

void CRightDataBrowserDelegate::scrollToColumn(int32_t column, int32_t oldColumn, int32_t columnCount, CDataBrowser* browser) {
    if (!browser) return;
    // The same column, or a view without a scrollbar, needs no scrolling, and the layout below
    // still runs.
    if (column != oldColumn && columnCount > 0 && browser->hasHorizontalScrollbar()) {
        CCoord lw = 0;
        CColor colour;
        dbGetLineWidthAndColor(lw, colour, browser);
        int32_t x = 0;
        // Asking for the columns from 0 upwards also fills the width cache in order. With widths
        // of 139 and a line of 1, column 2 starts at 280 and ends at 420.
        for (int32_t j = 0; j < column; ++j) x = int32_t(dbGetCurrentColumnWidth(j, browser) + lw + x);
        const int32_t right = int32_t(dbGetCurrentColumnWidth(column, browser) + x + lw);
        const CRect visible = browser->getVisibleContentRect();
        // Uses the visible top and bottom, so the view moves sideways only.
        browser->makeRectVisible(CRect(x, visible.top, right, visible.bottom));
    }
    browser->recalculateLayout(false);
}
