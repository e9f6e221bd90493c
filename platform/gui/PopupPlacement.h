#pragma once
// Where a pop-up menu opens so that every one of its items can be reached: inside the room it is
// given (the window when it fits there, else the screen), never past an edge.
#include "platform/gui/GuiTypes.h"

// The top-left corner of a menu of size (width, height) that hangs from the bottom-left of anchor
// (a control's rectangle, or an empty one at a point). It opens below the anchor when it fits
// there; otherwise above the anchor when it fits there; otherwise as low as room allows. It moves
// left as far as needed to end at room's right edge. A menu larger than room starts at room's
// top or left edge. All coordinates in one system (the screen's, in the window layer).
CPoint placePopup(const CRect& anchor, CCoord width, CCoord height, const CRect& room);

// The top-left corner of a submenu of size (width, height) opened beside item (the parent's
// entry that opens it): right of the item when it fits, else left of the parent menu (parentLeft
// is its left edge); level with the item, moved up as far as needed to end at room's bottom.
CPoint placeSubmenu(const CRect& item, CCoord parentLeft, CCoord width, CCoord height, const CRect& room);

// The room a menu of size (width, height) is kept within: the window's part of the screen when
// the menu fits there, else the whole screen.
CRect popupRoom(const CRect& window, const CRect& screen, CCoord width, CCoord height);
