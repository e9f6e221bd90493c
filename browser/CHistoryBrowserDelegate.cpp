/*
 * Draws the load history as one flat list in which date lines and history entries share the row
 * numbers, and turns clicks and keys into requests to load an entry. reload() builds the rows from
 * storage and finds the selected preset among them. A click, an arrow key and step() don't load
 * anything themselves: they post a CheckSaveModifiedPresetEvent with the row number, and the load
 * runs in loadRow() when a SelectHistoryRow event arrives. All paths share rows and selectedRow,
 * so a row number holds good only until the next reload.
 */
#include "browser/CHistoryBrowserDelegate.h"

#include "browser/BrowserListOwner.h"
#include "core/Config.h"
#include "core/DialogEvents.h"
#include "core/EventIds.h"
#include "core/PresetEvents.h"
#include "library/PresetManagerModel.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/COptionMenu.h"
#include "storage/Bank.h"
#include "storage/FolderItem.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr CColor kDim{126, 133, 146, 255};
constexpr CColor kDateFill{37, 43, 55, 255};
constexpr CColor kHighlightFill{206, 221, 233, 255};
constexpr CColor kLegacyText{55, 191, 255, 255};
constexpr CColor kLegacySelectedText{0, 114, 150, 255};
constexpr CColor kSelectedText{28, 32, 38, 255};

// Makes the heading row for the day of the given entry. The historyId of -1 is what isDateLine()
// tests, so a real entry must not carry that id.
HistoryItem dateLine(const HistoryItem& entry) {
    HistoryItem line;
    line.historyId = -1;
    line.presetId = -1;
    line.seconds = entry.seconds;
    line.day = entry.day;
    line.month = entry.month;
    line.year = entry.year;
    line.type = -1;
    line.index = -1;
    // Months count from 1 and the table from 0: month 3 reads kMonths[2] and, with day 5 of 2020,
    // gives "Mar 5, 2020". A month outside 1 to 12 falls back to the first name rather than
    // reading past the table.
    const int32_t m = entry.month >= 1 && entry.month <= 12 ? entry.month - 1 : 0;
    line.name = std::string(kMonths[m]) + " " + std::to_string(entry.day) + ", " + std::to_string(entry.year);
    return line;
}

}  // namespace

CHistoryBrowserDelegate::CHistoryBrowserDelegate(BrowserListOwner* o) : DataBrowserDelegateBase(o) {
    // Without an owner or a bus nothing is subscribed, and process() gets no events from here.
    if (EventBus* bus = owner ? owner->getEventBus() : nullptr)
        for (int32_t id : {EventIds::RefreshHistoryTab, EventIds::ReloadChunk, EventIds::SelectHistoryRow, EventIds::OnPresetLoaded,
                           EventIds::OnKeydown})
            bus->subscribe(id, this);
}

bool CHistoryBrowserDelegate::dbGetScrollerColor(CColor& color, CDataBrowser*) {
    color = kDim;
    return true;
}

void CHistoryBrowserDelegate::reload() {
    MetadataStorage* storage = owner->getStorage();
    EventBus* bus = owner->getEventBus();
    PresetManagerModel* model = owner->getModel();
    if (!storage || !bus || !model) return;
    std::vector<HistoryItem> entries;
    StorageResult result = storage->getHistory(entries);
    // Leaving before rows and selectedRow are touched is what keeps the old list on screen when
    // the read fails.
    if (result.isError()) return showStorageError(result, *bus);
    std::vector<HistoryItem> fresh;
    for (size_t i = 0; i < entries.size(); ++i) {
        const HistoryItem& e = entries[i];
        // Compares each entry with its neighbour alone, so it relies on storage returning the
        // entries of a day next to each other. Three entries on the days 5, 5 and 4 become five
        // rows: date, entry, entry, date, entry.
        if (i == 0 || e.day != entries[i - 1].day || e.month != entries[i - 1].month || e.year != entries[i - 1].year)
            fresh.push_back(dateLine(e));
        fresh.push_back(e);
    }
    // The old index means nothing in the new list, so the selection is looked up again by preset
    // id. A preset loaded several times has several rows, and the first of them is taken: with
    // preset 7 in rows 1 and 3, row 1 is selected.
    selectedRow = -1;
    if (model->selectedPreset.id > 0)
        for (size_t i = 0; i < fresh.size(); ++i)
            if (!isDateLine(fresh[i]) && fresh[i].presetId == model->selectedPreset.id) {
                selectedRow = int32_t(i);
                break;
            }
    // The rows are swapped in before the browser is told, because its layout asks dbGetNumRows()
    // for their count.
    rows = std::move(fresh);
    if (CDataBrowser* browser = owner->getHistoryBrowser()) {
        browser->recalculateLayout(false);
        if (selectedRow >= 0) browser->setSelectedRow(selectedRow, true);
    }
}

