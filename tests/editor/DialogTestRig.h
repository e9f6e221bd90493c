#pragma once
// An offscreen editor frame with a real event bus, the editor's own dialog and keyboard images and
// an optional Config, for the dialog and keyboard tests. The recorder keeps every dialog event in
// the order it was published.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "EditorTestUtil.h"
#include "FakeEffect.h"
#include "core/Config.h"
#include "core/DialogEvents.h"
#include "core/EventBus.h"
#include "core/PresetEvents.h"
#include "editor/BitmapIds.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"
#include "tools/imagegen/LibraryImages.h"
#include "support/TestProcess.h"

namespace edtest {

struct BusEffect : FakeEffect {
    EventBus bus;
    Config* config = nullptr;
    EventBus* getEventBus() override { return &bus; }
    Config* getConfig() override { return config; }
};

// One line per event: "close 0 7", "closed 7", "opened 7", "changed 48", "show 7 10 <text>".
struct EventLog : IEventProcessor {
    std::vector<std::string> lines;
    std::vector<std::string> entered;  // texts of text-entry answers
    EventBus* bus;
    explicit EventLog(EventBus* bus) : bus(bus) {
        for (int32_t id : {EventIds::MessageDialogCloseResult, EventIds::ModalDialogOpened, EventIds::ModalDialogClosed,
                           EventIds::ConfigChanged, EventIds::ShowMessageDialog})
            bus->subscribe(id, this);
    }
    ~EventLog() override { bus->unsubscribeAll(this); }
    void process(IEvent* e) override {
        switch (e->getType()) {
            case EventIds::MessageDialogCloseResult: {
                auto* r = static_cast<MessageDialogCloseResultEvent*>(e);
                lines.push_back("close " + std::to_string(r->result) + " " + std::to_string(r->dialogId));
                if (auto* t = dynamic_cast<TextMessageDialogCloseResultEvent*>(e)) entered.push_back(t->enteredText);
                break;
            }
            case EventIds::ModalDialogOpened:
                lines.push_back("opened " + std::to_string(static_cast<ModalDialogOpenedEvent*>(e)->dialogId));
                break;
            case EventIds::ModalDialogClosed:
                lines.push_back("closed " + std::to_string(static_cast<ModalDialogClosedEvent*>(e)->dialogId));
                break;
            case EventIds::ConfigChanged:
                lines.push_back("changed " + std::to_string(static_cast<ConfigChangedEvent*>(e)->changes));
                break;
            case EventIds::ShowMessageDialog: {
                auto* s = static_cast<ShowMessageDialogEvent*>(e);
                lines.push_back("show " + std::to_string(s->getContextId()) + " " + std::to_string(s->getButtonKind()) + " " +
                                (s->getText() ? *s->getText() : std::string()));
                break;
            }
        }
    }
    std::string joined() const {
        std::string s;
        for (const auto& l : lines) s += (s.empty() ? "" : " | ") + l;
        return s;
    }
};

// The editor at one scale index: frame of the editor's size (912 x 535 at scale 1), the dialog
// images 905 to 912 of that scale, themed positions equal to the plain ones.
struct DialogRig {
    BusEffect effect;
    std::unique_ptr<EventLog> log;
    CFrame* frame = nullptr;
    int32_t scaleIndex;
    double scale;

    explicit DialogRig(int32_t scaleIndex = 1) : scaleIndex(scaleIndex), scale(BitmapIds::scaleFactor(scaleIndex)) {
        EXPECT_TRUE(LibraryImages::registerWithToolkit());
        effect.scale = float(scale);
        effect.theme = 0;
        effect.themedRule = [](int32_t, int32_t, double x, double y, int32_t) { return CPoint(x, y); };
        for (int32_t id : {905, 906, 907, 908, 912}) effect.giveBitmap(id, load(id));
        frame = new CFrame(CRect(0, 0, int(912 * scale), int(535 * scale)));
        frame->setBackgroundColor(CColor{90, 120, 90, 255});
        log = std::make_unique<EventLog>(&effect.bus);
    }
    ~DialogRig() {
        frame->forget();
        log.reset();
    }
    CBitmap* load(int32_t id) const {
        return new CBitmap(CResourceDescription(BitmapIds::effectiveTheme(id, 0), BitmapIds::resourceId(id, 0, scaleIndex)));
    }
    CRect editorRect() const { return CRect(0, 0, frame->getWidth(), frame->getHeight()); }

    // A left click (press and release) at a frame point.
    void click(CPoint at) {
        CPoint p = at;
        frame->onMouseDown(p, CButtonState(kLButton));
        p = at;
        frame->onMouseUp(p, CButtonState(kLButton));
    }
    // The centre of a view in frame coordinates.
    static CPoint centreOf(const CView* v) {
        CRect r = v->getFrameRect();
        return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void clickView(const CView* v) { click(centreOf(v)); }
    int32_t key(int32_t virt, int32_t character = 0) {
        VstKeyCode k;
        k.virt = uint8_t(virt);
        k.character = character;
        return frame->onKeyDown(k);
    }
    void type(const std::string& ascii) {
        for (char c : ascii) key(0, c);
    }
    // Writes the frame as a PNG in the run's folder, for looking at.
    void png(const std::string& name) {
        const std::filesystem::path at = zelvo::test::screenshotPath(name);
        EXPECT_TRUE(frame->renderToPng(at.string())) << at;
    }
};

}  // namespace edtest
