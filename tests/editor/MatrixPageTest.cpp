// The modulation matrix pages: places at three scales, the five pages' parameters, the id
// encoding of the source and destination menus through the page's shared maps.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "OscPanelRig.h"
#include "core/ParameterIndexes.h"
#include "editor/panels/MtxGUI.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CSlider.h"

using namespace edtest;

namespace {

// One step is slightly more than 0.001. With exactly 0.001, id 30 would decode as 0.03 * 999.99 =
// 29.9997 and be cut to 29.
constexpr float kStep = Section::kMenuStep;

// A matrix page on a fake effect. The effect is declared before the rig because members are
// constructed in that order and the rig's constructor is handed the effect.
struct MtxRig {
    FakeEffect effect;
    PanelRig rig;
    MtxGUI* panel;
    explicit MtxRig(float scale = 1.f, int32_t page = 0) : rig(effect, scale, CRect(0, 0, 660, 200)) {
        // Images are loaded before the panel is built, since build() is given the same number 23 +
        // page.
        rig.loadImages({23 + page, 201, 502, 703});
        // The text names the parameter, the stored id and the visible index the map gives.
        effect.textRule = [](int32_t index, float value, const std::map<int, int>* map) {
            // The finished text reads index:id@position, and the position stays -1 if no map was
            // passed or the map lacks the id. A correct position therefore shows that the display
            // used the right map.
            const int id = int(value * 999.99f);
            int pos = -1;
            if (map)
                if (auto it = map->find(id); it != map->end()) pos = it->second;
            return std::to_string(index) + ":" + std::to_string(id) + "@" + std::to_string(pos);
        };
        panel = rig.build<MtxGUI>(20 + page, firstOfPage(page), 23 + page);
    }
    // A page shows three slots.
    static int32_t firstOfPage(int32_t page) { return P::mtx1_first + 3 * P::mtx_stride * page; }
    // A menu and its text display are tied by their tags: the display's tag is the menu's plus a
    // fixed offset.
    std::string shown(int32_t menuTag) const { return shownText(panel->getSymbolDisplay(menuTag + MtxGUI::kDisplayTagOffset)); }
};

// Source menu entries counted with separators, as the pop-up reports them.
constexpr int32_t kRandomUnipolarEntry = 19;

}  // namespace

TEST(MtxGUI, ControlsSitAtTheirPlacesAtEveryScale) {
    struct Spot { const char* what; int32_t tag; bool slider; double x, y; };
    const Spot spots[] = {
        {"slot 1 Src1", MtxGUI::menuTag(0, 0), false, 6, 16},     {"slot 2 Src1", MtxGUI::menuTag(1, 0), false, 225, 16},
        {"slot 3 Src1", MtxGUI::menuTag(2, 0), false, 443, 16},   {"slot 1 Src2", MtxGUI::menuTag(0, 1), false, 113, 16},
        {"slot 3 Src2", MtxGUI::menuTag(2, 1), false, 549, 16},   {"slot 1 Trg1", MtxGUI::menuTag(0, 2), false, 113, 51},
        {"slot 2 Trg4", MtxGUI::menuTag(1, 5), false, 331, 159},  {"slot 1 Amt1", MtxGUI::sliderTag(0, 0), true, 1, 46},
        {"slot 2 Amt3", MtxGUI::sliderTag(1, 2), true, 219, 118}, {"slot 3 Amt4", MtxGUI::sliderTag(2, 3), true, 437, 154},
    };
    for (float scale : {1.f, 1.5f, 2.f}) {
        MtxRig r(scale);
        auto at = [scale](double x, double y) { return CPoint(int(x * scale), int(y * scale)); };
        for (const Spot& s : spots) {
            // The cast gives both branches of the conditional a common pointer type; a slider
            // pointer and a menu pointer would not convert to each other.
            const CView* v = s.slider ? static_cast<CView*>(r.panel->getSlider(s.tag)) : r.panel->getOptionMenu(s.tag);
            EXPECT_EQ(corner(v), at(s.x, s.y)) << s.what << " at " << scale;
        }
        EXPECT_EQ(r.panel->getSlider(0)->getViewSize().getWidth(), int(113 * scale));
        // The text starts 3 right of and 4 below its menu's corner. The sum is taken before
        // scaling: at 1.5, x is int(552 * 1.5) = 828, while scaling the parts separately would
        // give 823 + 4 = 827.
        EXPECT_EQ(corner(r.panel->getSymbolDisplay(MtxGUI::menuTag(2, 3) + 18)->getCell(0)), at(549 + 3, 87 + 4));
        EXPECT_EQ(r.panel->getSymbolDisplay(MtxGUI::menuTag(0, 0) + 18)->getCellCount(), 12);
        EXPECT_EQ(r.panel->getOptionMenu(MtxGUI::menuTag(0, 1))->getNbItemsPerColumn(), 16);
        EXPECT_EQ(r.panel->getOptionMenu(MtxGUI::menuTag(0, 4))->getNbItemsPerColumn(), 23);
    }
}