// Finds the next entry round the ring of rows and asks to load it. selectedRow stays as it is here
// and moves in loadRow().
void CHistoryBrowserDelegate::step(int32_t kind) {
    const int32_t n = int32_t(rows.size());
    if (n == 0) return;
    int32_t c = selectedRow;
    // Works without a selection too: from -1, forward gives 0 and backward gives n - 1. Any kind
    // other than 2 goes backward.
    auto move = [&] { c = kind == 2 ? (c + 1) % n : (c <= 0 ? n - 1 : c - 1); };
    move();
    // Skips date lines, at most n times so that the loop ends whatever the rows hold. With the
    // rows date, a, b, date, c, going forward from 2 passes 3 and stops at 4, and from 4 it wraps
    // over 0 to 1.
    for (int32_t tries = 0; tries < n && isDateLine(rows[size_t(c)]); ++tries) move();
    if (c < 0 || c >= n) return;
    CheckSaveModifiedPresetEvent e(c, CheckSaveModifiedPresetEvent::kHistoryList);
    owner->postEvent(&e);
}

void CHistoryBrowserDelegate::dbDrawCell(CDrawContext* context, const CRect& cell, int32_t row, int32_t, int32_t, CDataBrowser*) {
    if (row < 0 || row >= int32_t(rows.size())) return;
    const HistoryItem& item = rows[size_t(row)];
    PresetManagerModel* model = owner->getModel();
    // The selected row is filled only while the loaded preset came from the history; selectedRow
    // alone may still point at an entry after a load from the preset table.
    const bool highlighted = model && model->fromHistory && row == selectedRow;
    context->setAntialias(true);
    const CRect back(cell.left + 6, cell.top, cell.right - 5, cell.bottom - 1);
    // A date line keeps its own fill even if it is the selected row.
    if (isDateLine(item) || highlighted) {
        context->setFillColor(isDateLine(item) ? kDateFill : kHighlightFill);
        context->drawRect(back, kDrawFilled);
    }
    const CRect text(cell.left + 12, cell.top - 1, cell.right, cell.bottom - 1);
    // The context is shared with other drawing, so its font is put back at the end.
    CFontDesc* previous = context->getFont();
    context->setFont(font);
    if (isDateLine(item)) {
        context->setFontColor(kDim);
        context->drawString(item.name, text, kCenterText, true);
    } else {
        context->setFontColor(kDim);
        context->drawString(item.timeOfDay, text, kLeftText, true);
        // The name starts after the time and two spaces, cut to a whole unit: with the text at 12
        // and widths of 30.4 and 6.2, the sum 36.6 becomes 36 and the name begins at 48.
        const CCoord x = text.left + int32_t(context->getStringWidth(item.timeOfDay) + context->getStringWidth("  "));
        const bool legacy = item.type == 1 || item.type == 2;
        context->setFontColor(legacy ? (row == selectedRow ? kLegacySelectedText : kLegacyText)
                                     : (highlighted ? kSelectedText : kRowText));
        context->drawString(item.name, CRect(x, text.top, text.right, text.bottom), kLeftText, true);
    }
    context->setFont(previous);
}

