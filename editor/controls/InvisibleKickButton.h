#pragma once
// A click area without a picture: a kick button with the fixed tag 19 and no bitmap; pressing
// and releasing inside it reports the change to the listener.
#include "platform/gui/CKickButton.h"

class InvisibleKickButton : public CKickButton {
public:
    // [GUI thread]
    InvisibleKickButton(const CRect& size, IControlListener* listener) : CKickButton(size, listener, 19, 0, nullptr, CPoint(0, 0)) {
        setMouseableArea(size);
        setMouseEnabled(true);
        setVisible(true);
        setWantsFocus(true);
    }
    void draw(CDrawContext* context) override { setDirty(false); }
    bool sizeToFit() override { return true; }
};
