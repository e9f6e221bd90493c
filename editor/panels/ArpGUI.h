#pragma once
// The arpeggiator panel (section 19, first parameter 650): the eight global parameters and the
// 16 steps, each with a velocity, a hold switch and a note offset, and a light on the step the
// engine is playing. Everything runs on the GUI thread.
#include <cstdint>

#include "editor/Section.h"

class ArpGUI : public Section {
public:
    static constexpr int32_t kFirstParameter = P::arp_first;
    static constexpr int32_t kSectionId = 19;
    static constexpr int32_t kSteps = 16;
    // Control tags.
    enum Tag {
        kLengthKnob = 0, kSwingKnob = 1, kVelocityKnob = 2, kNoteKnob = 18, kOnButton = 34, kHoldButton = 35, kSpeedMenu = 51,
        kModeMenu = 52, kOctaveMenu = 53, kVelocityMenu = 54, kWrapMenu = 55, kMenuDisplay = 56, kNoteDisplay = 61, kStepLight = 77,
    };
    static const char* const kSpeedMenuText;
    static const char* const kModeMenuText;
    static const char* const kVelocityMenuText;
    static const char* const kOctaveMenuText;
    static const char* const kWrapMenuText;

    // [GUI thread] Built by the layout factory; id and first parameter are the panel's own.
    ArpGUI(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background);
    // [GUI thread] The maker the layout factory calls (PanelLayout::SectionMaker); the panel
    // fixes its own id and first parameter.
    static Section* create(EffectBase* effect, int32_t, int32_t, const CRect& rect, CFrame* frame, CBitmap* background) {
        return new ArpGUI(effect, rect, frame, background);
    }

    void valueChanged(CDrawContext* context, CControl* control) override;
    void parameterChanged(int32_t index, float value) override;

    // [GUI thread] The engine's arpeggiator step (0 to 15); false when nothing changed.
    virtual bool setCurrentStep(int32_t step);
    // [GUI thread] Reads the step from the engine status block (value 2) through the effect.
    bool followEngineStatus();
    int32_t getCurrentStep() const { return currentStep; }

    // The note offset a note value shows: floor(48.99 x v) - 24, -24 to 24.
    static int32_t noteOffset(float value);

private:
    void showNote(int32_t step, float value);
    int32_t currentStep = 0;
};
