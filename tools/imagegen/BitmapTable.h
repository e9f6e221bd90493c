#pragma once
// Every editor image by logical bitmap id: its kind, its size at 100 percent and its frames
// (stacked vertically). Sizes the layout depends on are fixed here; the rest are ours.
#include <cstdint>
#include <vector>

namespace imagegen {

enum class Kind {
    Background,   // panel image of a section, or the whole editor (1 and 28)
    Segments,     // horizontal multi-position switch, one frame per position
    VSegments,    // vertical switch, one frame per position
    Glyphs,       // one character per frame, codes 32 to 125
    Knob,         // value ring, one frame per step
    Bar,          // vertical level bar, one frame per step
    BipolarKnob,  // value ring from the centre
    Overlay,      // one-frame drag area over a display
    OnOff,        // two frames, off and lit
    MuteSwitch,   // two frames of a mute parameter: lit while it sounds (0), dark while muted (1)
    Kick,         // two frames, normal and pressed
    Rocker,       // three frames, left pressed, rest, right pressed
    KickExt,      // four frames: normal, pressed, disabled, hover; images side by side
    HandleV, HandleH,
    Led,          // 2 frames off/on, or 3 frames off/on/faint
    Vu,           // two frames, off and on
    DropTarget,   // two frames, field under the pointer and other candidates
    Menu,         // option menu field with an arrow
    MenuIcon,     // main menu button
    Curve,        // three envelope curve pictures
    StepLight,    // two frames
    Sprites,      // sheet of labelled buttons at fixed source offsets (905, 914)
    TreeIcons, BankIcons, Checkbox, Keyboard, Panel, Icon,
};

struct BitmapSpec {
    int32_t id;
    Kind kind;
    int32_t width;        // pixels at 100 percent
    int32_t frameHeight;  // pixels at 100 percent, one frame
    int32_t frames;
    const char* label;    // title, segment labels separated by '|', or nothing
};

const std::vector<BitmapSpec>& bitmapTable();
const BitmapSpec* findBitmap(int32_t id);

// Pixels at a scale factor: halves round up (37.5 -> 38), as the fixed sizes require.
int32_t scaled(int32_t px, double scale);

// Resource id of a logical id for a theme and scale index (1 to 3).
int32_t resourceId(int32_t id, int32_t theme, int32_t scaleIndex);

}
