/*
 * Builds an envelope panel and keeps its controls and the effect's parameters in step. The
 * constructor creates knobs, sliders, target menus and curve buttons from the tables below, giving
 * them tags and parameter indices counted from the section's first parameter. valueChanged turns a
 * control's tag into a parameter offset and sends the new value out, while parameterChanged takes
 * the opposite path from index to control. Both directions share the menu's id maps and the curve
 * counters.
 */
#include "editor/EnvGUI.h"

#include "editor/panels/ModulationMenus.h"

#include "editor/controls/CSymbolDisplay.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/CMovieBitmap.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CSlider.h"

namespace {

// Curve pictures and the invisible buttons over them.
struct CurveRow { int32_t bitmap; CCoord x, width; };
// The row number links a curve's picture, button and parameter, so the rows must stay in parameter
// order. The areas adjoin: 18 + 25 = 43 is where the second one starts.
constexpr CurveRow kCurveRows[EnvGUI::kCurves] = {{801, 18, 25}, {802, 43, 42}, {803, 85, 56}, {804, 141, 38}};

struct KnobRow { int32_t tag; int32_t offset; CCoord x, y; float defaultValue; };
constexpr KnobRow kKnobs[] = {
    {EnvGUI::kAmount1Knob, EnvGUI::kAmount1, 208, 41, 0.5f},
    {EnvGUI::kVelocity1Knob, EnvGUI::kVelocity1, 265, 41, -1.f},
    {EnvGUI::kAmount2Knob, EnvGUI::kAmount2, 208, 104, -1.f},
    {EnvGUI::kVelocity2Knob, EnvGUI::kVelocity2, 265, 104, -1.f},
};

constexpr CCoord kSliderX[6] = {15, 43, 71, 99, 127, 155};

struct TargetRow { int32_t menuTag, displayTag, offset; CCoord menuY, displayY; };
constexpr TargetRow kTargets[2] = {
    {EnvGUI::kTarget1Menu, EnvGUI::kTarget1Display, EnvGUI::kTarget1, 15, 19},
    {EnvGUI::kTarget2Menu, EnvGUI::kTarget2Display, EnvGUI::kTarget2, 160, 164},
};

}  // namespace

EnvGUI::EnvGUI(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background)
    : Section(effect, id, first, rect, frame, background) {
    for (const KnobRow& k : kKnobs) addKnob(302, 63, k.x, k.y, k.tag, first + k.offset, k.defaultValue);
    // Slider tags and parameters advance together. parameterChanged adds the raw offset to
    // kFirstSlider, which matches only while kAttack is 0.
    for (int32_t i = 0; i < 6; ++i) addSlider(501, kSliderX[i], 78, 114, false, kFirstSlider + i, first + kAttack + i);
    for (const TargetRow& t : kTargets) {
        // The first menu fills the id map; both menus show the same list.
        COptionMenu* menu = addOptionMenuFromSpec(703, ModulationMenus::kDestinationSpec, 210, t.menuY, t.menuTag, 23,
                                                  true, t.menuTag == kTarget1Menu ? &idToPosition : nullptr);
        // The character display shows the chosen target; the menu draws only its field.
        if (menu) menu->setTextVisible(false);
        addSymbolDisplay(201, 12, 213, t.displayY, t.displayTag);
        // A knob dragged onto the field makes it modulate the knob's parameter.
        addHighlightView(CRect(210, t.menuY - 1, 312, t.menuY + 18), first + t.offset, 1, false);
    }
    // Runs after the menus are built because it needs the filled map. valueChanged reads a menu
    // position and needs the id for it, the reverse of what the displays look up.
    invertValueMap(idToPosition, positionToId);
    for (int32_t k = 0; k < kCurves; ++k) {
        const CurveRow& c = kCurveRows[k];
        addInvisibleKickButton(c.x, c.width, kFirstCurveButton + k, first + kAttackCurve + k);
        addMovieBitmap(c.bitmap, 3, c.x, 15, kFirstCurvePicture + k);
    }
}

void EnvGUI::valueChanged(CDrawContext*, CControl* control) {
    const int32_t tag = control->getTag();
    const float v = control->getValue();
    int32_t offset = -1;
    float value = v;
    for (const KnobRow& k : kKnobs)
        if (k.tag == tag) offset = k.offset;
    if (tag >= kFirstSlider && tag < kFirstSlider + 6) offset = kAttack + tag - kFirstSlider;
    if (tag >= kFirstCurveButton && tag < kFirstCurveButton + kCurves) {
        if (v != 1.f) return;  // the release
        const int32_t k = tag - kFirstCurveButton;
        // Each press moves to the next shape and wraps to the first after the last. Counters 0, 1
        // and 2 give the values 0, 0.5 and 1.
        curveCounters[k] = (curveCounters[k] + 1) % kCurveShapes;
        value = float(curveCounters[k]) * 0.5f;
        if (CMovieBitmap* picture = getMovieBitmap(kFirstCurvePicture + k)) {
            picture->setValue(value);
            picture->invalid();
        }
        offset = kAttackCurve + k;
    }
    for (const TargetRow& t : kTargets) {
        if (t.menuTag != tag) continue;
        value = menuIndexToValue(getOptionMenu(tag), &positionToId);
        showOptionOnDisplay(t.menuTag, -1, t.displayTag, value, getFirstParameter() + t.offset, -1, &idToPosition, true);
        offset = t.offset;
    }
    // A tag that matched no table or range leaves the offset at -1, so no parameter is written.
    if (offset < 0) return;
    setParameter(getFirstParameter() + offset, value);
    showParameterStatus(getFirstParameter() + offset);
}

void EnvGUI::parameterChanged(int32_t index, float v) {
    const int32_t offset = index - getFirstParameter();
    // Indices outside this section's own range are ignored, which also keeps the table and counter
    // lookups below in bounds.
    if (offset < 0 || offset >= kParameterCount) return;
    if (offset <= kRelease) {
        if (CSlider* s = getSlider(kFirstSlider + offset)) {
            s->setValue(v);
            s->invalid();
        }
        return;
    }
    if (offset >= kAttackCurve && offset <= kReleaseCurve) {
        const int32_t k = offset - kAttackCurve;
        if (CMovieBitmap* picture = getMovieBitmap(kFirstCurvePicture + k)) picture->setValue(v);
        // Brings the counter back in line with the value, so the next press continues from the
        // shape shown. Truncation turns 0.5 into 1 (1.495) and 1 into 2 (2.99); a factor of 3
        // would turn 1 into 3.
        curveCounters[k] = int32_t(2.99f * v);
        return;
    }
    for (const TargetRow& t : kTargets)
        if (t.offset == offset) return showOptionOnDisplay(t.menuTag, -1, t.displayTag, v, index, -1, &idToPosition, false);
    // Reached only by offsets that no slider, curve or target has claimed; one without a knob row
    // changes nothing.
    for (const KnobRow& k : kKnobs)
        if (k.offset == offset)
            if (CKnob* knob = getKnob(k.tag)) knob->setValue(v);
}
