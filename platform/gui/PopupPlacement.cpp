#include "platform/gui/PopupPlacement.h"

#include <algorithm>

namespace {
// Moves [start, start + length) left (up) until it ends at the room's end, but not before its start.
CCoord keepWithin(CCoord start, CCoord length, CCoord roomStart, CCoord roomEnd) {
    if (start + length > roomEnd) start = roomEnd - length;
    return std::max(start, roomStart);
}
}  // namespace

CPoint placePopup(const CRect& anchor, CCoord width, CCoord height, const CRect& room) {
    CCoord y = anchor.bottom;
    if (y + height > room.bottom) {
        // Above the anchor, its bottom at the anchor's top, when that keeps it whole; else as low
        // as the room allows.
        y = anchor.top - height >= room.top ? anchor.top - height : room.bottom - height;
    }
    return CPoint(keepWithin(anchor.left, width, room.left, room.right), std::max(y, room.top));
}

CPoint placeSubmenu(const CRect& item, CCoord parentLeft, CCoord width, CCoord height, const CRect& room) {
    CCoord x = item.right + 1;
    if (x + width > room.right && parentLeft - 1 - width >= room.left) x = parentLeft - 1 - width;
    return CPoint(keepWithin(x, width, room.left, room.right), keepWithin(item.top, height, room.top, room.bottom));
}

CRect popupRoom(const CRect& window, const CRect& screen, CCoord width, CCoord height) {
    CRect inside(std::max(window.left, screen.left), std::max(window.top, screen.top), std::min(window.right, screen.right),
                 std::min(window.bottom, screen.bottom));
    if (inside.getWidth() >= width && inside.getHeight() >= height) return inside;
    return screen;
}
