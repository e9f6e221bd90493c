// The LFO panel: controls at their places at every scale, control edits to parameters, sync and
// note value on the rate knob, the form and destination menus, and the shape preview computed
// from form, morph, symmetry and phase (tables from the engine's wavetables), and a picture.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "LfoArpStepRig.h"
#include "editor/controls/CWaveDisplay.h"
#include "editor/panels/LfoGUI.h"
#include "engine/osc/Wavetables.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CSlider.h"

using namespace edtest;

namespace {

constexpr int32_t F = 177;

struct LfoRig : ModPanelRig<LfoGUI> {
    // The third base argument grows by one for each 16 parameters past F: 177 gives 10, and 225
    // gives 10 + 48 / 16 = 13.
    explicit LfoRig(float scale = 1.f, int32_t theme = 0, int32_t id = 11, int32_t first = F)
        : ModPanelRig(scale, theme, 10 + (first - F) / 16, [id, first](PanelEffect* e, const CRect& r, CFrame* f, CBitmap* bg) {
              return new LfoGUI(e, id, first, r, f, bg);
          }) {
        // Parameters the panel reads: form Sin, morph 0.5, symmetry 0.5, phase 0.
        for (int o = 0; o < 16; ++o) effect.parameters[first + o] = 0.f;
        effect.parameters[first + LfoGUI::kMorph] = 0.5f;
        effect.parameters[first + LfoGUI::kSym] = 0.5f;
    }
    // Plays a change that comes from the host. The store is written before the panel is told,
    // because the panel may read it while handling the call. Clearing the record of writes in
    // between leaves only what is written from then on.
    void set(int32_t offset, float v) {
        effect.parameters[panel->getFirstParameter() + offset] = v;
        effect.setParameters.clear();
        panel->parameterChanged(panel->getFirstParameter() + offset, v);
    }
    // Copies both ends of the curve, so 78 samples at scale 1, and the copy can be compared with a
    // curve computed later.
    std::vector<float> preview() const { return std::vector<float>(panel->getPreview(), panel->getPreview() + panel->previewWidth() + 1); }
};

// Value that a menu parameter stores for an index. The step lies slightly above 0.001: in the
// destination test int(v * 999.99) turns 224 steps back into 224, while exactly 0.224 would give
// 223.99 and be cut to 223.
float form(int f) { return float(f) * Section::kMenuStep; }

}  // namespace

TEST(LfoPanel, BuildsAtEveryScaleWithTheControlsAtTheirPlaces) {
    for (float s : {1.f, 1.5f, 2.f}) {
        LfoRig rig(s);
        LfoGUI& p = *rig.panel;
        // Places are given for scale 1 and cut to whole pixels after scaling: a y of 23 at scale
        // 1.5 is 34.5 and becomes 34.
        auto at = [s](double x, double y) { return CPoint(int(x * s), int(y * s)); };
        struct Spot { CView* view; CPoint where; const char* what; };
        const Spot spots[] = {
            {p.getKnob(LfoGUI::kAmount1Knob), at(208, 41), "amount 1"},
            {p.getKnob(LfoGUI::kVelocity2Knob), at(265, 104), "velocity 2"},
            {p.getKnob(LfoGUI::kFadeInKnob), at(69, 43), "fade-in, above the preview"},
            {p.getKnob(LfoGUI::kRateKnob), at(16, 23), "rate"},
            {p.getKnob(LfoGUI::kPhaseKnob), at(16, 128), "phase"},
            {p.getKnob(LfoGUI::kFormOverlay), at(123, 155), "form overlay"},
            {p.getOptionMenu(LfoGUI::kTimeMenu), at(71, 20), "time menu"},
            {p.getOptionMenu(LfoGUI::kTarget2Menu), at(210, 160), "destination 2 menu"},
            {p.getOnOffButton(LfoGUI::kSyncButton), at(22, 82), "sync"},
            {p.getOnOffButton(LfoGUI::kMonoButton), at(158, 82), "mono"},
            {p.getSlider(LfoGUI::kMorphSlider), at(60, 110), "morph"},
            {p.getWaveDisplay(LfoGUI::kPreview), at(69, 65), "preview"},
            {p.getSymbolDisplay(LfoGUI::kTarget1Display)->getCell(0), at(213, 19), "destination 1 display"},
            {p.getSymbolDisplay(LfoGUI::kFormDisplay)->getCell(0), at(76, 164), "form display"},
        };
        for (const Spot& spot : spots) {
            ASSERT_NE(spot.view, nullptr) << spot.what << " at scale " << s;
            EXPECT_EQ(spot.view->getViewSize().getTopLeft(), spot.where) << spot.what << " at scale " << s;
        }
        // The width is the difference of two cut edges, not a cut width: at scale 1.5 it is 219 -
        // 103 = 116, where int(77 * 1.5) would give 115.
        EXPECT_EQ(p.previewWidth(), int(146 * s) - int(69 * s));
        EXPECT_FLOAT_EQ(p.getKnob(LfoGUI::kPhaseKnob)->getDefaultValue(), 0.725f);
        EXPECT_EQ(p.getSlider(LfoGUI::kMorphSlider)->getParameterIndex(), F + 5);
        EXPECT_EQ(p.getOptionMenu(LfoGUI::kFormMenu)->getNbEntries(), 52 + 11);
        EXPECT_EQ(p.getSymbolDisplay(LfoGUI::kTarget2Display)->getCellCount(), 12);
    }
    LfoRig small(1.f);
    EXPECT_EQ(small.panel->previewWidth(), 77);
    LfoRig large(2.f);
    EXPECT_EQ(large.panel->previewWidth(), 154);
}

