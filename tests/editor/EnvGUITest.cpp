// The envelope panel: places, sliders and knobs, the curve pictures stepped by clicks, and the two
// modulation target menus with their value maps.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "OscPanelRig.h"
#include "core/ParameterIndexes.h"
#include "editor/EnvGUI.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/CSlider.h"

using namespace edtest;

namespace {

// Destination ids are stored as id * kStep in a parameter's value.
constexpr float kStep = Section::kMenuStep;

// An envelope panel wired to a recording effect. The effect is declared before the rig because
// members are built in that order and the rig's constructor takes the effect.
struct EnvRig {
    FakeEffect effect;
    PanelRig rig;
    EnvGUI* panel;
    // The defaults give envelope 1: section 9 with its parameters starting at env1_first. Another
    // envelope needs both the section id and the first parameter changed together.
    explicit EnvRig(float scale = 1.f, int32_t sectionId = 9, int32_t first = P::env1_first) : rig(effect, scale, CRect(0, 0, 330, 200)) {
        rig.loadImages({6, 201, 302, 501, 703, 801, 802, 803, 804});
        // The parameter's text names the destination id it stores.
        effect.textRule = [](int32_t index, float value, const std::map<int, int>*) {
            // Truncation turns a stored value back into its id, for example 224 * kStep into
            // "=224". The tests compare these strings, so a display that was not refreshed shows
            // up as a wrong number.
            return "T" + std::to_string(index) + "=" + std::to_string(int(value * 999.99f));
        };
        panel = rig.build<EnvGUI>(sectionId, first, 6);
    }
    std::string shown(int32_t tag) const { return shownText(panel->getSymbolDisplay(tag)); }
    // Clicks a curve picture: press, then release.
    void click(int32_t curve) {
        // A full click is a move to 1 and back to 0. Tests count the writes afterwards to make
        // sure that only the press stores something.
        CKickButton* b = panel->getKickButton(EnvGUI::kFirstCurveButton + curve);
        PanelRig::move(b, 1.f);
        PanelRig::move(b, 0.f);
    }
};

}  // namespace

TEST(EnvGUI, ControlsSitAtTheirPlacesAtEveryScale) {
    for (float scale : {1.f, 1.5f, 2.f}) {
        EnvRig r(scale);
        EnvGUI* p = r.panel;
        // Scaled places are cut to whole pixels, not rounded: at scale 1.5 a y of 41 becomes 61.5
        // and then 61.
        auto at = [scale](double x, double y) { return CPoint(int(x * scale), int(y * scale)); };
        EXPECT_EQ(corner(p->getKnob(EnvGUI::kAmount1Knob)), at(208, 41));
        EXPECT_EQ(corner(p->getKnob(EnvGUI::kVelocity2Knob)), at(265, 104));
        EXPECT_EQ(corner(p->getSlider(EnvGUI::kFirstSlider)), at(15, 78));
        EXPECT_EQ(corner(p->getSlider(EnvGUI::kFirstSlider + 5)), at(155, 78));
        EXPECT_EQ(p->getSlider(EnvGUI::kFirstSlider + 2)->getViewSize().getHeight(), int(114 * scale));
        EXPECT_EQ(corner(p->getOptionMenu(EnvGUI::kTarget1Menu)), at(210, 15));
        EXPECT_EQ(corner(p->getOptionMenu(EnvGUI::kTarget2Menu)), at(210, 160));
        EXPECT_EQ(corner(p->getSymbolDisplay(EnvGUI::kTarget2Display)->getCell(0)), at(213, 164));
        EXPECT_EQ(p->getSymbolDisplay(EnvGUI::kTarget1Display)->getCellCount(), 12);
        EXPECT_EQ(corner(p->getMovieBitmap(EnvGUI::kFirstCurvePicture + 2)), at(85, 15));
        const CRect release = p->getKickButton(EnvGUI::kFirstCurveButton + 3)->getViewSize();
        // Each edge is scaled and cut by itself. At 1.5 the top 15 becomes 22 and the bottom 50
        // becomes 75, a height of 53, whereas scaling the height of 35 would give 52.
        EXPECT_EQ(release, CRect(int(141 * scale), int(15 * scale), int(179 * scale), int(50 * scale)));
        EXPECT_EQ(p->getOptionMenu(EnvGUI::kTarget1Menu)->getNbItemsPerColumn(), 23);
        EXPECT_FLOAT_EQ(p->getKnob(EnvGUI::kAmount1Knob)->getDefaultValue(), 0.5f);
    }
}

