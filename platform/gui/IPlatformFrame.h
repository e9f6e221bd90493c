#pragma once
// What a frame needs of the window system it is shown in.
#include <cstdint>
#include <string>

#include "platform/gui/GuiTypes.h"

class COptionMenu;

class IPlatformFrame {
public:
    virtual ~IPlatformFrame() = default;
    // [GUI thread] Region to repaint soon, in frame coordinates.
    virtual void invalidRect(const CRect& rect) = 0;
    // [GUI thread] Paint every invalid region now.
    virtual void flush() = 0;
    virtual void setSize(const CRect& size) = 0;
    // [GUI thread] Shows a menu as a real pop-up and waits for the choice. False when dismissed.
    virtual bool popupMenu(COptionMenu* menu, const CPoint& whereInFrame, COptionMenu*& chosenMenu, int32_t& chosenIndex) = 0;
};
