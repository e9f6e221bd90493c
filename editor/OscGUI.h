#pragma once
// The panel of one oscillator (sections 3 to 6, first parameters 25, 44, 63 and 82). It binds the
// oscillator's 19 parameters, names the generator mode, wave and unison settings on character
// displays beside their menus, shows the tuning as numbers and draws one cycle of the wave.
//
// The preview is recomputed only on idle passes: a change just raises the view's idle request,
// which the frame answers by calling onIdle on its next idle pass.
#include <cstdint>

#include "core/ParameterIndexes.h"
#include "editor/Section.h"

class OscGUI : public Section {
public:
    static constexpr int32_t kParameterCount = P::osc1_last - P::osc1_first + 1;
    static constexpr int32_t kPreviewCapacity = 512;  // samples; the wave display must stay narrower

    // Parameter offsets from the first parameter.
    enum Offset {
        kType = P::osc1_type - P::osc1_first,
        kOctave = P::osc1_oct - P::osc1_first,
        kNote = P::osc1_note - P::osc1_first,
        kFine = P::osc1_fine - P::osc1_first,
        kCtrlA = P::osc1_ctrlA - P::osc1_first,
        kCtrlB = P::osc1_ctrlB - P::osc1_first,
        kPhase = P::osc1_phase - P::osc1_first,
        kWave = P::osc1_wave - P::osc1_first,
        kWtMix = P::osc1_wtmix - P::osc1_first,
        kUnisonDetune = P::osc1_udet - P::osc1_first,
        kUnisonWidth = P::osc1_uwid - P::osc1_first,
        kUnisonCount = P::osc1_ucnt - P::osc1_first,
        kUnisonChord = P::osc1_uoct - P::osc1_first,
        kUnisonDensity = P::osc1_uden - P::osc1_first,
        kPan = P::osc1_pan - P::osc1_first,
        kAnalog = P::osc1_ana - P::osc1_first,
        kInvert = P::osc1_inv - P::osc1_first,
        kKeySync = P::osc1_key - P::osc1_first,
        kMixTo = P::osc1_mixto - P::osc1_first,
    };
    // Control tags.
    enum Tag {
        kTypeKnob = 0, kNoteKnob, kFineKnob, kCtrlAKnob, kCtrlBKnob, kPhaseKnob, kWaveKnob, kWtMixKnob, kDetuneKnob,
        kWidthKnob, kCountKnob, kChordKnob, kDensityKnob, kPanKnob, kMixToKnob, kAnalogButton, kInvertButton, kKeyButton,
        kOctaveRocker, kTypeMenu, kWaveMenu, kCountMenu, kChordMenu, kTypeDisplay, kWaveDisplayText, kCountDisplay,
        kChordDisplay, kOctaveDisplay, kNoteDisplay, kFineDisplay, kWaveView, kPanLed
    };

    // [GUI thread] Built by the layout factory: section id 3 to 6, first parameter of the oscillator.
    OscGUI(EffectBase* effect, int32_t sectionId, int32_t firstParameter, const CRect& rect, CFrame* frame, CBitmap* background);

    // [GUI thread] A control moved: store its parameter and show it.
    void valueChanged(CDrawContext* context, CControl* control) override;
    // [GUI thread] A parameter of this oscillator changed: show it on its controls.
    void parameterChanged(int32_t index, float value) override;
    // [GUI thread] After the editor's build: draw the preview now and once more on the next tick.
    void refreshGraphics() override;
    // [GUI thread] The idle hook: recomputes the preview under the effect's lock.
    void onIdle() override;
    // [GUI thread] recompute: compute and show the preview; idleDone: drop the idle request (else raise it).
    void regeneratePreview(bool recompute, bool idleDone);

    int32_t getOctave() const { return octave; }
    const float* getPreview() const { return preview; }

    // The fine-tune display value (-99 to 99) of a normalised fine parameter.
    static int32_t fineTuneCents(float value);
    // The semitone display value (-11 to 11).
    static int32_t semitones(float value);

private:
    void showOption(int32_t offset, float value, bool redraw);
    void showPanLed(bool lit, bool redraw);

    int32_t octave = 0;
    float preview[kPreviewCapacity] = {};
};
