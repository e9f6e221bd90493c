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

// Runs the shaper, phaser and reverb pages in an offscreen rig and checks layout, parameter
// binding and mode choice from shared tables, then the behaviour special to the reverb's pre-delay
// and the shaper's switches. A turned knob or chosen entry must end as a stored parameter in the
// fake effect; a change from the host takes the opposite path through parameterChanged and must
// move the controls without storing anything. Menu entry n is stored as n times kStep, and the
// overlay knob spreads the same entries over its whole travel.
constexpr float kStep = Section::kMenuStep;

// What the shared tests need to know of a page. Tags mean something only together with their page:
// 7 is the menu on the shaper and the reverb, but an on/off button on the phaser.
struct PanelKind {
    const char* name;
    int32_t sectionId;
    PanelLayout::SectionMaker maker;
    // These three controls present one mode parameter, so a change through any path has to keep
    // them in agreement.
    int32_t menuTag, knobTag, displayTag;
    int32_t modes;
    int32_t perColumn;
};
// Eleven modes at six a column make two columns; the phaser's nine at nine and the reverb's seven
// at eight fit in one.
const PanelKind kShaper{"shaper", ShpGUI::kSectionId, ShpGUI::make, 7, 6, 8, 11, 6};
const PanelKind kPhaser{"phaser", PhsGUI::kSectionId, PhsGUI::make, 8, 6, 9, 9, 9};
const PanelKind kReverb{"reverb", RevGUI::kSectionId, RevGUI::make, 7, 6, 8, 7, 8};

}  // namespace

