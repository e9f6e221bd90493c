#pragma once
// A rig for the effect, output and wheel panel tests: one panel at (0, 0) in an offscreen frame
// of its own size, built over the recording FakeEffect with the editor's real images (library
// and theme file) at the chosen scale and theme, and a real Bank for the default values.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "EditorTestUtil.h"
#include "FakeEffect.h"
#include "core/ParameterTable.h"
#include "editor/BitmapIds.h"
#include "editor/PanelLayout.h"
#include "editor/Section.h"
#include "editor/controls/CSymbolDisplay.h"
#include "editor/controls/CWaveDisplay.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CSwitchBase.h"
#include "platform/gui/CMovieBitmap.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/ResourceModule.h"
#include "storage/Bank.h"
#include "tools/imagegen/LibraryImages.h"
#include "support/TestProcess.h"

namespace edtest {

// Every image the panels of this rig take from the editor's cache.
inline const std::vector<int32_t>& fxPanelBitmapIds() {
    static const std::vector<int32_t> ids = {1,   16,  17,  18,  19,  20,  21,  104, 105, 201, 301, 302, 303, 407, 409, 417,
                                             418, 419, 420, 421, 432, 433, 434, 435, 436, 701, 702, 704, 708};
    return ids;
}

inline CBitmap* loadEditorBitmap(int32_t id, int32_t theme, int32_t scaleIndex) {
    return new CBitmap(CResourceDescription(BitmapIds::effectiveTheme(id, theme), BitmapIds::resourceId(id, theme, scaleIndex)));
}

struct FxPanelRig {
    FakeEffect effect;
    Bank bank;
    CFrame* frame = nullptr;
    Section* panel = nullptr;
    int32_t scaleIndex;
    float scale;

    // sectionId picks the layout row (size, background); maker builds the panel.
    FxPanelRig(int32_t sectionId, PanelLayout::SectionMaker maker, int32_t scaleIdx = 1, int32_t theme = 0) : scaleIndex(scaleIdx) {
        static const bool ready = LibraryImages::registerWithToolkit() && ResourceModule::loadThemeFile(ZELVO_THEME_FILE_PATH);
        EXPECT_TRUE(ready);
        scale = BitmapIds::scaleFactor(scaleIdx);
        effect.scale = scale;
        effect.theme = theme;
        bank.captureDefaults();  // the defaults as the instance's start-up leaves them
        effect.bank = &bank;
        effect.themedRule = [](int32_t, int32_t, double x, double y, int32_t) { return CPoint(x, y); };
        for (int32_t id : fxPanelBitmapIds()) effect.giveBitmap(id, loadEditorBitmap(id, theme, scaleIdx));
        const PanelLayout::Place& place = PanelLayout::place(sectionId);
        CBitmap* background = place.backgroundBitmap >= 0 ? effect.bitmaps.at(place.backgroundBitmap) : nullptr;
        CRect r = PanelLayout::sectionRect(sectionId, scale, false, background, nullptr);
        r.offset(-r.left, -r.top);
        frame = new CFrame(r);
        // Panels without their own image lie on the editor's background.
        frame->setBackground(effect.bitmaps.at(1));
        panel = maker(&effect, sectionId, place.firstParameter, r, frame, background);
        frame->addView(panel);
    }
    ~FxPanelRig() {
        COptionMenu::setPopupHandler(nullptr);
        frame->forget();
    }
    FxPanelRig(const FxPanelRig&) = delete;
    FxPanelRig& operator=(const FxPanelRig&) = delete;

