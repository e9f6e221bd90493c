/*
 * Edits one LFO and draws a preview of its cycle. User moves enter valueChanged, which finds the
 * parameter offset, rescales menu and overlay values, stores the result and asks for an idle pass;
 * parameterChanged goes the other way and updates controls without storing. The sync button
 * decides whether the rate knob stands for the free rate or for the note value, so both paths go
 * through onSyncChanged and onTimeChanged. The preview is built by regeneratePreview, which reads
 * the parameters afresh, calls computeShape and passes the buffer to the wave display.
 */
#include "editor/panels/LfoGUI.h"

#include <algorithm>
#include <cmath>

#include "editor/controls/CSymbolDisplay.h"
#include "editor/controls/CWaveDisplay.h"
#include "editor/panels/ModulationMenus.h"
#include "engine/osc/Wavetables.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CSlider.h"
#include "platform/os/MutexGuard.h"

const char* const LfoGUI::kTimeMenuText =
    "16/1 8/1 4/1 2/1 1/1 3/4 2/3 1/2 3/8 1/3 1/4 3/16 1/6 1/8 3/32 1/12 1/16 3/64 1/24 1/32 1/64 ";
// The order is the form number, with the "-" separators not counted: Sin is 0, S&G is 4 and
// TriSine is 5, the first wavetable form. The 52 names must stay in step with kForms and with the
// tables computeShape picks.
const char* const LfoGUI::kFormMenuText =
    "Sin Tri Sqr S&H S&G - TriSine Para_1 Para_2 Para_3 Para_4 - Bass_1 Bass_2 Bass_3 Bass_4 Piano_A1 Piano_A2 Piano_A3 Piano_A4 "
    "- Violin_1 Violin_2 Violin_3 Oboe Sitar Bayan_1 Bayan_2 - Guitar_1 Guitar_2 Guitar_3 Organ_1 Organ_2 Organ_3 - Brass_1 "
    "Brass_2 - Vocal_1 Vocal_2 Vocal_3 Vocal_4 Vocal_5 Vocal_6 - Robo_1 Robo_2 Robo_3 - Synth_1 Synth_2 Synth_3 - Inter_1 Inter_2 "
    "- FM_1 FM_2 FM_3 - Alarm_1 Alarm_2 ";

namespace {

constexpr int32_t kTimeEntries = 21;
constexpr double kTwoPi = 6.283185307179586;
// Forms 0 to 4 are computed; form f from 5 on is wavetable f - 3 (2 to 48).
constexpr int32_t kFirstTableForm = 5;
constexpr int32_t kFirstTableWave = 2;
constexpr int32_t kLastTableWave = 48;

// Plain controls: tag -> parameter offset.
struct PlainRow { int32_t tag; int32_t offset; };
const PlainRow kPlain[] = {
    {LfoGUI::kAmount1Knob, LfoGUI::kAmount1}, {LfoGUI::kVelocity1Knob, LfoGUI::kVelocity1},
    {LfoGUI::kAmount2Knob, LfoGUI::kAmount2}, {LfoGUI::kVelocity2Knob, LfoGUI::kVelocity2},
    {LfoGUI::kFadeInKnob, LfoGUI::kFadeIn},   {LfoGUI::kSymKnob, LfoGUI::kSym},
    {LfoGUI::kPhaseKnob, LfoGUI::kPhase},     {LfoGUI::kAmpKnob, LfoGUI::kAmp},
    {LfoGUI::kMonoButton, LfoGUI::kMono},     {LfoGUI::kMorphSlider, LfoGUI::kMorph},
};

// Knobs: tag, parameter offset, bitmap, frames, place, default (-1: the parameter's).
struct KnobRow { int32_t tag; int32_t offset; int32_t bitmap; int32_t frames; CCoord x, y; float defaultValue; };
const KnobRow kKnobs[] = {
    {LfoGUI::kAmount1Knob, LfoGUI::kAmount1, 302, 63, 208, 41, -1.f},
    {LfoGUI::kVelocity1Knob, LfoGUI::kVelocity1, 302, 63, 265, 41, -1.f},
    {LfoGUI::kAmount2Knob, LfoGUI::kAmount2, 302, 63, 208, 104, -1.f},
    {LfoGUI::kVelocity2Knob, LfoGUI::kVelocity2, 302, 63, 265, 104, -1.f},
    {LfoGUI::kRateKnob, LfoGUI::kRate, 301, 63, 16, 23, -1.f},
    {LfoGUI::kSymKnob, LfoGUI::kSym, 302, 63, 152, 23, -1.f},
    {LfoGUI::kPhaseKnob, LfoGUI::kPhase, 301, 63, 16, 128, 0.725f},
    {LfoGUI::kAmpKnob, LfoGUI::kAmp, 301, 63, 152, 128, -1.f},
};

void show(CControl* control, float value) {
    if (!control) return;
    control->setValue(value);
    control->setDirty(true);
}

// Separators take a menu position but have no value of their own, so counting them would stretch
// the knob scaling past the last real entry. The fallback serves when the menu could not be made.
int32_t nonSeparatorEntries(const COptionMenu* menu, int32_t fallback) {
    if (!menu) return fallback;
    int32_t n = 0;
    for (int32_t i = 0; i < menu->getNbEntries(); ++i) n += menu->getEntry(i)->isSeparator() ? 0 : 1;
    return n;
}

}  // namespace

