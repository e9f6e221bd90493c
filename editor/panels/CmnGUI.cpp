/*
 * Runs the editor's top bar: it builds the controls, turns presses into events, parameter changes
 * or requests, and repaints on the idle tick. Callbacks mostly just record what is wanted, in
 * pendingRequest, statusParameter and statusDirty, and onIdle carries it out later under the
 * editor's lock. Bus events arrive through process, and mouse events of the whole frame through
 * the observer methods. The constructor hooks the object to frame and bus, and beforeDelete must
 * undo that while both still exist.
 */
#include "editor/panels/CmnGUI.h"

#include "editor/QuickSavePanel.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "core/DialogEvents.h"
#include "core/EngineStatus.h"
#include "core/MidiLearnTable.h"
#include "core/ParameterInfo.h"
#include "core/PresetEvents.h"
#include "editor/OscSelector.h"
#include "editor/controls/CSymbolDisplay.h"
#include "editor/controls/InvisibleKickButton.h"
#include "library/PresetManagerModel.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CRockerSwitch.h"
#include "platform/gui/CVuMeter.h"
#include "platform/os/Mutex.h"
#include "storage/Bank.h"
#include "storage/Preset.h"

namespace {

// The entry order fixes the index that the mode parameter stands for, so a new mode belongs at the
// end. The part before the first dash is what the 8-character display shows.
constexpr const char* kPlayModes =
    "mono_1_-_Portamento_Retrig mono_2_-_Legato_Retrig mono_3_-_Portamento_Flow mono_4_-_Legato_Flow poly_1_-_Portamento poly_2_-_Legato ";
constexpr const char* kVoices = "01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 ";

constexpr int32_t kOscSelectorSection = 1;
constexpr int kStatusTextLength = 32;

// Holds the lock for one scope; a missing lock is no lock.
struct ScopedLock {
    Mutex* m;
    // Use it as a named local: an unnamed temporary would unlock at the end of its own statement,
    // and a copy would unlock the same mutex twice.
    explicit ScopedLock(Mutex* mutex) : m(mutex) { if (m) m->lock(); }
    ~ScopedLock() { if (m) m->unlock(); }
};

void redrawControl(CControl* c) {
    if (c) c->invalid();
}

}  // namespace

CmnGUI::CmnGUI(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background)
    : Section(effect, kSectionId, kFirstParameter, rect, frame, background) {
    // The name's background lies under the save button.
    addOptionMenuFromSpec(706, "", 28, 14, kNameMenu, 32);
    saveButton = addOnOffButton(412, 11, 12, kSave);
    // Shares its place with the browser button below; onIdle keeps one of the two visible,
    // depending on whether the browse list has entries.
    rocker = addRockerSwitch(413, 158, 12, kRocker, -1, true);
    addKickButton(414, 291, 13, kInit);
    addOnOffButton(415, 663, 13, kLearn);
    browserButton = addOnOffButton(440, 158, 12, kBrowser);
    addOptionMenuFromSpec(705, kPlayModes, 517, 13, kModeMenu, 8);
    addOptionMenuFromSpec(709, kVoices, 597, 13, kVoicesMenu, 8);
    // Built by hand and not through an add helper, so scaling, adding to the container and
    // registering under its tag are all done here. It covers the preset name and opens or closes
    // the browser.
    auto* nameButton = new InvisibleKickButton(scaled(CRect(28, 14, 156, 30)), this);
    addView(nameButton);
    kickButtons[kNameButton] = nameButton;
    addSymbolDisplay(201, 16, 28, 18, kNameDisplay);
    addSymbolDisplay(201, 8, 520, 17, kModeDisplay);
    addSymbolDisplay(201, 2, 617, 17, kVoicesDisplay);
    addSymbolDisplay(201, 12, 340, 17, kStatusName);
    addSymbolDisplay(201, 8, 439, 17, kStatusValue);
    meters[0] = addVuMeter(CRect(822, 8, 892, 13), 603, 603);
    meters[1] = addVuMeter(CRect(822, 19, 892, 24), 603, 603);

    // Must come before the loop below, which looks up the main menu that this call creates.
    setupMenus();
    // The displays show the choices; the menus themselves are pictures only.
    for (int32_t tag : {kNameMenu, kMainMenu, kModeMenu, kVoicesMenu})
        if (COptionMenu* menu = getOptionMenu(tag)) menu->setTextVisible(false);
    showPresetName();
    resetStatus();

    // The starting state has to match browseListEmpty, which begins as true: onIdle swaps the two
    // buttons on a change of that flag and would not correct a wrong start.
    if (rocker) rocker->setVisible(false);
    if (browserButton) browserButton->setVisible(false);
    // The quick-save panel belongs to the preset browser's dialogs; the save press opens it. It measures
    // 330 x 224 units, 20 units in from the top bar's corner.
    if (QuickSavePanel::Maker make = QuickSavePanel::getMaker())
        quickSave = make(effect, CRect(rect.left + 20 * scale, rect.top + 20 * scale, rect.left + 350 * scale,
                                       rect.top + 244 * scale),
                         frame);
    if (browserButton) browserButton->setVisible(true);

    if (CFrame* f = getFrame()) f->registerMouseObserver(this);
    if (EventBus* bus = getEventBus()) {
        bus->subscribe(EventIds::OnPresetParameterChanged, this);
        bus->subscribe(EventIds::OnPresetLoaded, this);
        bus->subscribe(EventIds::MessageDialogCloseResult, this);
        bus->subscribe(EventIds::ReloadChunk, this);
    }
    // Set last, once everything that beforeDelete undoes is in place.
    hooked = true;
}

