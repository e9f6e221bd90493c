#pragma once
// The output panel (section 31, first parameter 7): cross-compression, velocity depth and volume,
// the three-band equaliser (band switch, power button, one set of frequency, Q and level knobs
// serving the selected band) with a preview of its curve, and the warm, boost and soft switches
// (parameters warm to soft).
//
// Parameter and control changes only ask for idle calls (the View role of the idle scheduler); the
// curve is recomputed at most once per idle pass into a fixed buffer (no allocation), under the
// effect's lock.
#include "core/ParameterIndexes.h"
#include "editor/panels/TablePanel.h"

class CWaveDisplay;

class OutGUI : public TablePanel {
public:
    static constexpr int32_t kSectionId = 31;
    static constexpr int32_t kFirstParameter = P::x_comp;
    static constexpr int32_t kBandParameter = P::eq_band;   // low, mid, hi
    static constexpr int32_t kPowerParameter = P::eq_power;
    static constexpr int32_t kFirstBandParameter = P::eq_low_frq;  // frequency, Q, level of low, mid, high
    static constexpr int32_t kBandKnob = 3;         // tags 3, 4, 5: frequency, Q, level
    static constexpr int32_t kPowerButton = 6, kBandSwitch = 10, kCurveDisplay = 11;
    static constexpr int32_t kPreviewSize = 2048;   // samples; the display is 152 pixels wide at 100 %

    // [GUI thread] rect placed by the layout; background is the panel image (bitmap 21).
    OutGUI(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background);
    ~OutGUI() override;
    // [GUI thread] The layout's maker (the id and first parameter are this class's own).
    static Section* make(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background);

    void valueChanged(CDrawContext* context, CControl* control) override;
    void parameterChanged(int32_t index, float value) override;
    // [GUI thread] Draws the curve at once (end of every build).
    void refreshGraphics() override;
    // [GUI thread] The frame's idle pass while idle calls are asked for: recomputes the curve under
    // the effect's lock and stops asking.
    void onIdle() override;

    // [GUI thread] Knobs 3 to 5 show and edit the selected band's frequency, Q and level.
    void bindBandKnobs(bool redraw);
    // [GUI thread] Recomputes the curve and hands it to the display; idleDone ends the idle request.
    void regenerateCurve(bool recompute, bool idleDone);

    int32_t getSelectedBand() const { return band; }
    const float* getPreview() const { return preview; }

private:
    // One band's curve: n segments, segment j easing from starts[j] to starts[j] + rises[j]
    // between points[j] and points[j + 1] (display positions 0..1).
    struct BandCurve {
        int32_t segments = 0;
        float starts[4] = {};
        float rises[4] = {};
        float points[5] = {};
    };
    void describeBands();
    void addBandCurve(const BandCurve& curve, float shift, bool accumulate);
    void dimCurve(float power);
    CWaveDisplay* curveDisplay() const;

    int32_t band = 0;
    float preview[kPreviewSize] = {};
    BandCurve bands[3];
};
