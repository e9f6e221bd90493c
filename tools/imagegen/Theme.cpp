/*
 * Holds the fixed colour table of the themes and hands out one entry by index. Channels are
 * written as 0 to 255 and stored as fractions from 0 to 1.
 */
#include "tools/imagegen/Theme.h"

namespace imagegen {

// Dividing by 255.0 keeps the fraction: 51 becomes 0.2, where integer division would give 0.
static Rgb rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

const Theme& theme(int index) {
    // Built once, on the first call, so returned references last until the program exits. Rows are
    // filled by position and must follow the field order of Theme.
    static const Theme themes[kThemeCount] = {
        // name       back              panel             edge              well             control           text               dim               accent            led             glow
        {"Original", rgb(20, 23, 29), rgb(34, 39, 48), rgb(52, 60, 74), rgb(16, 19, 24), rgb(58, 66, 80), rgb(206, 221, 233), rgb(128, 142, 160), rgb(39, 194, 245), rgb(80, 220, 255), false},
        {"Dark",     rgb(24, 24, 26), rgb(40, 40, 43), rgb(62, 62, 66), rgb(18, 18, 20), rgb(70, 70, 75), rgb(225, 225, 228), rgb(140, 140, 146), rgb(255, 146, 48), rgb(255, 170, 80), false},
        {"Legacy",   rgb(19, 25, 22), rgb(31, 41, 36), rgb(50, 66, 58), rgb(14, 19, 16), rgb(56, 72, 64), rgb(214, 230, 218), rgb(130, 152, 138), rgb(136, 214, 96), rgb(160, 240, 120), false},
        {"Light Gray", rgb(150, 153, 158), rgb(188, 191, 196), rgb(134, 138, 146), rgb(30, 33, 38), rgb(98, 102, 110), rgb(24, 26, 30), rgb(66, 70, 78), rgb(0, 112, 190), rgb(60, 200, 255), true},
        {"Navy Gray", rgb(24, 29, 42), rgb(40, 47, 64), rgb(62, 72, 96), rgb(17, 21, 31), rgb(68, 78, 102), rgb(222, 230, 242), rgb(146, 158, 180), rgb(150, 185, 240), rgb(190, 215, 255), true},
    };
    // An index outside 0 to 4 falls back to the first row, so theme(7) gives "Original".
    return themes[index < 0 || index >= kThemeCount ? 0 : index];
}

}
