// The output panel: its controls at their places at every scale, the binding (velocity centre
// snap, band knobs serving the selected band, the character switches), the idle request, and the
// equaliser curve: its shape from the band parameters and its redraw when a band changes.
#include <gtest/gtest.h>

#include <algorithm>

#include "FxPanelRig.h"
#include "core/ParameterIndexes.h"
#include "editor/panels/OutGUI.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/IdleScheduler.h"

using namespace edtest;

namespace {

struct OutRig : FxPanelRig {
    explicit OutRig(int32_t scaleIndex = 1, int32_t theme = 0) : FxPanelRig(OutGUI::kSectionId, OutGUI::make, scaleIndex, theme) {
        // A neutral equaliser: every band centred, Q 0.5, level 0.5 (flat).
        for (int32_t b = 0; b < 3; ++b) setBand(b, 0.5f, 0.5f, 0.5f);
        effect.parameters[P::eq_power] = 1.f;
    }
    OutGUI* out() { return static_cast<OutGUI*>(panel); }
    void setBand(int32_t b, float frequency, float q, float level) {
        // Each band holds frequency, Q and level, in that order.
        const int32_t band = P::eq_low_frq + (P::eq_mid_frq - P::eq_low_frq) * b;
        effect.parameters[band] = frequency;
        effect.parameters[band + (P::eq_low_Q - P::eq_low_frq)] = q;
        effect.parameters[band + (P::eq_low_lev - P::eq_low_frq)] = level;
    }
    // The curve as the display holds it: W + 1 samples.
    std::vector<float> curve() {
        out()->regenerateCurve(true, false);
        int32_t w = int32_t(panel->getWaveDisplay(OutGUI::kCurveDisplay)->getWidth());
        return std::vector<float>(out()->getPreview(), out()->getPreview() + w + 1);
    }
};

// Share of the display's pixels that differ between two renders of the frame.
int differingPixels(CBitmap* a, CBitmap* b, const CRect& r) {
    int n = 0;
    for (int y = int(r.top); y < int(r.bottom); ++y)
        for (int x = int(r.left); x < int(r.right); ++x) n += near(a->getPixel(x, y), b->getPixel(x, y), 8) ? 0 : 1;
    return n;
}

}  // namespace

TEST(OutputPanel, BuildsAtEveryScaleWithItsControlsInPlace) {
    for (int32_t si = 1; si <= 3; ++si) {
        OutRig rig(si, si == 2 ? 1 : 0);
        checkSpots(rig, {
            {Spot::Knob, 0, 301, 63, 16, 20, 7},
            {Spot::Knob, 1, 302, 63, 73, 20, 8},
            {Spot::Knob, 2, 301, 63, 131, 20, 9},
            {Spot::Knob, 3, 301, 63, 16, 155, 12},
            {Spot::Knob, 5, 302, 63, 131, 155, 14},
            {Spot::OnOff, 6, 436, 2, 140, 131, 11},
            {Spot::OnOff, 7, 433, 2, 20, 74, 711},
            {Spot::OnOff, 8, 434, 2, 131, 74, 712},
            {Spot::OnOff, 9, 435, 2, 75, 74, 713},
            {Spot::HSwitch, 10, 105, 3, 17, 131, -1},
            {Spot::Wave, 11, 21, 1, 21, 85, -1, 173, 124},
        });
        EXPECT_EQ(rig.panel->getWaveDisplay(11)->getBackground(), rig.effect.bitmaps.at(21)) << "drawn over the panel's own image";
        EXPECT_EQ(rig.out()->getSelectedBand(), 0);
    }
    OutRig rig;
    EXPECT_EQ(rig.panel->getWaveDisplay(11)->getWidth(), 152) << "152 pixels at 100 %";
}

TEST(OutputPanel, ControlsStoreTheirParametersAndAskForIdleCalls) {
    OutRig rig;
    struct Case { int32_t tag; bool button; float v; int32_t parameter; float stored; };
    const Case cases[] = {
        {0, false, 0.3f, 7, 0.3f},    {2, false, 0.8f, 9, 0.8f},     {1, false, 0.50f, 8, 0.5f},  {1, false, 0.52f, 8, 0.5f},
        {1, false, 0.481f, 8, 0.5f},  {1, false, 0.53f, 8, 0.53f},   {1, false, 0.48f, 8, 0.48f}, {1, false, 0.1f, 8, 0.1f},
        {3, false, 0.2f, 12, 0.2f},   {4, false, 0.4f, 13, 0.4f},    {5, false, 0.9f, 14, 0.9f},  {6, true, 1.f, 11, 1.f},
        {7, true, 1.f, 711, 1.f},     {8, true, 1.f, 712, 1.f},      {9, true, 1.f, 713, 1.f},
    };
    for (const Case& c : cases) {
        rig.out()->regenerateCurve(false, true);
        ASSERT_FALSE(rig.out()->wantsIdle());
        CControl* control = c.button ? static_cast<CControl*>(rig.panel->getOnOffButton(c.tag)) : rig.panel->getKnob(c.tag);
        FxPanelRig::turn(control, c.v);
        EXPECT_EQ(rig.lastStored(), std::make_pair(c.parameter, c.stored)) << "tag " << c.tag << " at " << c.v;
        EXPECT_EQ(rig.effect.statusShown.back(), c.parameter);
        EXPECT_TRUE(rig.out()->wantsIdle()) << c.tag;
    }
}