TEST(PhaserReverbShaperPanels, BuildAtEveryScaleWithTheirControlsInPlace) {
    struct Case { const PanelKind& kind; std::vector<Spot> spots; };
    // The last field is the bound parameter. Menu and display rows carry -1, and the mode
    // parameter stands on the overlay knob's row instead.
    const Case cases[] = {
        {kShaper,
         {{Spot::Knob, 0, 301, 63, 16, 69, P::shp_drive},
          {Spot::Knob, 3, 301, 63, 73, 138, P::shp_hicut},
          {Spot::Knob, 5, 301, 63, 130, 138, P::shp_wet},
          {Spot::Knob, 6, 702, 1, 70, 22, P::shp_mode},
          {Spot::Menu, 7, 701, 1, 18, 22, -1},
          {Spot::Display, 8, 201, 94, 23, 31, -1},
          {Spot::OnOff, 9, 417, 2, 99, 27, P::shp_band},
          {Spot::OnOff, 10, 418, 2, 142, 27, P::shp_hq}}},
        {kPhaser,
         {{Spot::Knob, 1, 302, 63, 73, 69, P::phs_fback},
          {Spot::Knob, 3, 301, 63, 73, 138, P::phs_depth},
          {Spot::Knob, 4, 301, 63, 16, 138, P::phs_rate},
          {Spot::Knob, 6, 702, 1, 70, 22, P::phs_stages},
          {Spot::OnOff, 7, 419, 2, 121, 27, P::phs_pre},
          {Spot::Menu, 8, 701, 1, 18, 22, -1},
          {Spot::Display, 9, 201, 94, 23, 31, -1}}},
        {kReverb,
         {{Spot::Knob, 0, 301, 63, 16, 69, P::rev_pretime},
          {Spot::Knob, 3, 301, 63, 16, 138, P::rev_decay},
          {Spot::Knob, 4, 302, 63, 73, 138, P::rev_color},
          {Spot::Knob, 6, 702, 1, 154, 22, P::rev_mode},
          {Spot::Menu, 7, 701, 1, 102, 22, -1},
          {Spot::Display, 8, 201, 94, 107, 31, -1},
          {Spot::OnOff, 9, 407, 2, 22, 27, P::rev_sync}}},
    };
    for (const Case& c : cases)
        for (int32_t si = 1; si <= 3; ++si) {
            SCOPED_TRACE(c.kind.name);
            // The theme moves along with the scale, so three builds a page cover scales 1 to 3 and
            // themes 0 to 2.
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
    // The mode knobs, the reverb's pre-delay knob and its sync button are left out: they convert
    // their value or change which parameter is served, and have tests of their own.
    const Row rows[] = {
        {kShaper, 0, false, P::shp_drive},  {kShaper, 1, false, P::shp_bit},   {kShaper, 2, false, P::shp_sr},
        {kShaper, 3, false, P::shp_hicut},  {kShaper, 4, false, P::shp_lowcut}, {kShaper, 5, false, P::shp_wet},
        {kShaper, 9, true, P::shp_band},    {kShaper, 10, true, P::shp_hq},     {kPhaser, 0, false, P::phs_freq},
        {kPhaser, 1, false, P::phs_fback},  {kPhaser, 2, false, P::phs_spread}, {kPhaser, 3, false, P::phs_depth},
        {kPhaser, 4, false, P::phs_rate},   {kPhaser, 5, false, P::phs_wet},    {kPhaser, 7, true, P::phs_pre},
        {kReverb, 1, false, P::rev_damp},   {kReverb, 2, false, P::rev_wide},   {kReverb, 3, false, P::rev_decay},
        {kReverb, 4, false, P::rev_color},  {kReverb, 5, false, P::rev_wet},
    };
    for (const Row& r : rows) {
        // A new rig for each row, so that the count of stored parameters at the end of the loop
        // body belongs to this control alone.
        FxPanelRig rig(r.kind.sectionId, r.kind.maker);
        CControl* control = r.button ? static_cast<CControl*>(rig.panel->getOnOffButton(r.tag)) : rig.panel->getKnob(r.tag);
        FxPanelRig::turn(control, r.button ? 1.f : 0.37f);
        // The pair is compared exactly, so these controls must pass their value on unscaled.
        EXPECT_EQ(rig.lastStored(), std::make_pair(r.parameter, r.button ? 1.f : 0.37f)) << r.kind.name << " tag " << r.tag;
        EXPECT_EQ(rig.effect.statusShown.back(), r.parameter);
        rig.panel->parameterChanged(r.parameter, r.button ? 0.f : 0.81f);
        EXPECT_FLOAT_EQ(control->getValue(), r.button ? 0.f : 0.81f) << r.kind.name << " tag " << r.tag;
        // Still one store after the host's change: following the host must not write the value
        // back to it.
        EXPECT_EQ(rig.effect.setParameters.size(), 1u);
    }
}

TEST(PhaserReverbShaperPanels, TheOverlayKnobAndTheMenuChooseTheModeAndShowItsName) {
    {
        FxPanelRig rig(kPhaser.sectionId, kPhaser.maker);
        CKnob* knob = rig.panel->getKnob(kPhaser.knobTag);
        // 9 x 0.5 x 0.001 = 0.0045: entry int(0.0045 x 999.99) = 4, five stages.
        FxPanelRig::turn(knob, 0.5f);
        EXPECT_EQ(rig.lastStored().first, P::phs_stages);
        EXPECT_FLOAT_EQ(rig.lastStored().second, 0.0045f);
        EXPECT_EQ(displayed(rig.panel->getSymbolDisplay(kPhaser.displayTag)), "5 stages");
        // The knob stays where it was turned to and does not snap to its entry's own position,
        // 4/9.
        EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
        EXPECT_EQ(rig.panel->getOptionMenu(kPhaser.menuTag)->getCurrentIndex(), 4);
        // 9 x 1 x 0.001 = 0.009, and int(0.009 x 999.99) = int(8.99991) = 8, the last of nine
        // entries. A factor of 1000 could reach 9, one past the end.
        FxPanelRig::turn(knob, 1.f);
        EXPECT_EQ(displayed(rig.panel->getSymbolDisplay(kPhaser.displayTag)), "vowelHi") << "the top of the knob is the last mode";
    }
    {
        FxPanelRig rig(kShaper.sectionId, kShaper.maker);
        FxPanelRig::choose(rig.panel->getOptionMenu(kShaper.menuTag), 2);
        EXPECT_EQ(rig.lastStored(), (std::pair<int32_t, float>(P::shp_mode, 2 * kStep)));
        EXPECT_EQ(rig.effect.statusShown.back(), P::shp_mode);
        EXPECT_EQ(displayed(rig.panel->getSymbolDisplay(kShaper.displayTag)), "hard");
        // The way back from entry to knob divides by the number of modes: entry 2 of 11 puts the
        // knob at about 0.18.
        EXPECT_FLOAT_EQ(rig.panel->getKnob(kShaper.knobTag)->getValue(), 2 * kStep * 1000.f / 11.f);
        // The host's mode: menu, knob and display follow; the cells wait for the next redraw.
        rig.panel->parameterChanged(P::shp_mode, 9 * kStep);
        CSymbolDisplay* d = rig.panel->getSymbolDisplay(kShaper.displayTag);
        EXPECT_EQ(displayed(d), "flt+dcm");
        EXPECT_TRUE(d->getCell(0)->isDirty());
        EXPECT_FLOAT_EQ(rig.panel->getKnob(kShaper.knobTag)->getValue(), 9 * kStep * 1000.f / 11.f);
        // The one store is the menu choice above; the host's mode change added none.
        EXPECT_EQ(rig.effect.setParameters.size(), 1u);
    }
    {
        FxPanelRig rig(kReverb.sectionId, kReverb.maker);
        rig.panel->parameterChanged(P::rev_mode, 5 * kStep);
        // The name fills the display's eight cells exactly.
        EXPECT_EQ(displayed(rig.panel->getSymbolDisplay(kReverb.displayTag)), "dmension");
    }
}

TEST(ReverbPanel, ThePreDelayKnobServesTheNoteValueWhileSynced) {
    FxPanelRig rig(RevGUI::kSectionId, RevGUI::make);
    // Gives the fake effect the parameter text function, which the check of the note value's text
    // further down relies on.
    rig.effect.textRule = [](int32_t i, float v, const std::map<int, int>* m) { return parameterValueText(i, v, m); };
    // The instance's own values, which the panel reads when sync changes. Turning a control
    // records a store but leaves this map alone, so the free time here stays 0.4 throughout.
    rig.effect.parameters = {{P::rev_sync, 0.f}, {P::rev_pretime, 0.4f}, {P::rev_pretimeS, 6 * kStep}};
    CKnob* knob = rig.panel->getKnob(RevGUI::kPreTimeKnob);
    COnOffButton* sync = rig.panel->getOnOffButton(RevGUI::kSyncButton);

    FxPanelRig::turn(knob, 0.3f);
    EXPECT_EQ(rig.lastStored(), (std::pair<int32_t, float>(P::rev_pretime, 0.3f)))
        << "free pre-delay while not synced";

    FxPanelRig::turn(sync, 1.f);
    EXPECT_EQ(rig.lastStored(), (std::pair<int32_t, float>(P::rev_sync, 1.f)));
    // 0.04761905 is 1/21: the stored note value, entry 6, becomes knob position 6/21, about 0.286.
    EXPECT_FLOAT_EQ(knob->getValue(), 6 * kStep * 1000.f * 0.04761905f);
    // The knob is rebound as well as moved; otherwise the next turn would still write the free
    // time.
    EXPECT_EQ(knob->getParameterIndex(), P::rev_pretimeS);

    FxPanelRig::turn(knob, 1.f);
    EXPECT_EQ(rig.lastStored().first, P::rev_pretimeS);
    // Full travel is 21 steps of 0.001, the last note value.
    EXPECT_FLOAT_EQ(rig.lastStored().second, 0.021f);
    EXPECT_EQ(rig.effect.statusShown.back(), P::rev_pretimeS);
    char text[32];
    rig.effect.getParameterText(P::rev_pretimeS, 0.021f, text, 32, nullptr);
    EXPECT_STREQ(text, "16/1");

    // Host changes: the note value moves the knob only while the instance is synced.
    rig.effect.parameters[P::rev_sync] = 0.f;
    rig.panel->parameterChanged(P::rev_pretimeS, 2 * kStep);
    EXPECT_FLOAT_EQ(knob->getValue(), 1.f) << "sync is off in the instance: left alone";
    rig.effect.parameters[P::rev_sync] = 1.f;
    rig.panel->parameterChanged(P::rev_pretimeS, 2 * kStep);
    // Entry 2 now lands at 2/21, about 0.095.
    EXPECT_FLOAT_EQ(knob->getValue(), 2 * kStep * 1000.f * 0.04761905f);
    rig.panel->parameterChanged(P::rev_pretime, 0.9f);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.9f) << "the free time moves it whether or not synced";

    // The host turns sync off: back to the free time without writing anything.
    size_t stored = rig.effect.setParameters.size();
    // The map still holds sync as 1 here, so the panel has to act on the value passed in.
    rig.panel->parameterChanged(P::rev_sync, 0.f);
    EXPECT_FLOAT_EQ(sync->getValue(), 0.f);
    // The free time is read from the instance again: 0.4, not the 0.3 turned earlier nor the 0.9
    // just shown.
    EXPECT_FLOAT_EQ(knob->getValue(), 0.4f);
    EXPECT_EQ(knob->getParameterIndex(), P::rev_pretime);
    EXPECT_EQ(rig.effect.setParameters.size(), stored);
}

