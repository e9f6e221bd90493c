/*
 * Lays out 37 piano keys as pixel rectangles for one of three GUI scales, lights the pressed ones
 * and turns left-button gestures into notes. The constructor picks the scale, then fills the key
 * list through addKey in rising note order; hit tests and painting read that same list. A key's
 * pressed flag is the record of which note is on: a press sets it, a drag hands it to the next
 * key, and a release clears it, with the matching velocity sent at each step. The hover handlers
 * change just the veil and the label.
 */
#include "editor/controls/MIDIKeyboard.h"

#include <cmath>

#include "core/EffectBase.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CTextLabel.h"
#include "storage/Chunk.h"

namespace {

// Where the keys of one octave begin, in pixels, for scale index 1, 2 and 3.
struct OctaveLayout {
    // Distance from one octave's start to the next; the offsets below repeat at this step.
    int32_t octaveWidth;
    int32_t cX;
    int32_t cCorrection;  // C of the second and third octave
    int32_t x[12];        // the twelve keys from C; x[0] is unused (C is placed with the correction)
    // Added straight to int(rect.left - 1), without the further 2 pixels by which the octaves are
    // shifted left.
    int32_t topCX;
};
constexpr OctaveLayout kLayouts[3] = {
    //  width  C  corr   C  C#  D  D#  E  F   F#   G   G#   A    A#   B     top C
    {98,  2, 2, {0, 13, 23, 27, 37, 46, 55,  65,  69,  79,  83,  93},  296},
    {147, 2, 4, {0, 19, 35, 40, 56, 69, 82,  98,  103, 119, 124, 140}, 445},
    {196, 2, 3, {0, 23, 43, 51, 71, 89, 107, 127, 135, 155, 163, 183}, 592},
};

// Each key shape as a union of rectangles (left, top, right, bottom) relative to the key's place.
struct Box {
    int32_t left, top, right, bottom;
};
struct Shape {
    int32_t count;
    Box rects[4];
};
// The first index is scale index minus 1, the second the shape number that addKey receives. The
// negative left edges let the wide lower part of a white key reach under the black key on its
// left, while x marks where its narrow upper part starts.
constexpr Shape kShapes[3][6] = {
    {   // scale index 1
        {2, {{0, 0, 8, 42}, {0, 40, 13, 61}}},                                                       // 0: C, F
        {1, {{0, 1, 9, 39}}},                                                                        // 1: black keys
        {2, {{0, 0, 3, 42}, {-5, 40, 8, 61}}},                                                       // 2: D, G, A
        {2, {{0, 0, 8, 42}, {-5, 40, 8, 61}}},                                                       // 3: E, B
        {3, {{0, 0, 13, 1}, {0, 1, 14, 59}, {0, 58, 13, 61}}},                                       // 4: top C
        {4, {{2, 0, 8, 1}, {0, 1, 8, 42}, {0, 40, 13, 60}, {2, 60, 13, 61}}},                        // 5: first C
    },
    {   // scale index 2
        {2, {{0, 0, 12, 62}, {0, 60, 20, 92}}},
        {1, {{0, 1, 15, 59}}},
        {2, {{0, 0, 4, 62}, {-8, 60, 12, 92}}},
        {2, {{0, 0, 12, 62}, {-8, 60, 12, 92}}},
        {3, {{0, 0, 20, 1}, {0, 1, 21, 89}, {0, 88, 20, 92}}},
        {4, {{3, 0, 12, 1}, {0, 1, 12, 62}, {0, 61, 20, 91}, {3, 91, 20, 92}}},
    },
    {   // scale index 3
        {2, {{0, 0, 16, 82}, {0, 80, 26, 122}}},
        {1, {{0, 1, 18, 78}}},
        {2, {{0, 0, 6, 82}, {-10, 80, 16, 122}}},
        {2, {{0, 0, 16, 82}, {-10, 80, 16, 122}}},
        {3, {{0, 0, 26, 2}, {0, 2, 28, 118}, {0, 118, 26, 122}}},
        {4, {{3, 0, 16, 1}, {0, 1, 16, 82}, {0, 80, 26, 121}, {3, 120, 26, 122}}},
    },
};

// Shape of each key of an octave after its C: C#, D, D#, E, F, F#, G, G#, A, A#, B.
constexpr int32_t kOctaveShapes[12] = {0, 1, 2, 1, 3, 0, 1, 2, 1, 2, 1, 3};
constexpr CColor kPressedColour{198, 212, 224, 255};
constexpr int32_t kBlackShape = 1;
constexpr int32_t kTopCShape = 4;
constexpr int32_t kFirstCShape = 5;

// The margins push the edges outward. Right and bottom are exclusive, so two rectangles that share
// an edge never both claim a point on it.
bool inside(const CRect& r, const CPoint& p, float l, float t, float rr, float b) {
    return p.x >= r.left - l && p.x < r.right + rr && p.y >= r.top - t && p.y < r.bottom + b;
}

}  // namespace

