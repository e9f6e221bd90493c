#include "platform/gui/CFontDesc.h"

#include <strings.h>

std::string CFontDesc::resolvedFamily() const {
    // Families the program names that Debian does not ship; each maps to its metric twin.
    static const struct { const char* asked; const char* used; } kMap[] = {
        {"Arial", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
    };
    for (const auto& m : kMap)
        if (strcasecmp(fontName.c_str(), m.asked) == 0) return m.used;
    return fontName.empty() ? "Liberation Sans" : fontName;
}
