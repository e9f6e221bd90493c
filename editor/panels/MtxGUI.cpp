/*
 * Builds one page of modulation matrix slots and keeps its sliders and menus in step with the
 * parameters. Control tags and parameter offsets are tied together by offsetOfTag(), which both
 * the constructor and valueChanged() use. User edits go from control to parameter in
 * valueChanged(); parameterChanged() takes the opposite path and updates the controls without
 * calling setParameter(). Menu choices pass through id and index maps shared by the whole page,
 * while slider values are passed on unchanged.
 */
#include "editor/panels/MtxGUI.h"

#include "editor/panels/ModulationMenus.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CSlider.h"

namespace {

// Parameter offset within a slot of each menu field: Src1, Src2, Trg1..Trg4.
constexpr int32_t kMenuFieldOffset[MtxGUI::kMenusPerSlot] = {
    P::slot1_Src1 - P::mtx1_first, P::slot1_Src2 - P::mtx1_first, P::slot1_Trg1 - P::mtx1_first,
    P::slot1_Trg2 - P::mtx1_first, P::slot1_Trg3 - P::mtx1_first, P::slot1_Trg4 - P::mtx1_first};
constexpr int32_t kFirstAmountOffset = P::slot1_Amt1 - P::mtx1_first;   // amounts every second field
constexpr int32_t kSourceEntriesPerColumn = 16;
constexpr int32_t kDestinationEntriesPerColumn = 23;
// The columns are 219 and 218 apart, so these positions are listed instead of being derived from
// one column step.
constexpr CCoord kFirstSourceX[MtxGUI::kSlotsPerPage] = {6, 225, 443};
constexpr CCoord kFieldWidth = 103, kFieldHeight = 19;

}  // namespace

// Slider tags run four to a slot: tag 6 is slot 1, amount 2, so its offset is one slot plus
// kFirstAmountOffset + 4. Menu tags are split the same way by kMenusPerSlot. A tag outside both
// ranges, such as a display's, gives -1.
int32_t MtxGUI::offsetOfTag(int32_t tag) {
    if (tag >= 0 && tag < kFirstMenuTag) return (tag / 4) * kParametersPerSlot + kFirstAmountOffset + 2 * (tag % 4);
    const int32_t m = tag - kFirstMenuTag;
    if (m >= 0 && m < kSlotsPerPage * kMenusPerSlot) return (m / kMenusPerSlot) * kParametersPerSlot + kMenuFieldOffset[m % kMenusPerSlot];
    return -1;
}

MtxGUI::MtxGUI(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background)
    : Section(effect, id, first, rect, frame, background) {
    for (int32_t k = 0; k < kSlotsPerPage; ++k)
        for (int32_t j = 0; j < 4; ++j)
            addSlider(502, 1 + kColumnShift * k, 46 + 36 * j, 113, true, sliderTag(k, j), first + offsetOfTag(sliderTag(k, j)));
    for (int32_t k = 0; k < kSlotsPerPage; ++k) {
        const CCoord dx = kColumnShift * k;
        for (int32_t field = 0; field < kMenusPerSlot; ++field) {
            const int32_t tag = menuTag(k, field);
            const int32_t parameter = first + offsetOfTag(tag);
            CCoord x = 113 + dx, y = 16;
            if (field == 0) x = kFirstSourceX[k];
            // Target rows follow the slider spacing of 36: field 3 lies at 51 + 36 = 87.
            if (field >= 2) y = 51 + 36 * (field - 2);
            if (field < 2) {
                // Only the page's first source menu carries the ids; the others read through its map.
                const bool labelled = tag == kFirstMenuTag;
                addOptionMenuFromSpec(703, labelled ? ModulationMenus::kSourceSpec : ModulationMenus::kSourceSpecPlain, x, y,
                                      tag, kSourceEntriesPerColumn, true, labelled ? &sourceIdToIndex : nullptr);
            } else {
                // Every destination menu has the same text, so the first one alone fills the map.
                addOptionMenuFromSpec(703, ModulationMenus::kDestinationSpec, x, y, tag, kDestinationEntriesPerColumn, true,
                                      tag == menuTag(0, 2) ? &destinationIdToIndex : nullptr);
            }
            addSymbolDisplay(201, 12, x + 3, y + 4, tag + kDisplayTagOffset);
            // The destination fields' drop areas start one pixel above their menus.
            const CCoord top = field >= 2 ? y - 1 : y;
            const CRect area(x, top, x + kFieldWidth, top + kFieldHeight);
            if (field < 2) addSourceHighlight(area, parameter);
            else addDestinationHighlight(area, parameter);
            // The display repeats the entry; the menu draws only its field.
            if (COptionMenu* menu = getOptionMenu(tag)) menu->setTextVisible(false);
        }
    }
    // Inverting has to wait until the loop has built the menus that fill both maps.
    invertValueMap(sourceIdToIndex, sourceIndexToId);
    invertValueMap(destinationIdToIndex, destinationIndexToId);
}

void MtxGUI::addSourceHighlight(const CRect& rect, int32_t parameterIndex) { addHighlightView(rect, parameterIndex, 2, true); }

void MtxGUI::addDestinationHighlight(const CRect& rect, int32_t parameterIndex) { addHighlightView(rect, parameterIndex, 2, false); }

void MtxGUI::valueChanged(CDrawContext*, CControl* control) {
    const int32_t tag = control->getTag();
    const int32_t offset = offsetOfTag(tag);
    if (offset < 0) return;
    const int32_t parameter = getFirstParameter() + offset;
    float value = control->getValue();
    // A menu's raw value reflects its position, so it is replaced by the value for the chosen id
    // before being stored.
    if (tag >= kFirstMenuTag) {
        const bool source = isSourceField(tag);
        value = menuIndexToValue(getOptionMenu(tag), source ? &sourceIndexToId : &destinationIndexToId);
        showOptionOnDisplay(tag, -1, tag + kDisplayTagOffset, value, parameter, -1,
                            source ? &sourceIdToIndex : &destinationIdToIndex, true);
    }
    setParameter(parameter, value);
    showParameterStatus(parameter);
}

void MtxGUI::parameterChanged(int32_t index, float v) {
    const int32_t offset = index - getFirstParameter();
    if (offset < 0 || offset >= kParameterCount) return;
    const int32_t slot = offset / kParametersPerSlot, n = offset % kParametersPerSlot;
    // Amounts are recognised by their even offsets from kFirstAmountOffset on; the targets between
    // them fall through to the menu search. An offset of kFirstAmountOffset + 2 gives amount 1.
    if (n >= kFirstAmountOffset && n % 2 == 0) {
        if (CSlider* s = getSlider(sliderTag(slot, (n - kFirstAmountOffset) / 2))) {
            s->setValue(v);
            s->invalid();
        }
        return;
    }
    for (int32_t field = 0; field < kMenusPerSlot; ++field) {
        if (kMenuFieldOffset[field] != n) continue;
        const int32_t tag = menuTag(slot, field);
        showOptionOnDisplay(tag, -1, tag + kDisplayTagOffset, v, index, -1,
                            isSourceField(tag) ? &sourceIdToIndex : &destinationIdToIndex, false);
    }
}
