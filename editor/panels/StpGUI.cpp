/*
 * Runs the step modulator panel: small step curves plus one larger editor curve for the selected
 * step. valueChanged turns user input into parameter writes, while parameterChanged copies
 * incoming values into curves and controls and marks the step in pending; onIdle later rebuilds
 * the marked steps under the effect's lock. The selected step links the parts: showSelectedStep
 * loads it into the pad, repeat switch and hold button, and applyEditor writes the pad and switch
 * back, so a new selection has to be shown before it is applied. endMinusStart and
 * controlMinusStart hold level differences so that moving one level can carry the others along.
 */
#include "editor/panels/StpGUI.h"

#include <cmath>

#include "core/EngineStatus.h"
#include "editor/controls/CSymbolDisplay.h"
#include "editor/controls/CWaveDisplay.h"
#include "editor/controls/CXypad.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/CMovieBitmap.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CSwitchBase.h"
#include "platform/os/MutexGuard.h"

// kTimeEntries has to equal the number of names here, 21, as it replaces the count when the menu
// is missing.
const char* const StpGUI::kTimeMenuText =
    "16/1 8/1 4/1 2/1 1/1 3/4 2/3 1/2 3/8 1/3 1/4 3/16 1/6 1/8 3/32 1/12 1/16 3/64 1/24 1/32 1/64 ";
// Entry 0 is the free mode; the code treats each later entry as synchronised.
const char* const StpGUI::kModeMenuText = "free sync spos ";
const char* const StpGUI::kStepMenuText = "01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 ";

namespace {

// Repeat r is stored as (r - 1) / 3.
constexpr float kRepeatStep = 0.33333334f;
constexpr int32_t kTimeEntries = 21;

// Step k sits in column k mod 8 and row k / 8.
int32_t column(int32_t k) { return k % 8; }
int32_t row(int32_t k) { return k / 8; }

void show(CControl* control, float value) {
    if (!control) return;
    control->setValue(value);
    control->setDirty(true);
}

void redraw(CView* view) {
    if (view) view->invalid();
}

}  // namespace

StpGUI::StpGUI(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background)
    : Section(effect, id, first, rect, frame, background) {
    const int32_t F = first;
    // The curves first, so that the knobs and lights lie over them.
    for (int32_t k = 0; k < kSteps; ++k) {
        const CCoord x = 21 + 36 * column(k), y = 19 + 47 * row(k);
        addWaveDisplay(CRect(x, y, x + 36, y + 40), kStepDisplay + k, 15);
    }
    addWaveDisplay(CRect(218, 121, 288, 174), kEditorDisplay, 15);
    for (int32_t k = 0; k < kSteps; ++k) {
        const CCoord x = 36 * column(k), y = 47 * row(k);
        addMovieBitmap(805, 2, 21 + x, 20 + y, kSelectedLight + k);
        addMovieBitmap(806, 2, 26 + x, 17 + y, kPlayingLight + k);
        addKnob(305, 41, 21 + x, 19 + y, kStartKnob + k, F + kStart + k);
        addKnob(306, 41, k == 0 ? 44 : 45 + x, 19 + y, kEndKnob + k, F + kEnd + k);
        // The drag area is tied to no parameter, because moving it changes a step's start, end and
        // control height together.
        addKnob(503, 1, 33 + x, 19 + y, kDragArea + k, -1);
    }
    // Two pixels below the step rows: room for its caption above the mono button.
    addKnob(303, 63, 11, 108, kRateKnob, F + kRate);
    addOnOffButton(416, 17, 162, kMonoButton, CPoint(), -1, -1, F + kMono);
    addOnOffButton(425, 150, 126, kRetriggerButton, CPoint(), -1, -1, F + kRetrigger);
    addOnOffButton(426, 150, 162, kLoopButton, CPoint(), -1, -1, F + kLoop);
    addKickButton(427, 292, 121, kCopy);
    addKickButton(428, 292, 135, kPaste);
    addKickButton(429, 292, 149, kReverse);
    // No parameter is named for the hold button and the repeat switch, since they edit whichever
    // step is selected.
    addOnOffButton(430, 292, 163, kHoldButton);
    addSwitch(107, 4, 198, 121, false, kRepeatSwitch);
    addOptionMenuFromSpec(710, kTimeMenuText, 62, 126, kTimeMenu, 7, true);
    addOptionMenuFromSpec(710, kModeMenuText, 62, 162, kModeMenu, 7, true);
    addOptionMenuFromSpec(708, kStepMenuText, 108, 126, kFirstMenu, 4, true);
    addOptionMenuFromSpec(708, kStepMenuText, 108, 162, kLastMenu, 4, true);
    // The symbol displays show the chosen entries; the menus draw only their fields.
    for (int32_t tag = kTimeMenu; tag <= kLastMenu; ++tag)
        if (COptionMenu* menu = getOptionMenu(tag)) menu->setTextVisible(false);
    addSymbolDisplay(201, 4, 65, 130, kTimeDisplay);
    addSymbolDisplay(201, 4, 65, 166, kModeDisplay);
    addSymbolDisplay(201, 2, 117, 130, kFirstDisplay);
    addSymbolDisplay(201, 2, 117, 166, kLastDisplay);
    if (CXypad* pad = addXyPad(int32_t(6 * scale))) {
        pad->setPosition(0.5f, 0.5f);
        pad->setDefaultValues(0.5f, 0.5f);
    }
    // The counts depend on the scale and must be in place before the first rebuild, which fills
    // that many samples.
    for (int32_t k = 0; k < kSteps; ++k) curves[k].pointCount = StepCurve::stepPointCount(scale);
    curves[kEditorCurve].pointCount = StepCurve::editorPointCount(scale);
    setLight(kSelectedLight, true);
    setLight(kPlayingLight, true);
    setWantsIdle(true);
}