TEST(MtxGUI, FivePagesAddressTheFifteenSlots) {
    std::set<int32_t> all;
    for (int32_t page = 0; page < 5; ++page) {
        MtxRig r(1.f, page);
        const int32_t first = MtxRig::firstOfPage(page);
        for (int32_t tag = 0; tag < 12; ++tag) PanelRig::move(r.panel->getSlider(tag), 0.25f);
        for (int32_t k = 0; k < 3; ++k)
            for (int32_t f = 0; f < 6; ++f) PanelRig::choose(r.panel->getOptionMenu(MtxGUI::menuTag(k, f)), 0);
        // 12 sliders and 3 * 6 menus make 30 writes, so each control stores once and none sets a
        // second parameter.
        ASSERT_EQ(r.effect.setParameters.size(), 30u);
        for (const auto& [index, value] : r.effect.setParameters) {
            EXPECT_GE(index, first);
            EXPECT_LT(index, first + 3 * P::mtx_stride);
            // Offset within the slot: 0 and 1 are the sources, then amounts and destinations
            // alternate. Even offsets from 2 up are amounts and hold the sliders' 0.25; the rest
            // are menus whose entry 0 stores 0.
            const int32_t n = (index - first) % P::mtx_stride;
            EXPECT_FLOAT_EQ(value, n >= 2 && n % 2 == 0 ? 0.25f : 0.f) << index;
            all.insert(index);
        }
        EXPECT_EQ(r.effect.statusShown.size(), 30u);
    }
    // Five pages of 30 give 150 different indexes, so no two pages share a parameter.
    EXPECT_EQ(all.size(), 150u);
    EXPECT_EQ(*all.begin(), P::mtx1_first);
    EXPECT_EQ(*all.rbegin(), P::mtx15_last);
}

TEST(MtxGUI, SlidersWriteTheirAmountAndFollowParameters) {
    MtxRig r(1.f, 1);  // slots 4-6
    const int32_t amounts[12] = {P::slot4_Amt1, P::slot4_Amt2, P::slot4_Amt3, P::slot4_Amt4,
                                 P::slot5_Amt1, P::slot5_Amt2, P::slot5_Amt3, P::slot5_Amt4,
                                 P::slot6_Amt1, P::slot6_Amt2, P::slot6_Amt3, P::slot6_Amt4};
    for (int32_t tag = 0; tag < 12; ++tag) {
        const size_t before = r.effect.setParameters.size();
        PanelRig::move(r.panel->getSlider(tag), 0.05f * float(tag + 1));
        ASSERT_EQ(r.effect.setParameters.size(), before + 1) << "only its own parameter";
        EXPECT_EQ(r.effect.setParameters.back().first, amounts[tag]);
        EXPECT_FLOAT_EQ(r.effect.setParameters.back().second, 0.05f * float(tag + 1));
        // 0.9 is above every value set by moving a slider, the largest being 0.6, so it can only
        // have come from this call.
        r.panel->parameterChanged(amounts[tag], 0.9f);
        EXPECT_FLOAT_EQ(r.panel->getSlider(tag)->getValue(), 0.9f);
    }
    EXPECT_EQ(r.shown(MtxGUI::menuTag(0, 2)), "") << "menus untouched";
    // Other pages' parameters leave this page alone.
    r.panel->parameterChanged(P::slot1_Amt1, 0.1f);
    EXPECT_FLOAT_EQ(r.panel->getSlider(0)->getValue(), 0.9f);
}