LfoGUI::LfoGUI(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background)
    : Section(effect, id, first, rect, frame, background) {
    const int32_t F = first;
    for (const KnobRow& k : kKnobs) addKnob(k.bitmap, k.frames, k.x, k.y, k.tag, F + k.offset, k.defaultValue);
    addOnOffButton(407, 22, 82, kSyncButton, CPoint(), -1, -1, F + kSync);
    addOnOffButton(416, 158, 82, kMonoButton, CPoint(), -1, -1, F + kMono);
    addSlider(502, 60, 110, 94, true, kMorphSlider, F + kMorph);
    // This call fills idToIndex. The second destination menu is built from the same spec, so it
    // shares the map and passes none.
    addOptionMenuFromSpec(703, ModulationMenus::kDestinationSpec, 210, 15, kTarget1Menu, 23, true, &idToIndex);
    addSymbolDisplay(201, 12, 213, 19, kTarget1Display);
    addDestinationHighlight(CRect(210, 14, 312, 33), F + kTarget1);
    addOptionMenuFromSpec(703, ModulationMenus::kDestinationSpec, 210, 160, kTarget2Menu, 23, true);
    addSymbolDisplay(201, 12, 213, 164, kTarget2Display);
    addDestinationHighlight(CRect(210, 159, 312, 178), F + kTarget2);
    // Must follow the first destination menu, whose building fills idToIndex. valueChanged needs
    // the inverse to turn a menu position into a destination value.
    invertValueMap(idToIndex, indexToId);
    addOptionMenuFromSpec(701, kTimeMenuText, 71, 20, kTimeMenu, 7, true);
    addKnob(702, 1, 123, 20, kTimeOverlay, F + kTime);
    addSymbolDisplay(201, 8, 76, 29, kTimeDisplay);
    addOptionMenuFromSpec(701, kFormMenuText, 71, 155, kFormMenu, 16, true);
    addKnob(702, 1, 123, 155, kFormOverlay, F + kForm);
    addSymbolDisplay(201, 8, 76, 164, kFormDisplay);
    if (CWaveDisplay* preview = addWaveDisplay(CRect(69, 65, 146, 106), kPreview, 10))
        width = int32_t(preview->getViewSize().right - preview->getViewSize().left);
    // The buffer takes width + 1 samples, so the width may be at most kPreviewCapacity - 1 = 2047.
    // The lower bound of 1 covers a missing display, where width is still 0 and the next line
    // would divide by zero.
    width = std::clamp(width, 1, kPreviewCapacity - 1);
    inverseWidth = 1.f / float(width);
    // Above the shape preview, which (69, 64) would put it on; its caption goes to its right.
    addKnob(304, 64, 69, 43, kFadeInKnob, F + kFadeIn);
    // The symbol displays show the chosen entries; the menus draw only their fields.
    for (int32_t tag : {kTimeMenu, kFormMenu, kTarget1Menu, kTarget2Menu})
        if (COptionMenu* menu = getOptionMenu(tag)) menu->setTextVisible(false);
}

void LfoGUI::addDestinationHighlight(const CRect& rect, int32_t parameterIndex) { addHighlightView(rect, parameterIndex, 1, false); }

int32_t LfoGUI::timeEntryCount() const { return nonSeparatorEntries(getOptionMenu(kTimeMenu), kTimeEntries); }

