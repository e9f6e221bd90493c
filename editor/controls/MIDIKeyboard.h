#pragma once
// The small keyboard of the preset browser: three octaves and a top C (MIDI notes 36 to 72) over
// the keyboard image (bitmap 912). A click plays the key through EffectBase::sendNote (velocity 127,
// 0 on release); dragging glides from key to key. It is drawn dimmed under a veil that lightens
// while the mouse is over it, the pressed key lit. Everything runs on the GUI thread.
#include <cstdint>
#include <vector>

#include "platform/gui/CControl.h"

class CTextLabel;
class EffectBase;

class MIDIKeyboard : public CControl {
public:
    static constexpr int32_t kFirstNote = 36;
    static constexpr int32_t kKeyCount = 37;
    // The veil's alpha at rest and under the mouse: at rest the keyboard stays in the background
    // under the notes laid over it; under the mouse it lightens so the keys can be played.
    static constexpr uint8_t kVeilIdle = 245;
    static constexpr uint8_t kVeilHover = 200;

    struct Key {
        int32_t note;
        int32_t offset;   // 0 to 36
        int32_t shape;    // 0 to 5, a row of the shape table
        std::vector<CRect> rects;  // parent (view) coordinates
        CColor colour;
        bool pressed;
        float extendLeft, extendTop, extendRight, extendBottom;  // pixels added to the hit area
    };

    // [GUI thread] rect is placed and scaled by the caller; the keys follow the scale index the
    // controller's chunk holds (else the one of its scale factor).
    MIDIKeyboard(EffectBase* controller, const CRect& rect, CBitmap* background);
    MIDIKeyboard(const MIDIKeyboard& other) = default;

    // [GUI thread] The label over the keyboard whose text hides while the mouse is over it (not owned).
    virtual void setHoverLabel(CTextLabel* label);

    CView* newCopy() const override { return new MIDIKeyboard(*this); }
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
    bool isTypeOf(const std::string& name) const override { return name == "MIDIKeyboard" || CControl::isTypeOf(name); }

    const std::vector<Key>& getKeys() const { return keys; }
    int32_t getVeilAlpha() const { return veilAlpha; }
    int32_t getScaleIndex() const { return scaleIndex; }

private:
    void addKey(int32_t offset, int32_t shape, CCoord x, CCoord y);
    Key* firstPressed();
    // The key under the point by its own rectangles (the last one in list order when several are).
    Key* keyAt(const CPoint& where);

    std::vector<Key> keys;
    EffectBase* controller;
    int32_t veilAlpha = kVeilIdle;
    CTextLabel* hoverLabel = nullptr;
    int32_t scaleIndex = 1;
};