TEST(MtxGUI, MenusStoreIdsThroughTheSharedMaps) {
    MtxRig r;
    MtxGUI* p = r.panel;
    // Random_Unipolar from the labelled first source menu and from plain ones: id 30.
    for (int32_t tag : {MtxGUI::menuTag(0, 0), MtxGUI::menuTag(0, 1), MtxGUI::menuTag(2, 1)}) {
        // One choice has three numbers: entry 19 counts the separators, 16 is the visible index
        // without them, and 30 is the id that is stored. Three separators come before it, 19 - 16.
        PanelRig::choose(p->getOptionMenu(tag), kRandomUnipolarEntry);
        EXPECT_FLOAT_EQ(r.rig.lastSet(P::mtx1_first + MtxGUI::offsetOfTag(tag)), 30 * kStep) << tag;
        EXPECT_EQ(r.shown(tag), std::to_string(P::mtx1_first + MtxGUI::offsetOfTag(tag)) + ":30@16") << tag;
    }
    // PitchWheel (entry 21, visible index 17): id 16.
    PanelRig::choose(p->getOptionMenu(MtxGUI::menuTag(1, 0)), 21);
    EXPECT_FLOAT_EQ(r.rig.lastSet(P::slot2_Src1), 16 * kStep);
    // Osc1_Wave (Osc1 submenu at entry 5, its entry 4): id 224; All_LFO_Rate: id 229.
    PanelRig::choose(p->getOptionMenu(MtxGUI::menuTag(1, 3)), 4, 5);
    EXPECT_FLOAT_EQ(r.rig.lastSet(P::slot2_Trg2), 224 * kStep);
    EXPECT_EQ(r.effect.statusShown.back(), P::slot2_Trg2);
    // Found by title, so the test doesn't depend on the entry's position; -1 remains if no title
    // matches.
    int32_t allLfoRate = -1;
    COptionMenu* trg = p->getOptionMenu(MtxGUI::menuTag(2, 5));
    for (int32_t i = 0; i < trg->getNbEntries(); ++i)
        if (trg->getEntry(i)->getTitle() == "All LFO Rate") allLfoRate = i;
    PanelRig::choose(trg, allLfoRate);
    EXPECT_FLOAT_EQ(r.rig.lastSet(P::slot3_Trg4), 229 * kStep);

    // Restoring values marks the entry of that id and shows the parameter's text through the map.
    p->parameterChanged(P::slot2_Src2, 30 * kStep);
    EXPECT_EQ(r.shown(MtxGUI::menuTag(1, 1)), std::to_string(P::slot2_Src2) + ":30@16");
    EXPECT_EQ(p->getOptionMenu(MtxGUI::menuTag(1, 1))->getCurrentIndex(false), 16) << "visible index, separators not counted";
    p->parameterChanged(P::slot3_Trg3, 224 * kStep);
    EXPECT_EQ(r.shown(MtxGUI::menuTag(2, 4)), std::to_string(P::slot3_Trg3) + ":224@10");
    p->parameterChanged(P::slot4_Src1, 1 * kStep);  // next page's first source
    // The text is still the one from the menu choice made at the start of this test, because slot
    // 4 belongs to the next page.
    EXPECT_EQ(r.shown(MtxGUI::menuTag(0, 0)), std::to_string(P::slot1_Src1) + ":30@16");
}

TEST(MtxGUI, PictureReadsAsThePage) {
    MtxRig r(2.f, 2);
    r.effect.textRule = [](int32_t, float value, const std::map<int, int>*) {
        const int id = int(value * 999.99f);
        return std::string(id == 9 ? "LFO1" : id == 13 ? "Velocity" : id == 45 ? "Cutoff 1" : id == 5 ? "Osc1 Pitch" : "off");
    };
    // The values follow parameter order, ten to a slot: two sources, then four pairs of amount and
    // destination.
    const float values[30] = {9 * kStep, 13 * kStep, 0.7f, 45 * kStep, 0.3f, 5 * kStep, 0.5f, 0, 0.5f, 0,
                              13 * kStep, 0, 0.9f, 5 * kStep, 0.5f, 0, 0.5f, 0, 0.5f, 0,
                              0, 0, 0.5f, 0, 0.1f, 0, 0.5f, 0, 1.f, 0};
    // Page 2 starts at slot 7, and the plain count upwards relies on the parameters of slots 7 to
    // 9 following each other without gaps.
    for (int32_t i = 0; i < 30; ++i) r.panel->parameterChanged(P::slot7_Src1 + i, values[i]);
    // Only the result of png() is checked; no pixels are compared, so judging the picture is left
    // to the reader.
    EXPECT_TRUE(r.rig.png("panel_matrix_200.png"));
}
