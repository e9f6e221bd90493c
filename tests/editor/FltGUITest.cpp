// The filter panel: places, binding, and the mode list that follows each filter's type, with the
// state words handed to the host.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "OscPanelRig.h"
#include "core/ParameterIndexes.h"
#include "editor/FltGUI.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/COnOffButton.h"

using namespace edtest;

namespace {

// One list entry in parameter units: entry n of a type or mode list is stored as n * kStep, so
// acido, entry 2, is 2 * kStep.
constexpr float kStep = Section::kMenuStep;

// An effect with the host binding's state naming.
struct NamingEffect : FakeEffect, ParameterStateNames {
    std::vector<std::pair<std::string, std::string>> names;
    void setParameterStateNames(const std::string& id, const std::string& words) override { names.emplace_back(id, words); }
};

// The effect is declared before the rig because the rig's constructor takes it. Members are
// destroyed in reverse order, so the rig goes away while the effect still exists. The panel
// pointer comes from rig.build and is not deleted here.
struct FltRig {
    NamingEffect effect;
    PanelRig rig;
    FltGUI* panel;
    explicit FltRig(float scale = 1.f) : rig(effect, scale, CRect(0, 0, 200, 260)) {
        rig.loadImages({22, 201, 301, 302, 303, 410, 411, 701, 702});
        panel = rig.build<FltGUI>(7, P::flt1_type, 22);
    }
    // Titles in menu order, so a position in the vector is the entry number that kStep multiplies.
    // An empty menu gives an empty vector.
    std::vector<std::string> modes(int32_t menuTag) const {
        std::vector<std::string> v;
        COptionMenu* m = panel->getOptionMenu(menuTag);
        for (int32_t i = 0; i < m->getNbEntries(); ++i) v.push_back(m->getEntry(i)->getTitle());
        return v;
    }
    std::string shown(int32_t tag) const { return shownText(panel->getSymbolDisplay(tag)); }
};

}  // namespace

TEST(FltGUI, ControlsSitAtTheirPlacesAtEveryScale) {
    struct Spot { const char* what; int32_t tag; int kind; double x, y; };  // 0 knob, 1 menu, 2 display, 3 button
    const Spot spots[] = {
        {"cutoff 1", FltGUI::kCut1Knob, 0, 16, 69},       {"keytrack", FltGUI::kKeytrackKnob, 0, 130, 66},
        {"balance", FltGUI::kBalanceKnob, 0, 130, 141},   {"type 1 menu", FltGUI::kType1Menu, 1, 15, 26},
        {"type 1 knob", FltGUI::kType1Knob, 0, 67, 26},   {"type 1 display", FltGUI::kType1Display, 2, 20, 35},
        {"mode 1 menu", FltGUI::kMode1Menu, 1, 105, 26},  {"mode 1 knob", FltGUI::kMode1Knob, 0, 157, 26},
        {"mode 2 display", FltGUI::kMode2Display, 2, 110, 210}, {"type 2 menu", FltGUI::kType2Menu, 1, 15, 201},
        {"routing", FltGUI::kRoutingButton, 3, 52, 0},    {"link", FltGUI::kLinkButton, 3, 106, 0},
    };
    for (float scale : {1.f, 1.5f, 2.f}) {
        FltRig r(scale);
        FltGUI* p = r.panel;
        for (const Spot& s : spots) {
            // A display is not a single view, so its first cell stands for its place. The inner
            // null test keeps a missing display from being dereferenced and lets the check below
            // name it.
            const CView* v = s.kind == 0 ? static_cast<CView*>(p->getKnob(s.tag))
                           : s.kind == 1 ? static_cast<CView*>(p->getOptionMenu(s.tag))
                           : s.kind == 2 ? (p->getSymbolDisplay(s.tag) ? p->getSymbolDisplay(s.tag)->getCell(0) : nullptr)
                                         : static_cast<CView*>(p->getOnOffButton(s.tag));
            ASSERT_NE(v, nullptr) << s.what;
            // The place is scaled first and then cut to whole pixels: x 15 at scale 1.5 is 22.5
            // and must land on 22.
            EXPECT_EQ(corner(v), CPoint(int(s.x * scale), int(s.y * scale))) << s.what << " at scale " << scale;
        }
        EXPECT_FLOAT_EQ(p->getKnob(FltGUI::kCut1Knob)->getDefaultValue(), 0.5f);
        EXPECT_EQ(p->getOptionMenu(FltGUI::kMode1Menu)->getNbEntries(), 0) << "empty until the type is known";
        EXPECT_EQ(p->getOptionMenu(FltGUI::kMode1Menu)->getLock(), p->getModeLock(0));
        EXPECT_EQ(p->getOptionMenu(FltGUI::kMode2Menu)->getLock(), p->getModeLock(1));
        EXPECT_EQ(r.modes(FltGUI::kType1Menu),
                  (std::vector<std::string>{"off", "perfecto", "acido", "infecto", "scorpio", "combo", "shaper"}));
    }
}

