/*
 * Connects the controls of one oscillator panel with its block of parameters, in both directions.
 * Tables describe the controls by offsets from the block's first parameter, so the same code
 * serves every oscillator. A control movement enters at valueChanged, is converted and stored; a
 * change from elsewhere enters at parameterChanged, which sets the controls and stores nothing.
 * Both can raise the idle request, and onIdle then reads the parameters afresh through
 * regeneratePreview and draws the wave. The octave is counted in a member, because its rocker
 * reports a direction and no position.
 */
#include "editor/OscGUI.h"

#include <cmath>

#include "editor/OscGUIPreview.h"
#include "editor/controls/CSymbolDisplay.h"
#include "editor/controls/CWaveDisplay.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/CMovieBitmap.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CRockerSwitch.h"
#include "platform/os/MutexGuard.h"

namespace {

// The names stand in the order of oscpreview::Mode, since regeneratePreview turns the stored type
// into a mode number: a name moved here would stand beside another mode's picture.
constexpr const char* kTypeMenuText = "Classic Noise FM AMSync SawPwm HardFM Vowel ";
// Without the separators the text holds 49 names, matching waves 0 to 48 of the preview's inputs;
// Bass_1, for example, is the eighth name and so wave 7.
constexpr const char* kWaveMenuText =
    "Sin Tri TriSine Para_1 Para_2 Para_3 Para_4 - Bass_1 Bass_2 Bass_3 Bass_4 - Piano_A1 Piano_A2 Piano_A3 Piano_A4 - "
    "Violin_1 Violin_2 Violin_3 Oboe Sitar Bayan_1 Bayan_2 - Guitar_1 Guitar_2 Guitar_3 - Organ_1 Organ_2 Organ_3 - "
    "Brass_1 Brass_2 - Vocal_1 Vocal_2 Vocal_3 Vocal_4 Vocal_5 Vocal_6 - Robo_1 Robo_2 Robo_3 - Synth_1 Synth_2 Synth_3 - "
    "Inter_1 Inter_2 - FM_1 FM_2 FM_3 - Alarm_1 Alarm_2 ";
constexpr const char* kCountMenuText = "1_Voice 2_Voices 3_Voices 4_Voices 5_Voices 6_Voices 7_Voices 8_Voices 9_Voices ";
constexpr const char* kChordMenuText =
    "1_Octave 2_Octave 3_Octave Major3rd Minor3rd Major7th Dom7th Min-Maj7th Minor7th Minor9th Major9th Dom9th "
    "Half-Dim7th Dim7th Sus2 Sus4 Perfect5th Perfect4th ";

// A stepped parameter shown as menu + character display with an overlay knob that drags through
// the entries. The knob stores knobSteps x f x 0.001 and sits at value x 1000 / knobSteps, so the
// wave knob's top reaches the second-last wave (the last one only through the menu).
struct OptionRow {
    int32_t offset;
    int32_t menuTag, knobTag, displayTag;
    // With 7 steps a knob at 0.5 stores 7 x 0.5 x 0.001 = 0.0035, and trunc(999.99 x 0.0035) = 3
    // selects AMSync; at 1 it stores 0.007, which truncates to 6, the last mode.
    int32_t knobSteps;
    const char* spec;
    int32_t perColumn;
    CCoord menuX, menuY, displayX, displayY, knobX, knobY;
};
constexpr OptionRow kOptions[] = {
    {OscGUI::kType, OscGUI::kTypeMenu, OscGUI::kTypeKnob, OscGUI::kTypeDisplay, 7, kTypeMenuText, 8, 82, 18, 87, 27, 134, 18},
    {OscGUI::kWave, OscGUI::kWaveMenu, OscGUI::kWaveKnob, OscGUI::kWaveDisplayText, 48, kWaveMenuText, 21, 82, 46, 87, 55, 134, 46},
    {OscGUI::kUnisonCount, OscGUI::kCountMenu, OscGUI::kCountKnob, OscGUI::kCountDisplay, 9, kCountMenuText, 9, 180, 160, 185, 169, 232, 160},
    {OscGUI::kUnisonChord, OscGUI::kChordMenu, OscGUI::kChordKnob, OscGUI::kChordDisplay, 18, kChordMenuText, 9, 290, 160, 295, 169, 342, 160},
};

const OptionRow* optionOfTag(int32_t tag) {
    for (const OptionRow& r : kOptions)
        if (r.menuTag == tag || r.knobTag == tag) return &r;
    return nullptr;
}
const OptionRow* optionOfOffset(int32_t offset) {
    for (const OptionRow& r : kOptions)
        if (r.offset == offset) return &r;
    return nullptr;
}

// Plain knobs: tag, bitmap, place (scale 1), offset, default (-1: the parameter's).
struct KnobRow { int32_t tag, bitmap; CCoord x, y; int32_t offset; float defaultValue; };
// parameterChanged finds a plain knob by its offset in this table, so a parameter without a row
// would not be shown. Note, fine and pan have cases of their own there, because they also drive a
// display or the light.
constexpr KnobRow kKnobs[] = {
    {OscGUI::kNoteKnob, 302, 180, 88, OscGUI::kNote, -1.f},
    {OscGUI::kFineKnob, 302, 237, 88, OscGUI::kFine, -1.f},
    {OscGUI::kCtrlAKnob, 301, 180, 20, OscGUI::kCtrlA, -1.f},
    {OscGUI::kCtrlBKnob, 302, 237, 20, OscGUI::kCtrlB, -1.f},
    {OscGUI::kPhaseKnob, 301, 294, 20, OscGUI::kPhase, 0.5f},
    {OscGUI::kWtMixKnob, 301, 351, 20, OscGUI::kWtMix, -1.f},
    {OscGUI::kDetuneKnob, 301, 294, 88, OscGUI::kUnisonDetune, -1.f},
    {OscGUI::kWidthKnob, 301, 351, 88, OscGUI::kUnisonWidth, -1.f},
    {OscGUI::kDensityKnob, 301, 408, 88, OscGUI::kUnisonDensity, -1.f},
    {OscGUI::kPanKnob, 302, 400, 155, OscGUI::kPan, -1.f},
    {OscGUI::kMixToKnob, 302, 455, 155, OscGUI::kMixTo, -1.f},
};

struct ButtonRow { int32_t tag, bitmap; CCoord x, y; int32_t offset; };
constexpr ButtonRow kButtons[] = {
    {OscGUI::kAnalogButton, 422, 415, 22, OscGUI::kAnalog},
    {OscGUI::kInvertButton, 404, 415, 44, OscGUI::kInvert},
    {OscGUI::kKeyButton, 405, 455, 22, OscGUI::kKeySync},
};

// Parameter offset of every control tag 0 to 22.
constexpr int32_t kOffsetOfTag[] = {
    OscGUI::kType, OscGUI::kNote, OscGUI::kFine, OscGUI::kCtrlA, OscGUI::kCtrlB, OscGUI::kPhase, OscGUI::kWave,
    OscGUI::kWtMix, OscGUI::kUnisonDetune, OscGUI::kUnisonWidth, OscGUI::kUnisonCount, OscGUI::kUnisonChord,
    OscGUI::kUnisonDensity, OscGUI::kPan, OscGUI::kMixTo, OscGUI::kAnalog, OscGUI::kInvert, OscGUI::kKeySync,
    OscGUI::kOctave, OscGUI::kType, OscGUI::kWave, OscGUI::kUnisonCount, OscGUI::kUnisonChord,
};
// The table is indexed by tag, so its order must follow the Tag enum; type, wave, count and chord
// stand in it twice, for knob and menu. Tags from 23 up are displays, the wave view and the light,
// which valueChanged ignores.
constexpr int32_t kBoundTags = int32_t(sizeof kOffsetOfTag / sizeof kOffsetOfTag[0]);

// Fine-tune curve in semitones at 32 points over the knob's travel.
constexpr float kFineCurve[32] = {
    -0.99f, -0.7222f, -0.576f, -0.4733f, -0.3936f, -0.3298f, -0.2774f, -0.2327f, -0.1941f, -0.1602f, -0.1301f,
    -0.1029f, -0.0779f, -0.0545f, -0.0323f, -0.0107f, 0.0107f, 0.0323f, 0.0545f, 0.0779f, 0.1029f, 0.1301f,
    0.1602f, 0.1941f, 0.2327f, 0.2774f, 0.3298f, 0.3936f, 0.4733f, 0.576f, 0.7222f, 0.99f,
};

// Nine octaves in steps of 0.125 fill the stored range 0 to 1; other limits would also need new
// factors in valueChanged and parameterChanged.
constexpr int32_t kMinOctave = -4;
constexpr int32_t kMaxOctave = 4;

}  // namespace

