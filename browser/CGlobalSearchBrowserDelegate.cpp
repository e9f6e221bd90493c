/*
 * Finds presets by name and shows the hits as a one-column list. Typed text arrives as an event
 * and runs a query into the pending buffer; the next row count exchanges the buffers, and drawing,
 * clicks and loading then read the displayed one. A click only posts the save question with its
 * row number, and the load starts when a select event brings a row back.
 */
#include "browser/CGlobalSearchBrowserDelegate.h"

#include "browser/BrowserListOwner.h"
#include "core/EventIds.h"
#include "core/PresetEvents.h"
#include "library/PresetManagerModel.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"
#include "platform/os/MutexGuard.h"
#include "storage/Bank.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"
#include "storage/StorageText.h"

namespace {

constexpr CColor kScroller{126, 133, 146, 255};
constexpr CColor kSelectedFill{216, 211, 223, 255};
constexpr CColor kLegacyText{55, 191, 255, 255};
constexpr CColor kLegacySelectedText{0, 114, 150, 255};
constexpr CColor kSelectedText{28, 32, 38, 255};

}  // namespace

// Without a bus nothing is subscribed, and process is the only caller of search and loadResult.
CGlobalSearchBrowserDelegate::CGlobalSearchBrowserDelegate(BrowserListOwner* o) : DataBrowserDelegateBase(o) {
    if (EventBus* bus = owner ? owner->getEventBus() : nullptr) {
        bus->subscribe(EventIds::UpdatePresetGlobalFilter, this);
        bus->subscribe(EventIds::SelectGlobalSearchRow, this);
    }
}

bool CGlobalSearchBrowserDelegate::dbGetScrollerColor(CColor& color, CDataBrowser*) {
    color = kScroller;
    return true;
}

void CGlobalSearchBrowserDelegate::search(const std::string& text) {
    // A row number belongs to the old result list, so the selection is dropped before the query
    // runs.
    selectedRow = -1;
    searching = false;
    const std::string trimmed = trimSpaces(text);
    pending->clear();
    // The query takes the text as typed. One the index refuses (another instance holds it) is said in
    // its box, and the results shown stay: what it found before the refusal would pass for all there is.
    if (!trimmed.empty())
        if (MetadataStorage* storage = owner->getStorage())
            if (StorageResult read = storage->searchPresets(*pending, text); read.isError()) {
                pending->clear();
                if (EventBus* bus = owner->getEventBus()) showStorageError(read, *bus);
                return;
            }
    // Set only after the query was accepted, so a refused one leaves the former text for
    // guidanceText. Blank input skips the query and arrives here with an empty pending buffer,
    // which empties the list.
    searchText = trimmed;
    MutexGuard guard(&resultsLock);
    swapPending = true;
}

int32_t CGlobalSearchBrowserDelegate::dbGetNumRows(CDataBrowser*) {
    {
        MutexGuard guard(&resultsLock);
        if (swapPending) {
            swapPending = false;
            // Only the pointers change places. The old results land in pending and are cleared for
            // the next search.
            std::swap(displayed, pending);
            pending->clear();
        }
    }
    // With no results the guidance line counts as row 0, so a valid row number may have no item
    // behind it; the other methods therefore check against the size of displayed.
    return displayed->empty() ? 1 : int32_t(displayed->size());
}

std::string CGlobalSearchBrowserDelegate::guidanceText() const {
    if (searching) return kSearchingText;
    return searchText.empty() ? kEmptyText : kNothingFoundText;
}

void CGlobalSearchBrowserDelegate::dbDrawCell(CDrawContext* context, const CRect& cell, int32_t row, int32_t, int32_t, CDataBrowser*) {
    CFontDesc* previous = context->getFont();
    context->setFont(font);
    const CRect text(cell.left + 5, cell.top, cell.right, cell.bottom);
    if (displayed->empty()) {
        context->setFontColor(kRowText);
        context->drawString(guidanceText(), text, kLeftText, true);
    } else if (row >= 0 && row < int32_t(displayed->size())) {
        const PresetListItem& item = (*displayed)[size_t(row)];
        PresetManagerModel* model = owner->getModel();
        // Drawing also updates the selection: a drawn row holding the model's selected preset
        // becomes the selected row, so the highlight follows a preset chosen elsewhere.
        if (model && item.id == model->selectedPreset.id) selectedRow = row;
        const bool selected = row == selectedRow;
        if (selected) {
            context->setFillColor(kSelectedFill);
            context->drawRect(CRect(cell.left, cell.top - 2, cell.right - 5, cell.bottom - 1), kDrawFilled);
        }
        const bool legacy = item.type == 1 || item.type == 2;
        context->setFontColor(legacy ? (selected ? kLegacySelectedText : kLegacyText) : (selected ? kSelectedText : kRowText));
        context->drawString(item.name, text, kLeftText, true);
    }
    // The context gets back the font it came with.
    context->setFont(previous);
}

CMouseEventResult CGlobalSearchBrowserDelegate::dbOnMouseDown(const CPoint&, const CButtonState& buttons, int32_t row, int32_t,
                                                              CDataBrowser*) {
    // The size check rejects the guidance line: row 0 is not below size 0.
    if (!buttons.isDoubleClick() && row >= 0 && row < int32_t(displayed->size())) {
        CheckSaveModifiedPresetEvent e(row, CheckSaveModifiedPresetEvent::kGlobalSearchList);
        owner->postEvent(&e);
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CGlobalSearchBrowserDelegate::loadResult(int32_t d) {
    // The row comes from an event, and the results may have changed since the click, so it is
    // checked again.
    if (d < 0 || d >= int32_t(displayed->size())) return;
    PresetManagerModel* model = owner->getModel();
    if (!model || !owner->getBank()) return;
    // A copy, so the item stays valid if the buffers change during the load.
    const PresetListItem result = (*displayed)[size_t(d)];
    selectedRow = d;
    CDataBrowser* browser = owner->getGlobalSearchBrowser();
    if (browser) browser->setSelectedRow(d, true);
    if (!loadListedPreset(TableItem{result.id, result.name, result.type, true, result.isFavorite, true, -1, false})) return;
    announceListedLoad(browser);
}

void CGlobalSearchBrowserDelegate::process(IEvent* event) {
    if (event->getType() == EventIds::UpdatePresetGlobalFilter) {
        auto* e = static_cast<UpdatePresetGlobalFilterEvent*>(event);
        // A missing parameter counts as empty text and clears the results.
        search(e->getParam() ? *e->getParam() : std::string());
    } else if (event->getType() == EventIds::SelectGlobalSearchRow) {
        loadResult(static_cast<SelectGlobalSearchRowEvent*>(event)->row);
    }
}
