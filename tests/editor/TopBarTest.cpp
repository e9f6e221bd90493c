// The top bar: places of its controls at three scales, the preset name and save light, preset
// switching through the idle tick, the status display, the meters and the MIDI-learn switch.
#include "TopBarRig.h"
#include "core/ParameterIndexes.h"

#include "editor/QuickSavePanel.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CRockerSwitch.h"
#include "platform/gui/CVuMeter.h"
#include "support/TestProcess.h"

using namespace edtest;

namespace {

// x and y are in unscaled units; the test multiplies them by the scale factor. The bitmap is
// compared for kinds 0 to 2 only.
struct Place {
    const char* what;
    int32_t kind;  // 0 on/off, 1 kick, 2 menu, 3 display (first cell)
    int32_t tag;
    int32_t bitmap;
    double x, y;
};

const Place kPlaces[] = {
    {"save", 0, CmnGUI::kSave, 412, 11, 12},
    {"browser", 0, CmnGUI::kBrowser, 440, 158, 12},
    {"learn", 0, CmnGUI::kLearn, 415, 663, 13},
    {"init", 1, CmnGUI::kInit, 414, 291, 13},
    {"main menu", 2, CmnGUI::kMainMenu, 707, 247, 13},
    {"mode menu", 2, CmnGUI::kModeMenu, 705, 517, 13},
    {"voices menu", 2, CmnGUI::kVoicesMenu, 709, 597, 13},
    {"name", 3, CmnGUI::kNameDisplay, 201, 28, 18},
    {"mode", 3, CmnGUI::kModeDisplay, 201, 520, 17},
    {"voices", 3, CmnGUI::kVoicesDisplay, 201, 617, 17},
    {"status name", 3, CmnGUI::kStatusName, 201, 340, 17},
    {"status value", 3, CmnGUI::kStatusValue, 201, 439, 17},
};

// Finds the meters by type in the order of the bar's children: 0 is the left channel and 1 the
// right. Gives null if there are too few; side must not be negative.
CVuMeter* meter(const CmnGUI* bar, int side) {
    std::vector<CVuMeter*> found;
    for (int32_t i = 0; i < bar->getNbViews(); ++i)
        if (auto* m = dynamic_cast<CVuMeter*>(bar->getView(i))) found.push_back(m);
    return side < int(found.size()) ? found[size_t(side)] : nullptr;
}

}  // namespace

TEST(TopBar, ControlsSitAtTheirPlacesAtEveryScale) {
    for (int32_t scaleIdx : {1, 2, 3}) {
        TopBarRig rig(scaleIdx);
        const float s = rig.scale;
        for (const Place& p : kPlaces) {
            std::string what = std::string(p.what) + " at scale " + std::to_string(s);
            CView* view = nullptr;
            switch (p.kind) {
            case 0: view = rig.bar->getOnOffButton(p.tag); break;
            case 1: view = rig.bar->getKickButton(p.tag); break;
            case 2: view = rig.bar->getOptionMenu(p.tag); break;
            // A display has no single view to compare, so its first cell stands for it. A missing
            // display gives null, which the assertion below reports by name.
            default: view = rig.bar->getSymbolDisplay(p.tag) ? rig.bar->getSymbolDisplay(p.tag)->getCell(0) : nullptr; break;
            }
            ASSERT_NE(view, nullptr) << what;
            // The conversion to int cuts the fraction off instead of rounding: with a factor of
            // 1.5, a y of 13 gives 19.5 and the control is expected at 19.
            EXPECT_EQ(view->getViewSize().getTopLeft(), CPoint(int(p.x * s), int(p.y * s))) << what;
            if (p.kind != 3) {
                EXPECT_EQ(view->getBackground(), rig.effect.bitmaps.at(p.bitmap)) << what;
            }
        }
        // The rocker shares the browser button's place and starts hidden behind it.
        CRockerSwitch* rocker = rig.bar->getRockerSwitch(CmnGUI::kRocker);
        ASSERT_NE(rocker, nullptr);
        EXPECT_EQ(rocker->getViewSize().getTopLeft(), CPoint(int(158 * s), int(12 * s)));
        EXPECT_FALSE(rocker->isVisible());
        EXPECT_TRUE(rig.bar->getOnOffButton(CmnGUI::kBrowser)->isVisible());
        // The click area over the name, the meters and the context menu outside the container.
        EXPECT_EQ(rig.bar->getKickButton(CmnGUI::kNameButton)->getViewSize(), CRect(int(28 * s), int(14 * s), int(156 * s), int(30 * s)));
        // Finding the second meter proves that the first exists too, so both can be used below
        // without another check.
        ASSERT_NE(meter(rig.bar, 1), nullptr);
        EXPECT_EQ(meter(rig.bar, 0)->getViewSize(), CRect(int(822 * s), int(8 * s), int(892 * s), int(13 * s)));
        EXPECT_EQ(meter(rig.bar, 1)->getViewSize(), CRect(int(822 * s), int(19 * s), int(892 * s), int(24 * s)));
        ASSERT_NE(rig.bar->getContextMenu(), nullptr);
        EXPECT_EQ(rig.bar->getOptionMenu(CmnGUI::kContextMenu), nullptr);
        EXPECT_EQ(rig.frame->getMouseObserverCount(), 1u);
    }
}

