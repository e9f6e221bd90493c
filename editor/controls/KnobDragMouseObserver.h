#pragma once
// Drag-and-drop modulation assignment. A press with the right button (or the left with Alt) on a
// knob or slider that is a modulation source or destination starts a drag: the editor is dimmed,
// every visible field that can take the control is framed, and a line follows the pointer.
// Releasing over a source field writes the control's source id into it, over a target field its
// destination id; each assignment is one undo step. The editor makes one observer per build of
// its sections and registers it with the frame, which offers it every mouse event first.
#include <cstdint>
#include <map>
#include <vector>

#include "editor/controls/DragDropHiglightView.h"
#include "platform/gui/IMouseObserver.h"

class CControl;
class CFrame;
class EffectBase;

class KnobDragMouseObserver : public IMouseObserver {
public:
    // [GUI thread] Adds the (hidden) overlay to the frame as its last child.
    KnobDragMouseObserver(CFrame* frame, EffectBase* controller);
    ~KnobDragMouseObserver() override;

    void onMouseEntered(CView*, CFrame*) override {}
    void onMouseExited(CView*, CFrame*) override {}
    CMouseEventResult onMouseMoved(CFrame* frame, const CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseDown(CFrame* frame, const CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CFrame* frame, const CPoint& where, const CButtonState& buttons) override;
    // [GUI thread] Moves the overlay below every other child of the frame.
    virtual void lowerOverlay();
    // [GUI thread] Takes the overlay out of the frame and stops observing it; before the frame's
    // sections are rebuilt or the frame closes.
    virtual void detachOverlay();
    // Right button alone, or left button alone with Alt; never a double click.
    virtual bool isDragButton(const CButtonState& buttons) const;

    // The id a control's parameter gives as a modulation source / destination, -1 for none.
    static int32_t sourceIdOf(int32_t parameterIndex);
    static int32_t destinationIdOf(int32_t parameterIndex);

    DragDropHiglightView* getOverlay() const { return overlay; }
    const std::vector<DragCandidate>& getCandidates() const { return candidates; }
    CControl* getDraggedControl() const { return dragged; }
    CFrame* getFrame() const { return frame; }

private:
    // Collects the visible fields of one kind ("HighlightSrcView" or "HighlightTrgView"); false when none.
    bool collect(const char* kind, CControl* control, const CPoint& where, CPoint& lineStart);

    CControl* dragged = nullptr;
    DragDropHiglightView* overlay = nullptr;
    CFrame* frame;
    EffectBase* controller;
    std::vector<DragCandidate> candidates;
};