CmnGUI::~CmnGUI() { beforeDelete(); }

Section* CmnGUI::make(EffectBase* effect, int32_t, int32_t, const CRect& rect, CFrame* frame, CBitmap* background) {
    return new CmnGUI(effect, rect, frame, background);
}

// May be called ahead of the destructor, which calls it again; the hooked flag turns the second
// call into a no-op, so the menu and the quick-save panel are released once.
void CmnGUI::beforeDelete() {
    if (!hooked) return;
    hooked = false;
    if (CFrame* f = getFrame()) f->unregisterMouseObserver(this);
    // A rebuilt or closed editor must not deliver events to a deleted top bar.
    if (EventBus* bus = getEventBus()) bus->unsubscribeAll(this);
    // Gives back the reference that setupMenus took with remember.
    if (contextMenu) contextMenu->forget();
    contextMenu = nullptr;
    if (quickSave) quickSave->asSection()->forget();
    quickSave = nullptr;
}

void CmnGUI::showPresetName() {
    CSymbolDisplay* d = getSymbolDisplay(kNameDisplay);
    Bank* bank = getBank();
    if (!d) return;
    d->setText(bank && bank->getCurrentPresetName() ? bank->getCurrentPresetName() : "", 0);
    d->invalidate();
}

// Index -1 stands for no parameter; the next idle tick then writes the greeting in place of a name
// and value.
void CmnGUI::resetStatus() {
    statusParameter = -1;
    statusDirty = true;
}

// There is a single slot and no queue: a request made before the next idle tick replaces the one
// waiting.
void CmnGUI::requestPresetSwitch(int32_t code) { pendingRequest = code; }

void CmnGUI::switchLearnButtonOff() {
    if (COnOffButton* b = getOnOffButton(kLearn)) {
        b->setValue(0.f);
        b->invalid();
    }
}

void CmnGUI::requestInitPreset() {
    if (EventBus* bus = getEventBus()) {
        OnInitPresetEvent e;
        bus->publish(&e);
    }
}

// Just notes the index, so sweeping the pointer over many controls costs one text update per idle
// tick. An index outside 0 to kLastStatusParameter leaves the present status as it is.
void CmnGUI::showParameterStatus(int32_t index) {
    if (index < 0 || index > kLastStatusParameter) return;
    statusParameter = index;
    statusDirty = true;
}

// Records and announces the state without touching the browser button, so a caller other than that
// button has to set it too, as the kNameButton case does.
void CmnGUI::setBrowserShown(bool shown) {
    browserShown = shown;
    if (EventBus* bus = getEventBus()) {
        SetPresetManagerVisibilityEvent e(shown);
        bus->publish(&e);
    }
}

