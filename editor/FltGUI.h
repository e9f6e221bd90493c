#pragma once
// The dual filter (section 7, parameters 101 to 112). The modes a filter offers depend on its
// type, so a type change rebuilds that filter's mode menu and renames the host's states of the
// mode parameter.
#include <cstdint>
#include <string>

#include "editor/Section.h"
#include "platform/os/Mutex.h"

// What the host binding's effect offers beyond EffectBase: new words for the states of a stepped
// parameter. The filter panel reaches it by asking its effect whether it implements it; an
// effect without a host (tests, the stand-alone host) simply does not.
class ParameterStateNames {
public:
    virtual ~ParameterStateNames() = default;
    // [GUI thread] id: the parameter's short name; words: blank-separated state names.
    virtual void setParameterStateNames(const std::string& id, const std::string& words) = 0;
};

class FltGUI : public Section {
public:
    enum Tag {
        kCut1Knob = 0, kRes1Knob, kCut2Knob, kRes2Knob, kBalanceKnob, kKeytrackKnob, kType1Knob, kMode1Knob,
        kType2Knob, kMode2Knob, kType1Display, kMode1Display, kType2Display, kMode2Display, kType1Menu, kMode1Menu,
        kType2Menu, kMode2Menu, kRoutingButton, kLinkButton
    };
    static constexpr int32_t kTypes = 7;
    static constexpr int32_t kModePositions = 6;

    // [GUI thread] Built by the layout factory as section 7, first parameter 101.
    FltGUI(EffectBase* effect, int32_t sectionId, int32_t firstParameter, const CRect& rect, CFrame* frame, CBitmap* background);

    void valueChanged(CDrawContext* context, CControl* control) override;
    void parameterChanged(int32_t index, float value) override;

    // [GUI thread] Refills the mode menu from the type knob's value and re-shows the mode.
    void rebuildModeList(int32_t modeMenuTag, int32_t modeKnobTag, int32_t typeKnobTag, bool redraw);
    // [GUI thread] The title of entry index on the display (empty when the menu has no such entry).
    void showModeEntry(int32_t modeMenuTag, int32_t modeKnobTag, int32_t displayTag, int32_t index, bool redraw);

    Mutex* getModeLock(int32_t filter) { return filter == 0 ? &modeLock1 : &modeLock2; }

private:
    // filter 0 or 1.
    void typeChanged(int32_t filter, float value, bool redraw);
    void modeChanged(int32_t filter, float value, bool redraw);

    Mutex modeLock1;
    Mutex modeLock2;
};