// The stored values 0, 0.3333, 0.6667 and 1 give 1, 2, 3 and 4; the limits lie between them, so
// small rounding errors do not change the count.
int StpGUI::repeatCount(float value) {
    // Compared in double precision: the floats nearest 0.34 and 0.7 both give 3.
    const double v = value;
    if (v <= 0) return 1;
    if (v < 0.34) return 2;
    if (v < 0.7) return 3;
    return 4;
}

int32_t StpGUI::modeEntry() const {
    COptionMenu* menu = getOptionMenu(kModeMenu);
    return menu ? menu->getCurrentIndex(false) : 0;
}

// Separators are not counted, because the rate knob is scaled by the number of real choices.
int32_t StpGUI::timeEntryCount() const {
    COptionMenu* menu = getOptionMenu(kTimeMenu);
    if (!menu) return kTimeEntries;
    int32_t n = 0;
    for (int32_t i = 0; i < menu->getNbEntries(); ++i) n += menu->getEntry(i)->isSeparator() ? 0 : 1;
    return n;
}

void StpGUI::setLight(int32_t tag, bool on) {
    if (CMovieBitmap* light = getMovieBitmap(tag)) {
        light->setValue(on ? 1.f : 0.f);
        light->invalid();
    }
}

// One bit per step: marking step 3 sets 8, and repeated changes before the next idle pass cost one
// rebuild there.
void StpGUI::mark(int32_t k) {
    pending = uint16_t(pending | (1u << k));
    setWantsIdle(true);
}

