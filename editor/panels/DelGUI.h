#pragma once
// The delay page (section 29, parameters del_timeL to del_wet). Its two time knobs serve two parameter
// pairs: the free times while tempo sync is off, the note values while it is on.
#include "core/ParameterIndexes.h"
#include "editor/panels/TablePanel.h"

class DelGUI : public TablePanel {
public:
    static constexpr int32_t kSectionId = 29;
    static constexpr int32_t kFirstParameter = P::del_timeL;
    // Parameter offsets.
    static constexpr int32_t kTimeL = P::del_timeL - kFirstParameter, kTimeR = P::del_timeR - kFirstParameter,
                             kSyncedTimeL = P::del_stimeL - kFirstParameter, kSyncedTimeR = P::del_stimeR - kFirstParameter,
                             kPingPong = P::del_pingpong - kFirstParameter, kSync = P::del_sync - kFirstParameter;
    // Tags.
    static constexpr int32_t kTimeKnobL = 0, kTimeKnobR = 1, kSyncButton = 9;
    // Note values of the synced times: "1/64" .. "16/1".
    static constexpr float kNoteValues = 21.f;

    // [GUI thread] rect placed by the layout; background is the panel image (bitmap 19).
    DelGUI(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background);
    // [GUI thread] The layout's maker (the id and first parameter are this class's own).
    static Section* make(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background);

    void valueChanged(CDrawContext* context, CControl* control) override;
    void parameterChanged(int32_t index, float value) override;
    // [GUI thread] Ties the time knobs to the note values (sync not 0) or the free times and shows
    // those parameters' values on them; with redraw both are redrawn.
    void rebindTimeKnobs(float sync, bool redraw);
};