TEST(TopBar, ShowsPresetNameAndFollowsTheModifiedMark) {
    TopBarRig rig;
    // No idle tick has run yet, so the name must already be put on display while the bar is built.
    EXPECT_EQ(rig.text(CmnGUI::kNameDisplay), "Warm Pad");
    COnOffButton* save = rig.bar->getOnOffButton(CmnGUI::kSave);
    EXPECT_EQ(save->getValue(), 0.f);

    OnPresetParameterChangedEvent changed(40, 0.5f);
    // Publishing alone has to light the button; no tick is needed for this path, unlike the
    // model's flag further down.
    rig.effect.bus.publish(&changed);
    EXPECT_EQ(save->getValue(), 1.f);
    // The event carries no preset here, and the light still has to go out.
    OnPresetLoadedEvent loaded(nullptr);
    rig.effect.bus.publish(&loaded);
    EXPECT_EQ(save->getValue(), 0.f);

    // The idle tick mirrors the browser model's flag, whatever the button shows.
    rig.effect.model->presetModified = true;
    rig.bar->onIdle();
    EXPECT_EQ(save->getValue(), 1.f);
    rig.effect.model->presetModified = false;
    rig.bar->onIdle();
    EXPECT_EQ(save->getValue(), 0.f);
}

TEST(TopBar, ArrowsPublishTheSwitchOnTheNextIdleTick) {
    TopBarRig rig;
    CRockerSwitch* rocker = rig.bar->getRockerSwitch(CmnGUI::kRocker);
    // A browse list brings the arrows in place of the browser button.
    rig.effect.model->browseList.resize(3);
    rig.bar->onIdle();
    EXPECT_TRUE(rocker->isVisible());
    EXPECT_FALSE(rig.bar->getOnOffButton(CmnGUI::kBrowser)->isVisible());

    struct Case { float press; int32_t kind; };
    for (Case c : {Case{1.f, SwitchPresetEvent::kNext}, Case{-1.f, SwitchPresetEvent::kPrevious}}) {
        rig.log.entries.clear();
        FxPanelRig::turn(rocker, c.press);
        // The press only leaves a request for the tick, and the arrows are disabled at once so
        // that a second press cannot come in between.
        EXPECT_FALSE(rocker->getMouseEnabled());
        EXPECT_TRUE(rig.log.entries.empty()) << "nothing before the idle tick";
        rig.bar->onIdle();
        ASSERT_EQ(rig.log.entries.size(), 1u);
        EXPECT_EQ(rig.log.entries[0].type, EventIds::SwitchPreset);
        EXPECT_EQ(rig.log.entries[0].kind, c.kind);
        // An arrow asks for a step relative to the current preset, so no index is named and the
        // field holds -1.
        EXPECT_EQ(rig.log.entries[0].index, -1);
        EXPECT_TRUE(rig.log.entries[0].flag);
        EXPECT_FALSE(rocker->getMouseEnabled()) << "disabled until a preset is applied";
        // The editor applied the loaded preset: the name is refreshed and the arrows work again.
        rig.bank.getWorkingPreset()->setName("Next One");
        // The same request slot also carries the news that a preset was applied, so this too takes
        // effect at the next tick. The name has to be set first, since the refresh reads it from
        // the working preset.
        rig.bar->requestPresetSwitch(CmnGUI::kRequestApplied);
        rig.bar->onIdle();
        EXPECT_TRUE(rocker->getMouseEnabled());
        EXPECT_EQ(rig.text(CmnGUI::kNameDisplay), "Next One");
        // The slot must be empty again, or the following tick would act on the request a second
        // time.
        EXPECT_EQ(rig.bar->getPendingRequest(), CmnGUI::kNoRequest);
    }
    // A zero from the rocker does nothing.
    rig.log.entries.clear();
    FxPanelRig::turn(rocker, 0.f);
    rig.bar->onIdle();
    EXPECT_TRUE(rig.log.entries.empty());
    EXPECT_TRUE(rocker->getMouseEnabled());
}