TEST(EnvGUI, SlidersAndKnobsStoreTheirOffsetsOfThisEnvelopeOnly) {
    // Envelope 3 is section 14 with its own parameters.
    EnvRig r(1.f, 14, P::env3_att);
    // Each slider gets its own value, 0.1 up to 0.6, so two sliders wired to each other's
    // parameters would fail the check below.
    for (int32_t i = 0; i < 6; ++i) PanelRig::move(r.panel->getSlider(EnvGUI::kFirstSlider + i), 0.1f * float(i + 1));
    const int32_t knobParameters[] = {P::env3_amt1, P::env3_vel1, P::env3_amt2, P::env3_vel2};
    for (int32_t k = 0; k < 4; ++k) PanelRig::move(r.panel->getKnob(k), 0.3f);
    for (int32_t c = 0; c < 4; ++c) r.click(c);
    // Entry 0 is "off"; choosing it still counts as a write, of the value 0.
    PanelRig::choose(r.panel->getOptionMenu(EnvGUI::kTarget2Menu), 0);
    std::set<int32_t> written;
    for (const auto& [index, value] : r.effect.setParameters) {
        EXPECT_GE(index, P::env3_att);
        EXPECT_LE(index, P::env3_vel2);
        written.insert(index);
    }
    // Six sliders, four knobs, four curves and one target menu make 15 different parameters. The
    // first target menu is left alone, so its parameter is not among them.
    EXPECT_EQ(written.size(), 15u);
    for (int32_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(r.rig.lastSet(P::env3_att + i), 0.1f * float(i + 1)) << i;
    for (int32_t index : knobParameters) EXPECT_FLOAT_EQ(r.rig.lastSet(index), 0.3f) << index;
    // Every stored value is accompanied by one status display, so both logs have the same length.
    EXPECT_EQ(r.effect.statusShown.size(), r.effect.setParameters.size());

    // From here on values arrive from the other side: parameterChanged has to move the matching
    // control.
    r.panel->parameterChanged(P::env3_sus, 0.8f);
    EXPECT_FLOAT_EQ(r.panel->getSlider(EnvGUI::kFirstSlider + 2)->getValue(), 0.8f);
    r.panel->parameterChanged(P::env3_amt2, 0.9f);
    EXPECT_FLOAT_EQ(r.panel->getKnob(EnvGUI::kAmount2Knob)->getValue(), 0.9f);
    // The panel must drop indexes outside its own envelope. Had it matched only the offset within
    // an envelope, the knob would now read 0.1.
    r.panel->parameterChanged(P::env1_amt2, 0.1f);  // envelope 1's
    EXPECT_FLOAT_EQ(r.panel->getKnob(EnvGUI::kAmount2Knob)->getValue(), 0.9f);
}

TEST(EnvGUI, CurvePicturesCycleThroughTheThreeShapes) {
    EnvRig r;
    // From "Lin": 0.5, 1.0, 0.0; a release stores nothing.
    for (float expected : {0.5f, 1.f, 0.f}) {
        const size_t before = r.effect.setParameters.size();
        r.click(0);
        // Press and release together add exactly one write.
        EXPECT_EQ(r.effect.setParameters.size(), before + 1);
        EXPECT_FLOAT_EQ(r.rig.lastSet(P::env1_att_crv), expected);
        EXPECT_FLOAT_EQ(r.panel->getMovieBitmap(EnvGUI::kFirstCurvePicture)->getValue(), expected);
    }
    // A stored 0.5 sets the counter to 1, so the next click stores 1.0.
    r.panel->parameterChanged(P::env1_rel_crv, 0.5f);
    // The counter follows the parameter, not just the clicks; otherwise the click after a preset
    // change would continue from an outdated shape. The picture's frame index equals the counter.
    EXPECT_EQ(r.panel->getCurveCounter(3), 1);
    EXPECT_EQ(r.panel->getMovieBitmap(EnvGUI::kFirstCurvePicture + 3)->getFrameIndex(), 1);
    r.click(3);
    EXPECT_FLOAT_EQ(r.rig.lastSet(P::env1_rel_crv), 1.f);
    EXPECT_EQ(r.panel->getMovieBitmap(EnvGUI::kFirstCurvePicture + 3)->getFrameIndex(), 2);
    r.panel->parameterChanged(P::env1_dec_crv, 1.f);
    // The stored 1.0 is the last shape, 1.0 * 2 = 2, so a further click would wrap to 0.
    EXPECT_EQ(r.panel->getCurveCounter(1), 2);
}

TEST(EnvGUI, TargetMenusStoreDestinationIdsAndShowTheParameterText) {
    EnvRig r;
    EnvGUI* p = r.panel;
    // "off": stores 0 and the display shows the parameter's text for it.
    PanelRig::choose(p->getOptionMenu(EnvGUI::kTarget1Menu), 0);
    EXPECT_FLOAT_EQ(r.rig.lastSet(P::env1_target1), 0.f);
    EXPECT_EQ(r.shown(EnvGUI::kTarget1Display), "T" + std::to_string(P::env1_target1) + "=0");
    // Osc1_Wave inside the Osc1 submenu (top-level entry 5, its entry 4): id 224.
    PanelRig::choose(p->getOptionMenu(EnvGUI::kTarget2Menu), 4, 5);
    // The stored value depends on the entry's destination id, not on its position: entry 4 of the
    // submenu stores 224, while top-level entry 4 below stores 228.
    EXPECT_FLOAT_EQ(r.rig.lastSet(P::env1_target2), 224 * kStep);
    EXPECT_EQ(r.shown(EnvGUI::kTarget2Display), "T" + std::to_string(P::env1_target2) + "=224");
    EXPECT_EQ(r.effect.statusShown.back(), P::env1_target2);
    // All_Osc_Pitch (top-level entry 4): id 228.
    PanelRig::choose(p->getOptionMenu(EnvGUI::kTarget1Menu), 4);
    EXPECT_FLOAT_EQ(r.rig.lastSet(P::env1_target1), 228 * kStep);
    // A parameter change shows its text and marks the entry in the menu.
    p->parameterChanged(P::env1_target1, 50 * kStep);
    EXPECT_EQ(r.shown(EnvGUI::kTarget1Display), "T" + std::to_string(P::env1_target1) + "=50");
}

TEST(EnvGUI, PictureReadsAsThePanel) {
    EnvRig r(2.f);
    // Replaces the rig's rule so that the picture shows readable names: id 45 reads "Cutoff_1" and
    // any other value "off".
    r.effect.textRule = [](int32_t index, float value, const std::map<int, int>*) {
        return std::string(int(value * 999.99f) == 45 ? "Cutoff_1" : "off");
    };
    // In parameter order from env1_first: the first six are the sliders. Only index 10 holds a
    // value that truncates to 45, so one target reads "Cutoff_1" and the other "off".
    const float values[16] = {0.1f, 0.4f, 0.7f, 0.3f, 0.5f, 0.45f, 0.f, 0.5f, 1.f, 0.5f, 45 * kStep, 0.8f, 0.5f, 0.f, 0.5f, 0.5f};
    for (int32_t i = 0; i < 16; ++i) r.panel->parameterChanged(P::env1_first + i, values[i]);
    EXPECT_TRUE(r.rig.png("panel_envelope_200.png"));
}

// The chosen destination is drawn by the symbol displays lying over the menus. A menu that drew
// its own text as well would show it twice in the same place.
TEST(EnvGUI, TargetMenusLeaveTheirEntriesToTheDisplays) {
    EnvRig r;
    for (int32_t tag : {EnvGUI::kTarget1Menu, EnvGUI::kTarget2Menu})
        EXPECT_FALSE(r.panel->getOptionMenu(tag)->isTextVisible()) << "menu " << tag;
}
