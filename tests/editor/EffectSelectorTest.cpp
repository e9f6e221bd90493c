// The effect selector: its switch and buttons at their places, the switch choosing which of the
// five effect pages is visible (kept in the editor's cell across rebuilds), and the five effect
// switches writing the effects' mute parameters.
#include <gtest/gtest.h>

#include <array>

#include "FxPanelRig.h"
#include "core/ParameterIndexes.h"
#include "editor/panels/ChrGUI.h"
#include "editor/panels/DelGUI.h"
#include "editor/panels/FxSelector.h"
#include "editor/panels/PhsGUI.h"
#include "editor/panels/RevGUI.h"
#include "editor/panels/ShpGUI.h"

using namespace edtest;

namespace {

// The selector in its rig plus the five effect pages made by their layout factories.
struct SelectorRig : FxPanelRig {
    // Indexed by section id, so the pages land in slots 26 to 30; slots not filled here stay null.
    std::array<Section*, PanelLayout::kSectionCount> table{};
    explicit SelectorRig(int32_t scaleIndex = 1) : FxPanelRig(FxSelector::kSectionId, FxSelector::make, scaleIndex) {
        // The order matters: maker i builds section 26 + i, so ShpGUI becomes page 26 and RevGUI
        // page 30. The tests below rely on this pairing when they turn a cell value into an id.
        const PanelLayout::SectionMaker makers[] = {ShpGUI::make, PhsGUI::make, ChrGUI::make, DelGUI::make, RevGUI::make};
        for (int32_t i = 0; i < 5; ++i) PanelLayout::create(26 + i, table.data(), &effect, frame, scale, false, makers[i]);
        table[FxSelector::kSectionId] = panel;
    }
    // The cast holds because the base class was told to build its panel with FxSelector::make.
    FxSelector* selector() { return static_cast<FxSelector*>(panel); }
    // The page ids that are visible.
    std::vector<int32_t> visiblePages() const {
        // Ids come out in ascending order, so a test can compare the whole list and also catch a
        // second page left visible.
        std::vector<int32_t> v;
        for (int32_t id = 26; id <= 30; ++id)
            if (table[size_t(id)]->isVisible()) v.push_back(id);
        return v;
    }
};

}  // namespace

TEST(EffectSelector, BuildsAtEveryScaleWithItsControlsInPlace) {
    for (int32_t si = 1; si <= 3; ++si) {
        FxPanelRig rig(FxSelector::kSectionId, FxSelector::make, si);
        // Tags 0 to 4 are the buttons and 5 is the switch. The switch's row ends in -1 where the
        // buttons name a parameter, as it has none to write.
        checkSpots(rig, {
            {Spot::HSwitch, 5, 104, 5, 0, 0, -1},
            {Spot::OnOff, 0, 432, 2, 2, 20, P::shp_mute},
            {Spot::OnOff, 2, 432, 2, 70, 20, P::chr_mute},
            {Spot::OnOff, 4, 432, 2, 138, 20, P::rev_mute},
        });
        EXPECT_EQ(rig.panel->getHorizontalSwitch(5)->getPositions(), 5);
    }
}

TEST(EffectSelector, AttachingAddsThePagesAndShowsTheRememberedOne) {
    SelectorRig rig;
    int32_t cell = 3;
    for (int32_t id = 26; id <= 30; ++id) EXPECT_FALSE(rig.frame->isChild(rig.table[size_t(id)])) << "the layout leaves them to the selector";
    // The selector gets the cell's address, not its value: it reads the page to show from it and
    // later stores the chosen page there. The cell must outlive the selector's use of it.
    rig.selector()->attachPages(rig.table.data(), &cell);
    for (int32_t id = 26; id <= 30; ++id) EXPECT_TRUE(rig.frame->isChild(rig.table[size_t(id)])) << id;
    EXPECT_EQ(rig.visiblePages(), std::vector<int32_t>{29}) << "page 3 is the delay";
    // With five positions the steps are a quarter apart, so page 3 puts the switch at 3 / 4 =
    // 0.75.
    EXPECT_FLOAT_EQ(rig.panel->getHorizontalSwitch(5)->getValue(), 0.75f);
    EXPECT_TRUE(rig.effect.setParameters.empty());
}

