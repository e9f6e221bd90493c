#pragma once
// Short texts and numbers in a bitmap font: a row of cells, each a 94-frame movie bitmap whose
// frames are the characters from ' ' (32) to '}' (125). '_' shows as a blank.
#include <cstdint>
#include <string>

class CMovieBitmap;
class GlyphCellHost;

class CSymbolDisplay {
public:
    static constexpr int32_t kGlyphCount = 94;
    static constexpr int32_t kMaxCells = 256;

    // [GUI thread] Cells are made left to right from (int(scale x x), int(scale x y)), each next
    // one after the previous one's width plus a gap of int(scale + 0.5) pixels.
    CSymbolDisplay(GlyphCellHost* section, int32_t glyphBitmapId, int32_t cellCount, double x, double y, float scale);
    virtual ~CSymbolDisplay() = default;

    // rightAlign 1: the text ends at the last cell (texts longer than the cells start at the first).
    void setText(const char* text, int32_t rightAlign);
    void setNumber(int32_t value);
    void setSignedNumber(int32_t value);
    void invalidate();

    int32_t getCellCount() const { return cellCount; }
    CMovieBitmap* getCell(int32_t i) const { return i >= 0 && i < cellCount ? cells[i] : nullptr; }
    const std::string& getText() const { return text; }

private:
    GlyphCellHost* section;
    int32_t glyphCount = kGlyphCount;
    int32_t cellCount = 0;
    CMovieBitmap* cells[kMaxCells] = {};
    std::string text;
};