MIDIKeyboard::MIDIKeyboard(EffectBase* controller, const CRect& rect, CBitmap* background)
    : CControl(rect, nullptr, -1, background), controller(controller) {
    // Without a controller the keyboard still builds at scale 1 and stays silent.
    float f = controller ? controller->getScaleFactor() : 1.f;
    Chunk* chunk = controller ? controller->getChunk() : nullptr;
    // The chunk's own index wins. Otherwise the factor is mapped in half steps: 1.0 gives 1, 1.5
    // gives 2 and 2.0 gives 3. Whatever falls outside 1 to 3 becomes 1 on the next line, which
    // keeps the table lookups here and in addKey in range.
    scaleIndex = chunk ? chunk->getGuiScale() : int32_t(std::lround((f - 1.f) * 2.f)) + 1;
    if (scaleIndex < 1 || scaleIndex > 3) scaleIndex = 1;
    const OctaveLayout& L = kLayouts[scaleIndex - 1];

    // Positions are whole pixels in the parent's coordinates, worked out once here from rect. With
    // rect.left = 10, x0 is 7.
    const CCoord x0 = int(rect.left - 1) - 2;
    const CCoord y = int(rect.top);
    for (int32_t i = 0; i < 3; ++i) {
        const CCoord b = x0 + i * L.octaveWidth;
        // The first C has its own shape and a shift that follows the scale factor; later Cs use
        // the table's correction. With rect.left = 10 at scale 1, the first C lands at 7 + 2 + 2 =
        // 11, its C# at 7 + 13 = 20 and the second C at 7 + 98 + 2 + 2 = 109.
        addKey(12 * i, i == 0 ? kFirstCShape : kOctaveShapes[0], int(b + L.cX + (i == 0 ? 2 * f : L.cCorrection)), y);
        for (int32_t k = 1; k < 12; ++k) addKey(12 * i + k, kOctaveShapes[k], b + L.x[k], y);
    }
    addKey(36, kTopCShape, int(rect.left - 1) + L.topCX, y);
}

// Copies the shape's boxes, moved to x and y, into a new key. It reads scaleIndex, so the
// constructor must have settled that first, and the order of calls becomes the order that the
// searches use.
void MIDIKeyboard::addKey(int32_t offset, int32_t shape, CCoord x, CCoord y) {
    Key key{kFirstNote + offset, offset, shape, {}, kPressedColour, false, 0.f, 0.f, 0.f, 0.f};
    const Shape& s = kShapes[scaleIndex - 1][shape];
    for (int32_t i = 0; i < s.count; ++i) {
        const Box& r = s.rects[i];
        key.rects.emplace_back(r.left + x, r.top + y, r.right + x, r.bottom + y);
    }
    // One spare pixel on the right closes the gap to the next key for clicks. At scale 1 with
    // rect.left = 0, the first C covers x 1 to 13 and D begins at 15, so a click at 14 still plays
    // C.
    if (shape != kTopCShape) key.extendRight = 1.f;
    // The same for the row between a black key and the white part beneath: at scale 1 the black
    // key ends before row 39 and the white part starts at row 40.
    if (shape == kBlackShape) key.extendBottom = 1.f;
    keys.push_back(std::move(key));
}

void MIDIKeyboard::setHoverLabel(CTextLabel* label) { hoverLabel = label; }

// Keys are stored in rising note order, so this is the lowest pressed one, or null when none is.
MIDIKeyboard::Key* MIDIKeyboard::firstPressed() {
    for (Key& k : keys)
        if (k.pressed) return &k;
    return nullptr;
}

