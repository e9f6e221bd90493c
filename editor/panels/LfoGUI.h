#pragma once
// The panel of one LFO (sections 11, 12, 16, 17 with first parameters 177, 193, 209, 225): its
// 16 parameters, the free rate or the tempo-synchronised note value, the waveform name, two
// destination menus with their displays, and a preview of one cycle computed from the form,
// morph, symmetry and phase parameters (table forms from the engine's wavetables). The preview
// is recomputed on idle passes only, under the effect's lock, into a fixed buffer.
#include <cstdint>

#include "core/ParameterIndexes.h"
#include "editor/Section.h"

class LfoGUI : public Section {
public:
    // Parameter offsets from the first parameter.
    enum Offset {
        kRate = P::lfo1_rate - P::lfo1_first,
        kTime = P::lfo1_time - P::lfo1_first,
        kSym = P::lfo1_sym - P::lfo1_first,
        kSync = P::lfo1_sync - P::lfo1_first,
        kMono = P::lfo1_mono - P::lfo1_first,
        kMorph = P::lfo1_morph - P::lfo1_first,
        kPhase = P::lfo1_phase - P::lfo1_first,
        kForm = P::lfo1_form - P::lfo1_first,
        kAmp = P::lfo1_amp - P::lfo1_first,
        kFadeIn = P::lfo1_fadein - P::lfo1_first,
        kTarget1 = P::lfo1_target1 - P::lfo1_first,
        kAmount1 = P::lfo1_amt1 - P::lfo1_first,
        kVelocity1 = P::lfo1_vel1 - P::lfo1_first,
        kTarget2 = P::lfo1_target2 - P::lfo1_first,
        kAmount2 = P::lfo1_amt2 - P::lfo1_first,
        kVelocity2 = P::lfo1_vel2 - P::lfo1_first,
    };
    // Control tags.
    enum Tag {
        kAmount1Knob = 0, kVelocity1Knob = 1, kAmount2Knob = 2, kVelocity2Knob = 3, kFadeInKnob = 4, kRateKnob = 5, kSymKnob = 6,
        kPhaseKnob = 7, kAmpKnob = 8, kTimeOverlay = 9, kFormOverlay = 10, kTimeMenu = 11, kFormMenu = 12, kTimeDisplay = 13,
        kFormDisplay = 14, kSyncButton = 15, kMonoButton = 16, kMorphSlider = 17, kTarget1Menu = 18, kTarget2Menu = 19,
        kTarget1Display = 20, kTarget2Display = 21, kPreview = 22,
    };
    static const char* const kTimeMenuText;
    static const char* const kFormMenuText;
    static constexpr int32_t kForms = 52;
    static constexpr int32_t kPreviewCapacity = 2048;

    // [GUI thread] Built by the layout factory.
    LfoGUI(EffectBase* effect, int32_t sectionId, int32_t firstParameter, const CRect& rect, CFrame* frame, CBitmap* background);
    // [GUI thread] The maker the layout factory calls (PanelLayout::SectionMaker).
    static Section* create(EffectBase* effect, int32_t sectionId, int32_t firstParameter, const CRect& rect, CFrame* frame,
                           CBitmap* background) {
        return new LfoGUI(effect, sectionId, firstParameter, rect, frame, background);
    }

    void valueChanged(CDrawContext* context, CControl* control) override;
    void parameterChanged(int32_t index, float value) override;
    void refreshGraphics() override;
    // [GUI thread] Idle pass: recomputes the preview under the effect's lock.
    void onIdle() override;

    // [GUI thread] Computes the preview into the buffer and hands it to the wave display;
    // idleDone switches the idle request off, otherwise it is switched on.
    void regeneratePreview(bool recompute, bool idleDone);
    // The buffer: previewWidth() + 1 samples, -0.5 drawn at the top and +0.5 at the bottom.
    const float* getPreview() const { return preview; }
    int32_t previewWidth() const { return width; }
    // Where the phase marker stands (0: none), as handed to the display.
    float getMarker() const { return marker; }

    // The phase marker of a phase value: 0 below 0.03, 0.0001 below 0.06, else up to 0.95.
    static float phaseMarker(float phase);

    const ValueMap& destinationToIndex() const { return idToIndex; }
    const ValueMap& indexToDestination() const { return indexToId; }

protected:
    void onSyncChanged(float sync, bool redraw);
    void onTimeChanged(float time, bool redraw);

private:
    void computeShape(int32_t form, float morph, float sym);
    int32_t timeEntryCount() const;
    bool syncOn() const;
    // Drop target of the drag-and-drop modulation over a destination field (rect at scale 1).
    void addDestinationHighlight(const CRect& rect, int32_t parameterIndex);

    ValueMap idToIndex;
    ValueMap indexToId;
    // Preview state.
    static constexpr float kGeneratorScale = 1.f / 4294967296.f;  // 2^-32
    uint32_t generator1 = 0x67452301u;
    uint32_t generator2 = 0xefcdab89u;
    float morph = 0;
    float symmetry = 0;
    float marker = 0;
    float inverseWidth = 0;
    int32_t width = 0;
    float preview[kPreviewCapacity] = {};
};
