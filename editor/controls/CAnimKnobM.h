#pragma once
// The panels' knob: a frame-strip knob that ignores every key. It answers 0 (not the toolkit's
// -1 for an unhandled key), so the key is not offered to its parents either.
#include "platform/gui/CKnob.h"

class CAnimKnobM : public CAnimKnob {
public:
    using CAnimKnob::CAnimKnob;
    // [GUI thread]
    int32_t onKeyDown(VstKeyCode& key) override { return 0; }
    CView* newCopy() const override { return new CAnimKnobM(*this); }
};
