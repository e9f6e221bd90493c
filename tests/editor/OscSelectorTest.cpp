// The oscillator page switch with copy and paste, and the oscillator mixer with its lights.
#include <gtest/gtest.h>

#include <array>

#include "OscPanelRig.h"
#include "core/ParameterIndexes.h"
#include "editor/OscGUI.h"
#include "editor/OscMixer.h"
#include "editor/OscSelector.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/CMovieBitmap.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CSwitchBase.h"

using namespace edtest;

namespace {

// The order of the members matters: rig keeps a reference to effect, and members are destroyed in
// reverse order, so the frame and its views go while the effect still exists.
struct SelectorRig {
    FakeEffect effect;
    PanelRig rig;
    // Indexed by section id. The four oscillator pages take slots 3 to 6 and the other slots stay
    // null.
    std::array<Section*, 40> sections{};
    int32_t cell;
    OscSelector* selector;
    explicit SelectorRig(int32_t selected = 0, float scale = 1.f) : rig(effect, scale), cell(selected) {
        // Images have to be loaded before any build call, because build asks the effect for the
        // background and takes the panel's size from it.
        rig.loadImages({2, 3, 4, 5, 101, 201, 301, 302, 401, 402, 403, 404, 405, 422, 601, 701, 702});
        selector = rig.build<OscSelector>(1, 0, -1);
        // The pages are built by the editor but put into the frame by the selector.
        for (int32_t page = 0; page < 4; ++page) sections[3 + page] = rig.build<OscGUI>(3 + page, 25 + 19 * page, 2 + page, false);
    }
    // Pages that were never attached have no frame to free them.
    ~SelectorRig() {
        // This body runs before rig is destroyed, so attached pages still exist when their parent
        // is checked; the frame frees those afterwards.
        for (int32_t page = 0; page < 4; ++page)
            if (sections[3 + page] && !sections[3 + page]->getParentView()) sections[3 + page]->forget();
    }
    // Returns the page only when exactly one is visible. Otherwise the result is negative and can
    // match no page: -1 when none is shown, -3 for two, -5 for all four.
    int32_t visiblePage() const {
        int32_t shown = -1, count = 0;
        for (int32_t page = 0; page < 4; ++page)
            if (sections[3 + page]->isVisible()) shown = page, ++count;
        return count == 1 ? shown : -1 - count;
    }
    float switchValue() const { return selector->getHorizontalSwitch(OscSelector::kPageSwitch)->getValue(); }
};

}  // namespace

TEST(OscSelector, ControlsSitAtTheirPlaces) {
    for (float scale : {1.f, 1.5f, 2.f}) {
        SelectorRig r(0, scale);
        EXPECT_EQ(corner(r.selector->getHorizontalSwitch(OscSelector::kPageSwitch)), CPoint(0, 0));
        // Expected places are truncated, not rounded: at scale 1.5 the copy button's 147 becomes
        // 220.5 and then 220, and its 1 becomes 1.
        EXPECT_EQ(corner(r.selector->getKickButton(OscSelector::kCopyButton)), CPoint(int(147 * scale), int(1 * scale)));
        EXPECT_EQ(corner(r.selector->getKickButton(OscSelector::kPasteButton)), CPoint(int(190 * scale), int(1 * scale)));
    }
}

TEST(OscSelector, AttachShowsTheRememberedPageAndAddsThePanels) {
    SelectorRig r(2);
    r.selector->attachPages(r.sections.data(), &r.cell);
    EXPECT_EQ(r.visiblePage(), 2);
    // The four pages divide the switch's range into thirds, so page 2 stands at 2/3.
    EXPECT_FLOAT_EQ(r.switchValue(), 2 * 0.33333334f);
    for (int32_t page = 0; page < 4; ++page) EXPECT_EQ(r.sections[3 + page]->getParentView(), r.rig.frame) << page;
}

