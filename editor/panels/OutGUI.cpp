/*
 * Runs the output panel, where one set of three equaliser knobs serves three bands in turn. User
 * input arrives in valueChanged, which stores parameters; outside changes arrive in
 * parameterChanged, which updates the controls without storing. Handled changes in both ask for
 * idle calls, and onIdle then rebuilds the curve under the effect's lock through describeBands and
 * addBandCurve. The member band links the parts: it must be set before bindBandKnobs runs, as that
 * method derives the knobs' parameters from it.
 */
#include "editor/panels/OutGUI.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "editor/controls/CWaveDisplay.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CSwitchBase.h"
#include "platform/os/MutexGuard.h"

namespace {

using K = TablePanel::Kind;

// A row's offset from the panel's first parameter.
constexpr int32_t at(int32_t parameter) { return parameter - OutGUI::kFirstParameter; }

// Tags 3 to 5 are left out because the band knobs change their parameter at run time, while a
// row's offset is fixed.
const TablePanel::Row kRows[] = {
    // tag offset kind       bitmap frames  x    y
    {0, at(P::x_comp), K::Knob, 301, 63, 16, 20},
    {1, at(P::velocity), K::Knob, 302, 63, 73, 20},  // bipolar
    {2, at(P::volume), K::Knob, 301, 63, 131, 20},
    {6, at(P::eq_power), K::OnOff, 436, 0, 140, 131},
    {7, at(P::warm), K::OnOff, 433, 0, 20, 74},
    {8, at(P::boost), K::OnOff, 434, 0, 131, 74},
    {9, at(P::soft), K::OnOff, 435, 0, 75, 74},
};

// The band knobs at construction (low band); bindBandKnobs moves them between bands.
struct BandKnob { int32_t tag; int32_t bitmap; int16_t x, y; };
const BandKnob kBandKnobs[] = {
    {3, 301, 16, 155},   // frequency
    {4, 301, 73, 155},   // Q
    {5, 302, 131, 155},  // level, bipolar
};

constexpr int32_t kVelocityTag = 1;
constexpr int32_t kWarmParameter = P::warm, kSoftParameter = P::soft;

// Truncation splits the range in three: 0 gives band 0, 0.5 gives int(1.495) = 1 and 1 gives
// int(2.99) = 2. The clamp catches values outside 0..1.
int32_t bandOf(float value) { return std::clamp(int32_t(value * 2.99f), 0, 2); }

}  // namespace

OutGUI::OutGUI(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background)
    : TablePanel(effect, kSectionId, kFirstParameter, rect, frame, background, kRows, std::size(kRows)) {
    for (const BandKnob& k : kBandKnobs) addKnob(k.bitmap, 63, k.x, k.y, k.tag, kFirstBandParameter + k.tag - kBandKnob);
    addSwitch(105, 3, 17, 131, true, kBandSwitch);
    addWaveDisplay(CRect(21, 85, 173, 124), kCurveDisplay, 21);
    bindBandKnobs(false);
}

OutGUI::~OutGUI() = default;

Section* OutGUI::make(EffectBase* effect, int32_t, int32_t, const CRect& rect, CFrame* frame, CBitmap* background) {
    return new OutGUI(effect, rect, frame, background);
}

CWaveDisplay* OutGUI::curveDisplay() const { return getWaveDisplay(kCurveDisplay); }

void OutGUI::dimCurve(float power) {
    if (CWaveDisplay* d = curveDisplay()) {
        d->setDimmed(power < 0.5f);
        d->setDirty(true);
    }
}

void OutGUI::valueChanged(CDrawContext*, CControl* control) {
    if (!control) return;
    const int32_t tag = control->getTag();
    float v = control->getValue();
    if (tag >= kBandKnob && tag < kBandKnob + 3 && control == getKnob(tag)) {
        // With band 2 selected, tag 4 stores offset 3 * 2 + 1 = 7, the high band's Q.
        store(kFirstBandParameter + 3 * band + tag - kBandKnob, v);
    } else if (tag == kVelocityTag && control == getKnob(tag)) {
        // The centre is easy to miss by a pixel: near it the depth is exactly neutral.
        if (v > 0.48f && v < 0.53f) v = 0.5f;
        store(P::velocity, v);
    } else if (tag == kBandSwitch && control == getHorizontalSwitch(tag)) {
        control->setValue(v);
        // The band changes first, because bindBandKnobs reads it to fetch and tie the new
        // parameters.
        band = bandOf(v);
        bindBandKnobs(true);
        store(kBandParameter, v);
    } else {
        if (tag == kPowerButton && control == getOnOffButton(tag)) dimCurve(v);
        // When the table does not take the control, no idle pass is requested for it.
        if (!storeFromTable(control)) return;
    }
    setWantsIdle(true);
}

void OutGUI::parameterChanged(int32_t index, float value) {
    if (index == kBandParameter) {
        if (CHorizontalSwitch* s = getHorizontalSwitch(kBandSwitch)) s->setValue(value);
        band = bandOf(value);
        bindBandKnobs(false);
    } else if (index >= kFirstBandParameter && index < kFirstBandParameter + 9) {
        // Only the selected band's values are on the knobs; every band changes the curve.
        int32_t k = index - kFirstBandParameter;
        // Offset 7 splits into band 7 / 3 = 2 and knob tag 3 + 7 % 3 = 4.
        if (k / 3 == band)
            if (CKnob* knob = getKnob(kBandKnob + k % 3)) knob->setValue(value);
    } else if (index >= kWarmParameter && index <= kSoftParameter) {
        showFromTable(index - kFirstParameter, value);
        if (const Row* row = rowOfOffset(index - kFirstParameter))
            if (CControl* c = controlOf(*row)) c->invalid();
    } else if (index == kPowerParameter) {
        showFromTable(index - kFirstParameter, value);
        dimCurve(value);
    } else if (index >= kFirstParameter && index < kBandParameter) {
        showFromTable(index - kFirstParameter, value);
    } else {
        return;
    }
    setWantsIdle(true);
}

