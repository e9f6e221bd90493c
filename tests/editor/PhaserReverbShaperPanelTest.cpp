// The phaser, reverb and shaper pages: their controls at their places at every scale, the table
// binding in both directions, the mode menu with its overlay knob and display, and the reverb's
// pre-delay knob that serves the free time or, while synced, the note value.
#include <gtest/gtest.h>

#include "FxPanelRig.h"
#include "core/ParameterIndexes.h"
#include "editor/panels/PhsGUI.h"
#include "editor/panels/RevGUI.h"
#include "editor/panels/ShpGUI.h"

using namespace edtest;

namespace {

constexpr float kStep = Section::kMenuStep;

struct PanelKind {
    const char* name;
    int32_t sectionId;
    PanelLayout::SectionMaker maker;
    int32_t menuTag, knobTag, displayTag;
    int32_t modes;
    int32_t perColumn;
};
const PanelKind kShaper{"shaper", ShpGUI::kSectionId, ShpGUI::make, 7, 6, 8, 11, 6};
const PanelKind kPhaser{"phaser", PhsGUI::kSectionId, PhsGUI::make, 8, 6, 9, 9, 9};
const PanelKind kReverb{"reverb", RevGUI::kSectionId, RevGUI::make, 7, 6, 8, 7, 8};

}  // namespace

TEST(PhaserReverbShaperPanels, BuildAtEveryScaleWithTheirControlsInPlace) {
    struct Case { const PanelKind& kind; std::vector<Spot> spots; };
    const Case cases[] = {
        {kShaper,
         {{Spot::Knob, 0, 301, 63, 16, 69, 243},
          {Spot::Knob, 3, 301, 63, 73, 138, 246},
          {Spot::Knob, 5, 301, 63, 130, 138, 248},
          {Spot::Knob, 6, 702, 1, 70, 22, 241},
          {Spot::Menu, 7, 701, 1, 18, 22, -1},
          {Spot::Display, 8, 201, 94, 23, 31, -1},
          {Spot::OnOff, 9, 417, 2, 99, 27, 242},
          {Spot::OnOff, 10, 418, 2, 142, 27, 249}}},
        {kPhaser,
         {{Spot::Knob, 1, 302, 63, 73, 69, 252},
          {Spot::Knob, 3, 301, 63, 73, 138, 255},
          {Spot::Knob, 4, 301, 63, 16, 138, 254},
          {Spot::Knob, 6, 702, 1, 70, 22, 250},
          {Spot::OnOff, 7, 419, 2, 121, 27, 257},
          {Spot::Menu, 8, 701, 1, 18, 22, -1},
          {Spot::Display, 9, 201, 94, 23, 31, -1}}},
        {kReverb,
         {{Spot::Knob, 0, 301, 63, 16, 69, 281},
          {Spot::Knob, 3, 301, 63, 16, 138, 285},
          {Spot::Knob, 4, 302, 63, 73, 138, 286},
          {Spot::Knob, 6, 702, 1, 154, 22, 279},
          {Spot::Menu, 7, 701, 1, 102, 22, -1},
          {Spot::Display, 8, 201, 94, 107, 31, -1},
          {Spot::OnOff, 9, 407, 2, 22, 27, 280}}},
    };
    for (const Case& c : cases)
        for (int32_t si = 1; si <= 3; ++si) {
            SCOPED_TRACE(c.kind.name);
            FxPanelRig rig(c.kind.sectionId, c.kind.maker, si, si - 1);
            checkSpots(rig, c.spots);
            COptionMenu* menu = rig.panel->getOptionMenu(c.kind.menuTag);
            EXPECT_EQ(menu->getNbEntries(), c.kind.modes);
            EXPECT_EQ(menu->getNbItemsPerColumn(), c.kind.perColumn);
            EXPECT_EQ(menu->getMenuStyle(), 5120);
            EXPECT_EQ(rig.panel->getSymbolDisplay(c.kind.displayTag)->getCellCount(), 8);
        }
}

TEST(PhaserReverbShaperPanels, KnobsAndButtonsStoreTheirParameterAndFollowIt) {
    struct Row { const PanelKind& kind; int32_t tag; bool button; int32_t parameter; };
    const Row rows[] = {
        {kShaper, 0, false, 243}, {kShaper, 1, false, 244}, {kShaper, 2, false, 245}, {kShaper, 3, false, 246},
        {kShaper, 4, false, 247}, {kShaper, 5, false, 248}, {kShaper, 9, true, 242},   {kShaper, 10, true, 249},
        {kPhaser, 0, false, 251}, {kPhaser, 1, false, 252}, {kPhaser, 2, false, 253}, {kPhaser, 3, false, 255},
        {kPhaser, 4, false, 254}, {kPhaser, 5, false, 256}, {kPhaser, 7, true, 257},
        {kReverb, 1, false, 283}, {kReverb, 2, false, 284}, {kReverb, 3, false, 285}, {kReverb, 4, false, 286},
        {kReverb, 5, false, 287},
    };
    for (const Row& r : rows) {
        FxPanelRig rig(r.kind.sectionId, r.kind.maker);
        CControl* control = r.button ? static_cast<CControl*>(rig.panel->getOnOffButton(r.tag)) : rig.panel->getKnob(r.tag);
        FxPanelRig::turn(control, r.button ? 1.f : 0.37f);
        EXPECT_EQ(rig.lastStored(), std::make_pair(r.parameter, r.button ? 1.f : 0.37f)) << r.kind.name << " tag " << r.tag;
        EXPECT_EQ(rig.effect.statusShown.back(), r.parameter);
        rig.panel->parameterChanged(r.parameter, r.button ? 0.f : 0.81f);
        EXPECT_FLOAT_EQ(control->getValue(), r.button ? 0.f : 0.81f) << r.kind.name << " tag " << r.tag;
        EXPECT_EQ(rig.effect.setParameters.size(), 1u);
    }
}