TEST(EffectSelector, TheSwitchChoosesThePageWithoutWritingAParameter) {
    SelectorRig rig;
    int32_t cell = 0;
    rig.selector()->attachPages(rig.table.data(), &cell);
    struct Case { float v; int32_t page; };
    // The in-between values pin down the conversion: truncating v * 4 would give 3 for 0.99, and
    // rounding it would give 1 for 0.2, yet 4 and 0 are expected. Starting at 1 makes the
    // following 0 a real change of page.
    const Case cases[] = {{1.f, 4}, {0.f, 0}, {0.2f, 0}, {0.25f, 1}, {0.5f, 2}, {0.75f, 3}, {0.99f, 4}};
    for (const Case& c : cases) {
        FxPanelRig::turn(rig.panel->getHorizontalSwitch(5), c.v);
        EXPECT_EQ(cell, c.page) << c.v;
        EXPECT_EQ(rig.visiblePages(), std::vector<int32_t>{26 + c.page}) << c.v;
    }
    EXPECT_TRUE(rig.effect.setParameters.empty());
    // A click on the second segment through the frame.
    CControl* sw = rig.panel->getHorizontalSwitch(5);
    CRect r = sw->getFrameRect();
    // One and a half fifths of the width is the middle of the second segment, which is index 1 and
    // page 27. The loop left the cell at 4, so the 1 can only come from this click.
    CPoint at(r.left + r.getWidth() * 1.5 / 5, r.top + 3);
    rig.frame->onMouseDown(at, CButtonState(kLButton));
    rig.frame->onMouseUp(at, CButtonState(kLButton));
    EXPECT_EQ(cell, 1);
    EXPECT_EQ(rig.visiblePages(), std::vector<int32_t>{27});
}

TEST(EffectSelector, TheButtonsTurnTheEffectsOnAndOffThroughTheirParameters) {
    SelectorRig rig;
    int32_t cell = 2;
    rig.selector()->attachPages(rig.table.data(), &cell);
    for (int32_t k = 0; k < 5; ++k) {
        COnOffButton* b = rig.panel->getOnOffButton(k);
        // Starts from off, so that the toggle below must give 1.
        b->setValue(0.f);
        // A click toggles the button; its value goes to the effect's switch (1 turns it off).
        CRect r = b->getFrameRect();
        CPoint at(r.left + 3, r.top + 3);
        rig.frame->onMouseDown(at, CButtonState(kLButton));
        rig.frame->onMouseUp(at, CButtonState(kLButton));
        // Button k writes shp_mute + k, which needs the five mute parameters to stay consecutive
        // and in the order of the pages.
        EXPECT_EQ(rig.lastStored(), std::make_pair(P::shp_mute + k, 1.f)) << k;
        EXPECT_EQ(rig.effect.statusShown.back(), P::shp_mute + k);
        FxPanelRig::turn(b, 0.f);
        EXPECT_EQ(rig.lastStored(), std::make_pair(P::shp_mute + k, 0.f)) << k;
        EXPECT_EQ(rig.visiblePages(), std::vector<int32_t>{28}) << "the page stays";
        // The host's value reaches the button without writing back.
        size_t stored = rig.effect.setParameters.size();
        // This leaves each button at 1, which the check after the loop depends on.
        rig.panel->parameterChanged(P::shp_mute + k, 1.f);
        EXPECT_FLOAT_EQ(b->getValue(), 1.f);
        EXPECT_EQ(rig.effect.setParameters.size(), stored);
    }
    // These are the neighbours just outside the five mute parameters. All buttons stand at 1, so a
    // 0 that slipped through to one of them would show.
    rig.panel->parameterChanged(P::rev_mute + 1, 0.f);
    rig.panel->parameterChanged(P::shp_mute - 1, 0.f);
    for (int32_t k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(rig.panel->getOnOffButton(k)->getValue(), 1.f) << "other indexes are ignored";
}

TEST(EffectSelector, TheSamePageIsShownAgainAfterARebuild) {
    int32_t cell = 0;  // the editor's cell outlives the sections
    {
        // The inner scope destroys the first rig before the second is built, so the cell is the
        // only thing carried over. The second rig also uses another scale index, as after a change
        // of size.
        SelectorRig rig(1);
        rig.selector()->attachPages(rig.table.data(), &cell);
        FxPanelRig::turn(rig.panel->getHorizontalSwitch(5), 1.f);
    }
    SelectorRig rebuilt(3);
    rebuilt.selector()->attachPages(rebuilt.table.data(), &cell);
    // Turning the switch to 1 stored 4 in the cell, hence page 26 + 4 and a switch value of 4 / 4.
    EXPECT_EQ(rebuilt.visiblePages(), std::vector<int32_t>{30});
    EXPECT_FLOAT_EQ(rebuilt.panel->getHorizontalSwitch(5)->getValue(), 1.f);
}