void OutGUI::bindBandKnobs(bool redraw) {
    const CKnob* first = getKnob(kBandKnob);
    // Taken before the loop, since retie moves the first knob to the new parameter and the
    // difference would be gone.
    const bool otherBand = first && first->getParameterIndex() != kFirstBandParameter + 3 * band;
    for (int32_t k = 0; k < 3; ++k) {
        CKnob* knob = getKnob(kBandKnob + k);
        if (!knob) continue;
        int32_t index = kFirstBandParameter + 3 * band + k;
        knob->setValue(getParameter(index));
        retie(knob, index);
        if (redraw) knob->invalid();
    }
    // The captions name the band the knobs serve now.
    if (otherBand) relabelControls();
}

void OutGUI::refreshGraphics() { regenerateCurve(true, false); }

void OutGUI::onIdle() {
    MutexGuard guard(getMutex());
    regenerateCurve(true, true);
}

void OutGUI::describeBands() {
    auto level = [this](int32_t b) { return getParameter(kFirstBandParameter + 3 * b + 2) - 0.5f; };
    auto q = [this](int32_t b) { return getParameter(kFirstBandParameter + 3 * b + 1); };
    // Low shelf.
    float h = level(0), w = 1.f - q(0);
    // A stored level of 0.75 gives h = 0.25: the curve holds -0.25 and eases back to 0. With Q at
    // 0 (w = 1) the ease spans 0.35 to 0.65, with Q at 1 it spans 0.45 to 0.55.
    bands[0] = BandCurve{3, {-h, -h, 0.f}, {0.f, h, 0.f}, {0.f, 0.45f - 0.1f * w, 0.55f + 0.1f * w, 1.f}};
    // Bell, wider as Q falls.
    h = level(1), w = 1.f - q(1);
    bands[1] = BandCurve{4, {0.f, 0.f, -h, 0.f}, {0.f, -h, h, 0.f}, {0.f, 0.45f - 0.4f * w, 0.5f, 0.55f + 0.4f * w, 1.f}};
    // High shelf.
    h = level(2), w = 1.f - q(2);
    bands[2] = BandCurve{3, {0.f, 0.f, -h}, {0.f, -h, 0.f}, {0.f, 0.45f - 0.1f * w, 0.55f + 0.1f * w, 1.f}};
}

void OutGUI::addBandCurve(const BandCurve& curve, float shift, bool accumulate) {
    CWaveDisplay* d = curveDisplay();
    if (!d || curve.segments < 1) return;
    // The loop below writes index width as well, so width may be at most kPreviewSize - 1.
    const int32_t width = std::min(int32_t(d->getWidth()), kPreviewSize - 1);
    if (width < 1) return;
    const int32_t n = curve.segments;
    const float step = 1.f / float(width);
    for (int32_t i = 0; i <= width; ++i) {
        // shift is 0.5 - frequency: at frequency 0.75 the curve's middle, e = 0.5, falls at
        // display position 0.75.
        float e = float(i) * step + shift;
        // Positions outside 0..1 hold the first or last level; this start value serves e >= 1.
        double c = curve.starts[n - 1];
        if (e < 0.f) {
            c = curve.starts[0];
        } else if (e < 1.f) {
            for (int32_t j = 0; j < n; ++j) {
                // The half-open test excludes segments of no width, so the division below never
                // divides by zero.
                if (curve.points[j] <= e && e < curve.points[j + 1]) {
                    // An ease from starts[j] to starts[j] + rises[j] (half a sine period).
                    double t = (e - curve.points[j]) / (curve.points[j + 1] - curve.points[j]);
                    // t = 0 gives sin(1.5 pi) = -1 and so starts[j]; t = 1 gives 1 and so the full
                    // rise.
                    c = (std::sin((t + 1.5) * std::numbers::pi) + 1.0) * 0.5 * curve.rises[j] + curve.starts[j];
                    break;
                }
            }
        }
        float sample = accumulate ? preview[i] + float(c) : float(c);
        preview[i] = std::clamp(sample, -0.5f, 0.5f);
    }
}

void OutGUI::regenerateCurve(bool recompute, bool idleDone) {
    if (recompute) {
        describeBands();
        for (int32_t b = 0; b < 3; ++b) {
            float frequency = getParameter(kFirstBandParameter + 3 * b);
            // Band 0 overwrites the previous curve and the other two add to it, so band 0 has to
            // come first.
            addBandCurve(bands[b], 0.5f - frequency, b > 0);
        }
        if (CWaveDisplay* d = curveDisplay()) {
            // Same limit as in addBandCurve, plus one for the sample at the right edge.
            size_t count = size_t(std::min(int32_t(d->getWidth()), kPreviewSize - 1)) + 1;
            // Centred: -0.5 is the top edge, so a raised level is negative here.
            d->setSamples(preview, count, 0.f, CWaveDisplay::kCentred, true);
        }
    }
    if (idleDone) setWantsIdle(false);
}