TEST(LfoPanel, TurningAControlSetsItsParameterAndAsksForAPreview) {
    LfoRig rig;
    LfoGUI& p = *rig.panel;
    struct Case { CControl* control; float value; int32_t offset; };
    // The rate knob goes with offset 0 here because sync, offset 3, is 0 in a new rig; with sync
    // on, the same knob writes offset 1.
    const Case cases[] = {
        {p.getKnob(LfoGUI::kAmount1Knob), 0.3f, 11}, {p.getKnob(LfoGUI::kVelocity1Knob), 0.4f, 12},
        {p.getKnob(LfoGUI::kAmount2Knob), 0.5f, 14}, {p.getKnob(LfoGUI::kVelocity2Knob), 0.6f, 15},
        {p.getKnob(LfoGUI::kFadeInKnob), 0.7f, 9},    {p.getKnob(LfoGUI::kSymKnob), 0.8f, 2},
        {p.getKnob(LfoGUI::kPhaseKnob), 0.9f, 6},     {p.getKnob(LfoGUI::kAmpKnob), 0.1f, 8},
        {p.getOnOffButton(LfoGUI::kMonoButton), 1.f, 4}, {p.getSlider(LfoGUI::kMorphSlider), 0.2f, 5},
        {p.getKnob(LfoGUI::kRateKnob), 0.35f, 0},
    };
    for (const Case& c : cases) {
        rig.effect.statusShown.clear();
        p.setWantsIdle(false);
        rig.turn(c.control, c.value);
        EXPECT_EQ(rig.effect.setParameters.back().first, F + c.offset);
        EXPECT_FLOAT_EQ(rig.effect.setParameters.back().second, c.value);
        ASSERT_EQ(rig.effect.statusShown.size(), 1u);
        EXPECT_EQ(rig.effect.statusShown[0], F + c.offset);
        // For the controls listed, an edit at the panel asks for a preview even if the control has
        // no part in the shape, such as an amount knob. Changes through parameterChanged are more
        // selective.
        EXPECT_TRUE(p.wantsIdle());
    }
    // The form overlay knob at its top: 52 x 0.001, the last form.
    rig.turn(p.getKnob(LfoGUI::kFormOverlay), 1.f);
    EXPECT_EQ(rig.effect.setParameters.back().first, F + 7);
    EXPECT_FLOAT_EQ(rig.effect.setParameters.back().second, 0.052f);
    // 0.052 * 999.99 is 51.99948, which is cut to 51. The top of the knob therefore lands on the
    // last of the indices 0 to 51, not one past it.
    EXPECT_EQ(int(0.052f * 999.99f), 51);
    // The form menu: entry 3 after one separator is S&H at index 3.
    rig.choose(p.getOptionMenu(LfoGUI::kFormMenu), 3);
    EXPECT_FLOAT_EQ(rig.effect.setParameters.back().second, form(3));
}

