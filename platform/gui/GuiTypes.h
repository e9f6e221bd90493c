/*
 * Supplies the geometry, colour, input and resource descriptions that views and events pass around
 * by value. Rectangles are stored as four edges with top above bottom, and they contain their left
 * and top edges but not the right and bottom ones; hit tests, overlap and emptiness agree on that.
 * Mouse state packs buttons, modifiers and the double click into one integer read through masks,
 * while key presses carry a modifier set of their own.
 */
#pragma once
// Small value types shared by every view of the toolkit layer.
#include <algorithm>
#include <cstdint>

using CCoord = double;

struct CPoint {
    CCoord x = 0, y = 0;
    CPoint() = default;
    CPoint(CCoord px, CCoord py) : x(px), y(py) {}
    CPoint& offset(CCoord dx, CCoord dy) { x += dx; y += dy; return *this; }
    bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const CPoint& o) const { return !(*this == o); }
};

struct CRect {
    CCoord left = 0, top = 0, right = 0, bottom = 0;
    CRect() = default;
    CRect(CCoord l, CCoord t, CCoord r, CCoord b) : left(l), top(t), right(r), bottom(b) {}
    // The second point is a width and height, not a corner: origin (10, 20) with size (30, 40)
    // ends at (40, 60).
    CRect(const CPoint& origin, const CPoint& size) : left(origin.x), top(origin.y), right(origin.x + size.x), bottom(origin.y + size.y) {}
    CCoord getWidth() const { return right - left; }
    CCoord getHeight() const { return bottom - top; }
    CPoint getTopLeft() const { return {left, top}; }
    CPoint getCenter() const { return {(left + right) / 2, (top + bottom) / 2}; }
    void setWidth(CCoord w) { right = left + w; }
    void setHeight(CCoord h) { bottom = top + h; }
    CRect& offset(CCoord dx, CCoord dy) { left += dx; right += dx; top += dy; bottom += dy; return *this; }
    CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
    // Negative amounts grow the rectangle. Too large an inset crosses the edges: 6 from each side
    // of 0..10 leaves left 6 and right 4, which isEmpty reports.
    CRect& inset(CCoord dx, CCoord dy) { left += dx; right -= dx; top += dy; bottom -= dy; return *this; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    // Neighbours that share an edge never both claim a point: x = 10 is outside 0..10 and inside
    // 10..20.
    bool pointInside(const CPoint& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool rectOverlap(const CRect& o) const { return right > o.left && left < o.right && bottom > o.top && top < o.bottom; }
    // Intersects in place. Without an overlap the crossed side collapses to zero size instead of
    // going negative: 0..10 bound to 20..30 becomes 20..20.
    CRect& bound(const CRect& o) {
        left = std::max(left, o.left); top = std::max(top, o.top);
        right = std::min(right, o.right); bottom = std::min(bottom, o.bottom);
        if (right < left) right = left;
        if (bottom < top) bottom = top;
        return *this;
    }
    // An empty side adds nothing, so a default rectangle can start a running union without pulling
    // the result towards (0, 0).
    CRect& unite(const CRect& o) {
        if (isEmpty()) { *this = o; return *this; }
        if (o.isEmpty()) return *this;
        left = std::min(left, o.left); top = std::min(top, o.top);
        right = std::max(right, o.right); bottom = std::max(bottom, o.bottom);
        return *this;
    }
    bool operator==(const CRect& o) const { return left == o.left && top == o.top && right == o.right && bottom == o.bottom; }
};

// The default is opaque black, so a transparent colour has to set alpha to 0 explicitly.
struct CColor {
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    bool operator==(const CColor& o) const { return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha; }
};
inline constexpr CColor kWhiteCColor{255, 255, 255, 255};
inline constexpr CColor kBlackCColor{0, 0, 0, 255};
inline constexpr CColor kTransparentCColor{0, 0, 0, 0};

// Mouse buttons and modifiers, one bit each.
enum CButton : int32_t {
    kLButton = 1 << 1,
    kMButton = 1 << 2,
    kRButton = 1 << 3,
    kShift = 1 << 4,
    kControl = 1 << 5,
    kAlt = 1 << 6,
    kApple = 1 << 7,
    kButton4 = 1 << 8,
    kButton5 = 1 << 9,
    kDoubleClick = 1 << 10,
};
// kDoubleClick is in neither mask, so getButtonState and getModifierState both drop it.
inline constexpr int32_t kMouseButtons = kLButton | kMButton | kRButton | kButton4 | kButton5;
inline constexpr int32_t kModifierKeys = kShift | kControl | kAlt | kApple;

// Left button with shift is 2 + 16 = 18: getButtonState gives 2 and getModifierState gives 16.
struct CButtonState {
    int32_t state = 0;
    CButtonState() = default;
    CButtonState(int32_t s) : state(s) {}
    bool isLeftButton() const { return state & kLButton; }
    bool isRightButton() const { return state & kRButton; }
    bool isDoubleClick() const { return state & kDoubleClick; }
    int32_t getButtonState() const { return state & kMouseButtons; }
    int32_t getModifierState() const { return state & kModifierKeys; }
    // With a mask of several bits, one match is enough for true.
    bool operator&(int32_t bit) const { return (state & bit) != 0; }
};

// Compare against the enumerators, not as a truth value: kMouseEventNotHandled is nonzero too.
enum CMouseEventResult {
    kMouseEventNotImplemented = 0,
    kMouseEventHandled,
    kMouseEventNotHandled,
    kMouseDownEventHandledButDontNeedMovedOrUpEvents,
    kMouseMoveEventHandledButDontNeedMoreEvents,
};

// Keys without a character.
enum VirtualKey : uint8_t {
    // Values run on from VKEY_BACK = 1 to VKEY_ENTER = 15, so a key inserted in the middle
    // renumbers those after it.
    VKEY_NONE = 0, VKEY_BACK = 1, VKEY_TAB, VKEY_RETURN, VKEY_ESCAPE, VKEY_SPACE, VKEY_END, VKEY_HOME,
    VKEY_LEFT, VKEY_UP, VKEY_RIGHT, VKEY_DOWN, VKEY_PAGEUP, VKEY_PAGEDOWN, VKEY_DELETE, VKEY_ENTER,
};
// Not interchangeable with the CButton bits: shift is 1 here and 16 there.
enum KeyModifier : uint8_t { MODIFIER_SHIFT = 1, MODIFIER_ALTERNATE = 2, MODIFIER_COMMAND = 4, MODIFIER_CONTROL = 8 };

// A key press: the Unicode character (0 for none), the virtual key and the modifier bits.
struct VstKeyCode {
    int32_t character = 0;
    uint8_t virt = 0;
    uint8_t modifier = 0;
};

enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };
enum CDrawStyle { kDrawStroked = 0, kDrawFilled, kDrawFilledAndStroked };

// What identifies an image: kind 0 is an integer resource id, otherwise a name.
// Theme 0 is the library's own images, 1 to 4 the theme resource file.
struct CResourceDescription {
    int32_t type = 0;
    int32_t theme = 0;
    int32_t id = 0;
    // A plain pointer that is not owned: the text has to outlive the description.
    const char* name = nullptr;
    enum { kIntegerType = 0, kStringType = 1 };
    CResourceDescription() = default;
    CResourceDescription(int32_t themeIndex, int32_t resourceId) : type(kIntegerType), theme(themeIndex), id(resourceId) {}
};