OscGUI::OscGUI(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background)
    : Section(effect, id, first, rect, frame, background) {
    for (const KnobRow& k : kKnobs) addKnob(k.bitmap, 63, k.x, k.y, k.tag, first + k.offset, k.defaultValue);
    for (const ButtonRow& b : kButtons) addOnOffButton(b.bitmap, b.x, b.y, b.tag, CPoint(), -1, -1, first + b.offset);
    if (CRockerSwitch* rocker = addRockerSwitch(401, 82, 80, kOctaveRocker, first + kOctave, true)) {
        // Pressing reports -1 or +1, releasing the middle (0).
        rocker->setMin(-1.f);
        rocker->setValue(0.f);
        rocker->setDefaultValue(0.f);
    }
    for (const OptionRow& o : kOptions) {
        // The character display shows the chosen entry; the menu draws only its field.
        if (COptionMenu* menu = addOptionMenuFromSpec(701, o.spec, o.menuX, o.menuY, o.menuTag, o.perColumn, true))
            menu->setTextVisible(false);
        addSymbolDisplay(201, 8, o.displayX, o.displayY, o.displayTag);
        addKnob(702, 1, o.knobX, o.knobY, o.knobTag, first + o.offset);
    }
    addSymbolDisplay(201, 2, 82, 103, kOctaveDisplay);
    addSymbolDisplay(201, 3, 103, 103, kNoteDisplay);
    addSymbolDisplay(201, 3, 132, 103, kFineDisplay);
    addWaveDisplay(CRect(80, 115, 157, 156), kWaveView, 2);
    addMovieBitmap(601, 2, 406, 196, kPanLed);
}