TEST(OutputPanel, TheBandSwitchMovesTheThreeKnobsToTheChosenBand) {
    OutRig rig;
    rig.setBand(1, 0.11f, 0.22f, 0.33f);
    rig.setBand(2, 0.44f, 0.55f, 0.66f);
    CControl* sw = rig.panel->getHorizontalSwitch(OutGUI::kBandSwitch);
    rig.frame->takeInvalidRegion();
    FxPanelRig::turn(sw, 0.5f);
    EXPECT_EQ(rig.lastStored(), (std::pair<int32_t, float>(P::eq_band, 0.5f)));
    EXPECT_EQ(rig.out()->getSelectedBand(), 1);
    for (int32_t k = 0; k < 3; ++k) {
        CKnob* knob = rig.panel->getKnob(3 + k);
        EXPECT_FLOAT_EQ(knob->getValue(), 0.11f * float(k + 1)) << k;
        EXPECT_EQ(knob->getParameterIndex(), 15 + k);
        EXPECT_FLOAT_EQ(knob->getDefaultValue(), rig.bank.getDefaultValue(15 + k)) << "a double click resets to this band's default";
    }
    EXPECT_TRUE(covers(rig.frame->takeInvalidRegion(), rig.panel->getKnob(3)->getFrameRect())) << "redrawn at once";
    FxPanelRig::turn(rig.panel->getKnob(3), 0.7f);
    EXPECT_EQ(rig.lastStored(), (std::pair<int32_t, float>(P::eq_mid_frq, 0.7f)));
    // 1.0 is the high band: int(1.0 x 2.99) = 2.
    FxPanelRig::turn(sw, 1.f);
    EXPECT_EQ(rig.out()->getSelectedBand(), 2);
    FxPanelRig::turn(rig.panel->getKnob(5), 0.25f);
    EXPECT_EQ(rig.lastStored(), (std::pair<int32_t, float>(P::eq_hi_lev, 0.25f)));
    // The host's band choice moves the knobs the same way.
    rig.panel->parameterChanged(P::eq_band, 0.f);
    EXPECT_EQ(rig.out()->getSelectedBand(), 0);
    EXPECT_FLOAT_EQ(sw->getValue(), 0.f);
    EXPECT_EQ(rig.panel->getKnob(4)->getParameterIndex(), 13);
}

// The captions under the three band knobs name the band they serve: after a switch to another band
// (by the user or the host) the panel looks as one built with that band selected, at every scale
// and theme, and going back leaves no trace of the other band's words.
TEST(OutputPanel, TheBandKnobsCaptionsFollowTheSelectedBand) {
    auto shot = [](OutRig& rig) {
        CBitmap* b = rig.frame->renderToBitmap();
        std::vector<uint32_t> px;
        for (int y = 0; y < int(b->getHeight()); ++y)
            for (int x = 0; x < int(b->getWidth()); ++x) {
                const CColor c = b->getPixel(x, y);
                px.push_back(uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue);
            }
        b->forget();
        return px;
    };
    // The panel built with band b selected: what a user sees on opening the editor there.
    auto open = [](OutRig& rig, float band) {
        rig.effect.realNames = true;  // the captions read "Low Freq", "Mid Q", ...
        rig.effect.parameters[P::eq_band] = band;
        rig.panel->parameterChanged(P::eq_band, band);  // the editor's build delivers every parameter
        rig.panel->labelControls();
    };
    auto builtAt = [&](int32_t si, int32_t theme, float band) {
        OutRig rig(si, theme);
        open(rig, band);
        return shot(rig);
    };
    for (int32_t si = 1; si <= 3; ++si)
        for (int32_t theme = 0; theme < 5; ++theme) {
            const std::string where = "scale " + std::to_string(si) + ", theme " + std::to_string(theme);
            OutRig rig(si, theme);
            open(rig, 0.f);
            const std::vector<uint32_t> low = shot(rig);
            ASSERT_EQ(low, builtAt(si, theme, 0.f)) << where;
            CControl* sw = rig.panel->getHorizontalSwitch(OutGUI::kBandSwitch);
            FxPanelRig::turn(sw, 0.5f);
            const std::vector<uint32_t> mid = shot(rig);
            EXPECT_NE(mid, low) << where;
            EXPECT_EQ(mid, builtAt(si, theme, 0.5f)) << where << ": the mid band's captions";
            rig.panel->parameterChanged(P::eq_band, 1.f);
            EXPECT_EQ(shot(rig), builtAt(si, theme, 1.f)) << where << ": the high band's captions";
            if (si == 2 && theme == 1) rig.writePng("output_panel_hi_band");
            FxPanelRig::turn(sw, 0.f);
            EXPECT_EQ(shot(rig), low) << where;
        }
}