void StpGUI::valueChanged(CDrawContext*, CControl* control) {
    if (!control) return;
    const int32_t t = control->getTag();
    float v = control->getValue();
    // o is the offset written at the end of the method; it stays -1 when a branch has done its own
    // writes or has nothing to store.
    int32_t o = -1;
    auto clamp01 = [](float y) { return y < 0.f ? 0.f : (y > 1.f ? 1.f : y); };

    if (t >= kStartKnob && t < kStartKnob + kSteps) {
        const int32_t k = t - kStartKnob;
        const StepCurve& c = curves[k];
        selected = k;
        o = kStart + k;
        // The control point keeps its height relative to the two levels.
        float y;
        // With start 0.2, control 0.3 and end 0.6, a new start of 0.4 gives 0.4 + 0.2 * 0.1 / 0.4
        // = 0.45, again a quarter of the way up. Equal levels would divide by zero, so a flat step
        // at 0 or 1 instead gets its control point on the line between the levels at controlX;
        // other flat steps let it follow the start.
        if (c.end != c.start) y = v + (c.end - v) * controlMinusStart[k] / (c.end - c.start);
        else if (c.start == c.controlY && (c.start == 0.f || c.start == 1.f) && c.end != v) y = v + (c.end - v) * c.controlX;
        else y = v;
        write(kCurveY + k, clamp01(y));
        // refreshStep leaves the step marked, so the idle pass rebuilds it again after the level
        // has been written below.
        refreshStep(k, true, false);
        showSelectedStep(true);
    } else if (t >= kEndKnob && t < kEndKnob + kSteps) {
        const int32_t k = t - kEndKnob;
        const StepCurve& c = curves[k];
        selected = k;
        o = kEnd + k;
        float y;
        // The same proportion seen from the other end: with start 0.2, control 0.3 and end 0.6, a
        // new end of 1 gives 0.2 + 0.8 * 0.1 / 0.4 = 0.4. Flat steps away from 0 and 1 keep the
        // control point at the start level.
        if (c.end != c.start) y = c.start + (v - c.start) * controlMinusStart[k] / (c.end - c.start);
        else if (c.end == c.controlY && (c.end == 0.f || c.end == 1.f) && v != c.start) y = c.start + (v - c.start) * c.controlX;
        else y = c.start;
        write(kCurveY + k, clamp01(y));
        refreshStep(k, true, false);
        showSelectedStep(true);
    } else if (t >= kDragArea && t < kDragArea + kSteps) {
        // The drag area's value is the step's start level: the whole step moves up or down.
        const int32_t k = t - kDragArea;
        const float e = v + endMinusStart[k];
        const float y = v + controlMinusStart[k];
        // A move that would push the end or the control point out of 0..1 is refused whole, which
        // keeps the step's shape: with the end 0.7 above the start, a start of 0.4 would need 1.1
        // and is dropped.
        if (e >= 0.f && e <= 1.f && y >= 0.f && y <= 1.f) {
            write(kEnd + k, e);
            write(kCurveY + k, y);
            o = kStart + k;
            refreshStep(k, true, false);
            showSelectedStep(true);
        }
    } else {
        switch (t) {
        case kRateKnob:
            if (modeEntry() >= 1) {
                o = kTime;
                // Inverse of the scaling in parameterChanged: with 21 entries knob 0.5 stores
                // 0.0105.
                v = float(timeEntryCount()) * v * 0.001f;
            } else {
                o = kRate;
            }
            break;
        case kMonoButton: o = kMono; break;
        case kRetriggerButton: o = kRetrigger; break;
        case kLoopButton: o = kLoop; break;
        case kTimeMenu:
        case kModeMenu:
        case kFirstMenu:
        case kLastMenu:
            v = menuIndexToValue(getOptionMenu(t));
            // Each display's tag is its menu's tag plus 4.
            showOptionOnDisplay(t, -1, t + 4, v, -1, -1, nullptr, true);
            // The four parameters follow each other in the order of the menu tags, so one
            // subtraction serves them all.
            o = kTime + (t - kTimeMenu);
            break;
        case kCopy:
            if (v > 0.5f) {
                const StepCurve& c = curves[selected];
                clipboard = Clipboard{c.start, c.controlX, c.controlY, c.end, c.repeat, c.hold};
            }
            break;
        case kPaste:
            if (v > 0.5f) {
                StepCurve& c = curves[selected];
                c.start = clipboard.start;
                c.controlX = clipboard.controlX;
                c.controlY = clipboard.controlY;
                c.end = clipboard.end;
                c.repeat = clipboard.repeat;
                c.hold = clipboard.hold;
                write(kStart + selected, c.start);
                write(kCurveX + selected, c.controlX);
                write(kCurveY + selected, c.controlY);
                write(kEnd + selected, c.end);
                write(kRepeat + selected, float(c.repeat - 1) * kRepeatStep);
                write(kHold + selected, c.hold ? 1.f : 0.f);
                refreshStep(selected, true, false);
                // Repeated pastes fill consecutive steps.
                selected = (selected + 1) % kSteps;
                // The next step is loaded into the pad and the switch first; otherwise applyEditor
                // would give it the control point still on the pad.
                showSelectedStep(true);
                applyEditor();
            }
            break;
        case kReverse:
            if (v > 0.5f) {
                StepCurve& c = curves[selected];
                const float oldStart = c.start;
                c.start = c.end;
                c.end = oldStart;
                // Swapping the ends mirrors the curve in time, so a control point at 0.3 moves to
                // 0.7 and its height stays.
                c.controlX = 1.f - c.controlX;
                write(kStart + selected, c.start);
                write(kCurveX + selected, c.controlX);
                write(kEnd + selected, c.end);
                showSelectedStep(true);
                applyEditor();
            }
            break;
        case kHoldButton:
            curves[selected].hold = std::fabs(v) > 0.001f;
            write(kHold + selected, curves[selected].hold ? 1.f : 0.f);
            showSelectedStep(true);
            applyEditor();
            break;
        case kRepeatSwitch:
        case kPad:
            applyEditor();
            break;
        default:
            break;
        }
    }
    if (o >= 0) {
        write(o, v);
        showParameterStatus(firstParameter + o);
    }
}

