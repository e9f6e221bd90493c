/*
 * Holds the fixed list of images the generator can draw and answers the questions asked about it:
 * the whole list, one row by id, a length at a scale, and the resource number of an id for a theme
 * and scale. A row says what to draw, not how: the painter switches on its kind and reads size,
 * frame count and label from it. The list is constant once built, so references and pointers into
 * it can be kept. Sizes stand at 100 percent, and scaled turns them into pixels with one rounding
 * rule.
 */
#include "tools/imagegen/BitmapTable.h"

#include <cmath>

#include "editor/BitmapIds.h"

namespace imagegen {

// Builds the list on the first call and returns the same object afterwards. The language makes the
// initialisation of a local static run once, even when several threads arrive together. Callers
// get a reference to constant data, so nothing can add or move rows later, and the row addresses
// that findBitmap hands out stay good until the program ends.
const std::vector<BitmapSpec>& bitmapTable() {
    // Rows are positional, so a new field in BitmapSpec must fit this column order. The painter
    // tests some ids directly (1, 28, 503, 900, 902, 905, 908 and the section ids that get display
    // wells), so renumbering those changes what is drawn. Switch rows carry one label per frame:
    // "LO|MID|HI" goes with 3 frames. Both bipolar knobs have 63 frames, an odd count, so frame 31
    // is exactly 31 / 62 = 0.5, the centre. Some labels are keys rather than text: "attack" picks
    // a curve and "DISK" an icon.
    static const std::vector<BitmapSpec> t = {
        // id  kind                 w    fh  frames label
        {1,   Kind::Background,   912, 535, 1, "editor"},
        {2,   Kind::Background,   500, 225, 1, "OSCILLATOR 1"},
        {3,   Kind::Background,   500, 225, 1, "OSCILLATOR 2"},
        {4,   Kind::Background,   500, 225, 1, "OSCILLATOR 3"},
        {5,   Kind::Background,   500, 225, 1, "OSCILLATOR 4"},
        {6,   Kind::Background,   323, 198, 1, "ENVELOPE 1"},
        {7,   Kind::Background,   323, 198, 1, "ENVELOPE 2"},
        {8,   Kind::Background,   323, 198, 1, "ENVELOPE 3"},
        {9,   Kind::Background,   323, 198, 1, "ENVELOPE 4"},
        {10,  Kind::Background,   323, 198, 1, "LFO 1"},
        {11,  Kind::Background,   323, 198, 1, "LFO 2"},
        {12,  Kind::Background,   323, 198, 1, "LFO 3"},
        {13,  Kind::Background,   323, 198, 1, "LFO 4"},
        {14,  Kind::Background,   323, 198, 1, "ARPEGGIATOR"},
        {15,  Kind::Background,   323, 198, 1, "STEP MOD 1"},
        {16,  Kind::Background,   197, 216, 1, "SHAPER"},
        {17,  Kind::Background,   197, 216, 1, "PHASER"},
        {18,  Kind::Background,   197, 216, 1, "CHORUS"},
        {19,  Kind::Background,   197, 216, 1, "DELAY"},
        {20,  Kind::Background,   197, 216, 1, "REVERB"},
        {21,  Kind::Background,   197, 229, 1, "OUTPUT"},
        {22,  Kind::Background,   188, 252, 1, "FILTER"},
        {23,  Kind::Background,   654, 196, 1, "MATRIX 1-3"},
        {24,  Kind::Background,   654, 196, 1, "MATRIX 4-6"},
        {25,  Kind::Background,   654, 196, 1, "MATRIX 7-9"},
        {26,  Kind::Background,   654, 196, 1, "MATRIX 10-12"},
        {27,  Kind::Background,   654, 196, 1, "MATRIX 13-15"},  // the third column's fields end at 651
        {28,  Kind::Background,  1024, 535, 1, "editor"},
        {29,  Kind::Background,   323, 198, 1, "STEP MOD 2"},
        {101, Kind::Segments,     140,  18, 4, "OSC 1|OSC 2|OSC 3|OSC 4"},
        {102, Kind::Segments,     176,  22, 5, "ENV1|ENV2|LFO1|LFO2|STEP1"},
        {103, Kind::Segments,     210,  22, 6, "ENV3|ENV4|LFO3|LFO4|STEP2|ARP"},
        {104, Kind::Segments,     172,  18, 5, "SHP|PHS|CHR|DLY|REV"},
        {105, Kind::Segments,      66,  16, 3, "LO|MID|HI"},
        {106, Kind::Segments,     176,  22, 5, "1-3|4-6|7-9|10-12|13-15"},
        {107, Kind::VSegments,     18,  60, 4, "1|2|3|4"},
        {201, Kind::Glyphs,         7,  12, 94, nullptr},   // 16 cells fit the preset name field, 12 a modulation field
        {203, Kind::Glyphs,         5,   9, 94, nullptr},   // three cells fit an 18-pixel arpeggiator column
        {301, Kind::Knob,          36,  36, 63, nullptr},
        {302, Kind::BipolarKnob,   36,  36, 63, nullptr},
        {303, Kind::Knob,          40,  40, 63, nullptr},
        {304, Kind::Knob,          22,  22, 64, nullptr},  // between the LFO's rate menu and its shape preview
        {305, Kind::Bar,           12,  40, 41, nullptr},
        {306, Kind::Bar,           12,  40, 41, nullptr},
        {307, Kind::Knob,          16,  16, 39, nullptr},
        {308, Kind::Overlay,       17,  22, 1, nullptr},
        {309, Kind::BipolarKnob,   36,  36, 63, nullptr},
        {310, Kind::Knob,          44,  44, 63, nullptr},
        {401, Kind::Rocker,        36,  16, 3, "-|+"},
        {402, Kind::Kick,          36,  16, 2, "COPY"},
        {403, Kind::Kick,          36,  16, 2, "PASTE"},
        {404, Kind::OnOff,         34,  16, 2, "INV"},
        {405, Kind::OnOff,         34,  16, 2, "KEY"},
        {407, Kind::OnOff,         34,  16, 2, "SYNC"},
        {408, Kind::OnOff,         50,  20, 2, "MATRIX"},
        {409, Kind::OnOff,         34,  16, 2, "ON"},
        {410, Kind::OnOff,         40,  16, 2, "LINK"},
        {411, Kind::OnOff,         40,  16, 2, "SERIAL"},
        {412, Kind::OnOff,         16,  18, 2, "DISK"},   // left of the preset name: an icon
        {413, Kind::Rocker,        40,  18, 3, "<|>"},
        {414, Kind::Kick,          40,  18, 2, "INIT"},
        {415, Kind::OnOff,         44,  18, 2, "LEARN"},
        {416, Kind::OnOff,         34,  16, 2, "MONO"},
        {417, Kind::OnOff,         34,  16, 2, "BAND"},  // the shaper shapes only the band between its cuts
        {418, Kind::OnOff,         34,  16, 2, "HQ"},    // the shaper oversamples
        {419, Kind::OnOff,         34,  16, 2, "PRE"},   // the phaser runs before the shaper
        {420, Kind::OnOff,         34,  16, 2, "LOG"},
        {421, Kind::OnOff,         34,  16, 2, "DRIFT"},
        {422, Kind::OnOff,         34,  16, 2, "ANA"},
        {423, Kind::MuteSwitch,    18,  16, 2, "ON"},
        {424, Kind::MuteSwitch,    18,  16, 2, "ON"},
        {425, Kind::OnOff,         34,  16, 2, "RTRG"},
        {426, Kind::OnOff,         34,  16, 2, "LOOP"},
        {427, Kind::Kick,          26,  14, 2, "CPY"},
        {428, Kind::Kick,          26,  14, 2, "PST"},
        {429, Kind::Kick,          26,  14, 2, "REV"},
        {430, Kind::OnOff,         26,  14, 2, "HLD"},
        {431, Kind::OnOff,         17,  14, 2, "H"},
        {432, Kind::MuteSwitch,    32,  14, 2, "ON"},
        {433, Kind::OnOff,         40,  11, 2, "WARM"},
        {434, Kind::OnOff,         40,  11, 2, "BOOST"},
        {435, Kind::OnOff,         40,  11, 2, "SOFT"},
        {436, Kind::OnOff,         34,  16, 2, "EQ"},
        {437, Kind::OnOff,         34,  16, 2, "ON"},
        {438, Kind::OnOff,         34,  16, 2, "ON"},
        {439, Kind::KickExt,       90,  18, 4, "UNDO|REDO"},
        {440, Kind::OnOff,         30,  18, 2, "LIB"},
        {501, Kind::HandleV,       16,   8, 1, nullptr},
        {502, Kind::HandleH,        8,  14, 1, nullptr},
        {503, Kind::Overlay,       12,  44, 1, nullptr},
        {601, Kind::Led,            8,   8, 2, nullptr},
        {602, Kind::Led,            8,   8, 3, nullptr},
        {603, Kind::Vu,             6,  32, 2, nullptr},
        {604, Kind::DropTarget,   114,  29, 2, nullptr},   // one field grown by the highlight margins
        {701, Kind::Menu,          80,  22, 1, nullptr},  // tall enough for its display row nine pixels down
        {702, Kind::Overlay,       28,  18, 1, nullptr},
        {703, Kind::Menu,         102,  19, 1, nullptr},  // a modulation field, as its drop highlight
        {704, Kind::Menu,          28,  20, 1, nullptr},  // holds the chorus mode display at (11, 6)
        {705, Kind::Menu,          78,  18, 1, nullptr},  // the arpeggiator puts the next menu 78 to the right
        {706, Kind::Menu,         130,  20, 1, nullptr},  // ends where the browser button begins
        {707, Kind::MenuIcon,      22,  20, 1, nullptr},
        {708, Kind::Menu,          26,  16, 1, nullptr},  // holds a two-cell display nine pixels in
        {709, Kind::Menu,          40,  16, 1, nullptr},  // holds the voices display twenty pixels in
        {710, Kind::Menu,          40,  16, 1, nullptr},
        {711, Kind::Overlay,       30,  22, 1, nullptr},  // holds the pitch display nine pixels down
        {712, Kind::Overlay,       30,  22, 1, nullptr},
        {801, Kind::Curve,         22,  14, 3, "attack"},
        {802, Kind::Curve,         22,  14, 3, "decay"},
        {803, Kind::Curve,         22,  14, 3, "sustain"},
        {804, Kind::Curve,         22,  14, 3, "release"},
        {805, Kind::StepLight,     36,  40, 2, "frame"},
        {806, Kind::StepLight,     26,   2, 2, nullptr},
        {807, Kind::StepLight,     15,   4, 2, nullptr},
        {900, Kind::Panel,        900, 484, 1, "browser"},
        {901, Kind::Segments,     250,  20, 4, "FOLDERS|AUTHORS|TAGS|FAVOURITES"},
        {902, Kind::Icon,          20,  20, 1, "search"},
        {903, Kind::TreeIcons,     25,   9, 8, nullptr},
        {904, Kind::BankIcons,     11,   9, 2, nullptr},
        {905, Kind::Sprites,     1920,  23, 4, nullptr},
        {906, Kind::Kick,          24,  18, 2, "..."},
        {907, Kind::Checkbox,      18,  18, 6, nullptr},
        {908, Kind::Panel,        480, 220, 1, "message"},
        {909, Kind::Panel,        210, 346, 1, "list"},
        {910, Kind::Icon,          14,  14, 1, "default"},
        {911, Kind::MenuIcon,      20,  20, 1, nullptr},
        {912, Kind::Keyboard,     309,  62, 1, nullptr},
        {913, Kind::Knob,          26,  26, 63, nullptr},  // fits under the panel's bottom edge
        {914, Kind::Sprites,      440,  88, 1, nullptr},
        {915, Kind::Knob,          36,  36, 63, nullptr},
    };
    // Returned by reference: a copy here would leave findBitmap pointing into a temporary that
    // dies at the end of its loop.
    return t;
}

// Looks up the row for a logical id, without theme or scale. The caller doesn't own the result and
// must check it for null, because the numbering has gaps: 202 and 406, for example, have no row.
const BitmapSpec* findBitmap(int32_t id) {
    // A plain scan from the top, fine for a list this short. Ids are unique now; if one were
    // entered twice, the first row would win and the second would never be found here. The loop
    // variable must stay a reference, since its address is what is returned.
    for (const auto& b : bitmapTable())
        if (b.id == id) return &b;
    return nullptr;
}

// Adding a half and taking the floor sends halves upwards: 9 at 1.5 is 13.5, plus 0.5 is 14, so 14
// pixels, while 9 at 1.25 is 11.25 and gives 11. Below zero halves also go up, so -1 at 1.5 gives
// -1, where std::round would give -2. Sums of scaled parts can differ from the scaled sum: two
// nines make 28 at 1.5, but eighteen makes 27.
int32_t scaled(int32_t px, double scale) { return int32_t(std::floor(px * scale + 0.5)); }

// Passes its arguments on unchanged, so the generator numbers its images with the editor's own
// formula and the two cannot drift apart. The BitmapIds qualifier matters: without it the call
// would name this function and recurse.
int32_t resourceId(int32_t id, int32_t theme, int32_t scaleIndex) { return BitmapIds::resourceId(id, theme, scaleIndex); }

}