// Interpolates linearly between the two curve points around 31 x value. 0.5 gives x = 15.5,
// halfway between -0.0107 and 0.0107, so 0; 0 gives -99 and 1 gives 99. The curve is flattest near
// the middle, where a knob movement changes the tuning least.
int32_t OscGUI::fineTuneCents(float value) {
    float x = 31.f * value;
    int32_t k = int32_t(x);
    if (k < 0) k = 0;
    if (k > 31) k = 31;
    float t = x - float(k);
    // At value 1, k is 31 and the neighbour (k + 1) % 32 is entry 0, but its weight t is 0;
    // without the remainder the read would pass the table's end.
    return int32_t(100.f * ((1.f - t) * kFineCurve[k] + t * kFineCurve[(k + 1) % 32]));
}

// The factor just under 23 keeps the top in range: 0 gives -11, 0.5 gives floor(11.495) - 11 = 0
// and 1 gives 22 - 11 = 11. With 23 the value 1 would give 12.
int32_t OscGUI::semitones(float value) { return int32_t(std::floor(22.99f * value)) - 11; }

void OscGUI::showOption(int32_t offset, float value, bool redraw) {
    if (const OptionRow* o = optionOfOffset(offset))
        showOptionOnDisplay(o->menuTag, o->knobTag, o->displayTag, value, -1, o->knobSteps, nullptr, redraw);
}

void OscGUI::showPanLed(bool lit, bool redraw) {
    CMovieBitmap* led = getMovieBitmap(kPanLed);
    if (!led) return;
    led->setValue(lit ? 1.f : 0.f);
    if (redraw) led->invalid();
}

// Plain knobs and buttons store their position f unchanged; the branches below convert it for the
// others and update the matching display before the parameter is written.
void OscGUI::valueChanged(CDrawContext*, CControl* control) {
    const int32_t tag = control->getTag();
    if (tag < 0 || tag >= kBoundTags) return;
    const float f = control->getValue();
    const int32_t offset = kOffsetOfTag[tag];
    float value = f;
    if (const OptionRow* o = optionOfTag(tag)) {
        value = tag == o->menuTag ? menuValueOfTag(tag) : float(o->knobSteps) * f * 0.001f;
        showOptionOnDisplay(o->menuTag, o->knobTag, o->displayTag, value, -1, o->knobSteps, nullptr, true);
    } else if (tag == kNoteKnob) {
        if (CSymbolDisplay* d = getSymbolDisplay(kNoteDisplay)) d->setSignedNumber(semitones(f));
    } else if (tag == kFineKnob) {
        if (CSymbolDisplay* d = getSymbolDisplay(kFineDisplay)) d->setSignedNumber(fineTuneCents(f));
    } else if (tag == kPanKnob) {
        // Snaps the pan: a position between 0.48 and 0.53 is stored as exactly 0.5, the value
        // parameterChanged compares with to light the LED.
        const bool centred = f > 0.48f && f < 0.53f;
        if (centred) value = 0.5f;
        showPanLed(centred, true);
    } else if (tag == kOctaveRocker) {
        // At a limit the count stays where it is, and the same value is stored again.
        if (f > 0.f) {
            if (octave < kMaxOctave) ++octave;
        } else if (f < 0.f) {
            if (octave > kMinOctave) --octave;
        } else {
            return;  // the release back to the middle
        }
        // Maps -4 to 4 onto 0 to 1: octave 1 is stored as 5 x 0.125 = 0.625.
        value = float(octave + 4) * 0.125f;
        if (CSymbolDisplay* d = getSymbolDisplay(kOctaveDisplay)) d->setSignedNumber(octave);
    }
    const int32_t index = getFirstParameter() + offset;
    setParameter(index, value);
    showParameterStatus(index);
    setWantsIdle(true);
    if (CWaveDisplay* wave = getWaveDisplay(kWaveView)) wave->setDirty(true);
}

