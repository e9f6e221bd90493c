/*
 * Lays out the arpeggiator panel and keeps its controls and the effect's parameters in step.
 * Control tags and parameter offsets are both laid out in runs of 16 per step, so a constant
 * difference converts one to the other. valueChanged takes a user's change from tag to parameter,
 * and parameterChanged takes the opposite way from parameter to control. The step light is
 * separate: followEngineStatus reads the engine's step and setCurrentStep moves the light.
 */
#include "editor/panels/ArpGUI.h"

#include <cmath>

#include "core/EngineStatus.h"
#include "editor/controls/CSymbolDisplay.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/CMovieBitmap.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/COptionMenu.h"

// Each entry ends with a space. An entry's position is what becomes the parameter value, so
// reordering or inserting entries changes what existing values mean.
const char* const ArpGUI::kSpeedMenuText =
    "16/1 8/1 4/1 2/1 1/1 3/4 2/3 1/2 3/8 1/3 1/4 3/16 1/6 1/8 3/32 1/12 1/16 3/64 1/24 1/32 1/64 ";
const char* const ArpGUI::kModeMenuText = "Up Down Up/Down Up/Down2 Down/Up Down/Up2 Random Ordered Step Chord ";
const char* const ArpGUI::kVelocityMenuText = "Key Hold Step Step+Key Step+Hold ";
const char* const ArpGUI::kOctaveMenuText = "01 02 03 04 ";
const char* const ArpGUI::kWrapMenuText = "01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 no ";

namespace {

// Parameter offsets.
enum : int32_t {
    kOn = P::arp_on - P::arp_first,
    kLength = P::arp_length - P::arp_first,
    kSpeed = P::arp_speed - P::arp_first,
    kSwing = P::arp_swing - P::arp_first,
    kMode = P::arp_mode - P::arp_first,
    kOctave = P::arp_octave - P::arp_first,
    kVelocityMode = P::arp_velocity - P::arp_first,
    kWrap = P::arp_wrap - P::arp_first,
    // The eight global parameters come first, then three runs of 16: velocities from offset 8,
    // holds from 24, notes from 40 to 55. The tag arithmetic in valueChanged and parameterChanged
    // depends on this order.
    kVelocity = P::arp_vel1 - P::arp_first,
    kHold = P::arp_hold1 - P::arp_first,
    kNote = P::arp_note1 - P::arp_first,
    kLastOffset = P::arp_last - P::arp_first,
};

// The five menus: tag, parameter offset, bitmap, items per column, place, display cells and place.
struct MenuRow {
    int32_t tag;
    int32_t offset;
    // Address of the class's text pointer, not the text itself; the constructor dereferences it.
    const char* const* spec;
    int32_t bitmap;
    int32_t perColumn;
    CCoord x, y;
    int32_t cells;
    CCoord displayX, displayY;
};
// Rows are found by tag or offset, so their order is free. The speed menu's 21 entries at 7 per
// column make three columns.
const MenuRow kMenus[] = {
    {ArpGUI::kSpeedMenu, kSpeed, &ArpGUI::kSpeedMenuText, 710, 7, 107, 139, 4, 110, 143},
    {ArpGUI::kModeMenu, kMode, &ArpGUI::kModeMenuText, 705, 10, 201, 128, 8, 204, 132},
    {ArpGUI::kVelocityMenu, kVelocityMode, &ArpGUI::kVelocityMenuText, 705, 10, 201, 162, 8, 204, 166},
    {ArpGUI::kOctaveMenu, kOctave, &ArpGUI::kOctaveMenuText, 708, 10, 279, 128, 2, 288, 132},
    {ArpGUI::kWrapMenu, kWrap, &ArpGUI::kWrapMenuText, 708, 4, 279, 162, 2, 288, 166},
};

const MenuRow* menuOfTag(int32_t tag) {
    for (const MenuRow& m : kMenus)
        if (m.tag == tag) return &m;
    return nullptr;
}

const MenuRow* menuOfOffset(int32_t offset) {
    for (const MenuRow& m : kMenus)
        if (m.offset == offset) return &m;
    return nullptr;
}

// Step s: group s / 4, place s mod 4 within it.
CCoord stepX(int32_t s) { return 18 + 73 * (s / 4) + 18 * (s % 4); }

void show(CControl* control, float value) {
    if (!control) return;
    control->setValue(value);
    control->setDirty(true);
}

}  // namespace

