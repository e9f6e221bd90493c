#pragma once
// The top bar (section 0, parameters 0 "mode" and 1 "poly"): the working preset's name with the
// save light, previous/next arrows or the browser button, init, MIDI learn, the main and context
// menus, the status display of the parameter last touched or hovered, and the two output meters.
// It is also the editor's mouse observer: every mouse event of the frame passes it first.
// Everything here runs on the GUI thread.
#include <cstdint>

#include "core/EventBus.h"
#include "editor/Section.h"
#include "platform/gui/IMouseObserver.h"

class CVuMeter;

class QuickSavePanel;

class CmnGUI : public Section, public IMouseObserver, public IEventProcessor {
public:
    static constexpr int32_t kSectionId = 0;
    static constexpr int32_t kFirstParameter = P::mode;
    static constexpr int32_t kAntiClickParameter = P::anticlick;
    static constexpr int32_t kLastStatusParameter = P::lfo_all_rt;
    // Control tags.
    static constexpr int32_t kSave = 0, kRocker = 1, kInit = 2, kLearn = 3, kBrowser = 4, kNameMenu = 5, kMainMenu = 6,
                             kContextMenu = 7, kModeMenu = 8, kVoicesMenu = 9, kNameButton = 19;
    static constexpr int32_t kNameDisplay = 12, kModeDisplay = 13, kVoicesDisplay = 14, kStatusName = 15, kStatusValue = 16;
    // Submenu tags of the two menus.
    static constexpr int32_t kGuiOptionsTag = 20, kClickRemovalTag = 10;
    // The confirmation of the MIDI-map reset.
    static constexpr int32_t kResetMidiMapDialogId = 7;
    // Pending preset-switch request codes.
    static constexpr int32_t kNoRequest = -2, kRequestPrevious = -1, kRequestApplied = 0, kRequestNext = 1, kRequestReloaded = 2;

    // [GUI thread] rect placed by the layout; no background.
    CmnGUI(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background);
    ~CmnGUI() override;
    // [GUI thread] The layout's maker.
    static Section* make(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background);

    // [GUI thread]
    void resetStatus();
    void requestPresetSwitch(int32_t code);
    void switchLearnButtonOff();
    void requestInitPreset();
    void showParameterStatus(int32_t index) override;
    void valueChanged(CDrawContext* context, CControl* control) override;
    void parameterChanged(int32_t index, float value) override;
    // [GUI thread] Events 24, 21, 29 and 8 of the bus.
    void process(IEvent* event) override;
    // [GUI thread] The editor's idle tick, under the editor lock.
    void onIdle();
    // [GUI thread] Unhooks from the frame and the bus and releases the context menu.
    void beforeDelete();

    // IMouseObserver [GUI thread]
    void onMouseEntered(CView* view, CFrame* frame) override;
    void onMouseExited(CView* view, CFrame* frame) override;
    CMouseEventResult onMouseDown(CFrame* frame, const CPoint& where, const CButtonState& buttons) override;

    int32_t getPendingRequest() const { return pendingRequest; }
    int32_t getStatusParameter() const { return statusParameter; }
    bool isBrowserShown() const { return browserShown; }
    COptionMenu* getContextMenu() const { return contextMenu; }

private:
    void onMainMenu();
    void onContextMenu();
    void onDialogClosed(IEvent* event);
    void setupMenus();
    void showModeEntry(float value);
    void setBrowserShown(bool shown);
    void captureLearnTarget(int32_t target);
    void showPresetName();

    int32_t pendingRequest = kNoRequest;
    int32_t statusParameter = -1;
    bool statusDirty = false;
    int32_t pressedParameter = -1;
    bool browserShown = false;
    float shownLevel[2] = {0.f, 0.f};
    bool browseListEmpty = true;
    CControl* saveButton = nullptr;
    CControl* rocker = nullptr;
    CControl* browserButton = nullptr;
    CVuMeter* meters[2] = {nullptr, nullptr};
    COptionMenu* contextMenu = nullptr;  // owned, not in the container
    QuickSavePanel* quickSave = nullptr;  // owned; in the frame only while open
    bool hooked = false;
};