TEST(LfoPanel, SyncPutsTheNoteValueOnTheRateKnob) {
    LfoRig rig;
    LfoGUI& p = *rig.panel;
    // Stored without telling the panel, so the value can appear below only if switching sync on
    // makes the panel fetch offset 1 itself.
    rig.effect.parameters[F + 1] = form(13);
    rig.set(3, 1.f);
    EXPECT_EQ(p.getKnob(LfoGUI::kRateKnob)->getParameterIndex(), F + 1);
    EXPECT_EQ(shownText(p.getSymbolDisplay(LfoGUI::kTimeDisplay)), "1/8");
    // The knob's range of 0 to 1 spans 21 note values, so the stored value is divided by 0.021:
    // index 13 puts the knob at about 13 / 21 = 0.62.
    EXPECT_NEAR(p.getKnob(LfoGUI::kRateKnob)->getValue(), form(13) * 1000.f / 21.f, 1e-6);
    // Sync on, rate knob at its top: 21 x 0.001 = 0.021, entry 20 ("1/64").
    rig.turn(p.getKnob(LfoGUI::kRateKnob), 1.f);
    EXPECT_EQ(rig.effect.setParameters.back().first, F + 1);
    EXPECT_FLOAT_EQ(rig.effect.setParameters.back().second, 0.021f);
    EXPECT_EQ(shownText(p.getSymbolDisplay(LfoGUI::kTimeDisplay)), "1/64");
    // The time menu works the same way.
    rig.choose(p.getOptionMenu(LfoGUI::kTimeMenu), 10);
    EXPECT_FLOAT_EQ(rig.effect.setParameters.back().second, form(10));
    EXPECT_EQ(shownText(p.getSymbolDisplay(LfoGUI::kTimeDisplay)), "1/4");
    // Sync off: "Free", and the knob back on the rate parameter's value.
    rig.effect.parameters[F + 0] = 0.42f;
    rig.set(3, 0.f);
    EXPECT_EQ(shownText(p.getSymbolDisplay(LfoGUI::kTimeDisplay)), "Free");
    EXPECT_EQ(p.getKnob(LfoGUI::kRateKnob)->getParameterIndex(), F + 0);
    EXPECT_FLOAT_EQ(p.getKnob(LfoGUI::kRateKnob)->getValue(), 0.42f);
    // Pressing the sync button itself does the same and stores the switch.
    rig.turn(p.getOnOffButton(LfoGUI::kSyncButton), 1.f);
    // The switch is the last write on record, so moving the knob over to offset 1 stores nothing
    // after it.
    EXPECT_EQ(rig.effect.setParameters.back().first, F + 3);
    EXPECT_EQ(p.getKnob(LfoGUI::kRateKnob)->getParameterIndex(), F + 1);
}

// A destination has an id, which is stored, and an index, which is its place in the menu. The two
// differ, so the panel keeps a map for each direction; mixing them up would store a different
// destination.
TEST(LfoPanel, DestinationMenusStoreAndShowDestinationIds) {
    LfoRig rig(1.f, 0, 17, 225);
    LfoGUI& p = *rig.panel;
    const ValueMap& ids = p.destinationToIndex();
    EXPECT_EQ(ids.size(), 230u);
    EXPECT_EQ(ids.at(224), 10) << "Osc1_Wave sits inside the Osc1 submenu";
    EXPECT_EQ(ids.at(229), 87) << "All_LFO_Rate";
    EXPECT_EQ(p.indexToDestination().at(10), 224);
    // The fake text spells out its inputs: parameter index, decoded id, and an m if a map was
    // passed. One string comparison then shows that the display used the right parameter, value
    // and map.
    rig.effect.textRule = [](int32_t index, float v, const std::map<int, int>* labels) {
        return std::to_string(index) + ":" + std::to_string(int(v * 999.99f)) + (labels ? "m" : "");
    };
    // Osc1_Wave: top-level entry 5 opens the Osc1 submenu; its fifth entry.
    rig.choose(p.getOptionMenu(LfoGUI::kTarget1Menu), 4, 5);
    EXPECT_EQ(rig.effect.setParameters.back().first, 225 + 10);
    EXPECT_FLOAT_EQ(rig.effect.setParameters.back().second, 224 * Section::kMenuStep);
    EXPECT_EQ(shownText(p.getSymbolDisplay(LfoGUI::kTarget1Display)), "235:224m");
    // The second menu writes destination 2 through the same map.
    rig.choose(p.getOptionMenu(LfoGUI::kTarget2Menu), 4);
    EXPECT_EQ(rig.effect.setParameters.back().first, 225 + 13);
    EXPECT_FLOAT_EQ(rig.effect.setParameters.back().second, 228 * Section::kMenuStep);
    // From the host: the display shows the parameter's text through the id map.
    rig.set(13, 45 * Section::kMenuStep);
    EXPECT_EQ(shownText(p.getSymbolDisplay(LfoGUI::kTarget2Display)), "238:45m");
}

