/*
 * Builds a row of glyph cells through the host and shows text by giving each cell the normalised
 * value of its character's frame. The number setters format into a local buffer and pass through
 * setText, which blanks the row before it writes.
 */
#include "editor/controls/CSymbolDisplay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "editor/controls/GlyphCellHost.h"
#include "platform/gui/CMovieBitmap.h"

CSymbolDisplay::CSymbolDisplay(GlyphCellHost* host, int32_t glyphBitmapId, int32_t count, double x, double y, float scale) : section(host) {
    count = std::clamp(count, 0, kMaxCells);
    double cx = int(scale * x), cy = int(scale * y);
    int gap = int(scale + 0.5f);
    for (int32_t i = 0; i < count && section; ++i) {
        CMovieBitmap* cell = section->addGlyphCell(glyphBitmapId, cx, cy);
        // Ending the row here keeps cellCount equal to the cells made, so the loops below meet no
        // null.
        if (!cell) break;
        cells[cellCount++] = cell;
        cx += cell->getWidth() + gap;
    }
}

void CSymbolDisplay::setText(const char* t, int32_t rightAlign) {
    if (!t) t = "";
    int32_t len = int32_t(std::strlen(t));
    // With 8 cells, "-12" starts at cell 5.
    int32_t start = rightAlign == 1 ? std::max(0, cellCount - len) : 0;
    for (int32_t i = 0; i < cellCount; ++i) {
        cells[i]->setValue(0.f);
        cells[i]->setDirty(true);
    }
    for (int32_t i = 0; i < cellCount - start && t[i] != 0; ++i) {
        int c = static_cast<unsigned char>(t[i]);
        if (c == '_') c = ' ';
        // 'A' (65) gives 33 / 93, and '}' (125) gives exactly 1.
        cells[start + i]->setValue(float(c - 32) / float(glyphCount - 1));
        cells[start + i]->setDirty(true);
    }
    text = t;
}

void CSymbolDisplay::setNumber(int32_t value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld", long(value));
    setText(buf, 1);
}

void CSymbolDisplay::setSignedNumber(int32_t value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, value > 0 ? "+%ld" : "%ld", long(value));
    setText(buf, 1);
}

void CSymbolDisplay::invalidate() {
    for (int32_t i = 0; i < cellCount; ++i) cells[i]->invalid();
}