TEST(OutputPanel, HostChangesReachTheirControlsAndAskForIdleCalls) {
    OutRig rig;
    rig.panel->parameterChanged(P::eq_band, 0.5f);  // mid band selected
    struct Case { int32_t index; float v; std::function<float()> shown; };
    const Case cases[] = {
        {7, 0.25f, [&] { return rig.panel->getKnob(0)->getValue(); }},
        {8, 0.75f, [&] { return rig.panel->getKnob(1)->getValue(); }},
        {9, 0.6f, [&] { return rig.panel->getKnob(2)->getValue(); }},
        {16, 0.35f, [&] { return rig.panel->getKnob(4)->getValue(); }},
        {11, 0.f, [&] { return rig.panel->getOnOffButton(6)->getValue(); }},
        {712, 1.f, [&] { return rig.panel->getOnOffButton(8)->getValue(); }},
    };
    for (const Case& c : cases) {
        rig.out()->regenerateCurve(false, true);
        rig.panel->parameterChanged(c.index, c.v);
        EXPECT_FLOAT_EQ(c.shown(), c.v) << c.index;
        EXPECT_TRUE(rig.out()->wantsIdle()) << c.index;
    }
    // Another band's value leaves the knobs alone but still redraws the curve.
    float before = rig.panel->getKnob(3)->getValue();
    rig.out()->regenerateCurve(false, true);
    rig.panel->parameterChanged(P::eq_low_frq, 0.95f);
    EXPECT_FLOAT_EQ(rig.panel->getKnob(3)->getValue(), before);
    EXPECT_TRUE(rig.out()->wantsIdle());
    // Not the panel's: nothing, not even an idle request.
    rig.out()->regenerateCurve(false, true);
    rig.panel->parameterChanged(P::mix_osc1, 1.f);
    rig.panel->parameterChanged(P::macro1, 1.f);
    EXPECT_FALSE(rig.out()->wantsIdle());
    EXPECT_TRUE(rig.effect.setParameters.empty());
}

TEST(OutputPanel, AnIdlePassRecomputesTheCurveOnceAndEndsTheRequest) {
    OutRig rig;
    const std::size_t timers = IdleScheduler::gui().count(IdleScheduler::Role::Timer);
    rig.out()->refreshGraphics();
    rig.setBand(0, 0.5f, 1.f, 1.f);
    rig.panel->parameterChanged(P::eq_low_lev, 1.f);
    ASSERT_TRUE(rig.out()->wantsIdle());
    EXPECT_EQ(IdleScheduler::gui().count(IdleScheduler::Role::Timer), timers) << "the panel keeps no timer of its own";
    EXPECT_FLOAT_EQ(rig.out()->getPreview()[0], 0.f) << "nothing is computed inside the parameter callback";
    rig.frame->idle();
    EXPECT_FALSE(rig.out()->wantsIdle());
    EXPECT_FLOAT_EQ(rig.out()->getPreview()[0], -0.5f) << "the idle pass drew the raised low band";
    EXPECT_EQ(std::count(rig.effect.calls.begin(), rig.effect.calls.end(), "getMutex"), 1) << "under the effect's lock";
    rig.setBand(0, 0.5f, 1.f, 0.5f);
    rig.frame->idle();
    EXPECT_FLOAT_EQ(rig.out()->getPreview()[0], -0.5f) << "no further work until the next change";
    EXPECT_EQ(std::count(rig.effect.calls.begin(), rig.effect.calls.end(), "getMutex"), 1);
}