TEST(LfoPanel, ParameterChangesReachTheControlsAndOnlyShapeInputsAskForAPreview) {
    LfoRig rig;
    LfoGUI& p = *rig.panel;
    struct Case { int32_t offset; float v; CControl* control; bool preview; };
    const Case cases[] = {
        {0, 0.3f, p.getKnob(LfoGUI::kRateKnob), false},   {2, 0.6f, p.getKnob(LfoGUI::kSymKnob), true},
        {4, 1.f, p.getOnOffButton(LfoGUI::kMonoButton), false}, {5, 0.2f, p.getSlider(LfoGUI::kMorphSlider), true},
        {6, 0.4f, p.getKnob(LfoGUI::kPhaseKnob), true},   {8, 0.7f, p.getKnob(LfoGUI::kAmpKnob), false},
        {9, 0.8f, p.getKnob(LfoGUI::kFadeInKnob), false}, {11, 0.1f, p.getKnob(LfoGUI::kAmount1Knob), false},
        {15, 0.9f, p.getKnob(LfoGUI::kVelocity2Knob), false},
    };
    for (const Case& c : cases) {
        // Lowered before each change, or a request left over from the previous case would pass for
        // this one's.
        p.setWantsIdle(false);
        rig.set(c.offset, c.v);
        EXPECT_FLOAT_EQ(c.control->getValue(), c.v) << c.offset;
        EXPECT_EQ(p.wantsIdle(), c.preview) << c.offset;
    }
    p.setWantsIdle(false);
    rig.set(7, form(8));
    EXPECT_TRUE(p.wantsIdle());
    EXPECT_EQ(shownText(p.getSymbolDisplay(LfoGUI::kFormDisplay)), "Para 3");
    EXPECT_NEAR(p.getKnob(LfoGUI::kFormOverlay)->getValue(), form(8) * 1000.f / 52.f, 1e-6);
    // The idle pass computes the preview and stops asking.
    rig.frame->idle();
    EXPECT_FALSE(p.wantsIdle());
}

// A shape value y is drawn at (y - 1 + symmetry) * -0.5, so smaller numbers are higher up.
// Symmetry 0 maps y = 1 to 0 and y = 0 to 0.5; symmetry 0.5 maps them to -0.25 and 0.25. The
// blocks share one rig, so each starts from the symmetry and morph left by the block before it.
TEST(LfoPanel, PreviewShapes) {
    LfoRig rig;
    LfoGUI& p = *rig.panel;
    const int W = p.previewWidth();
    // Square with morph 0.5: high (-0.5 at symmetry 0) up to 0.5 of the cycle (starting at 0.25).
    rig.effect.parameters[F + 2] = 0.f;
    rig.effect.parameters[F + 7] = form(2);
    // Called directly, this reads the parameters from the store, so the plain writes above need
    // neither parameterChanged nor an idle pass.
    p.regeneratePreview(true, true);
    std::vector<float> sqr = rig.preview();
    EXPECT_FLOAT_EQ(sqr[0], 0.f) << "y = 1 at symmetry 0 is drawn on the middle line";
    EXPECT_FLOAT_EQ(sqr[W / 2], 0.5f) << "y = 0 half a cycle later";
    // Symmetry shifts the whole curve: +0.5 symmetry moves every sample 0.25 up.
    rig.effect.parameters[F + 2] = 0.5f;
    p.regeneratePreview(true, true);
    std::vector<float> shifted = rig.preview();
    for (int i = 0; i <= W; ++i) EXPECT_NEAR(shifted[i], sqr[i] - 0.25f, 1e-6) << i;

    // Sample and hold: the same 16 random steps every time; glide joins the same levels.
    rig.effect.parameters[F + 7] = form(3);
    p.regeneratePreview(true, true);
    std::vector<float> sh = rig.preview();
    p.regeneratePreview(true, true);
    EXPECT_EQ(sh, rig.preview());
    std::set<float> levels(sh.begin(), sh.end());
    // 16 random steps should give about 16 levels. The bounds leave room for two steps that happen
    // to be equal and for one extra level.
    EXPECT_GE(levels.size(), 15u);
    EXPECT_LE(levels.size(), 17u);
    rig.effect.parameters[F + 7] = form(4);
    p.regeneratePreview(true, true);
    std::vector<float> sg = rig.preview();
    std::set<float> glide(sg.begin(), sg.end());
    EXPECT_GT(glide.size(), size_t(W / 2)) << "gliding, not steps";
    for (float v : sg) EXPECT_TRUE(std::isfinite(v));

    // Table forms: TriSine (5) with morph 0 is waveform 48; Alarm_2 (51) with morph 1 is waveform 2.
    const Wavetables& tables = Wavetables::get();
    struct TableCase { int f; float morph; int wave; };
    for (const TableCase c : {TableCase{5, 0.f, 48}, TableCase{51, 1.f, 2}, TableCase{20, 0.5f, 17}}) {
        rig.effect.parameters[F + 7] = form(c.f);
        rig.effect.parameters[F + 5] = c.morph;
        p.regeneratePreview(true, true);
        std::vector<float> got = rig.preview();
        const float* t = tables.waveLevel(c.wave, 0);
        // The stride is a whole number, so W * step is at most kPoints. The modulo below covers
        // the closing sample: if it lands on kPoints exactly, it wraps to the first point instead
        // of reading past the table.
        const int step = Wavetables::kPoints / W;
        for (int j = 0; j <= W; ++j) {
            const float y = (t[(j * step) % Wavetables::kPoints] + 1.f) * 0.5f;
            // The 0.5 added to y - 1 is the symmetry still set from the square case.
            EXPECT_NEAR(got[j], (y - 1.f + 0.5f) * -0.5f, 1e-5) << "form " << c.f << " sample " << j;
        }
    }
    // Triangle with its peak at 0: no division by zero.
    rig.effect.parameters[F + 7] = form(1);
    rig.effect.parameters[F + 5] = 0.f;
    p.regeneratePreview(true, true);
    for (float v : rig.preview()) EXPECT_TRUE(std::isfinite(v));
}

