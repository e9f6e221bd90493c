/*
 * Builds the panel of two filters from constant tables and keeps menus, knobs, displays and
 * parameters in step. A user's edit enters at valueChanged, which finds the parameter by the
 * control's tag, scales the value where needed, refreshes the display and then stores it. A change
 * from elsewhere enters at parameterChanged and takes the same display helpers, without asking for
 * a redraw and without storing. A new type also refills that filter's mode menu under the menu's
 * lock.
 */
#include "editor/FltGUI.h"

#include "core/ParameterIndexes.h"
#include "editor/controls/CSymbolDisplay.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/COptionMenu.h"
#include "platform/os/MutexGuard.h"

namespace {

// The order matches kModeLists: word n names the type whose modes are in row n, so both must
// change together.
constexpr const char* kTypeMenuText = "off perfecto acido infecto scorpio combo shaper ";

// Modes of each filter type: the menu entries, then the six state words the host shows.
struct ModeList {
    // Unused slots are null and are skipped when the menu is filled. hostWords has six words in
    // each row, with - for an unused state and _ where a menu title has a blank, because blanks
    // separate the words.
    const char* entries[6];
    const char* hostWords;
};
constexpr ModeList kModeLists[FltGUI::kTypes] = {
    {{}, "- - - - - - "},
    {{"LP4", "BP4", "HP4", "Peak"}, "LP4 BP4 HP4 Peak - - "},
    {{"LP1", "LP2", "LP3", "LP4"}, "LP1 LP2 LP3 LP4 - - "},
    {{"LP2", "BP2", "HP2", "Notch"}, "LP2 BP2 HP2 Notch - - "},
    {{"RedLP2", "RedLP4", "BlackLP2", "BlackLP4", "BlackHP4", "BlackBP4"}, "RedLP2 RedLP4 BlackLP2 BlackLP4 BlackHP4 BlackBP4 "},
    {{"Mono +", "Mono -", "Stereo +", "Stereo -"}, "Mono_+ Mono_- Stereo_+ Stereo_- - - "},
    {{"Saturate", "Foldback"}, "Saturate Foldback - - - - "},
};

// One row serves the constructor and both change handlers, so a knob added here is built, stored
// and updated without further code.
struct KnobRow { int32_t tag, bitmap, parameter; CCoord x, y; float defaultValue; };
constexpr KnobRow kKnobs[] = {
    {FltGUI::kCut1Knob, 301, P::flt1_cut, 16, 69, 0.5f},
    {FltGUI::kRes1Knob, 301, P::flt1_res, 73, 69, -1.f},
    {FltGUI::kCut2Knob, 301, P::flt2_cut, 16, 141, -1.f},
    {FltGUI::kRes2Knob, 301, P::flt2_res, 73, 141, -1.f},
    {FltGUI::kBalanceKnob, 302, P::flt_balance, 130, 141, -1.f},
    {FltGUI::kKeytrackKnob, 303, P::flt_keytrack, 130, 66, -1.f},
};
struct ButtonRow { int32_t tag, bitmap, parameter; CCoord x, y; };
constexpr ButtonRow kButtons[] = {
    {FltGUI::kRoutingButton, 411, P::flt_rout, 52, 0},
    {FltGUI::kLinkButton, 410, P::flt_link, 106, 0},
};

// The controls of each of the two filters; menus at (15, y) and (105, y), knobs 52 further
// right, displays 5 right and 9 down of their menus.
struct FilterRow {
    int32_t typeParameter, modeParameter;
    int32_t typeMenu, typeKnob, typeDisplay;
    int32_t modeMenu, modeKnob, modeDisplay;
    const char* modeId;
    CCoord y;
};
constexpr FilterRow kFilters[2] = {
    {P::flt1_type, P::flt1_mode, FltGUI::kType1Menu, FltGUI::kType1Knob, FltGUI::kType1Display, FltGUI::kMode1Menu,
     FltGUI::kMode1Knob, FltGUI::kMode1Display, "flt1_mode", 26},
    {P::flt2_type, P::flt2_mode, FltGUI::kType2Menu, FltGUI::kType2Knob, FltGUI::kType2Display, FltGUI::kMode2Menu,
     FltGUI::kMode2Knob, FltGUI::kMode2Display, "flt2_mode", 201},
};

// Stored value of the knob that drags through count entries, and back.
int32_t entryOf(float value) { return int32_t(value * 999.99f); }

}  // namespace

FltGUI::FltGUI(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background)
    : Section(effect, id, first, rect, frame, background) {
    for (const KnobRow& k : kKnobs) addKnob(k.bitmap, 63, k.x, k.y, k.tag, k.parameter, k.defaultValue);
    for (const ButtonRow& b : kButtons) addOnOffButton(b.bitmap, b.x, b.y, b.tag, CPoint(), -1, -1, b.parameter);
    for (int32_t i = 0; i < 2; ++i) {
        const FilterRow& f = kFilters[i];
        // The character displays show the chosen entries; the menus draw only their fields.
        if (COptionMenu* types = addOptionMenuFromSpec(701, kTypeMenuText, 15, f.y, f.typeMenu, 0, true))
            types->setTextVisible(false);
        addSymbolDisplay(201, 8, 20, f.y + 9, f.typeDisplay);
        addKnob(702, 1, 67, f.y, f.typeKnob, f.typeParameter);
        // Empty until the type is known.
        if (COptionMenu* modes = addOptionMenuFromSpec(701, "", 105, f.y, f.modeMenu, 0, true)) {
            // The lock is attached here because rebuildModeList locks whatever the menu returns
            // from getLock.
            modes->setLock(getModeLock(i));
            modes->setTextVisible(false);
        }
        addSymbolDisplay(201, 8, 110, f.y + 9, f.modeDisplay);
        addKnob(702, 1, 157, f.y, f.modeKnob, f.modeParameter);
    }
}

