/*
 * Lets a test drive the top bar by hand and see what it does. Input goes in through the bar's
 * controls, its methods, the shared event bus or the fields of the effect; results come back as
 * logged events, parameter writes and display text. The rig gives the effect its bank, model and
 * bitmaps before it makes the bar, which receives the effect on creation. The log is subscribed
 * last, so it starts empty for each test. Nothing here runs a timer, so work the bar leaves for
 * its idle tick waits until the test calls onIdle.
 */
#pragma once
// A rig for the top bar tests: the top bar at (0, 0) in an offscreen frame of its own size, over
// a recording effect that has a real event bus, bank, MIDI-learn table, browser model, engine
// status block and editor lock, with the editor's real images at the chosen scale.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "EditorTestUtil.h"
#include "FakeEffect.h"
#include "FxPanelRig.h"
#include "core/DialogEvents.h"
#include "core/EngineStatus.h"
#include "core/EventBus.h"
#include "core/MidiLearnTable.h"
#include "core/PresetEvents.h"
#include "editor/PanelLayout.h"
#include "editor/panels/CmnGUI.h"
#include "library/PresetManagerModel.h"
#include "platform/os/Mutex.h"
#include "storage/Bank.h"
#include "storage/Preset.h"

namespace edtest {

// Keeps the type of every event of the ids it listens to, with the fields the tests look at.
struct TopBarEventLog : IEventProcessor {
    struct Entry {
        int32_t type = 0;
        // A -1 means the event had no such field. index starts at 0 instead, because -1 is a value
        // that an arrow press really puts there.
        int32_t kind = -1, index = 0, dialogId = -1, buttons = -1;
        // Shared by two events: editorOpen of a preset switch and visible of a browser request, so
        // read it together with type.
        bool flag = false;
        std::string text;
    };
    std::vector<Entry> entries;
    // Copies the fields out, since the event may be gone once publish returns. A cast that fails
    // leaves the defaults, and the entry is added anyway, so events without a branch here still
    // count by type and order.
    void process(IEvent* e) override {
        Entry x;
        x.type = e->getType();
        if (auto* s = dynamic_cast<SwitchPresetEvent*>(e)) x.kind = s->kind, x.index = s->index, x.flag = s->editorOpen;
        if (auto* v = dynamic_cast<SetPresetManagerVisibilityEvent*>(e)) x.flag = v->visible;
        if (auto* m = dynamic_cast<ShowMessageDialogEvent*>(e)) {
            x.dialogId = m->getContextId(), x.buttons = m->getButtonKind();
            if (m->getText()) x.text = *m->getText();
        }
        if (auto* u = dynamic_cast<UpdateDialogButtonsEvent*>(e)) x.buttons = u->buttonSet;
        entries.push_back(x);
    }
    std::vector<int32_t> types() const {
        std::vector<int32_t> t;
        for (auto& e : entries) t.push_back(e.type);
        return t;
    }
};

struct TopBarEffect : FakeEffect {
    EventBus bus;
    // The getters below hand out addresses of these members, so the effect has to outlive the bar.
    // The model is declared after the bus it is given and is therefore destroyed before it.
    Mutex mutex;
    MidiLearnTable learn{(std::filesystem::path(testing::TempDir()) / "topbar_midimap.bin").string()};
    std::unique_ptr<PresetManagerModel> model;
    EngineStatus status;
    bool tooLarge = false;
    int32_t lockDepth = 0;

    Mutex* getMutex() override { return &mutex; }
    EventBus* getEventBus() override { return &bus; }
    PresetManagerModel* getPresetManagerModel() override { return model.get(); }
    MidiLearnTable* getMidiLearnTable() override { return &learn; }
    bool isBlockSizeTooLarge() override { return tooLarge; }
    const EngineStatus* getStatusBlock() override { return &status; }
    Section* getSection(int32_t) override { return nullptr; }
    // Puts the index into the name, so a test can tell from the display which parameter was asked
    // for. snprintf cuts the name to fit n bytes, terminator included.
    void getParameterName(int32_t i, char* b, int32_t n) override {
        std::snprintf(b, size_t(n), "param_%d", int(i));
    }
    // The status block holds 32-bit integers, so a level is stored by its bit pattern: 1.f goes in
    // as 0x3F800000, not as the integer 1.
    void setLevels(float left, float right) {
        status.store(EngineStatus::kPeakLeft, std::bit_cast<int32_t>(left));
        status.store(EngineStatus::kPeakRight, std::bit_cast<int32_t>(right));
    }
};

// The ids the constructor loads for each rig. Number 1 has to stay among them, because the frame's
// background is fetched by that id.
inline const std::vector<int32_t>& topBarBitmapIds() {
    static const std::vector<int32_t> ids = {1, 201, 412, 413, 414, 415, 440, 603, 705, 706, 707, 709};
    return ids;
}

struct TopBarRig {
    TopBarEffect effect;
    Bank bank;
    TopBarEventLog log;
    CFrame* frame = nullptr;
    CmnGUI* bar = nullptr;
    float scale;

