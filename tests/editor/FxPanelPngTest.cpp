// Offscreen pictures of the effect pages, the effect selector, the output panel and the wheel
// panel, written beside the test program (panel_<name>_s<scale>.png in the build tree) so that
// a person can look at them after a change. Each is built with the bank's default values
// and a few changed ones, as the editor's build delivers them.
#include <gtest/gtest.h>

#include <filesystem>

#include "FxPanelRig.h"
#include "editor/panels/ChrGUI.h"
#include "editor/panels/DelGUI.h"
#include "editor/panels/FxSelector.h"
#include "editor/panels/OutGUI.h"
#include "editor/panels/PhsGUI.h"
#include "editor/panels/RevGUI.h"
#include "editor/panels/ShpGUI.h"
#include "editor/panels/WhlGUI.h"

using namespace edtest;

TEST(FxPanelPng, EveryPanelRendersWithItsDefaultsAndIsWritten) {
    struct Case {
        const char* name;
        int32_t sectionId;
        PanelLayout::SectionMaker maker;
        int32_t first, last;                    // parameters delivered
        std::map<int32_t, float> changed;       // values other than the bank's
    };
    const Case cases[] = {
        {"shaper", ShpGUI::kSectionId, ShpGUI::make, 241, 249, {{241, 4 * Section::kMenuStep}, {242, 1.f}}},
        {"phaser", PhsGUI::kSectionId, PhsGUI::make, 250, 257, {}},
        {"chorus", ChrGUI::kSectionId, ChrGUI::make, 258, 266, {}},
        {"delay", DelGUI::kSectionId, DelGUI::make, 267, 278, {{272, 1.f}, {269, 10 * Section::kMenuStep}}},
        {"reverb", RevGUI::kSectionId, RevGUI::make, 279, 287, {}},
        {"selector", FxSelector::kSectionId, FxSelector::make, 706, 710, {{708, 1.f}}},
        {"output", OutGUI::kSectionId, OutGUI::make, 7, 20, {{14, 0.9f}, {16, 0.3f}, {17, 0.25f}, {18, 0.7f}, {20, 0.3f}}},
        {"wheel", WhlGUI::kSectionId, WhlGUI::make, 2, 6, {}},
    };
    for (int32_t si : {1, 2}) {
        for (const Case& c : cases) {
            FxPanelRig rig(c.sectionId, c.maker, si, si == 2 ? 3 : 0);
            for (int32_t i = c.first; i <= c.last; ++i) {
                auto it = c.changed.find(i);
                rig.effect.parameters[i] = it != c.changed.end() ? it->second : rig.bank.getDefaultValue(i);
            }
            if (c.sectionId == OutGUI::kSectionId)
                for (int32_t i = 711; i <= 713; ++i) rig.effect.parameters[i] = i == 712 ? 1.f : 0.f;
            for (auto& [index, value] : rig.effect.parameters) rig.panel->parameterChanged(index, value);
            rig.panel->refreshGraphics();
            std::string file = std::string("panel_") + c.name + "_s" + std::to_string(si);
            std::string path = rig.writePng(file);
            ASSERT_FALSE(path.empty()) << file;
            EXPECT_GT(std::filesystem::file_size(path), 500u) << path;
        }
    }
}