// While a countdown is running the first target stands, and further presses are ignored until it
// has run out. Parameters and the two preset arrows come in here alike, the arrows with special
// target codes.
void CmnGUI::captureLearnTarget(int32_t target) {
    MidiLearnTable* table = getMidiLearnTable();
    if (!table || !table->isLearnMode() || table->getCountdown() > 0) return;
    table->setPendingTarget(target);
    table->setCountdown(MidiLearnTable::kCaptureBlocks);
}

void CmnGUI::showModeEntry(float value) {
    COptionMenu* menu = getOptionMenu(kModeMenu);
    CSymbolDisplay* d = getSymbolDisplay(kModeDisplay);
    if (!menu || !d) return;
    char text[COptionMenu::kTitleBufferSize] = {};
    // A choice is held as index / 999. The factor 999.99 puts the product just above the whole
    // number, so truncation gives the index back: 3 / 999 becomes 3.003 and then 3.
    menu->setCurrent(int32_t(value * 999.99f), false, text);
    // "mono 1 - Portamento Retrig" reads "mono 1".
    if (char* dash = std::strstr(text, " - ")) *dash = 0;
    for (char* p = text; *p; ++p) if (*p == '_') *p = ' ';
    d->setText(text, 0);
    d->invalidate();
}

void CmnGUI::valueChanged(CDrawContext*, CControl* control) {
    if (!control) return;
    const float v = control->getValue();
    switch (control->getTag()) {
    case kSave: {
        PresetManagerModel* model = getPresetManagerModel();
        const bool modified = model && model->presetModified;
        // The light mirrors the modified flag, so a press changes it away from the flag; the next
        // idle tick restores it.
        if (quickSave && ((v == 0.f && modified) || (v == 1.f && !modified))) {
            if (Bank* bank = getBank())
                if (Preset* preset = bank->getWorkingPreset(-1)) {
                    quickSave->setPresetName(preset->getName());
                    quickSave->setNotes(preset->getNotes());
                    quickSave->setNotesVisible(preset->getSourceType() != 1 && preset->getSourceType() != 2);
                    quickSave->refreshTarget();
                }
        }
        break;
    }
    case kRocker: {
        // Zero is the rocker at rest; a positive value means next and a negative one previous.
        if (v == 0.f) break;
        MidiLearnTable* table = getMidiLearnTable();
        const bool next = v > 0.f;
        // In learn mode the press offers the arrow itself as a learn target and the preset stays.
        // Otherwise the switch waits for the idle tick.
        if (table && table->isLearnMode()) captureLearnTarget(next ? MidiLearnTable::kNextPreset : MidiLearnTable::kPreviousPreset);
        else requestPresetSwitch(next ? kRequestNext : kRequestPrevious);
        control->setMouseEnabled(false);
        break;
    }
    case kInit:
        if (v != 0.f) {
            requestInitPreset();
            // The cast yields null when that section is absent or of another type, and the page is
            // then left alone.
            if (auto* selector = dynamic_cast<OscSelector*>(getSection(kOscSelectorSection))) selector->selectPage(0);
        }
        break;
    case kLearn:
        if (MidiLearnTable* table = getMidiLearnTable()) {
            table->setLearnMode(v != 0.f);
            // Leaving learn mode drops a target still waiting for its controller, so it can't be
            // assigned later.
            if (v == 0.f) table->setPendingTarget(MidiLearnTable::kNone);
        }
        break;
    case kBrowser:
        setBrowserShown(v > 0.f);
        break;
    case kNameButton:
        if (v > 0.f) {
            // setBrowserShown has already flipped browserShown when the button below reads it, so
            // the button takes the new state.
            setBrowserShown(!browserShown);
            if (COnOffButton* b = getOnOffButton(kBrowser)) {
                b->setValue(browserShown ? 1.f : 0.f);
                b->invalid();
            }
        }
        break;
    case kMainMenu:
        onMainMenu();
        break;
    case kContextMenu:
        onContextMenu();
        break;
    case kModeMenu: {
        // The value read from the menu goes to the display first and then to the parameter;
        // parameterChanged is the way back for changes made elsewhere.
        float value = menuValueOfTag(kModeMenu);
        showModeEntry(value);
        setParameter(P::mode, value);
        break;
    }
    case kVoicesMenu: {
        float value = menuValueOfTag(kVoicesMenu);
        showOptionOnDisplayDefault(kVoicesMenu, -1, kVoicesDisplay, value, -1);
        setParameter(P::poly, value);
        break;
    }
    default:
        break;
    }
}