void FltGUI::showModeEntry(int32_t menuTag, int32_t knobTag, int32_t displayTag, int32_t index, bool redraw) {
    COptionMenu* menu = getOptionMenu(menuTag);
    CSymbolDisplay* display = getSymbolDisplay(displayTag);
    // The knob must exist but its value is not read; the index alone selects the entry. No lock is
    // taken here, and rebuildModeList calls this with the menu's lock held.
    if (!menu || !display || !getKnob(knobTag)) return;
    CMenuItem* entry = index >= 0 && index < menu->getNbEntries() ? menu->getEntry(index) : nullptr;
    display->setText(entry ? entry->getTitle().c_str() : "", 0);
    if (redraw) display->invalidate();
}

void FltGUI::rebuildModeList(int32_t menuTag, int32_t modeKnobTag, int32_t typeKnobTag, bool redraw) {
    COptionMenu* menu = getOptionMenu(menuTag);
    CKnob* modeKnob = getKnob(modeKnobTag);
    CKnob* typeKnob = getKnob(typeKnobTag);
    if (!menu || !modeKnob || !typeKnob) return;
    const FilterRow& f = kFilters[menuTag == kFilters[0].modeMenu ? 0 : 1];
    MutexGuard guard(menu->getLock());
    const float m = modeKnob->getValue();
    const float t = typeKnob->getValue();
    menu->removeAllEntry();
    // A type knob at 0.5 gives 0.5 x 7 x 0.001 = 0.0035, which entryOf turns into 3.49997 and cuts
    // to 3. At 1.0 the product is 6.99993, so the scale just under 1000 keeps the top of the
    // travel on entry 6, the last type.
    const int32_t type = entryOf(t * float(kTypes) * 0.001f);
    if (type >= 0 && type < kTypes) {
        // Type 0 leaves the menu empty but still sends its six dashes, so the names of the
        // previous type are replaced.
        const ModeList& list = kModeLists[type];
        for (const char* entry : list.entries)
            if (entry) menu->addEntry(entry);
        // An effect without this interface casts to null: the menu is still filled and only the
        // renaming is skipped.
        if (auto* host = dynamic_cast<ParameterStateNames*>(getEffect())) host->setParameterStateNames(f.modeId, list.hostWords);
    }
    // The mode knob sits at value x 1000 / 6, so the entry is read back with the same count.
    showModeEntry(menuTag, modeKnobTag, f.modeDisplay, entryOf(m * float(kModePositions) * 0.001f), redraw);
}

void FltGUI::typeChanged(int32_t i, float value, bool redraw) {
    const FilterRow& f = kFilters[i];
    // The type knob has to hold the new type before the next call, because rebuildModeList reads
    // the type from that knob and not from value.
    showOptionOnDisplay(f.typeMenu, f.typeKnob, f.typeDisplay, value, -1, kTypes, nullptr, redraw);
    rebuildModeList(f.modeMenu, f.modeKnob, f.typeKnob, redraw);
}

void FltGUI::modeChanged(int32_t i, float value, bool redraw) {
    const FilterRow& f = kFilters[i];
    showOptionOnDisplay(f.modeMenu, f.modeKnob, f.modeDisplay, value, -1, kModePositions, nullptr, redraw);
}

void FltGUI::valueChanged(CDrawContext*, CControl* control) {
    const int32_t tag = control->getTag();
    const float v = control->getValue();
    int32_t parameter = -1;
    float value = v;
    for (const KnobRow& k : kKnobs)
        if (k.tag == tag) parameter = k.parameter;
    for (const ButtonRow& b : kButtons)
        if (b.tag == tag) parameter = b.parameter;
    for (int32_t i = 0; i < 2 && parameter < 0; ++i) {
        const FilterRow& f = kFilters[i];
        if (tag == f.typeKnob || tag == f.typeMenu) {
            // The knob's travel is scaled down to the small stored value, 0.0035 for the middle of
            // the seven types, while a menu supplies the stored value directly.
            value = tag == f.typeKnob ? v * 0.001f * float(kTypes) : menuValueOfTag(tag);
            typeChanged(i, value, true);
            parameter = f.typeParameter;
        } else if (tag == f.modeKnob || tag == f.modeMenu) {
            value = tag == f.modeKnob ? v * 0.001f * float(kModePositions) : menuValueOfTag(tag);
            modeChanged(i, value, true);
            parameter = f.modeParameter;
        }
    }
    if (parameter < 0) return;
    setParameter(parameter, value);
    showParameterStatus(parameter);
}

void FltGUI::parameterChanged(int32_t index, float v) {
    for (int32_t i = 0; i < 2; ++i) {
        if (index == kFilters[i].typeParameter) return typeChanged(i, v, false);
        if (index == kFilters[i].modeParameter) return modeChanged(i, v, false);
    }
    // These knobs and the buttons below take the value unscaled. An index in none of the tables
    // changes nothing, and setParameter is not called here, so an incoming change is not sent
    // back.
    for (const KnobRow& k : kKnobs)
        if (k.parameter == index)
            if (CKnob* knob = getKnob(k.tag)) knob->setValue(v);
    for (const ButtonRow& b : kButtons)
        if (b.parameter == index)
            if (COnOffButton* button = getOnOffButton(b.tag)) button->setValue(v);
}
