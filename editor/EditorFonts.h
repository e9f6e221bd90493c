#pragma once
// The editor's three shared fonts: "Arial" at 12, 18 and 24 points, one for each GUI scale setting.
// They are made once per process and never released, so every editor object may keep a pointer.
#include <cstdint>

class CFontDesc;

namespace EditorFonts {
// [any thread] The font of a GUI scale setting: 18 points for 2, 24 for 3, 12 for every other value.
CFontDesc* forGuiScale(int32_t guiScale);
}  // namespace EditorFonts