void CmnGUI::parameterChanged(int32_t index, float value) {
    if (index == P::mode) showModeEntry(value);
    else if (index == P::poly) showOptionOnDisplay(kVoicesMenu, -1, kVoicesDisplay, value, -1, -1, nullptr, false);
    else if (index == kAntiClickParameter) {
        // The click-removal submenu is found by its tag, so its place in the main menu may change.
        // Entry 0 is Off and entry 1 is On; the loop ends at the first null entry.
        for (int32_t i = 0; COptionMenu* main = getOptionMenu(kMainMenu); ++i) {
            CMenuItem* e = main->getEntry(i);
            if (!e) break;
            if (e->getSubmenu() && e->getSubmenu()->getTag() == kClickRemovalTag) checkMenuEntry(e->getSubmenu(), value > 0.f ? 1 : 0);
        }
    }
}

void CmnGUI::process(IEvent* event) {
    if (!event) return;
    switch (event->getType()) {
    case EventIds::OnPresetParameterChanged:
        // Parameter edits can come in quick succession; testing the light first means one redraw
        // for the first of them.
        if (saveButton && saveButton->getValue() == 0.f) {
            saveButton->setValue(1.f);
            redrawControl(saveButton);
        }
        break;
    case EventIds::OnPresetLoaded:
        if (saveButton && saveButton->getValue() == 1.f) {
            saveButton->setValue(0.f);
            redrawControl(saveButton);
        }
        break;
    case EventIds::ReloadChunk:
        // The event is turned into a request, so the reload work runs in onIdle with the lock
        // held.
        requestPresetSwitch(kRequestReloaded);
        break;
    case EventIds::MessageDialogCloseResult:
        onDialogClosed(event);
        break;
    default:
        break;
    }
}