TEST(TopBar, InLearnModeTheArrowsAreLearnedNotSwitched) {
    TopBarRig rig;
    FxPanelRig::turn(rig.bar->getOnOffButton(CmnGUI::kLearn), 1.f);
    EXPECT_TRUE(rig.effect.learn.isLearnMode());
    FxPanelRig::turn(rig.bar->getRockerSwitch(CmnGUI::kRocker), 1.f);
    // The tick is run so that a switch wrongly left pending would show up in the log.
    rig.bar->onIdle();
    EXPECT_TRUE(rig.log.entries.empty());
    EXPECT_EQ(rig.effect.learn.getPendingTarget(), MidiLearnTable::kNextPreset);
    // The full count is still there, because no audio block has been processed since the capture
    // began.
    EXPECT_EQ(rig.effect.learn.getCountdown(), MidiLearnTable::kCaptureBlocks);
    // A capture still pending refuses another one.
    FxPanelRig::turn(rig.bar->getRockerSwitch(CmnGUI::kRocker), -1.f);
    EXPECT_EQ(rig.effect.learn.getPendingTarget(), MidiLearnTable::kNextPreset);

    // The editor turns the switch off when a controller was learned (ToUI 54).
    rig.bar->switchLearnButtonOff();
    EXPECT_EQ(rig.bar->getOnOffButton(CmnGUI::kLearn)->getValue(), 0.f);
    // Turning it off by hand leaves learn mode and drops the target.
    FxPanelRig::turn(rig.bar->getOnOffButton(CmnGUI::kLearn), 0.f);
    EXPECT_FALSE(rig.effect.learn.isLearnMode());
    EXPECT_EQ(rig.effect.learn.getPendingTarget(), MidiLearnTable::kNone);
}

TEST(TopBar, StatusNamesTheParameterTouchedOrHovered) {
    TopBarRig rig;
    // Makes the value text from the index alone, so the expected text proves which parameter was
    // asked for, whatever its value.
    rig.effect.textRule = [](int32_t i, float, const std::map<int, int>*) { return "v" + std::to_string(i); };
    // With no parameter touched or hovered so far, the first tick shows the greeting.
    rig.bar->onIdle();
    EXPECT_EQ(rig.text(CmnGUI::kStatusName), "Let's Rock!");
    EXPECT_EQ(rig.text(CmnGUI::kStatusValue), "..ooOO..");

    // Hovering a control bound to a parameter names it at the next tick; an unbound one does not.
    CKnob knob(CRect(0, 0, 10, 10), nullptr, 1);
    knob.setParameterIndex(P::osc2_uden);
    rig.bar->onMouseEntered(&knob, rig.frame);
    // Entering an unbound control comes second on purpose: it must not replace or clear the
    // parameter noted from the knob before the tick shows it.
    rig.bar->onMouseEntered(rig.bar->getOnOffButton(CmnGUI::kSave), rig.frame);
    rig.bar->onIdle();
    // The effect supplies "param_57", so the display shows the underscore as a blank.
    EXPECT_EQ(rig.text(CmnGUI::kStatusName), "param 57");
    EXPECT_EQ(rig.text(CmnGUI::kStatusValue), "v57");

    // Out of range indices are ignored.
    rig.bar->showParameterStatus(kParameterCount);
    EXPECT_EQ(rig.bar->getStatusParameter(), P::osc2_uden);

    // A block size too large wins every tick; the parameter moved meanwhile shows afterwards.
    rig.effect.tooLarge = true;
    // Noted while the warning holds the display. It must not be lost, as the tick after the
    // warning ends is expected to show it.
    rig.bar->showParameterStatus(P::bend_dn);
    rig.bar->onIdle();
    EXPECT_EQ(rig.text(CmnGUI::kStatusName), "reduce buf.");
    EXPECT_EQ(rig.text(CmnGUI::kStatusValue), "size");
    rig.effect.tooLarge = false;
    rig.bar->onIdle();
    EXPECT_EQ(rig.text(CmnGUI::kStatusName), "param 3");
    EXPECT_EQ(rig.text(CmnGUI::kStatusValue), "v3");
}

