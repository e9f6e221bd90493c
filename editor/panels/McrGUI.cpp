/*
 * Runs the panel for macros, wheels, pitch shift and fine tuning, undo and redo, status lights and
 * the micro-tuning menu. valueChanged either converts a control's value and stores a parameter, or
 * carries out a command and returns early. Much of the drawing is put off: setStatus,
 * parameterChanged and the scale functions set flags, and onIdle acts on them under the effect's
 * lock. The menu's file positions have meaning only through the maps that rebuildTuningMenu passes
 * to be filled, so it must run again when the scale files change.
 */
#include "editor/panels/McrGUI.h"

#include <cmath>

#include "core/DialogEvents.h"
#include "core/EventBus.h"
#include "editor/FileOps.h"
#include "editor/controls/CSymbolDisplay.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/CMovieBitmap.h"
#include "platform/gui/COptionMenu.h"
#include "platform/os/MutexGuard.h"
#include "storage/MicrotuningState.h"
#include "storage/ScalaDataHolder.h"

namespace {

constexpr CCoord kMacroY[4] = {54, 111, 168, 225};
constexpr CCoord kLightX[McrGUI::kLights] = {98, 98, 98, 98, 99};
constexpr CCoord kLightY[McrGUI::kLights] = {74, 131, 188, 245, 411};
constexpr CCoord kUndoRedoWidth = 45;
constexpr int32_t kReferenceNoteA4 = 69;
constexpr int32_t kA4Default = 4;  // 440 Hz
const char* const kScaleSuffix = ".scl";
const char* const kEqualTempered = "Equal Tempered";

// The micro-tuning menu: three file entries, the 128 note names C-1 .. G9 and the A4 choices.
std::string tuningMenuText() {
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    std::string spec = "#Select_scale @Import_(.scl) @Remove_scale @#Reference_note ";
    for (int32_t note = 0; note < 128; ++note) {
        // Note 69 is 69 % 12 = 9, "A", and 69 / 12 - 1 = 4, giving A4, the entry checked at the
        // start. A note's position in the submenu is its number, so valueChanged passes it on
        // unchanged.
        spec += std::string(names[note % 12]) + std::to_string(note / 12 - 1) + " ";
        if (note % 12 == 11) spec += "\t";
    }
    spec += "@#A4_frequency 432_Hz 434_Hz 436_Hz 438_Hz 440_Hz 442_Hz 444_Hz 446_Hz @";
    return spec;
}

}  // namespace

McrGUI::McrGUI(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background)
    : Section(effect, kSectionId, kFirstParameter, rect, frame, background) {
    for (int32_t i = 0; i < 4; ++i) addKnob(310, 63, 14, kMacroY[i], kFirstMacro + i, kFirstParameter + i);
    addKnob(309, 63, 22, 426, kBendKnob, P::bend_wheel);
    addKnob(309, 63, 68, 426, kModKnob, P::mod_wheel);
    for (int32_t i = 0; i < kLights; ++i) addMovieBitmap(601, 2, kLightX[i], kLightY[i], kFirstLight + i);
    addRockerSwitch(401, 23, 349, kRocker, P::pitch_shift, false);
    // One image holds both captions side by side: undo's half, then redo's.
    addKickButtonExt(439, 13, 25, kUndo, CPoint(0, 0), kUndoRedoWidth);
    addKickButtonExt(439, 62, 25, kRedo, CPoint(kUndoRedoWidth, 0), kUndoRedoWidth);
    static const std::string spec = tuningMenuText();
    if (COptionMenu* menu = addOptionMenuFromSpec(705, spec.c_str(), 24, 303, kTuningMenu, 32, false)) {
        // The same lock goes to fillFileMenus, which refills the submenus of this menu.
        menu->setLock(&menuLock);
        menu->setTextVisible(false);
        // Scale files added to the tuning folder while the editor is open are listed at once.
        menu->setBeforePopupHook([this](COptionMenu*) { rebuildTuningMenu(); });
        if (COptionMenu* notes = tuningSubmenu(kReferenceNote)) {
            notes->setNbItemsPerColumn(12);
            checkMenuEntry(notes, kReferenceNoteA4);
        }
        checkMenuEntry(tuningSubmenu(kA4Frequency), kA4Default);
    }
    addKnob(711, 1, 24, 375, kShiftKnob, P::pitch_shift, 0.5f);
    addKnob(712, 1, 59, 375, kFineKnob, P::pitch_fine, 0.5f);
    addSymbolDisplay(201, 8, 27, 307, kScaleDisplay);
    addSymbolDisplay(201, 3, 31, 384, kShiftDisplay);
    addSymbolDisplay(201, 3, 63, 384, kFineDisplay);
    showSigned(kShiftDisplay, 0, false);
    showSigned(kFineDisplay, 0, false);
    updateUndoButtons();
    // Asked for once and not withdrawn by onIdle, because undo state and lights are polled for as
    // long as the panel is attached; removed() ends it.
    setWantsIdle(true);
}