bool LfoGUI::syncOn() const {
    COnOffButton* sync = getOnOffButton(kSyncButton);
    return sync && sync->getValue() > 0.5f;
}

void LfoGUI::valueChanged(CDrawContext*, CControl* control) {
    if (!control) return;
    const int32_t t = control->getTag();
    const float v = control->getValue();
    int32_t offset = -1;
    float value = v;
    for (const PlainRow& r : kPlain)
        if (r.tag == t) offset = r.offset;
    // Still -1 means that the tag is not in the plain table and its value needs conversion or a
    // side effect before it is stored.
    if (offset < 0) {
        switch (t) {
        case kRateKnob:
            // While synced, the knob edits the note value. With 21 entries a knob at 0.5 stores 21
            // x 0.5 x 0.001 = 0.0105, and onTimeChanged moves the menu and display along with it.
            if (syncOn()) {
                offset = kTime;
                value = float(timeEntryCount()) * v * 0.001f;
                onTimeChanged(value, true);
            } else {
                offset = kRate;
            }
            break;
        case kTimeOverlay:
            offset = kTime;
            value = float(timeEntryCount()) * v * 0.001f;
            onTimeChanged(value, true);
            break;
        case kFormOverlay:
            offset = kForm;
            value = float(nonSeparatorEntries(getOptionMenu(kFormMenu), kForms)) * v * 0.001f;
            break;
        case kTimeMenu:
            offset = kTime;
            value = menuValueOfTag(kTimeMenu);
            onTimeChanged(value, true);
            break;
        case kFormMenu:
            offset = kForm;
            value = menuValueOfTag(kFormMenu);
            break;
        case kSyncButton:
            onSyncChanged(v, true);
            offset = kSync;
            break;
        case kTarget1Menu:
        case kTarget2Menu: {
            offset = t == kTarget1Menu ? kTarget1 : kTarget2;
            value = menuIndexToValue(getOptionMenu(t), &indexToId);
            // Each target display's tag is its menu's tag plus 2 (18 and 20, 19 and 21), so
            // renumbering the tags breaks this call and the one in parameterChanged.
            showOptionOnDisplay(t, -1, t + 2, value, firstParameter + offset, -1, &idToIndex, true);
            break;
        }
        default:
            return;
        }
    }
    setParameter(firstParameter + offset, value);
    showParameterStatus(firstParameter + offset);
    // The preview is not computed here; the next onIdle does it, so a fast drag does not compute a
    // shape for every step.
    setWantsIdle(true);
}

// Hands the rate knob over to the other parameter: value and parameter index change together, so
// that the knob does not show one parameter while being tied to the other. The state comes from
// the argument, not from the button.
void LfoGUI::onSyncChanged(float s, bool redraw) {
    CKnob* rate = getKnob(kRateKnob);
    if (s != 0.f) {
        const float time = getParameter(firstParameter + kTime);
        if (rate) {
            // Thousandths back to knob travel: a time of 0.0105 with 21 entries gives 10.5 / 21 =
            // 0.5, the inverse of the scaling in valueChanged.
            show(rate, time * 1000.f / float(timeEntryCount()));
            rate->setParameterIndex(firstParameter + kTime);
        }
        showOptionOnDisplay(kTimeMenu, kTimeOverlay, kTimeDisplay, time, -1, -1, nullptr, false);
    } else {
        if (rate) {
            show(rate, getParameter(firstParameter + kRate));
            rate->setParameterIndex(firstParameter + kRate);
        }
        if (CSymbolDisplay* d = getSymbolDisplay(kTimeDisplay)) d->setText("Free", 0);
    }
    if (redraw) {
        if (rate) rate->invalid();
        if (CSymbolDisplay* d = getSymbolDisplay(kTimeDisplay)) d->invalidate();
    }
}

void LfoGUI::onTimeChanged(float time, bool redraw) {
    CKnob* rate = getKnob(kRateKnob);
    // In free mode the rate knob belongs to kRate, so a new note value must not move it. The time
    // is still stored by the caller and appears when sync is turned on.
    if (syncOn()) {
        show(rate, time * 1000.f / float(timeEntryCount()));
        showOptionOnDisplay(kTimeMenu, kTimeOverlay, kTimeDisplay, time, -1, -1, nullptr, false);
    } else if (CSymbolDisplay* d = getSymbolDisplay(kTimeDisplay)) {
        d->setText("Free", 0);
    }
    if (redraw) {
        if (rate) rate->invalid();
        if (CSymbolDisplay* d = getSymbolDisplay(kTimeDisplay)) d->invalidate();
    }
}