ArpGUI::ArpGUI(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background)
    : Section(effect, kSectionId, kFirstParameter, rect, frame, background) {
    const int32_t F = kFirstParameter;
    addOnOffButton(409, 15, 139, kOnButton, CPoint(), -1, -1, F + kOn);
    addKnob(303, 63, 55, 126, kLengthKnob, F + kLength);
    addKnob(303, 63, 151, 126, kSwingKnob, F + kSwing);
    for (const MenuRow& m : kMenus) {
        // The symbol display shows the chosen entry; the menu draws only its field.
        if (COptionMenu* menu = addOptionMenuFromSpec(m.bitmap, *m.spec, m.x, m.y, m.tag, m.perColumn, true)) menu->setTextVisible(false);
        // A menu's display has the menu's tag plus 5, giving 56 to 60; valueChanged and
        // parameterChanged rely on the same distance.
        addSymbolDisplay(201, m.cells, m.displayX, m.displayY, m.tag + 5);
    }
    for (int32_t s = 0; s < kSteps; ++s) {
        const CCoord x = stepX(s);
        addMovieBitmap(807, 2, x + 1, 17, kStepLight + s);
        // One pixel right of x - 1: three cells and their gaps are as wide as the note knob's field.
        if (CSymbolDisplay* d = addSymbolDisplay(203, 3, x, 28, kNoteDisplay + s)) d->setText("  0", 0);
        addKnob(308, 1, x, 17, kNoteKnob + s, F + kNote + s);
        addOnOffButton(431, x, 42, kHoldButton + s, CPoint(), -1, -1, F + kHold + s);
        addKnob(307, 39, x + 2, 67, kVelocityKnob + s, F + kVelocity + s);
    }
    // Matches currentStep, which starts at 0. Without this the first light would stay dark while
    // the engine reports step 0, because setCurrentStep ignores an unchanged step.
    if (CMovieBitmap* light = getMovieBitmap(kStepLight)) light->setValue(1.f);
}

// The factor just under 49 gives 49 results and keeps v = 1 in range: 0 gives -24, 0.5 gives
// floor(24.495) - 24 = 0, and 1 gives 48 - 24 = 24.
int32_t ArpGUI::noteOffset(float v) { return int32_t(std::floor(48.99f * v)) - 24; }

void ArpGUI::showNote(int32_t s, float v) {
    if (CSymbolDisplay* d = getSymbolDisplay(kNoteDisplay + s)) d->setNumber(noteOffset(v));
}

void ArpGUI::valueChanged(CDrawContext*, CControl* control) {
    if (!control) return;
    const int32_t t = control->getTag();
    float v = control->getValue();
    // Offset 0 is a real parameter, so -1 marks a tag that has none, such as a display or a step
    // light.
    int32_t offset = -1;
    if (t >= kNoteKnob && t < kNoteKnob + kSteps) {
        showNote(t - kNoteKnob, v);
        // Note knob tags 18 to 33 become offsets 40 to 55; the knob of step 2, tag 20, gives 42.
        offset = t + 22;
    } else if (t >= kVelocityKnob && t < kVelocityKnob + kSteps) {
        offset = t + 6;
    } else if (t >= kHoldButton && t < kHoldButton + kSteps) {
        offset = t - 11;
    } else if (t == kLengthKnob) {
        offset = kLength;
    } else if (t == kSwingKnob) {
        offset = kSwing;
    } else if (t == kOnButton) {
        offset = kOn;
    } else if (const MenuRow* m = menuOfTag(t)) {
        // A menu's own value is replaced by one derived from the chosen index, and this is what
        // the parameter receives.
        v = menuIndexToValue(getOptionMenu(t));
        showOptionOnDisplay(t, -1, t + 5, v, -1, -1, nullptr, true);
        offset = m->offset;
    }
    if (offset < 0) return;
    setParameter(kFirstParameter + offset, v);
    showParameterStatus(kFirstParameter + offset);
}

void ArpGUI::parameterChanged(int32_t index, float v) {
    const int32_t a = index - kFirstParameter;
    // Indices outside the panel's range are ignored. The upper bound also lets the note branch
    // below test only its lower end.
    if (a < 0 || a > kLastOffset) return;
    if (a >= kHold && a < kNote) {
        // Inverse of the tag arithmetic in valueChanged: offset 30 is the hold of step 6, whose
        // button has tag 41.
        show(getOnOffButton(a + 11), v);
    } else if (a >= kVelocity && a < kHold) {
        show(getKnob(a - 6), v);
    } else if (a >= kNote) {
        show(getKnob(a - 22), v);
        showNote(a - kNote, v);
    } else if (a == kOn) {
        show(getOnOffButton(kOnButton), v);
    } else if (a == kLength) {
        show(getKnob(kLengthKnob), v);
    } else if (a == kSwing) {
        show(getKnob(kSwingKnob), v);
    } else if (const MenuRow* m = menuOfOffset(a)) {
        showOptionOnDisplay(m->tag, -1, m->tag + 5, v, -1, -1, nullptr, false);
    }
}

bool ArpGUI::setCurrentStep(int32_t step) {
    // The status block supplies 0 to 15; anything else is not a step and changes nothing.
    if (step == currentStep || step < 0 || step >= kSteps) return false;
    // The old light goes out before currentStep is overwritten, since that field is the sole
    // record of which one is lit.
    if (CMovieBitmap* old = getMovieBitmap(kStepLight + currentStep)) {
        old->setValue(0.f);
        old->invalid();
    }
    currentStep = step;
    if (CMovieBitmap* light = getMovieBitmap(kStepLight + step)) {
        light->setValue(1.f);
        light->invalid();
    }
    return true;
}

bool ArpGUI::followEngineStatus() {
    const EngineStatus* status = getStatusBlock();
    // With no status block the light stays where it is and the result is false.
    return status ? setCurrentStep(status->value(EngineStatus::kArpStep)) : false;
}