    explicit TopBarRig(int32_t scaleIdx = 1, int32_t theme = 0) {
        // Registration runs once per process and its result is kept, so each later rig still
        // reports a failed setup.
        static const bool ready = LibraryImages::registerWithToolkit() && ResourceModule::loadThemeFile(ZELVO_THEME_FILE_PATH);
        EXPECT_TRUE(ready);
        scale = BitmapIds::scaleFactor(scaleIdx);
        effect.scale = scale;
        effect.theme = theme;
        bank.captureDefaults();
        bank.getWorkingPreset()->setName("Warm Pad");
        effect.bank = &bank;
        effect.model = std::make_unique<PresetManagerModel>(&effect.bus, &bank, nullptr, nullptr, nullptr);
        // Hands the given coordinates back unchanged, so positions do not depend on theme data and
        // can be compared with plain numbers.
        effect.themedRule = [](int32_t, int32_t, double x, double y, int32_t) { return CPoint(x, y); };
        for (int32_t id : topBarBitmapIds()) effect.giveBitmap(id, loadEditorBitmap(id, theme, scaleIdx));
        CRect r = PanelLayout::sectionRect(0, scale, false, nullptr, nullptr);
        // Moves the section's rectangle to the origin, so control positions are relative to both
        // bar and frame.
        r.offset(-r.left, -r.top);
        frame = new CFrame(r);
        frame->setBackground(effect.bitmaps.at(1));
        bar = static_cast<CmnGUI*>(CmnGUI::make(&effect, 0, 0, r, frame, nullptr));
        frame->addView(bar);
        for (int32_t id : {EventIds::SwitchPreset, EventIds::SetPresetManagerVisibility, EventIds::OnInitPreset, EventIds::ShowMessageDialog,
                           EventIds::CheckForUpdate, EventIds::UpdateDialogButtons, EventIds::OnResetMidiMap, EventIds::ShowConfigDialog})
            effect.bus.subscribe(id, &log);
    }
    // The pop-up handler is static and would otherwise outlast this rig. The frame is released
    // while the effect, bank and bus still exist, because members are destroyed only after this
    // body.
    ~TopBarRig() {
        COptionMenu::setPopupHandler(nullptr);
        frame->forget();
        effect.bus.unsubscribeAll(&log);
    }
    // A copy would leave the bus and the bar pointing at the log and effect of the first rig.
    TopBarRig(const TopBarRig&) = delete;
    TopBarRig& operator=(const TopBarRig&) = delete;

    // The pop-up of menu reports entry index of the (sub)menu chosen.
    static void choose(COptionMenu* menu, COptionMenu* chosenMenu, int32_t index) {
        // A failed ASSERT leaves only this function; the calling test runs on.
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(chosenMenu, nullptr);
        // Stands in for the user: it fills in the menu and entry chosen, and true reports that a
        // choice was made. The handler is removed after the pop-up so that it cannot answer a
        // later one.
        COptionMenu::setPopupHandler([=](COptionMenu*, COptionMenu*& chosen, int32_t& i) {
            chosen = chosenMenu;
            i = index;
            return true;
        });
        menu->popup();
        COptionMenu::setPopupHandler(nullptr);
    }
    // Looks at the direct entries only, not at deeper levels, and gives null for a null menu or an
    // unknown tag.
    static COptionMenu* submenu(COptionMenu* menu, int32_t tag) {
        for (int32_t i = 0; menu && i < menu->getNbEntries(); ++i)
            if (COptionMenu* s = menu->getEntry(i)->getSubmenu(); s && s->getTag() == tag) return s;
        return nullptr;
    }
    std::string text(int32_t displayTag) const { return displayed(bar->getSymbolDisplay(displayTag)); }
};

}  // namespace edtest