void LfoGUI::parameterChanged(int32_t index, float v) {
    const int32_t offset = index - firstParameter;
    switch (offset) {
    case kRate: show(getKnob(kRateKnob), v); break;
    case kTime: onTimeChanged(v, false); break;
    case kSym: show(getKnob(kSymKnob), v); break;
    case kSync:
        // The button is set first because syncOn() reads it: a later kTime change relies on it to
        // decide whether the rate knob follows.
        show(getOnOffButton(kSyncButton), v);
        onSyncChanged(v, false);
        break;
    case kMono: show(getOnOffButton(kMonoButton), v); break;
    case kAmp: show(getKnob(kAmpKnob), v); break;
    case kFadeIn: show(getKnob(kFadeInKnob), v); break;
    case kAmount1: show(getKnob(kAmount1Knob), v); break;
    case kVelocity1: show(getKnob(kVelocity1Knob), v); break;
    case kAmount2: show(getKnob(kAmount2Knob), v); break;
    case kVelocity2: show(getKnob(kVelocity2Knob), v); break;
    case kMorph: show(getSlider(kMorphSlider), v); break;
    case kPhase: show(getKnob(kPhaseKnob), v); break;
    case kForm: showOptionOnDisplay(kFormMenu, kFormOverlay, kFormDisplay, v, -1, -1, nullptr, false); break;
    case kTarget1:
    case kTarget2: {
        const int32_t tag = offset == kTarget1 ? kTarget1Menu : kTarget2Menu;
        showOptionOnDisplay(tag, -1, tag + 2, v, index, -1, &idToIndex, false);
        break;
    }
    default: return;
    }
    // The preview follows symmetry, morph, phase and form on the next idle pass.
    if (offset == kSym || offset == kMorph || offset == kPhase || offset == kForm) setWantsIdle(true);
}

void LfoGUI::refreshGraphics() { regeneratePreview(true, false); }

void LfoGUI::onIdle() {
    // Held for the whole pass, so that the parameters read for the shape and the buffer filled
    // from them belong together under the effect's lock.
    MutexGuard guard(getMutex());
    regeneratePreview(true, true);
}

float LfoGUI::phaseMarker(float phase) {
    const double p = phase;
    if (p < 0.03) return 0.f;
    if (p < 0.06) return 0.0001f;
    // A phase of 0.5 gives 0.44 x 1.0738 = 0.472. The cap takes hold from about 0.945 upwards;
    // without it a phase of 1 would give 1.009.
    return std::min((phase - 0.06f) * 1.0738f, 0.95f);
}

void LfoGUI::regeneratePreview(bool recompute, bool idleDone) {
    if (recompute) {
        morph = getParameter(firstParameter + kMorph);
        symmetry = getParameter(firstParameter + kSym);
        marker = phaseMarker(getParameter(firstParameter + kPhase));
        inverseWidth = 1.f / float(width);
        // The stored form is in thousandths and truncated: 0.0205 gives 20.4998, so form 20, which
        // computeShape draws from wavetable 17.
        computeShape(int32_t(999.99f * getParameter(firstParameter + kForm)), morph, symmetry);
        if (CWaveDisplay* d = getWaveDisplay(kPreview))
            d->setSamples(preview, size_t(width + 1), marker * 1.06f, CWaveDisplay::kCentred, true);
    }
    // Calls setWantsIdle only if the request has to change. onIdle passes true and ends its own
    // request; refreshGraphics passes false, so an idle pass follows it.
    if (wantsIdle() == idleDone) setWantsIdle(!idleDone);
}