// Checks both directions for each control: a user move must reach the effect with its value
// unchanged, and a parameter change must come back to the control. The type and mode knobs are
// tested elsewhere because they scale their value to a list.
TEST(FltGUI, PlainControlsStoreTheirParameters) {
    FltRig r;
    struct Case { int32_t tag; int32_t parameter; bool button; };
    const Case cases[] = {{0, P::flt1_cut, false},    {1, P::flt1_res, false},     {2, P::flt2_cut, false},
                          {3, P::flt2_res, false},    {4, P::flt_balance, false},  {5, P::flt_keytrack, false},
                          {18, P::flt_rout, true},    {19, P::flt_link, true}};
    for (const Case& c : cases) {
        CControl* control = c.button ? static_cast<CControl*>(r.panel->getOnOffButton(c.tag)) : r.panel->getKnob(c.tag);
        PanelRig::move(control, c.button ? 1.f : 0.61f);
        EXPECT_FLOAT_EQ(r.rig.lastSet(c.parameter), c.button ? 1.f : 0.61f) << c.tag;
        EXPECT_EQ(r.effect.statusShown.back(), c.parameter);
        r.panel->parameterChanged(c.parameter, 0.f);
        EXPECT_FLOAT_EQ(control->getValue(), 0.f) << c.tag;
    }
}

// The host text holds six words, each followed by a space. A shorter list is filled up with
// dashes, and a blank inside an entry becomes an underscore, so "Mono +" goes out as Mono_+ and
// spaces still separate the words. Scorpio, with six modes, needs no dash.
TEST(FltGUI, ModeMenuFollowsTheTypeWithTheHostWords) {
    FltRig r;
    struct Case { int32_t type; std::vector<std::string> entries; const char* hostWords; };
    const Case cases[] = {
        {0, {}, "- - - - - - "},
        {1, {"LP4", "BP4", "HP4", "Peak"}, "LP4 BP4 HP4 Peak - - "},
        {2, {"LP1", "LP2", "LP3", "LP4"}, "LP1 LP2 LP3 LP4 - - "},
        {3, {"LP2", "BP2", "HP2", "Notch"}, "LP2 BP2 HP2 Notch - - "},
        {4, {"RedLP2", "RedLP4", "BlackLP2", "BlackLP4", "BlackHP4", "BlackBP4"}, "RedLP2 RedLP4 BlackLP2 BlackLP4 BlackHP4 BlackBP4 "},
        {5, {"Mono +", "Mono -", "Stereo +", "Stereo -"}, "Mono_+ Mono_- Stereo_+ Stereo_- - - "},
        {6, {"Saturate", "Foldback"}, "Saturate Foldback - - - - "},
    };
    for (const Case& c : cases) {
        // Emptied for each case so that the size check below proves one naming per type change,
        // including type 0 delivered first to a fresh panel.
        r.effect.names.clear();
        r.panel->parameterChanged(P::flt1_type, float(c.type) * kStep);
        EXPECT_EQ(r.modes(FltGUI::kMode1Menu), c.entries) << c.type;
        ASSERT_EQ(r.effect.names.size(), 1u);
        EXPECT_EQ(r.effect.names[0].first, "flt1_mode");
        EXPECT_EQ(r.effect.names[0].second, c.hostWords);
    }
    // Through the type knob and the type menu, as the user does it.
    // Dragging through the types: 4.5 of 7 steps stores 0.0045, read back as entry 4.
    PanelRig::move(r.panel->getKnob(FltGUI::kType1Knob), 4.5f / 7.f);
    EXPECT_NEAR(r.rig.lastSet(P::flt1_type), 0.0045f, 1e-7);
    EXPECT_EQ(r.shown(FltGUI::kType1Display), "scorpio");
    EXPECT_EQ(r.modes(FltGUI::kMode1Menu).size(), 6u);
    PanelRig::choose(r.panel->getOptionMenu(FltGUI::kType1Menu), 2);
    // A menu choice stores an exact multiple of the step, whereas the knob above left a value
    // between two entries.
    EXPECT_FLOAT_EQ(r.rig.lastSet(P::flt1_type), 2 * kStep);
    EXPECT_EQ(r.shown(FltGUI::kType1Display), "acido");
    EXPECT_EQ(r.modes(FltGUI::kMode1Menu).front(), "LP1");
    EXPECT_EQ(r.effect.names.back(), (std::pair<std::string, std::string>{"flt1_mode", "LP1 LP2 LP3 LP4 - - "}));
}