void StpGUI::parameterChanged(int32_t index, float v) {
    const int32_t o = index - firstParameter;
    if (o < 0 || o > kLastOffset) return;
    CKnob* rateKnob = getKnob(kRateKnob);
    // The tests rely on the offsets' order: blocks of one value per step for start, end, curve x,
    // curve y and repeat, then the single parameters, then hold. Start is the first block, so o is
    // the step itself.
    if (o < kEnd) {
        const int32_t k = o;
        StepCurve& c = curves[k];
        c.start = v;
        show(getKnob(kStartKnob + k), v);
        show(getKnob(kDragArea + k), v);
        // Kept current here so that valueChanged can move levels without losing the step's
        // proportions.
        endMinusStart[k] = c.end - v;
        controlMinusStart[k] = c.controlY - v;
        // A double click on the previous step's end knob joins it to this start.
        if (CKnob* previousEnd = getKnob(kEndKnob + (k + kSteps - 1) % kSteps)) previousEnd->setDefaultValue(v);
        mark(k);
    } else if (o < kCurveX) {
        const int32_t k = o - kEnd;
        StepCurve& c = curves[k];
        c.end = v;
        show(getKnob(kEndKnob + k), v);
        endMinusStart[k] = v - c.start;
        if (CKnob* nextStart = getKnob(kStartKnob + (k + 1) % kSteps)) nextStart->setDefaultValue(v);
        mark(k);
    } else if (o < kCurveY) {
        curves[o - kCurveX].controlX = v;
        mark(o - kCurveX);
    } else if (o < kRepeat) {
        const int32_t k = o - kCurveY;
        curves[k].controlY = v;
        controlMinusStart[k] = v - curves[k].start;
        mark(k);
    } else if (o < kRate) {
        curves[o - kRepeat].repeat = repeatCount(v);
        mark(o - kRepeat);
    } else if (o >= kHold) {
        const int32_t k = o - kHold;
        curves[k].hold = std::fabs(v) > 0.01f;
        mark(k);
    } else {
        switch (o) {
        case kRate: show(rateKnob, v); break;
        case kTime:
            showOptionOnDisplay(kTimeMenu, -1, kTimeDisplay, v, -1, -1, nullptr, false);
            // A stored 0.0105 puts the knob at 0.0105 * 1000 / 21 = 0.5; in free mode the knob
            // shows the rate and stays put.
            if (modeEntry() >= 1) show(rateKnob, v * 1000.f / float(timeEntryCount()));
            break;
        case kMode:
            showOptionOnDisplay(kModeMenu, -1, kModeDisplay, v, -1, -1, nullptr, false);
            // The rate knob stands for the free rate, or for the note value while synchronised.
            if (rateKnob) {
                // Both the shown value and the parameter index change, as a knob left on the old
                // index would stand for the wrong parameter.
                if (modeEntry() == 0) {
                    show(rateKnob, getParameter(firstParameter + kRate));
                    rateKnob->setParameterIndex(firstParameter + kRate);
                } else {
                    show(rateKnob, getParameter(firstParameter + kTime) * 1000.f / float(timeEntryCount()));
                    rateKnob->setParameterIndex(firstParameter + kTime);
                }
            }
            break;
        case kFirstStep: showOptionOnDisplay(kFirstMenu, -1, kFirstDisplay, v, -1, -1, nullptr, false); break;
        case kLastStep: showOptionOnDisplay(kLastMenu, -1, kLastDisplay, v, -1, -1, nullptr, false); break;
        case kMono: show(getOnOffButton(kMonoButton), v); break;
        case kRetrigger: show(getOnOffButton(kRetriggerButton), v); break;
        case kLoop: show(getOnOffButton(kLoopButton), v); break;
        default: break;
        }
    }
    setWantsIdle(true);
}