TEST(PhaserReverbShaperPanels, TheOverlayKnobAndTheMenuChooseTheModeAndShowItsName) {
    {
        FxPanelRig rig(kPhaser.sectionId, kPhaser.maker);
        CKnob* knob = rig.panel->getKnob(kPhaser.knobTag);
        // 9 x 0.5 x 0.001 = 0.0045: entry int(0.0045 x 999.99) = 4, five stages.
        FxPanelRig::turn(knob, 0.5f);
        EXPECT_EQ(rig.lastStored().first, 250);
        EXPECT_FLOAT_EQ(rig.lastStored().second, 0.0045f);
        EXPECT_EQ(displayed(rig.panel->getSymbolDisplay(kPhaser.displayTag)), "5 stages");
        EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
        EXPECT_EQ(rig.panel->getOptionMenu(kPhaser.menuTag)->getCurrentIndex(), 4);
        FxPanelRig::turn(knob, 1.f);
        EXPECT_EQ(displayed(rig.panel->getSymbolDisplay(kPhaser.displayTag)), "vowelHi") << "the top of the knob is the last mode";
    }
    {
        FxPanelRig rig(kShaper.sectionId, kShaper.maker);
        FxPanelRig::choose(rig.panel->getOptionMenu(kShaper.menuTag), 2);
        EXPECT_EQ(rig.lastStored(), std::make_pair(241, 2 * kStep));
        EXPECT_EQ(rig.effect.statusShown.back(), 241);
        EXPECT_EQ(displayed(rig.panel->getSymbolDisplay(kShaper.displayTag)), "hard");
        EXPECT_FLOAT_EQ(rig.panel->getKnob(kShaper.knobTag)->getValue(), 2 * kStep * 1000.f / 11.f);
        // The host's mode: menu, knob and display follow; the cells wait for the next redraw.
        rig.panel->parameterChanged(241, 9 * kStep);
        CSymbolDisplay* d = rig.panel->getSymbolDisplay(kShaper.displayTag);
        EXPECT_EQ(displayed(d), "flt+dcm");
        EXPECT_TRUE(d->getCell(0)->isDirty());
        EXPECT_FLOAT_EQ(rig.panel->getKnob(kShaper.knobTag)->getValue(), 9 * kStep * 1000.f / 11.f);
        EXPECT_EQ(rig.effect.setParameters.size(), 1u);
    }
    {
        FxPanelRig rig(kReverb.sectionId, kReverb.maker);
        rig.panel->parameterChanged(279, 5 * kStep);
        EXPECT_EQ(displayed(rig.panel->getSymbolDisplay(kReverb.displayTag)), "dmension");
    }
}

TEST(ReverbPanel, ThePreDelayKnobServesTheNoteValueWhileSynced) {
    FxPanelRig rig(RevGUI::kSectionId, RevGUI::make);
    rig.effect.textRule = [](int32_t i, float v, const std::map<int, int>* m) { return parameterValueText(i, v, m); };
    rig.effect.parameters = {{280, 0.f}, {281, 0.4f}, {282, 6 * kStep}};
    CKnob* knob = rig.panel->getKnob(RevGUI::kPreTimeKnob);
    COnOffButton* sync = rig.panel->getOnOffButton(RevGUI::kSyncButton);

    FxPanelRig::turn(knob, 0.3f);
    EXPECT_EQ(rig.lastStored(), std::make_pair(281, 0.3f)) << "free pre-delay while not synced";

    FxPanelRig::turn(sync, 1.f);
    EXPECT_EQ(rig.lastStored(), std::make_pair(280, 1.f));
    EXPECT_FLOAT_EQ(knob->getValue(), 6 * kStep * 1000.f * 0.04761905f);
    EXPECT_EQ(knob->getParameterIndex(), 282);

    FxPanelRig::turn(knob, 1.f);
    EXPECT_EQ(rig.lastStored().first, 282);
    EXPECT_FLOAT_EQ(rig.lastStored().second, 0.021f);
    EXPECT_EQ(rig.effect.statusShown.back(), 282);
    char text[32];
    rig.effect.getParameterText(P::rev_pretimeS, 0.021f, text, 32, nullptr);
    EXPECT_STREQ(text, "16/1");

    // Host changes: the note value moves the knob only while the instance is synced.
    rig.effect.parameters[280] = 0.f;
    rig.panel->parameterChanged(282, 2 * kStep);
    EXPECT_FLOAT_EQ(knob->getValue(), 1.f) << "sync is off in the instance: left alone";
    rig.effect.parameters[280] = 1.f;
    rig.panel->parameterChanged(282, 2 * kStep);
    EXPECT_FLOAT_EQ(knob->getValue(), 2 * kStep * 1000.f * 0.04761905f);
    rig.panel->parameterChanged(281, 0.9f);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.9f) << "the free time moves it whether or not synced";

    // The host turns sync off: back to the free time without writing anything.
    size_t stored = rig.effect.setParameters.size();
    rig.panel->parameterChanged(280, 0.f);
    EXPECT_FLOAT_EQ(sync->getValue(), 0.f);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.4f);
    EXPECT_EQ(knob->getParameterIndex(), 281);
    EXPECT_EQ(rig.effect.setParameters.size(), stored);
}