TEST(TopBar, MetersFollowTheStatusBlock) {
    TopBarRig rig;
    CVuMeter* left = meter(rig.bar, 0);
    CVuMeter* right = meter(rig.bar, 1);
    // A meter shows (dB + 54) / 60, held between 0 and 1. Level 0.001 is -60 dB and gives -0.1, so
    // 0; level 1 is 0 dB and gives 54 / 60 = 0.9.
    rig.effect.setLevels(0.001f, 1.f);
    rig.bar->onIdle();
    EXPECT_EQ(left->getValue(), 0.f) << "-60 dB and below shows nothing";
    EXPECT_NEAR(right->getValue(), 54.f / 60.f, 1e-5);
    // 20 * log10(0.002) is about -53.98 dB, which gives roughly 0.0003: barely above zero, so it
    // checks the lower end of the range.
    rig.effect.setLevels(0.002f, 1.f);
    rig.bar->onIdle();
    EXPECT_NEAR(left->getValue(), (20.f * std::log10(0.002f) + 54.f) / 60.f, 1e-5);
    EXPECT_GT(left->getValue(), 0.f) << "just above -60 dB shows";
    // Twice full level is about +6.02 dB, which gives slightly more than 1 and has to be cut to
    // exactly 1.
    rig.effect.setLevels(2.f, 1.f);
    rig.bar->onIdle();
    EXPECT_EQ(left->getValue(), 1.f) << "above +6 dB holds at full";
    EXPECT_NEAR(right->getValue(), 54.f / 60.f, 1e-5);
}

TEST(TopBar, PlayModeAndVoicesMenusSetTheirParameters) {
    TopBarRig rig;
    // Entry i of the menu sets the parameter to i * kMenuStep, so the first entry sends 0.
    TopBarRig::choose(rig.bar->getOptionMenu(CmnGUI::kModeMenu), rig.bar->getOptionMenu(CmnGUI::kModeMenu), 0);
    EXPECT_EQ(rig.text(CmnGUI::kModeDisplay), "mono 1");
    ASSERT_FALSE(rig.effect.setParameters.empty());
    EXPECT_EQ(rig.effect.setParameters.back().first, P::mode);
    EXPECT_NEAR(rig.effect.setParameters.back().second, 0.f, 1e-6);
    // Entries count from 0 and voices from 1, so entry 7 shows "08" while the parameter gets 7
    // steps.
    TopBarRig::choose(rig.bar->getOptionMenu(CmnGUI::kVoicesMenu), rig.bar->getOptionMenu(CmnGUI::kVoicesMenu), 7);
    EXPECT_EQ(rig.text(CmnGUI::kVoicesDisplay), "08");
    EXPECT_EQ(rig.effect.setParameters.back().first, P::poly);
    EXPECT_NEAR(rig.effect.setParameters.back().second, 7 * Section::kMenuStep, 1e-6);
    // Values from the host reach the displays.
    rig.bar->parameterChanged(P::mode, 4 * Section::kMenuStep);
    EXPECT_EQ(rig.text(CmnGUI::kModeDisplay), "poly 1");
}

TEST(TopBar, NameClickAndBrowserButtonToggleTheBrowser) {
    TopBarRig rig;
    FxPanelRig::turn(rig.bar->getKickButton(CmnGUI::kNameButton), 1.f);
    ASSERT_EQ(rig.log.entries.size(), 1u);
    EXPECT_EQ(rig.log.entries[0].type, EventIds::SetPresetManagerVisibility);
    EXPECT_TRUE(rig.log.entries[0].flag);
    // The name click must also move the browser button, because the two share one state; otherwise
    // the next press of the button would start from the wrong position.
    EXPECT_EQ(rig.bar->getOnOffButton(CmnGUI::kBrowser)->getValue(), 1.f);
    FxPanelRig::turn(rig.bar->getOnOffButton(CmnGUI::kBrowser), 0.f);
    EXPECT_FALSE(rig.log.entries.back().flag);
    EXPECT_FALSE(rig.bar->isBrowserShown());
    FxPanelRig::turn(rig.bar->getKickButton(CmnGUI::kInit), 1.f);
    // The button only announces the wish through the bus; the log sees the event, and the test
    // expects nothing further of the bar.
    EXPECT_EQ(rig.log.entries.back().type, EventIds::OnInitPreset);
}