void StpGUI::onIdle() {
    MutexGuard guard(getMutex());
    for (int32_t k = 0; k < kSteps; ++k) {
        if (!(pending & (1u << k))) continue;
        // The bit is cleared before the rebuild, and refreshStep with idleDone true does not set
        // it again.
        pending = uint16_t(pending & ~(1u << k));
        refreshStep(k, true, true);
    }
    showSelectedStep(false);
    redrawSteps();
    setWantsIdle(false);
}

// Reads the next step's first sample as it stands, so that step should be built already.
// pointCount must stay below kMaxPoints, since the closing sample goes one past the curve.
void StpGUI::showStep(int32_t k, bool redrawNow) {
    StepCurve& c = curves[k];
    // The closing sample joins the curve to the next step's first level.
    c.samples[c.pointCount] = curves[(k + 1) % kSteps].samples[0];
    if (CWaveDisplay* d = getWaveDisplay(kStepDisplay + k))
        d->setSamples(c.samples, size_t(c.pointCount + 1), 0.f, CWaveDisplay::kFromBottom, redrawNow);
}

void StpGUI::showEditorCurve() {
    StepCurve& e = curves[kEditorCurve];
    e.rebuild();
    if (CWaveDisplay* d = getWaveDisplay(kEditorDisplay)) d->setSamples(e.samples, size_t(e.pointCount), 0.f, CWaveDisplay::kFromBottom, true);
}

void StpGUI::refreshStep(int32_t k, bool rebuild, bool idleDone) {
    if (!idleDone) pending = uint16_t(pending | (1u << k));
    if (rebuild) {
        curves[k].rebuild();
        showStep(k, true);
        // The previous curve ends on this step's first sample, so it is handed over again as well.
        showStep((k + kSteps - 1) % kSteps, false);
        if (k == selected) showSelectedStep(false);
    }
    setWantsIdle(!idleDone);
}

void StpGUI::showSelectedStep(bool redrawNow) {
    const StepCurve& c = curves[selected];
    curves[kEditorCurve].assignFrom(c);
    showEditorCurve();
    if (CXypad* pad = getXyPad(kPad)) {
        pad->setPosition(c.controlX, c.controlY);
        // A Ctrl-click straightens the curve: the control point half-way between the levels
        // (the pad keeps its vertical default downward).
        pad->setDefaultValues(0.5f, 1.f - (c.start + c.end) / 2.f);
        pad->invalid();
    }
    if (CControl* repeat = getVerticalSwitch(kRepeatSwitch)) {
        // Undoes repeatCount: 3 repeats show as 2 * 0.33333334, about 0.667.
        repeat->setValue(float(c.repeat - 1) * kRepeatStep);
        repeat->invalid();
    }
    if (COnOffButton* hold = getOnOffButton(kHoldButton)) {
        hold->setValue(c.hold ? 1.f : 0.f);
        hold->invalid();
    }
    CMovieBitmap* light = getMovieBitmap(kSelectedLight + selected);
    // The lights are touched only when the selected step's light is off, which spares redraws
    // while the selection stays the same.
    if (light && light->getValue() < 0.5f) {
        for (int32_t k = 0; k < kSteps; ++k) setLight(kSelectedLight + k, false);
        setLight(kSelectedLight + selected, true);
    }
    if (redrawNow) invalid();
}

