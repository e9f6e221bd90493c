#pragma once
// A font by family name and size in pixels. "Arial" is served by one pinned metric-compatible
// face (Liberation Sans) so that text measures the same on every machine.
#include <string>

#include "platform/gui/CBaseObject.h"

class CFontDesc : public CBaseObject {
public:
    enum Style { kNormalFace = 0, kBoldFace = 1, kItalicFace = 2 };
    CFontDesc(const std::string& name, double size, int style = kNormalFace) : fontName(name), fontSize(size), fontStyle(style) {}
    const std::string& getName() const { return fontName; }
    double getSize() const { return fontSize; }
    int getStyle() const { return fontStyle; }
    void setSize(double s) { fontSize = s; }
    // The family actually used for drawing.
    std::string resolvedFamily() const;
private:
    std::string fontName;
    double fontSize;
    int fontStyle;
};
