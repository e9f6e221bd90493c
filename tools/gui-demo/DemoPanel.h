#pragma once
// The demo's whole editor-sized panel: it loads themed bitmaps and places one of every control.
#include <string>
#include <vector>

#include "editor/controls/GlyphCellHost.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CViewContainer.h"

class CBitmap;
class CSymbolDisplay;
class CWaveDisplay;
class CVuMeter;
class CFrame;

class DemoPanel : public GlyphCellHost, public IControlListener {
public:
    DemoPanel(CFrame* frame, int theme, int scaleIndex);
    ~DemoPanel() override;
    // Every bitmap id the panel needs, loaded for the theme and scale (null when missing).
    CBitmap* bitmap(int id);
    CMovieBitmap* addGlyphCell(int32_t bitmapId, CCoord x, CCoord y) override;
    void valueChanged(CControl* control) override;
    // Advances the animated parts by one step (meters and the wave preview).
    void tick(int step);
    // The knob the window test drags: the oscillator's first knob.
    CControl* mainKnob() const { return knob; }
    int changes() const { return changeCount; }

private:
    CRect at(double x, double y, double w, double h) const;
    CRect atBitmap(double x, double y, int id, int frames);
    template <class T> T* add(CViewContainer* into, T* view) { into->addView(view); return view; }
    CFrame* frame;
    CViewContainer* cellParent = nullptr;
    int theme, scaleIndex;
    double s;
    std::vector<std::pair<int, CBitmap*>> cache;
    std::vector<CSymbolDisplay*> displays;
    CWaveDisplay* wave = nullptr;
    CVuMeter* meters[2] = {};
    CControl* knob = nullptr;
    CSymbolDisplay* valueDisplay = nullptr;
    int changeCount = 0;
};