TEST(FltGUI, TypeOffEmptiesTheModesAndBlanksTheDisplay) {
    FltRig r;
    r.panel->parameterChanged(P::flt1_type, 1 * kStep);
    r.panel->parameterChanged(P::flt1_mode, 2 * kStep);
    EXPECT_EQ(r.shown(FltGUI::kMode1Display), "HP4");
    // With no modes in the list there is no name for the stored mode 2, so the display must go
    // blank rather than keep HP4.
    r.panel->parameterChanged(P::flt1_type, 0.f);
    EXPECT_TRUE(r.modes(FltGUI::kMode1Menu).empty());
    EXPECT_EQ(r.shown(FltGUI::kMode1Display), "");
    EXPECT_EQ(r.effect.names.back().second, "- - - - - - ");
}

TEST(FltGUI, ScorpioToShaperBlanksTheModeButKeepsTheParameter) {
    FltRig r;
    // Either delivery order of the build ends with the right name.
    r.panel->parameterChanged(P::flt1_mode, 5 * kStep);
    // Mode 5 arrived while the mode list was still empty. The type change has to look the kept
    // mode up again in the new list, which gives entry 5 of scorpio.
    r.panel->parameterChanged(P::flt1_type, 4 * kStep);
    EXPECT_EQ(r.shown(FltGUI::kMode1Display), "BlackBP4");
    r.effect.setParameters.clear();
    PanelRig::choose(r.panel->getOptionMenu(FltGUI::kType1Menu), 6);
    EXPECT_EQ(r.modes(FltGUI::kMode1Menu), (std::vector<std::string>{"Saturate", "Foldback"}));
    // Shaper has two modes and so no entry 5. The display shows nothing instead of falling back to
    // the last entry, Foldback.
    EXPECT_EQ(r.shown(FltGUI::kMode1Display), "");
    // A second store here would mean that the panel had also rewritten the mode, and the return to
    // scorpio below could then lose BlackBP4.
    ASSERT_EQ(r.effect.setParameters.size(), 1u);
    EXPECT_EQ(r.effect.setParameters[0].first, P::flt1_type) << "the mode parameter keeps its value";
    // Back to Scorpio: the kept mode shows again.
    r.panel->parameterChanged(P::flt1_type, 4 * kStep);
    EXPECT_EQ(r.shown(FltGUI::kMode1Display), "BlackBP4");
}

TEST(FltGUI, ModeKnobAndMenuStoreTheEntry) {
    FltRig r;
    r.panel->parameterChanged(P::flt1_type, 4 * kStep);
    PanelRig::move(r.panel->getKnob(FltGUI::kMode1Knob), 1.f);
    // The knob's travel is spread over the six entries. Full travel stores 6 steps, one past the
    // last entry number, 5, and the display still has to show that last entry.
    EXPECT_NEAR(r.rig.lastSet(P::flt1_mode), 0.006f, 1e-7);
    EXPECT_EQ(r.shown(FltGUI::kMode1Display), "BlackBP4");
    PanelRig::move(r.panel->getKnob(FltGUI::kMode1Knob), 0.5f);
    EXPECT_NEAR(r.rig.lastSet(P::flt1_mode), 0.003f, 1e-7);
    EXPECT_EQ(r.shown(FltGUI::kMode1Display), "BlackLP2");
    // A knob position between entries shows the same entry after a type change as before it.
    PanelRig::move(r.panel->getKnob(FltGUI::kMode1Knob), 0.9f);
    EXPECT_EQ(r.shown(FltGUI::kMode1Display), "BlackBP4");
    // The knob left 0.9 * 6 = 5.4 steps, which reads as entry 5. After the repeated type the same
    // value has to read as entry 5 again.
    r.panel->parameterChanged(P::flt1_type, 4 * kStep);
    EXPECT_EQ(r.shown(FltGUI::kMode1Display), "BlackBP4");
    PanelRig::choose(r.panel->getOptionMenu(FltGUI::kMode1Menu), 1);
    EXPECT_FLOAT_EQ(r.rig.lastSet(P::flt1_mode), 1 * kStep);
    EXPECT_EQ(r.shown(FltGUI::kMode1Display), "RedLP4");
    EXPECT_EQ(r.effect.statusShown.back(), P::flt1_mode);
}

