#pragma once
// A rig for the LFO, arpeggiator and step-modulator panel tests: the recording fake effect with
// a lock, an engine status block, owning undo and redo lists and a section table, the editor's
// real images at one theme and scale, and an offscreen frame holding the panel at its place.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EditorTestUtil.h"
#include "FakeEffect.h"
#include "core/EngineStatus.h"
#include "editor/BitmapIds.h"
#include "editor/Section.h"
#include "editor/UndoItemBase.h"
#include "editor/controls/CSymbolDisplay.h"
#include "platform/gui/CMovieBitmap.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/ResourceModule.h"
#include "platform/os/Mutex.h"
#include "tools/imagegen/LibraryImages.h"
#include "support/TestProcess.h"

namespace edtest {

struct PanelEffect : FakeEffect {
    Mutex mutex;
    EngineStatus status;
    bool statusBound = true;
    std::vector<std::unique_ptr<UndoItemBase>> undoList, redoList;
    std::map<int32_t, Section*> sectionTable;

    Mutex* getMutex() override { return &mutex; }
    const EngineStatus* getStatusBlock() override { return statusBound ? &status : nullptr; }
    Section* getSection(int32_t id) override {
        auto it = sectionTable.find(id);
        return it == sectionTable.end() ? nullptr : it->second;
    }
    void pushUndoItem(UndoItemBase* item) override { undoList.emplace_back(item); }
    void pushRedoItem(UndoItemBase* item) override { redoList.emplace_back(item); }
    bool canUndo() override { return !undoList.empty(); }
    bool canRedo() override { return !redoList.empty(); }
    void undo() override { run(undoList, false); }
    void redo() override { run(redoList, true); }
    // The value a parameter was last set to, else the fake's answer.
    float getParameter(int32_t i) override {
        for (auto it = setParameters.rbegin(); it != setParameters.rend(); ++it)
            if (it->first == i) return it->second;
        return FakeEffect::getParameter(i);
    }
    float lastSet(int32_t i) const {
        for (auto it = setParameters.rbegin(); it != setParameters.rend(); ++it)
            if (it->first == i) return it->second;
        return -1.f;
    }
    bool wasSet(int32_t i) const { return lastSet(i) != -1.f; }

private:
    static void run(std::vector<std::unique_ptr<UndoItemBase>>& list, bool redo) {
        if (list.empty()) return;
        std::unique_ptr<UndoItemBase> item = std::move(list.back());
        list.pop_back();
        if (redo) item->redo();
        else item->undo();
    }
};

// Loads the images of every id the panels use at one theme and scale into the effect.
inline void giveImages(PanelEffect& effect, int32_t theme, int32_t scaleIndex) {
    static const bool ready = LibraryImages::registerWithToolkit() && ResourceModule::loadThemeFile(ZELVO_THEME_FILE_PATH);
    EXPECT_TRUE(ready);
    const int32_t ids[] = {10, 11, 12, 13, 14, 15, 29, 107, 201, 203, 301, 302, 303, 304, 305, 306, 307, 308, 407, 409,
                           416, 425, 426, 427, 428, 429, 430, 431, 502, 503, 701, 702, 703, 705, 708, 710, 805, 806, 807};
    for (int32_t id : ids)
        effect.giveBitmap(id, new CBitmap(CResourceDescription(BitmapIds::effectiveTheme(id, theme), BitmapIds::resourceId(id, theme, scaleIndex))));
}

inline int32_t scaleIndexOf(float s) { return s > 1.75f ? 3 : s > 1.25f ? 2 : 1; }

// The text a symbol display shows, trailing blanks dropped.
inline std::string shownText(const CSymbolDisplay* d) {
    std::string s;
    for (int i = 0; i < d->getCellCount(); ++i) s += char(32 + d->getCell(i)->getFrameIndex());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s;
}

// A panel of type P in an offscreen frame, placed at (0, 0) with its background's size.
template <class P>
struct ModPanelRig {
    PanelEffect effect;
    CFrame* frame = nullptr;
    P* panel = nullptr;

    template <class Make>
    ModPanelRig(float scale, int32_t theme, int32_t backgroundId, Make make) {
        effect.scale = scale;
        effect.theme = theme;
        effect.themedShift = CPoint(0, 0);
        giveImages(effect, theme, scaleIndexOf(scale));
        CBitmap* bg = effect.getBitmap(backgroundId);
        const CRect r(0, 0, bg->getWidth(), bg->getHeight());
        frame = new CFrame(r);
        panel = make(&effect, r, frame, bg);
        frame->addView(panel);
    }
    ~ModPanelRig() {
        COptionMenu::setPopupHandler(nullptr);
        frame->forget();
    }
    // The pop-up "chooses" entry index of the menu (or of the submenu behind top-level entry sub).
    void choose(COptionMenu* menu, int32_t index, int32_t sub = -1) {
        COptionMenu::setPopupHandler([index, sub](COptionMenu* m, COptionMenu*& chosen, int32_t& i) {
            chosen = sub < 0 ? m : m->getEntry(sub)->getSubmenu();
            i = index;
            return true;
        });
        menu->popup();
    }
    // Sets a control's value and reports it, as a user edit does.
    void turn(CControl* control, float value) {
        control->setValue(value);
        control->valueChanged();
    }
    void png(const std::string& name) {
        const std::string path = zelvo::test::screenshotPath(name).string();
        EXPECT_TRUE(frame->renderToPng(path));
        std::printf("panel image: %s\n", path.c_str());
    }
};

}  // namespace edtest