TEST(TopBar, RightClickOnEmptySpaceOpensTheContextMenu) {
    TopBarRig rig;
    int popups = 0;
    // Returning false means the menu was dismissed without a choice, so the bar has nothing to
    // carry out and only the openings are counted.
    COptionMenu::setPopupHandler([&](COptionMenu*, COptionMenu*&, int32_t&) { ++popups; return false; });
    const float s = rig.scale;
    // No control lies at this point, while the next one is the centre of the save button; between
    // them they separate empty space from a control.
    CPoint empty(int(720 * s), int(30 * s));
    CPoint onKnobless(rig.bar->getOnOffButton(CmnGUI::kSave)->getViewSize().getCenter());
    rig.bar->onMouseDown(rig.frame, empty, CButtonState(kRButton));
    EXPECT_EQ(popups, 1);
    rig.bar->onMouseDown(rig.frame, onKnobless, CButtonState(kRButton));
    EXPECT_EQ(popups, 1) << "not on a control";
    rig.bar->onMouseDown(rig.frame, empty, CButtonState(kLButton));
    EXPECT_EQ(popups, 1) << "not with the left button";
    FxPanelRig::turn(rig.bar->getOnOffButton(CmnGUI::kBrowser), 1.f);
    // The click is reported as not handled, so it stays free for other views while the browser is
    // open.
    EXPECT_EQ(rig.bar->onMouseDown(rig.frame, empty, CButtonState(kRButton)), kMouseEventNotHandled);
    EXPECT_EQ(popups, 1) << "not while the browser is shown";
}

TEST(TopBar, PngForALook) {
    TopBarRig rig(1);
    rig.effect.setLevels(0.5f, 0.1f);
    rig.bar->parameterChanged(P::mode, 4 * Section::kMenuStep);
    rig.bar->parameterChanged(P::poly, 7 * Section::kMenuStep);
    rig.bar->showParameterStatus(P::osc2_uden);
    rig.effect.model->presetModified = true;
    // One tick brings the meters, the save light and the status text up to date; without it the
    // picture would show the state after construction.
    rig.bar->onIdle();
    const std::string path = zelvo::test::screenshotPath("top_bar.png").string();
    ASSERT_TRUE(rig.frame->renderToPng(path)) << path;
    // Only proves that an image of some substance was written; how it looks is left to the eye.
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

// The quick-save panel starts 20 units right of and below the top bar and measures 330 x 224 units
// (its Save and Cancel buttons, at 190 units and 28 high, still lie inside it: see the browser's tests).
TEST(TopBar, QuickSavePanelHasItsFullSize) {
    // Both are static so that the maker below can use them without a capture.
    static std::vector<CRect> made;
    static QuickSavePanel::Maker real = nullptr;
    real = QuickSavePanel::getMaker();
    QuickSavePanel::setMaker([](EffectBase* effect, const CRect& r, CFrame* frame) -> QuickSavePanel* {
        made.push_back(r);
        // Passes the call on to the maker that was set before, so the bar still gets its panel;
        // without one it gets null.
        return real ? real(effect, r, frame) : nullptr;
    });
    for (int32_t scaleIdx : {1, 2, 3}) {
        made.clear();
        // Building the rig is enough: the bar asks for its panel during construction, exactly
        // once.
        TopBarRig rig(scaleIdx);
        const double s = rig.scale;
        ASSERT_EQ(made.size(), 1u);
        // The right and bottom edges are 20 + 330 = 350 and 20 + 224 = 244 units. Unlike the
        // controls' places, the products are not cut to whole pixels here.
        EXPECT_EQ(made[0], CRect(20 * s, 20 * s, 350 * s, 244 * s)) << "scale " << s;
    }
    // The maker is shared by the whole process, so the earlier one is put back for the tests that
    // follow.
    QuickSavePanel::setMaker(real);
}
