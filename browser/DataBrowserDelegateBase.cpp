/*
 * Measures and draws what the browser lists share, and loads a preset picked in one of them. The
 * constructor takes references on the font and icons, the measuring and drawing methods use them,
 * and the destructor gives them back. loadListedPreset passes data from the model to the owner's
 * bank and then posts the news, while announceListedLoad sends the follow-up events. The holder
 * owns a set of delegates and keeps one current, to which its own delegate calls are forwarded.
 */
#include "browser/DataBrowserDelegateBase.h"

#include "browser/BrowserListOwner.h"
#include "core/DialogEvents.h"
#include "core/EffectBase.h"
#include "core/PresetEvents.h"
#include "editor/EditorFonts.h"
#include "library/PresetManagerModel.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"
#include "storage/Bank.h"
#include "storage/Chunk.h"
#include "storage/Preset.h"

DataBrowserDelegateBase::DataBrowserDelegateBase(BrowserListOwner* o) : owner(o) {
    if (owner) {
        // An effect without a chunk counts as GUI scale 1; without an owner guiScale keeps its
        // initial -1.
        Chunk* chunk = owner->getEditorEffect()->getChunk();
        guiScale = chunk ? chunk->getGuiScale() : 1;
        treeIcon = owner->getEditorEffect()->getBitmap(kTreeIconId);
        bankIcon = owner->getEditorEffect()->getBitmap(kBankIconId);
        // Each bitmap found gets one reference here, matched by the forget in the destructor. A
        // missing bitmap stays null, and the drawing methods then skip it.
        if (treeIcon) treeIcon->remember();
        if (bankIcon) bankIcon->remember();
    }
    font = EditorFonts::forGuiScale(guiScale);
    font->remember();
}

DataBrowserDelegateBase::~DataBrowserDelegateBase() {
    font->forget();
    if (owner)
        if (EventBus* bus = owner->getEventBus()) bus->unsubscribeAll(this);
    if (treeIcon) treeIcon->forget();
    if (bankIcon) bankIcon->forget();
}

CCoord DataBrowserDelegateBase::rowHeight() {
    // A negative value means not computed yet. With a 12-point font, scale factor 1 gives 18 and 2
    // gives 20; 1.25 gives 18.5, cut to 18. A later change of the scale factor does not alter the
    // cached height.
    if (cachedRowHeight < 0) {
        const double scale = owner ? owner->getEditorEffect()->getScaleFactor() : 1.0;
        cachedRowHeight = int32_t(font->getSize() + 6 + (scale - 1) * 2);
    }
    return cachedRowHeight;
}

CCoord DataBrowserDelegateBase::treeIconWidth() const { return treeIcon ? treeIcon->getWidth() : 0; }

CCoord DataBrowserDelegateBase::textWidth(const std::string& text) const { return CDrawContext::measureString(font, text); }

void DataBrowserDelegateBase::drawLabel(CDrawContext* context, const std::string& text, CCoord x, const CRect& rect,
                                        const CColor& colour) const {
    CFontDesc* previous = context->getFont();
    context->setFont(font);
    context->setFontColor(colour);
    // The box runs 4096 past the cell's right edge, so the cell's width does not limit a long
    // text.
    context->drawString(text, CRect(x, rect.top, rect.right + 4096, rect.bottom), kLeftText, true);
    context->setFont(previous);
}