McrGUI::~McrGUI() = default;

Section* McrGUI::make(EffectBase* effect, int32_t, int32_t, const CRect& rect, CFrame* frame, CBitmap* background) {
    return new McrGUI(effect, rect, frame, background);
}

bool McrGUI::removed(CView* parent) {
    setWantsIdle(false);
    return Section::removed(parent);
}

// Null when the menu is missing or the entry has no submenu. valueChanged compares the chosen menu
// with these results after ruling out a null choice, so a missing submenu cannot match.
COptionMenu* McrGUI::tuningSubmenu(TuningEntry entry) const {
    COptionMenu* menu = getOptionMenu(kTuningMenu);
    CMenuItem* item = menu ? menu->getEntry(entry) : nullptr;
    return item ? item->getSubmenu() : nullptr;
}

void McrGUI::showSigned(int32_t tag, int32_t value, bool redraw) {
    CSymbolDisplay* d = getSymbolDisplay(tag);
    if (!d) return;
    d->setSignedNumber(value);
    if (redraw) d->invalidate();
}

void McrGUI::updateUndoButtons() {
    const bool can[2] = {canUndo(), canRedo()};
    const int32_t tags[2] = {kUndo, kRedo};
    // Runs on each idle pass, so a button is touched and redrawn only when its state really
    // differs.
    for (int32_t i = 0; i < 2; ++i)
        if (CKickButton* b = getKickButton(tags[i]); b && b->getMouseEnabled() != can[i]) {
            b->setMouseEnabled(can[i]);
            b->invalid();
        }
}

void McrGUI::valueChanged(CDrawContext*, CControl* control) {
    if (!control) return;
    const int32_t tag = control->getTag();
    const float v = control->getValue();
    int32_t parameter = -1;
    float value = v;
    if (tag >= kFirstMacro && tag < kFirstMacro + 4) {
        // Adds the tag itself, not its distance from kFirstMacro, so the macro knobs' tags must
        // equal their parameter offsets. parameterChanged relies on the same rule.
        parameter = kFirstParameter + tag;
    } else if (tag == kBendKnob || tag == kModKnob) {
        parameter = tag == kBendKnob ? P::bend_wheel : P::mod_wheel;
    } else if (tag == kRocker) {
        // Moves by 12 and stops at the ends: from 60 a step up gives 64, not 72. Other rocker
        // values, such as its return to rest, leave the shift as it is.
        if (v == 1.f) pitchShift = std::min(pitchShift + 12, 64);
        if (v == -1.f) pitchShift = std::max(pitchShift - 12, -64);
        showSigned(kShiftDisplay, pitchShift, true);
        parameter = P::pitch_shift;
        // Spreads -64..64 over 0..1: a shift of 12 stores 76 / 128 = 0.59375. Reading it back
        // gives trunc(76.588) - 64 = 12, so the round trip keeps the number.
        value = float(pitchShift + 64) * 0.0078125f;
    } else if (tag == kShiftKnob) {
        // Truncation makes whole steps from -64 to 64: 0.5 gives 64 - 64 = 0 and 1 gives 128 - 64
        // = 64. The extra 0.99 lets the top step be reached without needing exactly 1.
        pitchShift = -int32_t(v * -128.99f) - 64;
        showSigned(kShiftDisplay, pitchShift, true);
        parameter = P::pitch_shift;
    } else if (tag == kFineKnob) {
        // Same scheme for -99..99: 0.5 gives trunc(99.495) - 99 = 0, and 1 gives 198 - 99 = 99.
        fine = -int32_t(v * -198.99f) - 99;
        showSigned(kFineDisplay, fine, true);
        parameter = P::pitch_fine;
    } else if (tag == kUndo || tag == kRedo) {
        // A value of 0 is the button at rest; acting on it too would undo or redo a second time
        // for one click.
        if (v == 0.f) return;
        if (tag == kUndo) undo();
        else redo();
        updateUndoButtons();
        if (CFrame* f = getFrame()) f->invalid();
        return;
    } else if (tag == kTuningMenu) {
        COptionMenu* menu = getOptionMenu(kTuningMenu);
        int32_t p = -1;
        // Fills p with the position inside the submenu returned. A position alone is ambiguous, so
        // the branches below first ask which menu it belongs to.
        COptionMenu* chosen = menu ? menu->getLastItemMenu(p) : nullptr;
        if (!chosen || p < 0) return;
        if (chosen == tuningSubmenu(kSelectScale)) {
            if (selectScale(p)) {
                checkMenuEntry(chosen, p);
                requestTuningMenuRefresh();
            }
        } else if (chosen == tuningSubmenu(kRemoveScale)) {
            // Looks p up in the map of the last fill. The refresh is requested, not done here, and
            // onIdle rebuilds the menu and both maps.
            FileOps().deleteMenuFile(removeFiles, p, getFrame());
            requestTuningMenuRefresh();
        } else if (chosen == menu && p == kImport) {
            ScalaDataHolder holder(getMicrotuning());
            if (FileOps().importFiles(&holder, getFrame()) > 0) requestTuningMenuRefresh();
        } else if (chosen == tuningSubmenu(kReferenceNote)) {
            checkMenuEntry(chosen, p);
            setReferenceNote(p);
        } else if (chosen == tuningSubmenu(kA4Frequency)) {
            checkMenuEntry(chosen, p);
            setA4FrequencyIndex(p);
        }
        return;
    }
    if (parameter < 0) return;
    setParameter(parameter, value);
    showParameterStatus(parameter);
}

