#pragma once
// The five colour schemes of the editor's one design: dark panels, soft edges, one accent.
namespace imagegen {

struct Rgb { double r, g, b; };

struct Theme {
    const char* name;
    Rgb back;       // editor background
    Rgb panel;      // section panel
    Rgb panelEdge;  // panel outline and separators
    Rgb well;       // sunken fields and displays
    Rgb control;    // knob bodies and buttons
    Rgb text;       // labels
    Rgb dim;        // secondary labels
    Rgb accent;     // value arcs, lit buttons
    Rgb led;        // lights
    bool glowLeds;  // lights drawn with a halo (bigger images)
};

const Theme& theme(int index);
inline constexpr int kThemeCount = 5;

}