void CmnGUI::onIdle() {
    // Held for the whole tick. The order of steps counts: a status reset in step 2 is already
    // drawn by step 4 of the same tick.
    ScopedLock lock(getMutex());

    // 1. Meters: -54 dB to +6 dB fill the scale.
    if (const EngineStatus* status = getStatusBlock()) {
        for (int side = 0; side < 2; ++side) {
            // The status block keeps the float's bit pattern in an integer slot, so the bits are
            // reinterpreted and not converted.
            const float level = std::bit_cast<float>(status->value(EngineStatus::kPeakLeft + side));
            if (level == shownLevel[side] || !meters[side]) continue;
            shownLevel[side] = level;
            // A level of 1.0 is 0 dB and gives 54 / 60 = 0.9; 0.1 is -20 dB and gives 34 / 60,
            // about 0.57. The threshold keeps zero away from the logarithm.
            meters[side]->setValue(level > 0.001f ? (20.f * std::log10(level) + 54.f) / 60.f : 0.f);
            meters[side]->setDirty(true);
            meters[side]->invalid();
        }
    }

    // 2. The pending preset switch.
    if (pendingRequest >= kRequestPrevious) {
        const int32_t r = pendingRequest;
        // Cleared before the work starts, so that a request made while it is being carried out is
        // kept for the next tick and not wiped.
        pendingRequest = kNoRequest;
        if (r == kRequestNext || r == kRequestPrevious) {
            if (EventBus* bus = getEventBus()) {
                SwitchPresetEvent e(r == kRequestNext ? SwitchPresetEvent::kNext : SwitchPresetEvent::kPrevious, -1, false, false,
                                    isFrameOpen());
                bus->publish(&e);
            }
        } else if (r == kRequestReloaded) {
            showPresetName();
            onStateReloaded();
        } else if (r == kRequestApplied) {
            showPresetName();
            // The preset is applied before the parameters are announced, so that the controls pick
            // up the new values.
            if (Bank* bank = getBank()) bank->applyCurrentPreset();
            notifyAllParametersChanged();
            resetStatus();
            // Ends the block that a press on the arrows set, which keeps a second press from
            // arriving while a switch is still under way.
            if (rocker) rocker->setMouseEnabled(true);
            if (CFrame* f = getFrame()) f->invalid();
        }
    }

    // 3. The save light mirrors the model's modified flag.
    PresetManagerModel* model = getPresetManagerModel();
    if (model && saveButton && model->presetModified != (saveButton->getValue() > 0.f)) {
        saveButton->setValue(model->presetModified ? 1.f : 0.f);
        redrawControl(saveButton);
    }

    // 4. Status display.
    CSymbolDisplay* name = getSymbolDisplay(kStatusName);
    CSymbolDisplay* text = getSymbolDisplay(kStatusValue);
    if (name && text) {
        // The warning outranks the status and is written again on each tick. It leaves statusDirty
        // alone, so a status asked for meanwhile appears once the warning no longer applies.
        if (isBlockSizeTooLarge()) {
            name->setText("reduce buf.", 0);
            text->setText("size", 0);
            name->invalidate();
            text->invalidate();
        } else if (statusDirty) {
            if (statusParameter < 0) {
                name->setText("Let's Rock!", 0);
                text->setText("..ooOO..", 0);
            } else {
                char buffer[kStatusTextLength + 1] = {};
                getParameterName(statusParameter, buffer, int32_t(sizeof buffer));
                for (char* p = buffer; *p; ++p) if (*p == '_') *p = ' ';
                name->setText(buffer, 0);
                Bank* bank = getBank();
                // The bank's stored value comes first; getParameter serves when there is no bank
                // or no entry for the index.
                const ParameterInfo* info = bank ? bank->getParameterInfo(statusParameter) : nullptr;
                char value[kStatusTextLength + 1] = {};
                getParameterText(statusParameter, info ? float(info->value) : getParameter(statusParameter), value, int32_t(sizeof value),
                                 nullptr);
                text->setText(value, 0);
            }
            name->invalidate();
            text->invalidate();
            statusDirty = false;
        }
    }

    // 5. Arrows when there is a list to step through, else the browser button.
    if (model) {
        const bool empty = model->browseList.empty();
        // Visibility is touched on a change alone, which spares a redraw on every tick.
        if (empty != browseListEmpty) {
            browseListEmpty = empty;
            if (rocker) rocker->setVisible(!empty);
            if (browserButton) browserButton->setVisible(empty);
            redrawControl(empty ? browserButton : rocker);
        }
    }
}

void CmnGUI::onMouseEntered(CView* view, CFrame*) {
    if (auto* c = dynamic_cast<CControl*>(view); c && c->getParameterIndex() != -1) showParameterStatus(c->getParameterIndex());
}

// Leaving a control shows its parameter once more, so the status stays on the control last visited
// and doesn't fall back to the greeting.
void CmnGUI::onMouseExited(CView* view, CFrame* frame) { onMouseEntered(view, frame); }

CMouseEventResult CmnGUI::onMouseDown(CFrame* frame, const CPoint& where, const CButtonState& buttons) {
    CView* view = frame ? frame->getViewAt(where, true) : nullptr;
    auto* control = dynamic_cast<CControl*>(view);
    if (control) {
        pressedParameter = control->getParameterIndex();
        if (pressedParameter != -1) showParameterStatus(pressedParameter);
    }
    if (pressedParameter != -1) captureLearnTarget(pressedParameter);
    // The menu opens for the right button alone, away from controls and with the browser closed,
    // so a right click on a control stays with that control.
    if (!control && buttons.getButtonState() == kRButton && !browserShown && contextMenu) {
        // The menu lives outside every container: it pops up on this frame at the pointer.
        contextMenu->setViewSize(CRect(where.x, where.y, where.x, where.y));
        contextMenu->popup(frame, where);
    }
    // The observer just watches: reporting the press as not handled lets it travel on to the view
    // under the pointer.
    return kMouseEventNotHandled;
}