// The marker is not the phase itself. Phase 0.5 gives 0.44 * 1.0738, about 0.4725; the low end
// gives 0 up to 0.02 and a tiny 0.0001 at 0.04; full phase stops at 0.95, short of the right edge.
TEST(LfoPanel, PhaseMarker) {
    struct Case { float phase; float marker; };
    for (const Case c : {Case{0.f, 0.f}, Case{0.02f, 0.f}, Case{0.04f, 0.0001f}, Case{0.5f, 0.44f * 1.0738f}, Case{1.f, 0.95f}})
        EXPECT_NEAR(LfoGUI::phaseMarker(c.phase), c.marker, 1e-6) << c.phase;
    LfoRig rig;
    rig.effect.parameters[F + 6] = 1.f;
    rig.panel->regeneratePreview(true, true);
    EXPECT_NEAR(rig.panel->getMarker(), 0.95f, 1e-6);
}

TEST(LfoPanel, TheFormChangesThePreviewPixels) {
    LfoRig rig(1.5f, 3);
    LfoGUI& p = *rig.panel;
    rig.effect.parameters[F + 6] = 0.3f;
    rig.effect.parameters[F + 1] = form(13);
    // The store already holds these values; the calls bring the controls and displays in line with
    // it before the picture is taken.
    for (int o : {1, 2, 3, 5, 6, 7, 8, 11, 12}) p.parameterChanged(F + o, rig.effect.parameters[F + o]);
    p.parameterChanged(F + 10, 85 * Section::kMenuStep);
    p.parameterChanged(F + 13, 145 * Section::kMenuStep);
    p.refreshGraphics();
    rig.frame->idle();
    rig.png("lfo_panel_sin.png");
    // The idle pass has to come before this, because the preview is computed there and an earlier
    // picture would show an outdated curve. The caller holds the bitmap and releases it with
    // forget() at the end.
    CBitmap* sine = rig.frame->renderToBitmap();
    rig.set(7, form(11));  // Bass_2
    rig.frame->idle();
    rig.png("lfo_panel_bass.png");
    CBitmap* bass = rig.frame->renderToBitmap();
    // Only the preview's own rectangle is compared, so the new form name in its display can't
    // account for the difference.
    const CRect r = p.getWaveDisplay(LfoGUI::kPreview)->getViewSize();
    int differ = 0;
    for (int y = int(r.top); y < int(r.bottom); ++y)
        for (int x = int(r.left); x < int(r.right); ++x) differ += !near(sine->getPixel(x, y), bass->getPixel(x, y), 8);
    EXPECT_GT(differ, 20);
    sine->forget();
    bass->forget();
}