    // The user moves a control to v: the toolkit sets the value and tells the panel.
    static void turn(CControl* control, float v) {
        ASSERT_NE(control, nullptr);
        control->setValue(v);
        control->valueChanged();
    }
    // The pop-up of menu reports entry index of its top level.
    static void choose(COptionMenu* menu, int32_t index) {
        ASSERT_NE(menu, nullptr);
        COptionMenu::setPopupHandler([index](COptionMenu* m, COptionMenu*& chosen, int32_t& i) {
            chosen = m;
            i = index;
            return true;
        });
        menu->popup();
        COptionMenu::setPopupHandler(nullptr);
    }
    // The last parameter stored, or {-1, -1} when none.
    std::pair<int32_t, float> lastStored() const {
        return effect.setParameters.empty() ? std::pair<int32_t, float>{-1, -1.f} : effect.setParameters.back();
    }
    // The rectangle a control of bitmap id with frames frames must have when placed at (x, y) at scale 1.
    CRect expectedRect(int32_t id, int32_t frames, double x, double y) const {
        CBitmap* b = effect.bitmaps.at(id);
        CCoord left = int(x * scale), top = int(y * scale);
        return CRect(left, top, left + b->getWidth(), top + int(b->getHeight() / frames));
    }
    // Renders the frame to <name>.png in the run's folder for a look; returns the path, empty on failure.
    std::string writePng(const std::string& name) const {
        const std::string path = zelvo::test::screenshotPath(name + ".png").string();
        return frame->renderToPng(path) ? path : std::string();
    }
};

// One control the layout places: its kind, tag, image and frame count, place at scale 1 and the
// parameter it is tied to (-1 none). For a display the place is its first cell's.
struct Spot {
    enum Kind { Knob, OnOff, Menu, HSwitch, Display, Wave };
    Kind kind;
    int32_t tag;
    int32_t bitmap;
    int32_t frames;
    double x, y;
    int32_t parameter;
    double right = 0, bottom = 0;  // Wave only: the far corner at scale 1
};

inline void checkSpots(const FxPanelRig& rig, const std::vector<Spot>& spots) {
    const Section& p = *rig.panel;
    for (const Spot& s : spots) {
        std::string what = "tag " + std::to_string(s.tag) + " at scale " + std::to_string(rig.scale);
        CView* view = nullptr;
        switch (s.kind) {
        case Spot::Knob: view = p.getKnob(s.tag); break;
        case Spot::OnOff: view = p.getOnOffButton(s.tag); break;
        case Spot::Menu: view = p.getOptionMenu(s.tag); break;
        case Spot::HSwitch: view = p.getHorizontalSwitch(s.tag); break;
        case Spot::Wave: view = p.getWaveDisplay(s.tag); break;
        case Spot::Display: {
            CSymbolDisplay* d = p.getSymbolDisplay(s.tag);
            ASSERT_NE(d, nullptr) << what;
            ASSERT_GT(d->getCellCount(), 0) << what;
            view = d->getCell(0);
            break;
        }
        }
        ASSERT_NE(view, nullptr) << what;
        EXPECT_TRUE(view->isVisible()) << what;
        CRect want = s.kind == Spot::Wave ? CRect(int(s.x * rig.scale), int(s.y * rig.scale), int(s.right * rig.scale), int(s.bottom * rig.scale))
                                          : rig.expectedRect(s.bitmap, s.frames, s.x, s.y);
        const CRect& got = view->getViewSize();
        EXPECT_EQ(got, want) << what << ": " << got.left << "," << got.top << "," << got.right << "," << got.bottom;
        if (s.kind != Spot::Wave && s.kind != Spot::Display) {
            EXPECT_EQ(view->getBackground(), rig.effect.bitmaps.at(s.bitmap)) << what;
        }
        if (auto* c = dynamic_cast<CControl*>(view); c && s.kind != Spot::Display && s.kind != Spot::Wave) {
            EXPECT_EQ(c->getTag(), s.tag) << what;
            EXPECT_EQ(c->getParameterIndex(), s.parameter) << what;
            EXPECT_EQ(c->getListener(), static_cast<const IControlListener*>(rig.panel)) << what;
        }
    }
}

inline bool covers(const CRect& outer, const CRect& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right && outer.bottom >= inner.bottom;
}

// The text of a symbol display as its cells show it, trailing blanks dropped.
inline std::string displayed(const CSymbolDisplay* d) {
    std::string s;
    if (!d) return s;
    for (int i = 0; i < d->getCellCount(); ++i) s += char(32 + d->getCell(i)->getFrameIndex());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s;
}

}  // namespace edtest