void McrGUI::controlEndEdit(CControl* control) {
    Section::controlEndEdit(control);
    // The bend knob springs back to its centre when let go; the parameter is reset along with the
    // drawing, or the bend would stay in force. A knob already at 0.5 needs neither.
    if (!control || control->getTag() != kBendKnob || control->getValue() == 0.5f) return;
    setParameter(P::bend_wheel, 0.5f);
    control->setValue(0.5f);
    control->invalid();
}

void McrGUI::parameterChanged(int32_t index, float v) {
    const int32_t o = index - kFirstParameter;
    if ((index >= P::macro1 && index <= P::macro4) || index == P::bend_wheel || index == P::mod_wheel) {
        // Macro offsets 0 to 3 are also their knob tags; the two wheels' offsets lie two above
        // theirs. Changing the parameter order or the tags breaks this mapping.
        if (CKnob* k = getKnob(o <= 3 ? o : o - 2)) {
            k->setValue(v);
            k->invalid();
        }
    } else if (index == P::pitch_shift) {
        if (CKnob* k = getKnob(kShiftKnob)) k->setValue(v);
        pitchShift = -int32_t(v * -128.99f) - 64;
        showSigned(kShiftDisplay, pitchShift, true);
        shiftRedrawRequested = true;
    } else if (index == P::pitch_fine) {
        if (CKnob* k = getKnob(kFineKnob)) k->setValue(v);
        fine = -int32_t(v * -198.99f) - 99;
        showSigned(kFineDisplay, fine, false);
        fineRedrawRequested = true;
    }
}

void McrGUI::onIdle() {
    MutexGuard guard(getMutex());
    if (menuRefreshRequested) {
        rebuildTuningMenu();
        // Cleared after the rebuild on purpose: with a scale file selected, rebuildTuningMenu
        // calls showScaleName, which requests a refresh again. Clearing it first would rebuild the
        // menu on every idle pass.
        menuRefreshRequested = false;
    }
    if (statusChanged) {
        // Cleared before the values are read, so a status set during the loop raises the flag
        // again and is shown on the next pass.
        statusChanged = false;
        for (int32_t i = 0; i < kLights; ++i) setLight(kFirstLight + i, status[i]);
    }
    updateUndoButtons();
    if (shiftRedrawRequested) {
        if (CSymbolDisplay* d = getSymbolDisplay(kShiftDisplay)) d->invalidate();
        shiftRedrawRequested = false;
    }
    if (fineRedrawRequested) {
        if (CSymbolDisplay* d = getSymbolDisplay(kFineDisplay)) d->invalidate();
        fineRedrawRequested = false;
    }
}