void DataBrowserDelegateBase::drawIconCell(CDrawContext* context, const CRect& cell, bool selected, bool expanded, bool bank,
                                           int32_t level, bool hasChildren) {
    const bool doubleDensity = context->getScaleFactor() > 1.99;
    const CCoord cellHeight = cell.getHeight();
    if (bank) {
        if (!bankIcon) return;
        // The bitmap holds two frames, one above the other, so a frame is half its height, cut to
        // a whole number: 33 gives 16.
        const CCoord h = int32_t(bankIcon->getHeight() * 0.5);
        CRect dest;
        // Each level indents by 6, and a bank icon by 12 more: level 2 starts 24 right of the
        // cell's edge.
        dest.left = cell.left + 6 * level + 12;
        dest.right = dest.left + bankIcon->getWidth();
        dest.top = cell.top + (cellHeight - h) * 0.5 - 1;
        dest.bottom = dest.top + h;
        CPoint source(0, selected ? h : 0);
        if (doubleDensity && guiScale == 3 && selected) {
            source.y += 0.25;
            dest.bottom += 2;
        }
        context->drawBitmap(bankIcon, dest, source, 1.f);
        return;
    }
    if (!treeIcon) return;
    // The fractional height is kept for finding the frame and only the drawn height is cut. A
    // bitmap 100 high has frames of 12.5, so frame 5 starts at 62.5 while 12 are drawn;
    // multiplying the cut height would drift to 60.
    const CCoord frameHeight = treeIcon->getHeight() * 0.125;
    const CCoord h = int32_t(frameHeight);
    // The three states add up to a frame from 0 to 7: selected, with children and collapsed is 4 +
    // 0 + 1 = 5.
    const int32_t frame = (selected ? 4 : 0) + (hasChildren ? 0 : 2) + (expanded ? 0 : 1);
    CRect dest;
    dest.left = cell.left + 6 * level;
    dest.right = dest.left + treeIcon->getWidth();
    dest.top = cell.top + (cellHeight - h) * 0.5 - 1;
    dest.bottom = dest.top + h;
    CPoint source(0, frame * frameHeight);
    if (doubleDensity && guiScale == 3) {
        source.y += 1;
        dest.top += 1;
        dest.bottom -= 1;
    }
    context->drawBitmap(treeIcon, dest, source, 1.f);
}

// ---- holder

CDataBrowserDelegateHolder::~CDataBrowserDelegateHolder() {
    // Gives back the references that addDelegate took over.
    for (DataBrowserDelegateBase* d : delegates) d->forget();
    delegates.clear();
}

void CDataBrowserDelegateHolder::addDelegate(DataBrowserDelegateBase* delegate) {
    if (delegate) delegates.push_back(delegate);
}

bool CDataBrowserDelegateHolder::selectDelegate(int32_t index) {
    if (index < 0 || index >= int32_t(delegates.size())) return false;
    // The index and the pointer change together, so they always name the same delegate. No redraw
    // is requested here.
    selectedIndex = index;
    current = delegates[size_t(index)];
    return true;
}

DataBrowserDelegateBase* CDataBrowserDelegateHolder::getDelegate(int32_t index) const {
    return index >= 0 && index < int32_t(delegates.size()) ? delegates[size_t(index)] : nullptr;
}

bool DataBrowserDelegateBase::loadListedPreset(const TableItem& selected) {
    PresetManagerModel* model = owner ? owner->getModel() : nullptr;
    Bank* bank = owner ? owner->getBank() : nullptr;
    if (!model || !bank) return false;
    std::unique_ptr<Preset> preset = model->loadPresetById(selected.id);
    if (!preset) {
        // An empty error text means there is no cause to report, so the load fails silently.
        if (!model->lastLoadError.empty()) showLoadFailure();
        return false;
    }
    bank->loadPreset(preset.get(), false);
    // The event carries a plain pointer to a preset that this function owns, and both are gone
    // when it returns.
    OnPresetReloadedEvent reloaded(preset.get(), -1, 0, false);
    owner->postEvent(&reloaded);
    // Reached only after a successful load, so a failed one leaves the earlier selection in place.
    model->selectedPreset = selected;
    return true;
}

void DataBrowserDelegateBase::showLoadFailure() {
    PresetManagerModel* model = owner ? owner->getModel() : nullptr;
    std::string text = kLoadFailedText;
    if (model && !model->lastLoadError.empty()) text += "\n" + model->lastLoadError;
    ShowMessageOkDialogEvent box{text};
    owner->postEvent(&box);
}

bool DataBrowserDelegateBase::saidStoredReadRefused() {
    PresetManagerModel* model = owner ? owner->getModel() : nullptr;
    EventBus* bus = owner ? owner->getEventBus() : nullptr;
    if (!model || !model->lastLoadRefusedByIndex()) return false;
    // The index's own box, as every refused read of it is said.
    ShowMessageOkDialogEvent box(&model->lastLoadError, 0, "Workspace action error");
    if (bus) bus->publish(&box);
    // True reports the refusal itself, even when there was no bus to show the box.
    return true;
}

void DataBrowserDelegateBase::announceListedLoad(CDataBrowser* browser) {
    PresetListSelectionChangeEvent selection(1);
    owner->postEvent(&selection);
    HighlightLoadedPresetEvent highlight(true);
    owner->postEvent(&highlight);
    if (browser) browser->recalculateLayout(true);
}
