#pragma once
// What a symbol display needs of the section that owns its cells: a movie bitmap of 94 glyph
// frames at a position that is already scaled. Section implements it (addGlyphCell).
#include "platform/gui/GuiTypes.h"

class CMovieBitmap;

class GlyphCellHost {
public:
    virtual ~GlyphCellHost() = default;
    // [GUI thread] The new cell is a view of the host; null when it could not be made.
    virtual CMovieBitmap* addGlyphCell(int32_t bitmapId, CCoord x, CCoord y) = 0;
};