// Uses the bare rectangles without the extra margins that onMouseDown grants, so a point in a gap
// gives null.
MIDIKeyboard::Key* MIDIKeyboard::keyAt(const CPoint& where) {
    Key* found = nullptr;
    for (Key& k : keys)
        for (const CRect& r : k.rects)
            if (inside(r, where, 0, 0, 0, 0)) found = &k;
    return found;
}

// The first key hit takes the click and ends the search. The event counts as handled even when no
// key was hit.
CMouseEventResult MIDIKeyboard::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    for (Key& k : keys) {
        bool hit = false;
        for (const CRect& r : k.rects) hit = hit || inside(r, where, k.extendLeft, k.extendTop, k.extendRight, k.extendBottom);
        if (!hit) continue;
        k.pressed = true;
        if (controller) controller->sendNote(k.note, 127);
        break;
    }
    invalid();
    return kMouseEventHandled;
}

// Glides between keys. No earlier press on a key is needed: with the left button down, reaching a
// key from a gap starts its note.
CMouseEventResult MIDIKeyboard::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    Key* under = keyAt(where);
    Key* pressed = firstPressed();
    // Still on the same key, so the note is not struck again.
    if (pressed && pressed == under) {
        invalid();
        return kMouseEventHandled;
    }
    // The old note ends before the new one starts: sliding from note 36 to 37 sends 36 with
    // velocity 0, then 37 with 127. Leaving the keys altogether does just the first half.
    if (pressed) {
        if (controller) controller->sendNote(pressed->note, 0);
        pressed->pressed = false;
    }
    if (under) {
        under->pressed = true;
        if (controller) controller->sendNote(under->note, 127);
    }
    invalid();
    return kMouseEventHandled;
}

// The release follows the pressed flag and not the mouse position, so the note ends wherever the
// button comes up.
CMouseEventResult MIDIKeyboard::onMouseUp(CPoint&, const CButtonState&) {
    if (Key* k = firstPressed()) {
        if (controller) controller->sendNote(k->note, 0);
        k->pressed = false;
    }
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult MIDIKeyboard::onMouseEntered(CPoint&, const CButtonState&) {
    // Alpha 200 instead of 245 lets about 22% of the keyboard image through instead of about 4%.
    veilAlpha = kVeilHover;
    if (hoverLabel) {
        hoverLabel->setTextVisible(false);
        // The label is a view of its own and needs its own redraw mark; invalid() below covers the
        // keyboard.
        hoverLabel->setDirty(true);
    }
    invalid();
    return kMouseEventHandled;
}

// Restores the resting look but leaves pressed keys alone; their notes end in onMouseMoved or
// onMouseUp.
CMouseEventResult MIDIKeyboard::onMouseExited(CPoint&, const CButtonState&) {
    veilAlpha = kVeilIdle;
    if (hoverLabel) {
        hoverLabel->setTextVisible(true);
        hoverLabel->setDirty(true);
    }
    invalid();
    return kMouseEventHandled;
}

// Paint order matters: image, then veil, then pressed keys, so that a lit key keeps its full
// colour above the veil.
void MIDIKeyboard::draw(CDrawContext* context) {
    // Our drawing layer renders at device pixels, so the context's own scale factor is 1 and the
    // high-density adjustments of the key rectangles never apply.
    const CCoord c = 1;
    // With c = 1 the image fills the view less one pixel on each side.
    if (CBitmap* bg = getDrawBackground())
        context->drawBitmap(bg, CRect(size.left - 1 + 2 * c, size.top + 1, size.right - 1, size.bottom + 1 - 2 * c), CPoint(2, 0));
    context->setLineWidth(0);
    const CColor veil{9, 15, 23, uint8_t(veilAlpha)};
    context->setFillColor(veil);
    context->setFrameColor(veil);
    context->drawRect(size, kDrawFilled);
    for (const Key& k : keys) {
        if (!k.pressed) continue;
        context->setFillColor(k.colour);
        context->setFrameColor(k.colour);
        for (const CRect& r : k.rects) context->drawRect(r, kDrawFilled);
    }
    setDirty(false);
}