TEST(OscSelector, SwitchSelectsPagesAndForeignPagesAreIgnored) {
    SelectorRig r;
    r.selector->selectPage(1);  // before attachPages: no cell yet
    EXPECT_EQ(r.cell, 0);
    r.selector->attachPages(r.sections.data(), &r.cell);
    struct Case { float v; int32_t page; };
    // 0.25 and 0.5 lie between two positions and give the lower page, yet 0.6666, a little under
    // 2/3, must still give page 2. Rounding 3 x 0.25 would give 1, and cutting 3 x 0.6666 = 1.9998
    // would give 1, so neither plain rule passes. Each step also leaves the page shown before it.
    for (const Case& c : {Case{1.f, 3}, Case{0.25f, 0}, Case{0.5f, 1}, Case{0.6666f, 2}, Case{0.f, 0}}) {
        PanelRig::move(r.selector->getHorizontalSwitch(OscSelector::kPageSwitch), c.v);
        EXPECT_EQ(r.cell, c.page) << c.v;
        EXPECT_EQ(r.visiblePage(), c.page) << c.v;
    }
    r.selector->selectPage(3);
    EXPECT_FLOAT_EQ(r.switchValue(), 1.f);
    // The nearest values outside 0 to 3 on both sides; the remembered page and the shown one both
    // stay at 3.
    for (int32_t foreign : {4, -1}) {
        r.selector->selectPage(foreign);
        EXPECT_EQ(r.cell, 3);
        EXPECT_EQ(r.visiblePage(), 3);
    }
}

TEST(OscSelector, CopyOnOneOscillatorPastesOntoAnother) {
    SelectorRig r;
    r.selector->attachPages(r.sections.data(), &r.cell);
    CKickButton* copy = r.selector->getKickButton(OscSelector::kCopyButton);
    CKickButton* paste = r.selector->getKickButton(OscSelector::kPasteButton);
    // Paste before any copy does nothing.
    PanelRig::move(paste, 1.f);
    EXPECT_TRUE(r.effect.setParameters.empty());
    EXPECT_FALSE(r.selector->hasClipboard());

    // Each parameter gets its own value, 0.01 to 0.19, so a paste that shifts or swaps entries is
    // noticed.
    for (int32_t i = 0; i < P::osc_stride; ++i) r.effect.parameters[P::osc2_type + i] = 0.01f * float(i + 1);
    r.selector->selectPage(1);
    PanelRig::move(copy, 0.f);  // a release copies nothing
    EXPECT_FALSE(r.selector->hasClipboard());
    PanelRig::move(copy, 1.f);
    EXPECT_TRUE(r.selector->hasClipboard());
    r.selector->selectPage(3);
    PanelRig::move(paste, 1.f);
    // The sizes are asserted because the loop below indexes both lists. A paste reports each value
    // twice, as a parameter write and as a message for the editor.
    ASSERT_EQ(r.effect.setParameters.size(), 19u);
    ASSERT_EQ(r.effect.toEditor.size(), 19u);
    for (int32_t i = 0; i < 19; ++i) {
        EXPECT_EQ(r.effect.setParameters[i].first, P::osc4_type + i);
        EXPECT_FLOAT_EQ(r.effect.setParameters[i].second, 0.01f * float(i + 1));
        EXPECT_EQ(r.effect.toEditor[i].type, 49);
        EXPECT_EQ(r.effect.toEditor[i].index, P::osc4_type + i);
        EXPECT_FLOAT_EQ(r.effect.toEditor[i].value, 0.01f * float(i + 1));
    }
    EXPECT_TRUE(r.effect.statusShown.empty()) << "paste shows no status";
    // The editor's next idle hands the messages to the oscillator 4 panel.
    auto* osc4 = static_cast<OscGUI*>(r.sections[6]);
    for (const ToUIMessage& m : r.effect.toEditor) osc4->parameterChanged(m.index, m.value);
    // 0.05 is the value at offset 4 and 0.19 the one at offset 18, the last of the block.
    EXPECT_FLOAT_EQ(osc4->getKnob(OscGUI::kCtrlAKnob)->getValue(), 0.05f);
    EXPECT_FLOAT_EQ(osc4->getKnob(OscGUI::kMixToKnob)->getValue(), 0.19f);
}

namespace {
struct MixerRig {
    FakeEffect effect;
    PanelRig rig;
    OscMixer* mixer;
    explicit MixerRig(float scale = 1.f) : rig(effect, scale) {
        rig.loadImages({301, 423, 424, 602});
        mixer = rig.build<OscMixer>(2, 21, -1);
    }
};
}  // namespace

