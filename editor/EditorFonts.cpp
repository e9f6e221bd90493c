#include "editor/EditorFonts.h"

#include "platform/gui/CFontDesc.h"

CFontDesc* EditorFonts::forGuiScale(int32_t guiScale) {
    // Made on first use and kept for the process: delegates and labels hold them without counting.
    static CFontDesc* const fonts[3] = {new CFontDesc("Arial", 12), new CFontDesc("Arial", 18), new CFontDesc("Arial", 24)};
    if (guiScale == 2) return fonts[1];
    if (guiScale == 3) return fonts[2];
    return fonts[0];
}