CMouseEventResult CHistoryBrowserDelegate::dbOnMouseDown(const CPoint& where, const CButtonState& buttons, int32_t row, int32_t,
                                                         CDataBrowser* browser) {
    const auto handled = kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    PresetManagerModel* model = owner->getModel();
    if (!model) return handled;
    // The second press of a double click is dropped, since the first has already asked for the
    // load. Date lines and the space below the rows swallow the click without effect.
    if (buttons.isDoubleClick() || row < 0 || row >= int32_t(rows.size()) || isDateLine(rows[size_t(row)])) return handled;
    const int32_t pressed = buttons.getButtonState();
    if (pressed == kLButton) {
        CheckSaveModifiedPresetEvent e(row, CheckSaveModifiedPresetEvent::kHistoryList);
        owner->postEvent(&e);
    } else if (pressed == kRButton) {
        owner->popupFolderMenuForPreset(browser, where, rows[size_t(row)].presetId, rows[size_t(row)].type);
    }
    return handled;
}

// Claims the key without acting on it. The returned code comes back as the result field of
// OnKeydownEvent, by which process() knows that the key was meant for this list.
int32_t CHistoryBrowserDelegate::dbOnKeyDown(const VstKeyCode& key, CDataBrowser*) {
    return key.virt == VKEY_UP || key.virt == VKEY_DOWN ? kKeyCode : -1;
}

// Keeps a hidden history from reading storage or redoing its layout on events that concern it only
// when shown.
bool CHistoryBrowserDelegate::isShownWithHistory() {
    PresetManagerModel* model = owner->getModel();
    return owner->isPanelShown() && model && model->showHistory;
}

void CHistoryBrowserDelegate::loadRow(int32_t d) {
    // The row number comes from an event and may be older than the current rows, so range and kind
    // are checked again.
    if (d < 0 || d >= int32_t(rows.size()) || isDateLine(rows[size_t(d)])) return;
    PresetManagerModel* model = owner->getModel();
    if (!model || !owner->getBank()) return;
    // A copy, so that the entry stays valid even if rows is replaced while the load runs.
    const HistoryItem entry = rows[size_t(d)];
    selectedRow = d;
    CDataBrowser* browser = owner->getHistoryBrowser();
    if (browser) browser->setSelectedRow(d, true);
    // On failure the row stays selected, but browseIndex and fromHistory keep their values and no
    // load is announced. The entry is passed with -1 where the preset table gives its folder id.
    if (!loadListedPreset(TableItem{entry.presetId, entry.name, entry.type, true, entry.isFavorite, true, -1, false})) return;
    // The list `>` and the arrow keys walk stays until the tree, following the loaded preset, gives its
    // folder's: a load or a read of the tree the index refused leaves them a list to walk.
    model->browseIndex = d;
    // From here on dbDrawCell() highlights the row; a plain click in the preset table clears the
    // flag again.
    model->fromHistory = true;
    announceListedLoad(browser);
}

void CHistoryBrowserDelegate::process(IEvent* event) {
    switch (event->getType()) {
    case EventIds::OnKeydown: {
        auto* e = static_cast<OnKeydownEvent*>(event);
        // Keys claimed by another list carry another code and are left to it.
        if (e->result != kKeyCode) return;
        const int32_t s = e->keyCode.virt == VKEY_UP ? -1 : e->keyCode.virt == VKEY_DOWN ? 1 : 0;
        if (s == 0) return;
        const int32_t d = selectedRow;
        int32_t target = d;
        // Unlike step(), the arrow keys stop at the ends. With the rows date, a, b, date, c, Down
        // from 2 reaches 4, while Up from 1 finds only the date line and target stays 1.
        for (int32_t c = d + s; c >= 0 && c < int32_t(rows.size()); c += s)
            if (!isDateLine(rows[size_t(c)])) {
                target = c;
                break;
            }
        CheckSaveModifiedPresetEvent check(target, CheckSaveModifiedPresetEvent::kHistoryList);
        owner->postEvent(&check);
        return;
    }
    case EventIds::OnPresetLoaded:
        // A load needs just a new layout here; the entries are not read again until a refresh
        // event comes.
        if (isShownWithHistory())
            if (CDataBrowser* browser = owner->getHistoryBrowser()) browser->recalculateLayout(true);
        return;
    case EventIds::RefreshHistoryTab:
    case EventIds::ReloadChunk:
        if (!isShownWithHistory()) return;
        reload();
        if (CDataBrowser* browser = owner->getHistoryBrowser()) browser->recalculateLayout(true);
        return;
    case EventIds::SelectHistoryRow:
        return loadRow(static_cast<SelectHistoryRowEvent*>(event)->row);
    default:
        return;
    }
}
