#pragma once
// The whole editor built offscreen with a chosen page behind every selector: which oscillator,
// which left and right modulation panels, the matrix and its page, which effect.
#include <memory>
#include <string>
#include <vector>

#include "EditorCoreRig.h"

namespace edtest {

struct PageChoice {
    const char* name;
    int32_t oscillator, left, right;
    uint8_t matrix;
    int32_t matrixPage, effect;
};

// Every page of every selector at least once, in as few builds as that takes: six panel views
// (the right half has six pages), then the five matrix pages.
inline const std::vector<PageChoice>& everyPage() {
    static const std::vector<PageChoice> pages = {
        {"env1_env3_osc1_shp", 0, 0, 0, 0, 0, 0}, {"env2_env4_osc2_phs", 1, 1, 1, 0, 0, 1}, {"lfo1_lfo3_osc3_chr", 2, 2, 2, 0, 0, 2},
        {"lfo2_lfo4_osc4_dly", 3, 3, 3, 0, 0, 3}, {"stp1_stp2_osc1_rev", 0, 4, 4, 0, 0, 4}, {"stp1_arp_osc2_shp", 1, 4, 5, 0, 0, 0},
        {"mtx1", 0, 0, 0, 1, 0, 0},                {"mtx2", 0, 0, 0, 1, 1, 1},                {"mtx3", 0, 0, 0, 1, 2, 2},
        {"mtx4", 0, 0, 0, 1, 3, 3},                {"mtx5", 0, 0, 0, 1, 4, 4},
    };
    return pages;
}

// The editor at a scale index (1..3) and theme showing the chosen pages, with the performance panel.
struct PagedEditor {
    TestCore core;
    std::unique_ptr<OffscreenEditor> editor;
    // freshValues: the parameters as a new instance holds them (else the rig's spread of values).
    PagedEditor(int32_t scale, int32_t theme, const PageChoice& page, bool perfPanel = true, bool freshValues = false) {
        core.config.load(true);
        if (freshValues)
            for (int32_t i = 0; i < 725; ++i) core.values[size_t(i)] = core.bank.getDefaultValue(i);
        core.chunk.setGuiScale(scale);
        core.chunk.setThemeId(theme);
        core.chunk.setPerfPanelShown(perfPanel ? 1 : 0);
        editor = std::make_unique<OffscreenEditor>(core);
        *editor->selectedOscillator() = page.oscillator;
        *editor->selectedLeftPage() = page.left;
        *editor->selectedRightPage() = page.right;
        *editor->matrixShown() = page.matrix;
        *editor->selectedMatrixPage() = page.matrixPage;
        *editor->selectedEffect() = page.effect;
        editor->open();
    }
};

}  // namespace edtest