void StpGUI::applyEditor() {
    CXypad* pad = getXyPad(kPad);
    CControl* repeat = getVerticalSwitch(kRepeatSwitch);
    const float x = pad ? pad->getX() : curves[selected].controlX;
    const float y = pad ? pad->getUpwardY() : curves[selected].controlY;
    const float r = repeat ? repeat->getValue() : float(curves[selected].repeat - 1) * kRepeatStep;
    StepCurve& e = curves[kEditorCurve];
    e.controlX = x;
    e.controlY = y;
    // 0.6666667 gives int(2.0) + 1 = 3.
    e.repeat = int(3.f * r) + 1;
    showEditorCurve();
    StepCurve& c = curves[selected];
    // This also copies start, end and hold, so the editor curve has to hold the selected step's
    // values already; showSelectedStep sees to that.
    c.assignFrom(e);
    c.rebuild();
    showStep(selected, true);
    write(kCurveX + selected, x);
    write(kCurveY + selected, y);
    write(kRepeat + selected, r);
    endMinusStart[selected] = c.end - c.start;
    controlMinusStart[selected] = c.controlY - c.start;
    setWantsIdle(true);
}

// Returns true only when the playing step moved; a repeated or out-of-range number leaves the
// lights alone.
bool StpGUI::setPlayingStep(int32_t k) {
    if (k == playing || k < 0 || k >= kSteps) return false;
    setLight(kPlayingLight + playing, false);
    playing = k;
    setLight(kPlayingLight + k, true);
    return true;
}

bool StpGUI::followEngineStatus() {
    const EngineStatus* status = getStatusBlock();
    if (!status) return false;
    // Section 18 follows the second stepper; any other section id reads the first one's step.
    return setPlayingStep(status->value(sectionId == 18 ? EngineStatus::kStepper2Step : EngineStatus::kStepper1Step));
}

void StpGUI::redrawSteps() {
    for (int32_t k = 0; k < kSteps; ++k) {
        redraw(getWaveDisplay(kStepDisplay + k));
        redraw(getMovieBitmap(kSelectedLight + k));
        redraw(getMovieBitmap(kPlayingLight + k));
        redraw(getKnob(kStartKnob + k));
        redraw(getKnob(kEndKnob + k));
        redraw(getKnob(kDragArea + k));
    }
    redraw(getWaveDisplay(kEditorDisplay));
    redraw(getXyPad(kPad));
}

// A modified click on a step's drag area, start knob or end knob selects that step. The result is
// 1 when the control belongs to a step and 0 otherwise.
int32_t StpGUI::controlModifierClicked(CControl* control, const CButtonState&) {
    const int32_t t = control ? control->getTag() : -1;
    int32_t k = -1;
    if (t >= kDragArea && t < kDragArea + kSteps) k = t - kDragArea;
    else if (t >= kStartKnob && t < kStartKnob + kSteps) k = t - kStartKnob;
    else if (t >= kEndKnob && t < kEndKnob + kSteps) k = t - kEndKnob;
    if (k < 0) return 0;
    selected = k;
    // Shown first, so that applyEditor reads this step's values from the pad and not the former
    // step's.
    showSelectedStep(true);
    applyEditor();
    return 1;
}

void StpGUI::looseFocus() {
    redraw(getKnob(kStartKnob + selected));
    redraw(getKnob(kEndKnob + selected));
    redraw(getKnob(kDragArea + selected));
}

void StpGUI::refreshGraphics() {
    // Building step k + 1 shows step k again with the right closing sample, and the last step
    // finds step 0 already built.
    for (int32_t k = 0; k < kSteps; ++k) refreshStep(k, true, false);
    showSelectedStep(true);
}
