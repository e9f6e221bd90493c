#pragma once
// The panel of one step modulator (section 13 with first parameter 442, section 18 with 546):
// 16 step curves with a start knob, an end knob and a drag area each, a large editor display of
// the selected step with an XY pad for its control point, the repeat switch and hold button of
// the selected step, copy, paste and reverse, the rate knob, menus for note value, mode, first
// and last step, and lights for the selected and the playing step.
//
// Parameter changes only mark steps pending; each pending step is rebuilt once on the next idle
// pass, under the effect's lock. Everything runs on the GUI thread.
#include <cstdint>

#include "core/ParameterIndexes.h"
#include "editor/Section.h"
#include "editor/panels/StepCurve.h"

class StpGUI : public Section {
public:
    static constexpr int32_t kSteps = 16;
    static constexpr int32_t kEditorCurve = 16;
    // Parameter offsets from the first parameter.
    enum Offset {
        kStart = P::stp1_start1 - P::stp1_first,
        kEnd = P::stp1_end1 - P::stp1_first,
        kCurveX = P::stp1_crvX1 - P::stp1_first,
        kCurveY = P::stp1_crvY1 - P::stp1_first,
        kRepeat = P::stp1_rep1 - P::stp1_first,
        kRate = P::stp1_rate - P::stp1_first,
        kTime = P::stp1_time - P::stp1_first,
        kMode = P::stp1_mode - P::stp1_first,
        kFirstStep = P::stp1_start - P::stp1_first,
        kLastStep = P::stp1_stop - P::stp1_first,
        kMono = P::stp1_mono - P::stp1_first,
        kRetrigger = P::stp1_rtrg - P::stp1_first,
        kLoop = P::stp1_loop - P::stp1_first,
        kHold = P::stp1_hold1 - P::stp1_first,
        kLastOffset = P::stp1_hold16 - P::stp1_first,
    };
    // Control tags.
    enum Tag {
        kRateKnob = 0, kMonoButton = 1, kRetriggerButton = 2, kLoopButton = 3, kCopy = 4, kPaste = 5, kReverse = 6, kHoldButton = 7,
        kRepeatSwitch = 8, kTimeMenu = 9, kModeMenu = 10, kFirstMenu = 11, kLastMenu = 12, kTimeDisplay = 13, kModeDisplay = 14,
        kFirstDisplay = 15, kLastDisplay = 16, kPad = 17, kEditorDisplay = 18, kStepDisplay = 19, kDragArea = 35, kSelectedLight = 51,
        kPlayingLight = 67, kStartKnob = 83, kEndKnob = 99,
    };
    static const char* const kTimeMenuText;
    static const char* const kModeMenuText;
    static const char* const kStepMenuText;

    // What the copy button keeps.
    struct Clipboard {
        float start = 0.5f, controlX = 0.5f, controlY = 0.5f, end = 0.5f;
        int repeat = 1;
        bool hold = false;
    };

    // [GUI thread] Built by the layout factory (section 13 or 18).
    StpGUI(EffectBase* effect, int32_t sectionId, int32_t firstParameter, const CRect& rect, CFrame* frame, CBitmap* background);
    // [GUI thread] The maker the layout factory calls (PanelLayout::SectionMaker).
    static Section* create(EffectBase* effect, int32_t sectionId, int32_t firstParameter, const CRect& rect, CFrame* frame,
                           CBitmap* background) {
        return new StpGUI(effect, sectionId, firstParameter, rect, frame, background);
    }

    void valueChanged(CDrawContext* context, CControl* control) override;
    void parameterChanged(int32_t index, float value) override;
    void refreshGraphics() override;
    // [GUI thread] Idle pass: rebuilds the pending steps under the effect's lock.
    void onIdle() override;
    // Modifier click on a step's start knob, end knob or drag area selects the step.
    int32_t controlModifierClicked(CControl* control, const CButtonState& buttons) override;
    void looseFocus() override;

    // [GUI thread] The engine's current step (0 to 15); false when nothing changed.
    virtual bool setPlayingStep(int32_t step);
    // [GUI thread] Reads this modulator's step from the engine status block through the effect
    // (value 0 for section 13, value 1 for section 18) and shows it; false when nothing changed.
    bool followEngineStatus();

    // The repeat count of a repeat parameter value: 1, 2, 3 or 4.
    static int repeatCount(float value);

    int32_t getSelectedStep() const { return selected; }
    int32_t getPlayingStep() const { return playing; }
    uint16_t getPendingSteps() const { return pending; }
    const StepCurve& getCurve(int32_t k) const { return curves[k]; }
    const Clipboard& getClipboard() const { return clipboard; }

protected:
    void refreshStep(int32_t k, bool rebuild, bool idleDone);
    void showSelectedStep(bool redraw);
    void applyEditor();
    void redrawSteps();

private:
    void write(int32_t offset, float value) { setParameter(firstParameter + offset, value); }
    void mark(int32_t k);
    void showStep(int32_t k, bool redraw);
    void showEditorCurve();
    int32_t modeEntry() const;
    int32_t timeEntryCount() const;
    void setLight(int32_t tag, bool on);

    int32_t selected = 0;
    int32_t playing = 0;
    uint16_t pending = 0;
    StepCurve curves[kSteps + 1];
    float endMinusStart[kSteps] = {};    // E_k
    float controlMinusStart[kSteps] = {};  // D_k
    Clipboard clipboard;
};