// Offsets outside this oscillator's block are dropped first, so a foreign index changes nothing
// here.
void OscGUI::parameterChanged(int32_t index, float v) {
    const int32_t offset = index - getFirstParameter();
    if (offset < 0 || offset >= kParameterCount) return;
    auto knob = [this](int32_t tag, float value) {
        if (CKnob* k = getKnob(tag)) k->setValue(value);
    };
    switch (offset) {
    case kType: case kWave: case kUnisonCount: case kUnisonChord:
        showOption(offset, v, false);
        break;
    case kOctave:
        // Inverse of the mapping in valueChanged: the cast truncates toward zero, so 0.625 gives
        // -4 - (-5) = 1 and 1 gives -4 - (-8) = 4. The next rocker press counts on from this
        // octave.
        octave = -4 - int32_t(-8.99f * v);
        if (CSymbolDisplay* d = getSymbolDisplay(kOctaveDisplay)) d->setSignedNumber(octave);
        break;
    case kNote:
        knob(kNoteKnob, v);
        if (CSymbolDisplay* d = getSymbolDisplay(kNoteDisplay)) d->setSignedNumber(semitones(v));
        break;
    case kFine:
        knob(kFineKnob, v);
        if (CSymbolDisplay* d = getSymbolDisplay(kFineDisplay)) d->setSignedNumber(fineTuneCents(v));
        break;
    case kPan:
        knob(kPanKnob, v);
        showPanLed(v == 0.5f, false);
        break;
    case kAnalog: case kInvert: case kKeySync:
        for (const ButtonRow& b : kButtons)
            if (b.offset == offset)
                if (COnOffButton* button = getOnOffButton(b.tag)) button->setValue(v);
        break;
    default:
        for (const KnobRow& k : kKnobs)
            if (k.offset == offset) knob(k.tag, v);
        break;
    }
    // These seven are the values regeneratePreview reads. A new input there needs a case here,
    // otherwise the picture would stay old until another change.
    switch (offset) {
    case kType: case kCtrlA: case kCtrlB: case kPhase: case kWave: case kWtMix: case kKeySync:
        setWantsIdle(true);
        break;
    default:
        break;
    }
}

void OscGUI::refreshGraphics() { regeneratePreview(true, false); }

// Passing idleDone as true drops the request, so the preview is not computed again until something
// raises it.
void OscGUI::onIdle() {
    MutexGuard guard(getMutex());
    regeneratePreview(true, true);
}

void OscGUI::regeneratePreview(bool recompute, bool idleDone) {
    CWaveDisplay* display = getWaveDisplay(kWaveView);
    if (recompute && display) {
        const int32_t first = getFirstParameter();
        oscpreview::Inputs in;
        in.mode = int32_t(999.99f * getParameter(first + kType));
        in.wave = int32_t(999.99f * getParameter(first + kWave));
        in.ctrlA = getParameter(first + kCtrlA);
        in.ctrlB = getParameter(first + kCtrlB);
        in.phase = getParameter(first + kPhase);
        in.wtMix = getParameter(first + kWtMix);
        in.keySync = getParameter(first + kKeySync) != 0.f;
        // compute writes one sample more than the width, so 511 is the widest display that fits
        // the 512 samples. When compute refuses, the buffer and the display keep their former
        // samples.
        const int32_t width = int32_t(display->getViewSize().right - display->getViewSize().left);
        // A display as wide as the buffer would overrun it: it is drawn at most 154 pixels wide.
        if (width < kPreviewCapacity && oscpreview::compute(in, width, preview))
            display->setSamples(preview, size_t(width + 1), oscpreview::marker(in.phase) * 1.06f, CWaveDisplay::kCentred, true);
    }
    setWantsIdle(!idleDone);
}