TEST(FltGUI, FilterTwoNeverTouchesFilterOne) {
    FltRig r;
    r.panel->parameterChanged(P::flt1_type, 3 * kStep);
    r.panel->parameterChanged(P::flt1_mode, 3 * kStep);
    // Drops the naming that filter 1's own type change caused, so the loop below sees just what
    // filter 2's changes send.
    r.effect.names.clear();
    r.panel->parameterChanged(P::flt2_type, 5 * kStep);
    r.panel->parameterChanged(P::flt2_mode, 1 * kStep);
    // Full travel stores 7 steps for types numbered 0 to 6 and reads as the last, shaper. Mode 1
    // is kept from combo, so the name shown goes from "Mono -" to "Foldback".
    PanelRig::move(r.panel->getKnob(FltGUI::kType2Knob), 1.f);
    EXPECT_EQ(r.modes(FltGUI::kMode1Menu), (std::vector<std::string>{"LP2", "BP2", "HP2", "Notch"}));
    EXPECT_EQ(r.shown(FltGUI::kMode1Display), "Notch");
    EXPECT_EQ(r.modes(FltGUI::kMode2Menu), (std::vector<std::string>{"Saturate", "Foldback"}));
    EXPECT_EQ(r.shown(FltGUI::kMode2Display), "Foldback");
    for (const auto& n : r.effect.names) EXPECT_EQ(n.first, "flt2_mode");
    EXPECT_NEAR(r.rig.lastSet(P::flt2_type), 0.007f, 1e-7);
    // The test relies on lastSet giving NaN for a parameter that was not stored. Filter 1's type
    // was delivered through parameterChanged, which must not write it back to the effect.
    EXPECT_TRUE(std::isnan(r.rig.lastSet(P::flt1_type)));
}

// FakeEffect alone lacks the ParameterStateNames base, so the panel has to fill the mode list
// without a receiver for the words.
TEST(FltGUI, WorksWithoutAHostThatNamesStates) {
    FakeEffect plain;
    PanelRig rig(plain, 1.f, CRect(0, 0, 200, 260));
    rig.loadImages({22, 201, 301, 302, 303, 410, 411, 701, 702});
    auto* p = rig.build<FltGUI>(7, P::flt1_type, 22);
    p->parameterChanged(P::flt2_type, 2 * kStep);
    EXPECT_EQ(p->getOptionMenu(FltGUI::kMode2Menu)->getNbEntries(), 4);
}

TEST(FltGUI, PictureReadsAsThePanel) {
    FltRig r(2.f);
    const std::pair<int32_t, float> values[] = {
        {P::flt1_type, 4 * kStep}, {P::flt1_mode, 3 * kStep}, {P::flt1_cut, 0.7f},   {P::flt1_res, 0.3f},
        {P::flt2_type, 1 * kStep}, {P::flt2_mode, 0.f},       {P::flt2_cut, 0.5f},   {P::flt2_res, 0.6f},
        {P::flt_rout, 1.f},        {P::flt_link, 0.f},        {P::flt_balance, 0.5f}, {P::flt_keytrack, 0.2f}};
    for (const auto& [index, value] : values) r.panel->parameterChanged(index, value);
    EXPECT_TRUE(r.rig.png("panel_filter_200.png"));
}

// The symbol displays show the chosen names, so a menu that drew its text too would put the name
// on the panel twice.
TEST(FltGUI, MenusLeaveTheirEntriesToTheDisplays) {
    FltRig r;
    for (int32_t tag : {FltGUI::kType1Menu, FltGUI::kMode1Menu, FltGUI::kType2Menu, FltGUI::kMode2Menu})
        EXPECT_FALSE(r.panel->getOptionMenu(tag)->isTextVisible()) << "menu " << tag;
}