void McrGUI::setLight(int32_t tag, int32_t value) {
    CMovieBitmap* light = getMovieBitmap(tag);
    if (!light || int32_t(light->getValue()) == value) return;
    light->setValue(float(value));
    light->invalid();
}

void McrGUI::setStatus(int32_t s3, int32_t s4, int32_t s5, int32_t s6, int32_t s7) {
    const int32_t values[kLights] = {s3, s4, s5, s6, s7};
    // Repeated reports of the same five values leave the flag alone and cost no light updates. The
    // new values are written before the flag is raised.
    bool same = true;
    for (int32_t i = 0; i < kLights; ++i) same = same && values[i] == status[i];
    if (same) return;
    for (int32_t i = 0; i < kLights; ++i) status[i] = values[i];
    statusChanged = true;
}

void McrGUI::rebuildTuningMenu() {
    MicrotuningState* tuning = getMicrotuning();
    if (!tuning) return;
    ScalaDataHolder holder(tuning);
    std::string selected;
    if (!tuning->getSelectedFile().empty()) {
        showScaleName(tuning->getSelectedFile(), kScaleSuffix);
        selected = tuning->getSelectedFile();
    } else {
        // Given the suffix so that it has the form of a scale file's name, like the selected path
        // in the other branch.
        selected = std::string(kEqualTempered) + kScaleSuffix;
        if (CSymbolDisplay* d = getSymbolDisplay(kScaleDisplay)) {
            d->setText("Equal", 0);
            d->invalidate();
        }
    }
    FileOps().fillFileMenus(selectFiles, removeFiles, selected, std::string(), holder.getInitialDirectory(), "No item",
                            tuningSubmenu(kSelectScale), tuningSubmenu(kRemoveScale), &menuLock, kScaleSuffix, kEqualTempered);
    checkMenuEntry(tuningSubmenu(kReferenceNote), tuning->getReferenceNote());
    checkMenuEntry(tuningSubmenu(kA4Frequency), tuning->getA4Index());
}

void McrGUI::showScaleName(const std::string& path, const std::string& suffix) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Cuts by length without comparing, so the path is expected to end in the suffix:
    // "scales/just.scl" shows "just". A name no longer than the suffix is left whole.
    if (name.size() > suffix.size()) name.resize(name.size() - suffix.size());
    if (CSymbolDisplay* d = getSymbolDisplay(kScaleDisplay)) {
        d->setText(name.c_str(), 0);
        d->invalidate();
    }
    requestTuningMenuRefresh();
}

bool McrGUI::selectScale(int32_t position) {
    // Positions come from the last fill of the menu; one that is not in the map changes nothing.
    auto it = selectFiles.find(position);
    if (it == selectFiles.end()) return false;
    chosenScalePath = it->second;
    MicrotuningState* tuning = getMicrotuning();
    if (!tuning) return false;
    if (position != 0) {
        ScalaDataHolder holder(tuning);
        // The file must load before it is recorded as selected, so a bad one leaves the tuning's
        // selected file as it was and ends in the error message below. applyScale comes last, once
        // the new selection is in place.
        if (holder.loadFile(chosenScalePath, 0, 1)) {
            tuning->setSelectedFile(chosenScalePath);
            showScaleName(chosenScalePath, kScaleSuffix);
            notifyAllParametersChanged();
            applyScale();
            return true;
        }
        if (EventBus* bus = getEventBus()) {
            ShowMessageOkDialogEvent event("Error: Invalid scl file '" + chosenScalePath + "'");
            bus->publish(&event);
        }
        return false;
    }
    // Position 0 is equal temperament and has no file to load: the tuning's entries are emptied
    // and resetScale takes the place of applyScale.
    tuning->setSelectedFile(chosenScalePath);
    if (CSymbolDisplay* d = getSymbolDisplay(kScaleDisplay)) {
        d->setText("Equal", 0);
        d->invalidate();
    }
    tuning->setEntries({});
    notifyAllParametersChanged();
    resetScale();
    return false;
}
