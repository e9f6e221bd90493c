#pragma once
// An offscreen frame with the generated images of one theme and scale, a recording effect, and
// helpers to build a synthesizer panel at its layout place, move its controls, pick menu
// entries and read what it shows. Shared by the oscillator, filter and envelope panel tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>

#include "EditorTestUtil.h"
#include "FakeEffect.h"
#include "editor/BitmapIds.h"
#include "editor/Section.h"
#include "editor/controls/CSymbolDisplay.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CMovieBitmap.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/ResourceModule.h"
#include "tools/imagegen/LibraryImages.h"
#include "support/TestProcess.h"

namespace edtest {

struct PanelRig {
    FakeEffect& effect;
    CFrame* frame = nullptr;
    float scale;
    int32_t scaleIndex;

    // The effect is the caller's, so a test can use a subclass of the fake.
    PanelRig(FakeEffect& fx, float s, const CRect& frameRect = CRect(0, 0, 520, 260), int32_t theme = 0)
        : effect(fx), scale(s), scaleIndex(int32_t((s - 1.f) * 2.f + 0.5f) + 1) {
        static const bool registered = LibraryImages::registerWithToolkit();
        EXPECT_TRUE(registered);
        effect.scale = s;
        effect.theme = theme;
        effect.themedShift = CPoint(0, 0);
        frame = new CFrame(CRect(0, 0, frameRect.getWidth() * s, frameRect.getHeight() * s));
    }
    ~PanelRig() {
        COptionMenu::setPopupHandler(nullptr);
        frame->forget();
    }

    void loadImages(std::initializer_list<int32_t> ids) {
        for (int32_t id : ids) {
            auto* b = new CBitmap(CResourceDescription(BitmapIds::effectiveTheme(id, effect.theme),
                                                       BitmapIds::resourceId(id, effect.theme, scaleIndex)));
            EXPECT_TRUE(b->isLoaded()) << "image " << id;
            effect.giveBitmap(id, b);
        }
    }

    // A panel at (0, 0) of the frame, sized by its background image, added to the frame.
    template <class Panel>
    Panel* build(int32_t sectionId, int32_t first, int32_t backgroundId, bool addToFrame = true) {
        CBitmap* bg = backgroundId >= 0 ? effect.getBitmap(backgroundId) : nullptr;
        CRect r = bg ? CRect(0, 0, bg->getWidth(), bg->getHeight()) : CRect(0, 0, 260 * scale, 70 * scale);
        auto* p = new Panel(&effect, sectionId, first, r, frame, bg);
        if (addToFrame) frame->addView(p);
        return p;
    }

    // Moves a control as the user would: its new value reaches its listener.
    static void move(CControl* c, float v) {
        ASSERT_NE(c, nullptr);
        c->setValue(v);
        c->valueChanged();
    }
    // The pop-up "chooses" entry index of the menu (or of the submenu at entry sub).
    static void choose(COptionMenu* menu, int32_t index, int32_t sub = -1) {
        ASSERT_NE(menu, nullptr);
        COptionMenu::setPopupHandler([index, sub](COptionMenu* m, COptionMenu*& chosen, int32_t& i) {
            chosen = sub < 0 ? m : m->getEntry(sub)->getSubmenu();
            i = index;
            return true;
        });
        menu->popup();
        COptionMenu::setPopupHandler(nullptr);
    }
    // Last value written to parameter index; NaN when none.
    float lastSet(int32_t index) const {
        for (auto it = effect.setParameters.rbegin(); it != effect.setParameters.rend(); ++it)
            if (it->first == index) return it->second;
        return std::nanf("");
    }
    // Writes the frame as a PNG to look at: into $ZELVO_PANEL_PNG_DIR when set, else the run's folder
    // (tests run in the source tree, which must stay clean).
    bool png(const std::string& name) {
        const char* dir = std::getenv("ZELVO_PANEL_PNG_DIR");
        std::string path = dir && *dir ? std::string(dir) + "/" + name : zelvo::test::screenshotPath(name).string();
        return frame->renderToPng(path);
    }
};

// What a character display shows, trailing blanks dropped, leading kept off.
inline std::string shownText(const CSymbolDisplay* d) {
    if (!d) return "<none>";
    std::string s;
    for (int i = 0; i < d->getCellCount(); ++i) s += char(32 + d->getCell(i)->getFrameIndex());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b);
}

// The top-left corner of a view in frame pixels.
inline CPoint corner(const CView* v) { return v ? v->getViewSize().getTopLeft() : CPoint(-1, -1); }

}  // namespace edtest