TEST(OscMixer, ControlsSitAtTheirPlaces) {
    for (float scale : {1.f, 1.5f, 2.f}) {
        MixerRig r(scale);
        // Tags run in groups of four: knobs from 0, switches from 4, lights from 8. Columns are 57
        // pixels apart at 100 %, so knob 3 sits at 20 + 3 x 57 = 191.
        EXPECT_EQ(corner(r.mixer->getKnob(0)), CPoint(int(20 * scale), 0));
        EXPECT_EQ(corner(r.mixer->getKnob(3)), CPoint(int(191 * scale), 0));
        // Switch and light beside their knob, inside the strip above the oscillator panel.
        EXPECT_EQ(corner(r.mixer->getOnOffButton(4)), CPoint(int(57 * scale), int(2 * scale)));
        EXPECT_EQ(corner(r.mixer->getOnOffButton(7)), CPoint(int(228 * scale), int(2 * scale)));
        EXPECT_EQ(corner(r.mixer->getMovieBitmap(9)), CPoint(int(119 * scale), int(24 * scale)));
        EXPECT_FLOAT_EQ(r.mixer->getKnob(2)->getDefaultValue(), 0.5f);
    }
}

TEST(OscMixer, LevelsAndSwitchesStoreTheirParameters) {
    MixerRig r;
    for (int32_t k = 0; k < 4; ++k) {
        PanelRig::move(r.mixer->getKnob(k), 0.25f);
        EXPECT_FLOAT_EQ(r.rig.lastSet(P::mix_osc1 + k), 0.25f);
        PanelRig::move(r.mixer->getOnOffButton(4 + k), 1.f);
        EXPECT_FLOAT_EQ(r.rig.lastSet(P::osc1_mute + k), 1.f);
    }
    // Each move shows the status of the moved parameter, so levels and mutes alternate as in the
    // loop.
    EXPECT_EQ(r.effect.statusShown, (std::vector<int32_t>{21, 438, 22, 439, 23, 440, 24, 441}));
    r.mixer->parameterChanged(P::osc3_mute, 0.f);
    EXPECT_FLOAT_EQ(r.mixer->getOnOffButton(6)->getValue(), 0.f);
    r.mixer->parameterChanged(P::osc1_type, 0.9f);  // not the mixer's
    EXPECT_FLOAT_EQ(r.mixer->getKnob(3)->getValue(), 0.25f);
}

TEST(OscMixer, LightShowsOffBarelyOnAndOn) {
    MixerRig r;
    struct Case { float level; int frame; };
    // Frame numbers do not rise with the level: 0 is off, 2 is barely on up to and including 0.03,
    // and 1 is anything above. Zero comes after lit levels, so the light must also go out again.
    for (const Case& c : {Case{0.02f, 2}, Case{0.5f, 1}, Case{0.f, 0}, Case{0.03f, 2}, Case{0.031f, 1}}) {
        PanelRig::move(r.mixer->getKnob(1), c.level);
        EXPECT_EQ(r.mixer->getMovieBitmap(9)->getFrameIndex(), c.frame) << c.level;
        // The same level arrives as a host change on oscillator 4, which must move the knob as
        // well as its light.
        r.mixer->parameterChanged(P::mix_osc4, c.level);
        EXPECT_EQ(r.mixer->getMovieBitmap(11)->getFrameIndex(), c.frame) << c.level;
        EXPECT_FLOAT_EQ(r.mixer->getKnob(3)->getValue(), c.level);
    }
}

TEST(OscSelector, PictureReadsAsSelectorAndMixer) {
    FakeEffect effect;
    PanelRig rig(effect, 2.f, CRect(0, 0, 260, 90));
    rig.loadImages({101, 402, 403, 301, 423, 424, 602});
    auto* selector = rig.build<OscSelector>(1, 0, -1);
    // Built by hand because the rig's build places panels at (0, 0), where the selector already
    // is. The coordinates are already scaled: 520 x 180 is the frame's 260 x 90 at 200 %.
    auto* mixer = new OscMixer(&effect, 2, 21, CRect(0, 40, 520, 180), rig.frame, nullptr);
    rig.frame->addView(mixer);
    // Only the picture of the switch is set; without valueChanged the selector, which has no pages
    // here, is not told.
    selector->getHorizontalSwitch(OscSelector::kPageSwitch)->setValue(1.f / 3.f);
    // Oscillator 3 gets level 0 and mute value 0, so the picture shows both states side by side.
    for (int32_t k = 0; k < 4; ++k) mixer->parameterChanged(P::mix_osc1 + k, k == 2 ? 0.f : 0.2f * float(k + 1));
    for (int32_t k = 0; k < 4; ++k) mixer->parameterChanged(P::osc1_mute + k, k == 2 ? 0.f : 1.f);
    // The test checks only that the image was written; its look is judged by eye.
    EXPECT_TRUE(rig.png("panel_osc_selector_mixer_200.png"));
}