void LfoGUI::computeShape(int32_t f, float M, float S) {
    // A stored value outside the 52 forms shows the nearest one.
    f = std::clamp(f, 0, kForms - 1);
    const int32_t W = width;
    const float d = inverseWidth;
    // Maps a level y of 0..1 to drawing height, negated because up is negative. With S = 0.5, y =
    // 1 gives -0.25 and y = 0 gives 0.25; S = 0 moves the shape to 0..0.5 and S = 1 to -0.5..0.
    auto store = [&](int32_t i, float y) { preview[i] = (y - 1.f + S) * -0.5f; };
    if (f >= kFirstTableForm) {
        const int32_t w = f - 3;
        int32_t a, b;
        float x;
        // Morph fades from the previous table through the form's own, reached at M = 0.5, to the
        // next. For w = 10, M = 0.25 mixes tables 9 and 10 in equal parts and M = 0.75 mixes 10
        // and 11. The neighbours wrap round between 2 and 48.
        if (M <= 0.5f) {
            a = w == kFirstTableWave ? kLastTableWave : w - 1;
            b = w;
            x = 2.f * M;
        } else {
            a = w;
            b = w == kLastTableWave ? kFirstTableWave : w + 1;
            x = 2.f * (M - 0.5f);
        }
        const Wavetables& tables = Wavetables::get();
        const float* A = tables.waveLevel(a, 0);
        const float* B = tables.waveLevel(b, 0);
        const int32_t step = Wavetables::kPoints / W;
        for (int32_t j = 0; j <= W; ++j) {
            // A width dividing the table evenly wraps to the start.
            const int32_t k = (j * step) % Wavetables::kPoints;
            // Brings table samples of -1..1 to the 0..1 that store expects.
            store(j, ((1.f - x) * A[k] + x * B[k] + 1.f) * 0.5f);
        }
        return;
    }
    if (f == 3 || f == 4) {
        // Reseeded for each drawing, so the random steps look the same every time; otherwise the
        // preview would jump about whenever another control moved.
        generator1 = 0x67452301u;
        generator2 = 0xefcdab89u;
        float y = 0.f, acc = 0.f, base = 0.f, slope = 0.f;
        for (int32_t i = 0; i <= W; ++i) {
            // Glides in a straight line from base towards the drawn level as acc runs from 0 to 1.
            // Form 3 skips this and holds y between draws.
            if (f == 4) y = acc * slope + base;
            store(i, y);
            // Gives about sixteen random levels over the width, whatever the width is. Until the
            // first draw both forms stay at 0.
            acc += 16.f * d;
            if (acc > 1.f) {
                // The old generator2 is kept because it is needed twice after the state moves on:
                // in the next sum and as the output. Read as signed, it spans -2^31 to 2^31 - 1,
                // so scaling by 2^-32 and adding 0.5 gives a level of 0..1.
                const int32_t r = int32_t(generator2);
                generator1 ^= generator2;
                generator2 = generator1 + uint32_t(r);
                const float level = float(r) * kGeneratorScale + 0.5f;
                if (f == 4) {
                    // The new glide starts from the height just drawn, which avoids a jump; the
                    // slope is the whole distance, since acc covers a length of 1.
                    base = y;
                    slope = level - y;
                } else {
                    y = level;
                }
                acc -= 1.f;
            }
        }
        return;
    }
    // Starts a quarter into the cycle, where the sine below is at its midpoint and rising:
    // sin(pi/2 - pi/2) = 0, so b = 0.5.
    float a = 0.25f;
    for (int32_t i = 0; i <= W; ++i) {
        float y;
        if (f == 0) {
            const float b = (std::sin(float(kTwoPi) * a - float(kTwoPi / 4)) + 1.f) * 0.5f;
            if (M > 0.5f) {
                // Above 0.5 the sine is amplified and clipped towards a square. The gain runs from
                // 1 at m = 0, which joins the lower half without a step, to 11 at m = 1.
                const float m = (M - 0.5f) * 2.f;
                y = std::clamp((10.f * m * m * m + 1.f) * (b - 0.5f), -0.5f, 0.5f) + 0.5f;
            } else {
                // Below 0.5 a triangle fades into the sine: M = 0 is pure triangle, 0.25 an equal
                // mix and 0.5 pure sine.
                const float tri = a <= 0.5f ? 2.f * a : 2.f * (1.f - a);
                y = (1.f - 2.f * M) * tri + 2.f * M * b;
            }
        } else if (f == 1) {
            // The peak at M; at M = 0 the cycle starts on it (no division by zero).
            if (a <= M) y = M > 0.f ? a / M : 1.f;
            else y = (1.f - a) / (1.f - M);
        } else {
            // Morph sets the pulse width from 0.01 to 0.99 of the cycle, so neither end becomes a
            // flat line; M = 0.5 gives 0.5, an even square.
            y = a <= 0.98f * M + 0.01f ? 1.f : 0.f;
        }
        store(i, y);
        a += d;
        if (a > 1.f) a -= 1.f;
    }
}