TEST(OutputPanel, TheCurveFollowsTheBandParameters) {
    OutRig rig;
    auto c = rig.curve();
    ASSERT_EQ(c.size(), 153u);
    EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](float v) { return v == 0.f; })) << "all levels at 0.5: flat at the centre";

    // The low level at 1.0 raises the left part to the top edge (-0.5), the right part stays flat.
    rig.setBand(0, 0.5f, 1.f, 1.f);
    c = rig.curve();
    EXPECT_FLOAT_EQ(c.front(), -0.5f);
    EXPECT_FLOAT_EQ(c[60], -0.5f);
    EXPECT_FLOAT_EQ(c[90], 0.f);
    EXPECT_FLOAT_EQ(c.back(), 0.f);
    EXPECT_TRUE(std::is_sorted(c.begin(), c.end())) << "an ease from the shelf to flat";
    // The frequency moves the transition: at 0 it sits at the left edge, at 1 at the right edge.
    rig.setBand(0, 0.f, 1.f, 1.f);
    c = rig.curve();
    EXPECT_GT(c[20], -0.01f);
    rig.setBand(0, 1.f, 1.f, 1.f);
    c = rig.curve();
    EXPECT_FLOAT_EQ(c[130], -0.5f);
    EXPECT_GT(c.back(), -0.5f);

    // The high level at 0 lowers the right part (+0.5 is the bottom edge).
    rig.setBand(0, 0.5f, 0.5f, 0.5f);
    rig.setBand(2, 0.5f, 1.f, 0.f);
    c = rig.curve();
    EXPECT_FLOAT_EQ(c.front(), 0.f);
    EXPECT_FLOAT_EQ(c.back(), 0.5f);

    // The mid band is a bell around its frequency, wider as Q falls.
    rig.setBand(2, 0.5f, 0.5f, 0.5f);
    rig.setBand(1, 0.5f, 1.f, 1.f);
    c = rig.curve();
    EXPECT_FLOAT_EQ(c[76], -0.5f);
    EXPECT_FLOAT_EQ(c.front(), 0.f);
    EXPECT_FLOAT_EQ(c.back(), 0.f);
    auto raised = [](const std::vector<float>& v) { return std::count_if(v.begin(), v.end(), [](float x) { return x < -0.25f; }); };
    long narrow = raised(c);
    rig.setBand(1, 0.5f, 0.f, 1.f);
    long wide = raised(rig.curve());
    EXPECT_GT(wide, 3 * narrow);

    // Bands add up and the sum is limited to the display.
    rig.setBand(0, 0.5f, 0.f, 1.f);
    c = rig.curve();
    EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](float v) { return v >= -0.5f && v <= 0.5f; }));
    EXPECT_FLOAT_EQ(c[70], -0.5f);
}

TEST(OutputPanel, TheCurveRedrawsWhenABandChangesAndGreysWhenTheEqualiserIsOff) {
    for (int32_t si : {1, 3}) {
        OutRig rig(si);
        CWaveDisplay* display = rig.panel->getWaveDisplay(OutGUI::kCurveDisplay);
        rig.out()->refreshGraphics();
        CBitmap* flat = rig.frame->renderToBitmap();
        rig.setBand(1, 0.3f, 0.5f, 0.9f);
        rig.panel->parameterChanged(P::eq_mid_lev, 0.9f);
        rig.frame->takeInvalidRegion();
        rig.out()->onIdle();
        rig.frame->idle();
        EXPECT_TRUE(covers(rig.frame->takeInvalidRegion(), display->getFrameRect())) << "the display is redrawn";
        CBitmap* bell = rig.frame->renderToBitmap();
        EXPECT_GT(differingPixels(flat, bell, display->getFrameRect()), 20) << si;
        EXPECT_EQ(differingPixels(flat, bell, CRect(0, 0, display->getFrameRect().left, 40)), 0) << "nothing else changed";

        // Power off: the same curve in grey.
        auto lines = display->copyLines();
        rig.panel->parameterChanged(P::eq_power, 0.f);
        EXPECT_TRUE(display->isDimmed());
        EXPECT_EQ(display->getLineColor(), (CColor{127, 127, 127, 127}));
        rig.out()->onIdle();
        auto after = display->copyLines();
        ASSERT_EQ(after.size(), lines.size());
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(after[i].a.y, lines[i].a.y) << i;
        CBitmap* grey = rig.frame->renderToBitmap();
        EXPECT_GT(differingPixels(bell, grey, display->getFrameRect()), 20);
        FxPanelRig::turn(rig.panel->getOnOffButton(OutGUI::kPowerButton), 1.f);
        EXPECT_FALSE(display->isDimmed());
        flat->forget();
        bell->forget();
        grey->forget();
    }
}
