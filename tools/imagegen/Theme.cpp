#include "tools/imagegen/Theme.h"

namespace imagegen {

static Rgb rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

const Theme& theme(int index) {
    static const Theme themes[kThemeCount] = {
        // name       back              panel             edge              well             control           text               dim               accent            led             glow
        {"Midnight", rgb(20, 23, 29), rgb(34, 39, 48), rgb(52, 60, 74), rgb(16, 19, 24), rgb(58, 66, 80), rgb(206, 221, 233), rgb(128, 142, 160), rgb(39, 194, 245), rgb(80, 220, 255), false},
        {"Graphite", rgb(24, 24, 26), rgb(40, 40, 43), rgb(62, 62, 66), rgb(18, 18, 20), rgb(70, 70, 75), rgb(225, 225, 228), rgb(140, 140, 146), rgb(255, 146, 48), rgb(255, 170, 80), false},
        {"Forest",   rgb(19, 25, 22), rgb(31, 41, 36), rgb(50, 66, 58), rgb(14, 19, 16), rgb(56, 72, 64), rgb(214, 230, 218), rgb(130, 152, 138), rgb(136, 214, 96), rgb(160, 240, 120), false},
        {"Indigo",   rgb(18, 20, 38), rgb(30, 34, 62), rgb(50, 56, 96), rgb(13, 15, 30), rgb(56, 62, 104), rgb(214, 222, 245), rgb(132, 140, 184), rgb(164, 191, 240), rgb(190, 210, 255), true},
        {"Slate",    rgb(28, 33, 40), rgb(44, 52, 62), rgb(66, 78, 92), rgb(22, 26, 32), rgb(74, 86, 100), rgb(226, 234, 242), rgb(150, 162, 176), rgb(174, 201, 240), rgb(200, 225, 255), true},
    };
    return themes[index < 0 || index >= kThemeCount ? 0 : index];
}

}
