#pragma once
// Draws a curve from samples, one per pixel column, over the part of the panel image that lies
// under the display. setSamples may run on another thread than drawing: the lines are swapped
// under the display's lock and drawing works on a copy.
#include <cstddef>
#include <vector>

#include "platform/gui/CView.h"
#include "platform/os/Mutex.h"

class CWaveDisplay : public CView {
public:
    enum Mode { kCentred = 0, kFromBottom = 1 };
    struct Segment { CPoint a, b; };

    // [GUI thread] lineWidth is the GUI scale factor; colourKind the theme id.
    CWaveDisplay(const CRect& size, CBitmap* background, float lineWidth, int32_t colourKind);
    ~CWaveDisplay() override;

    // [any thread] count samples; at least the view's width in pixels are expected, and
    // segments past the samples given stay empty. Marks the view dirty when redraw is set.
    void setSamples(const float* samples, size_t count, float markerPosition, int32_t mode, bool redraw);
    void setDimmed(bool d) { dimmed = d; }
    bool isDimmed() const { return dimmed; }
    CColor getLineColor() const;
    static constexpr CColor kMarkerColor{147, 89, 29, 255};
    std::vector<Segment> copyLines();

    void draw(CDrawContext* context) override;

private:
    float markerPosition = 0;
    float lineWidth;
    int32_t mode = kCentred;
    std::vector<Segment> lines;
    Mutex lock;
    int32_t colourKind;
    bool dimmed = false;
    bool newData = false;
};