// The shaper's band and hq switches say what each switches: side by side, off or lit, at every
// scale and theme, they never show the same picture.
TEST(PhaserReverbShaperPanels, TheShapersTwoSwitchesAreToldApart) {
    for (int32_t si = 1; si <= 3; ++si)
        for (int32_t theme = 0; theme < 5; ++theme) {
            FxPanelRig rig(kShaper.sectionId, kShaper.maker, si, theme);
            COnOffButton* band = rig.panel->getOnOffButton(9);
            COnOffButton* hq = rig.panel->getOnOffButton(10);
            // Both pointers are dereferenced from here on, so a missing button has to end the test
            // now.
            ASSERT_TRUE(band && hq);
            // Equal sizes are a precondition of the pixel loop, which walks the first button's
            // area and applies the same offsets to the second.
            ASSERT_EQ(band->getWidth(), hq->getWidth());
            ASSERT_EQ(band->getHeight(), hq->getHeight());
            for (float value : {0.f, 1.f}) {
                // Both get the same value, so a difference comes from the pictures and not from
                // one being lit.
                band->setValue(value);
                hq->setValue(value);
                CBitmap* shot = rig.frame->renderToBitmap();
                const CRect a = band->getViewSize(), b = hq->getViewSize();
                int differing = 0;
                for (int y = 0; y < int(a.getHeight()); ++y)
                    for (int x = 0; x < int(a.getWidth()); ++x)
                        differing += near(shot->getPixel(int(a.left) + x, int(a.top) + y), shot->getPixel(int(b.left) + x, int(b.top) + y), 24) ? 0 : 1;
                // The rendered bitmap is released in each pass, once the pixels have been
                // compared.
                shot->forget();
                // The limit grows with the scale index, 8, 16 and 24 pixels, because larger
                // pictures have more pixels to differ in.
                EXPECT_GT(differing, 8 * si) << "scale " << si << ", theme " << theme << ", value " << value;
            }
            // One sample picture out of the fifteen builds; the loop above has left both switches
            // lit.
            if (si == 2 && theme == 3) rig.writePng("shaper_switches");
        }
}
