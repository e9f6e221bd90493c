#include "editor/EnvGUI.h"

#include <string>

#include "editor/controls/CSymbolDisplay.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/CMovieBitmap.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CSlider.h"

namespace {

// One element of the destination menu: an item (label:id), a separator, or a submenu whose
// entries are labels with consecutive ids (or listed one by one when they are not consecutive).
struct DestinationGroup {
    const char* title;             // submenu title; null for an item or a separator
    const char* labels;            // blank-separated labels ('_' is shown as a blank)
    const char* ids;               // blank-separated ids, one per label
};
constexpr DestinationGroup kSeparator{nullptr, nullptr, nullptr};

const DestinationGroup kDestinations[] = {
    {nullptr, "off", "0"},
    kSeparator,
    {"OscMixer", "Osc1_Amp Osc2_Amp Osc3_Amp Osc4_Amp", "1 2 3 4"},
    kSeparator,
    {nullptr, "All_Osc_Pitch", "228"},
    {"Osc1", "Osc1_Pitch Osc1_CtrlA Osc1_CtrlB Osc1_Phase Osc1_Wave Osc1_WTMix Osc1_Detune Osc1_Density Osc1_Wide Osc1_Pan Osc1_filter_input", "5 6 7 8 224 9 10 11 12 13 14"},
    {"Osc2", "Osc2_Pitch Osc2_CtrlA Osc2_CtrlB Osc2_Phase Osc2_Wave Osc2_WTMix Osc2_Detune Osc2_Density Osc2_Wide Osc2_Pan Osc2_filter_input", "15 16 17 18 225 19 20 21 22 23 24"},
    {"Osc3", "Osc3_Pitch Osc3_CtrlA Osc3_CtrlB Osc3_Phase Osc3_Wave Osc3_WTMix Osc3_Detune Osc3_Density Osc3_Wide Osc3_Pan Osc3_filter_input", "25 26 27 28 226 29 30 31 32 33 34"},
    {"Osc4", "Osc4_Pitch Osc4_CtrlA Osc4_CtrlB Osc4_Phase Osc4_Wave Osc4_WTMix Osc4_Detune Osc4_Density Osc4_Wide Osc4_Pan Osc4_filter_input", "35 36 37 38 227 39 40 41 42 43 44"},
    kSeparator,
    {"Filter", "Cutoff_1 Reso_1 Cutoff_2 Reso_2 Filt_Balance", "45 46 47 48 49"},
    kSeparator,
    {"Env1", "Env1_Att Env1_Dec Env1_Sus Env1_Slt Env1_Sll Env1_Rel Env1_Amt1 Env1_Amt2", "50 51 52 53 54 55 56 57"},
    {"Env2", "Env2_Att Env2_Dec Env2_Sus Env2_Slt Env2_Sll Env2_Rel Env2_Amt1 Env2_Amt2", "58 59 60 61 62 63 64 65"},
    {"Env3", "Env3_Att Env3_Dec Env3_Sus Env3_Slt Env3_Sll Env3_Rel Env3_Amt1 Env3_Amt2", "66 67 68 69 70 71 72 73"},
    {"Env4", "Env4_Att Env4_Dec Env4_Sus Env4_Slt Env4_Sll Env4_Rel Env4_Amt1 Env4_Amt2", "74 75 76 77 78 79 80 81"},
    kSeparator,
    {nullptr, "All_LFO_Rate", "229"},
    {"LFO1", "LFO1_Rate LFO1_Sym LFO1_Phase LFO1_Form LFO1_Amp LFO1_Amt1 LFO1_Amt2", "82 83 84 85 86 87 88"},
    {"LFO2", "LFO2_Rate LFO2_Sym LFO2_Phase LFO2_Form LFO2_Amp LFO2_Amt1 LFO2_Amt2", "89 90 91 92 93 94 95"},
    {"LFO3", "LFO3_Rate LFO3_Sym LFO3_Phase LFO3_Form LFO3_Amp LFO3_Amt1 LFO3_Amt2", "96 97 98 99 100 101 102"},
    {"LFO4", "LFO4_Rate LFO4_Sym LFO4_Phase LFO4_Form LFO4_Amp LFO4_Amt1 LFO4_Amt2", "103 104 105 106 107 108 109"},
    kSeparator,
    {"Shaper", "Shp_Drive Shp_Bit Shp_S.Rate Shp_HiCut Shp_LowCut Shp_DryWet", "110 111 112 113 114 115"},
    {"Phaser", "Phs_Freq Phs_F.Back Phs_Spread Phs_Rate Phs_Depth Phs_DryWet", "116 117 118 119 120 121"},
    {"Chorus", "Chr_Delay Chr_FBack Chr_Rate Chr_Depth Chr_Wide Chr_HiCut Chr_LowCut Chr_DryWet", "122 123 124 125 126 127 128 129"},
    {"Delay", "Del_DelayL Del_DelayR Del_F.Back Del_Color Del_Wide Del_Modulate Del_Rate Del_DryWet", "130 131 132 133 134 135 136 137"},
    {"Reverb", "Rev_Predelay Rev_Decay Rev_Damp Rev_Color Rev_Wide Rev_DryWet", "138 139 140 141 142 143"},
    kSeparator,
    {"MasterOut", "X-Comp Main_Volume EQ_Low_Freq EQ_Low_Q EQ_Low_Level EQ_Mid_Freq EQ_Mid_Q EQ_Mid_Level EQ_Hi_Freq EQ_Hi_Q EQ_Hi_Level", "144 145 146 147 148 149 150 151 152 153 154"},
    kSeparator,
    // Slot1 .. Slot15 are generated below.
    {"#slots", nullptr, nullptr},
    kSeparator,
    {"Arp", "Gate Swing", "215 216"},
    {"Stepper", "Stepper1_Rate Stepper2_Rate", "222 223"},
    kSeparator,
    {"Macro", "Mod1 Mod2 Mod3 Mod4", "217 218 219 220"},
    {"Other", "Glide", "221"},
};

constexpr int32_t kMatrixSlots = 15;
constexpr int32_t kFirstSlotAmountId = 155;

// Appends "label:id " for each pair of the two blank-separated lists.
void appendEntries(std::string& out, const char* labels, const char* ids) {
    std::string l(labels), n(ids);
    size_t li = 0, ni = 0;
    while (li < l.size() && ni < n.size()) {
        size_t le = l.find(' ', li), ne = n.find(' ', ni);
        if (le == std::string::npos) le = l.size();
        if (ne == std::string::npos) ne = n.size();
        out += l.substr(li, le - li) + ":" + n.substr(ni, ne - ni) + " ";
        li = le + 1;
        ni = ne + 1;
    }
}

std::string buildDestinationSpec() {
    std::string spec;
    for (const DestinationGroup& g : kDestinations) {
        if (!g.title && !g.labels) {
            spec += "- ";
        } else if (!g.title) {
            appendEntries(spec, g.labels, g.ids);
        } else if (std::string(g.title) == "#slots") {
            for (int32_t s = 1; s <= kMatrixSlots; ++s) {
                spec += "#Slot" + std::to_string(s) + " ";
                for (int32_t a = 1; a <= 4; ++a)
                    spec += "Slot" + std::to_string(s) + "_Amount" + std::to_string(a) + ":" +
                            std::to_string(kFirstSlotAmountId + 4 * (s - 1) + a - 1) + " ";
                spec += "@\t\t";
            }
        } else {
            // '@' closes the submenu; the tabs that follow keep the groups apart and are skipped.
            spec += std::string("#") + g.title + " ";
            appendEntries(spec, g.labels, g.ids);
            spec += "@\t\t";
        }
    }
    return spec;
}

// Curve pictures and the invisible buttons over them.
struct CurveRow { int32_t bitmap; CCoord x, width; };
constexpr CurveRow kCurveRows[EnvGUI::kCurves] = {{801, 18, 25}, {802, 43, 42}, {803, 85, 56}, {804, 141, 38}};

struct KnobRow { int32_t tag; int32_t offset; CCoord x, y; float defaultValue; };
constexpr KnobRow kKnobs[] = {
    {EnvGUI::kAmount1Knob, EnvGUI::kAmount1, 208, 41, 0.5f},
    {EnvGUI::kVelocity1Knob, EnvGUI::kVelocity1, 265, 41, -1.f},
    {EnvGUI::kAmount2Knob, EnvGUI::kAmount2, 208, 104, -1.f},
    {EnvGUI::kVelocity2Knob, EnvGUI::kVelocity2, 265, 104, -1.f},
};

constexpr CCoord kSliderX[6] = {15, 43, 71, 99, 127, 155};

struct TargetRow { int32_t menuTag, displayTag, offset; CCoord menuY, displayY; };
constexpr TargetRow kTargets[2] = {
    {EnvGUI::kTarget1Menu, EnvGUI::kTarget1Display, EnvGUI::kTarget1, 15, 19},
    {EnvGUI::kTarget2Menu, EnvGUI::kTarget2Display, EnvGUI::kTarget2, 160, 164},
};

}  // namespace

const char* EnvGUI::destinationMenuSpec() {
    static const std::string spec = buildDestinationSpec();
    return spec.c_str();
}

EnvGUI::EnvGUI(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background)
    : Section(effect, id, first, rect, frame, background) {
    for (const KnobRow& k : kKnobs) addKnob(302, 63, k.x, k.y, k.tag, first + k.offset, k.defaultValue);
    for (int32_t i = 0; i < 6; ++i) addSlider(501, kSliderX[i], 78, 114, false, kFirstSlider + i, first + kAttack + i);
    for (const TargetRow& t : kTargets) {
        // The first menu fills the id map; both menus show the same list.
        addOptionMenuFromSpec(703, destinationMenuSpec(), 210, t.menuY, t.menuTag, 23, true,
                              t.menuTag == kTarget1Menu ? &idToPosition : nullptr);
        addSymbolDisplay(201, 12, 213, t.displayY, t.displayTag);
        // Seam for drag-and-drop modulation: each target field gets a drop highlight view for
        // parameter first + offset over (210, 14)-(312, 33) and (210, 159)-(312, 178) once that
        // machinery exists.
    }
    invertValueMap(idToPosition, positionToId);
    for (int32_t k = 0; k < kCurves; ++k) {
        const CurveRow& c = kCurveRows[k];
        addInvisibleKickButton(c.x, c.width, kFirstCurveButton + k, first + kAttackCurve + k);
        addMovieBitmap(c.bitmap, 3, c.x, 15, kFirstCurvePicture + k);
    }
}

void EnvGUI::valueChanged(CDrawContext*, CControl* control) {
    const int32_t tag = control->getTag();
    const float v = control->getValue();
    int32_t offset = -1;
    float value = v;
    for (const KnobRow& k : kKnobs)
        if (k.tag == tag) offset = k.offset;
    if (tag >= kFirstSlider && tag < kFirstSlider + 6) offset = kAttack + tag - kFirstSlider;
    if (tag >= kFirstCurveButton && tag < kFirstCurveButton + kCurves) {
        if (v != 1.f) return;  // the release
        const int32_t k = tag - kFirstCurveButton;
        curveCounters[k] = (curveCounters[k] + 1) % kCurveShapes;
        value = float(curveCounters[k]) * 0.5f;
        if (CMovieBitmap* picture = getMovieBitmap(kFirstCurvePicture + k)) {
            picture->setValue(value);
            picture->invalid();
        }
        offset = kAttackCurve + k;
    }
    for (const TargetRow& t : kTargets) {
        if (t.menuTag != tag) continue;
        value = menuIndexToValue(getOptionMenu(tag), &positionToId);
        showOptionOnDisplay(t.menuTag, -1, t.displayTag, value, getFirstParameter() + t.offset, -1, &idToPosition, true);
        offset = t.offset;
    }
    if (offset < 0) return;
    setParameter(getFirstParameter() + offset, value);
    showParameterStatus(getFirstParameter() + offset);
}

void EnvGUI::parameterChanged(int32_t index, float v) {
    const int32_t offset = index - getFirstParameter();
    if (offset < 0 || offset >= kParameterCount) return;
    if (offset <= kRelease) {
        if (CSlider* s = getSlider(kFirstSlider + offset)) {
            s->setValue(v);
            s->invalid();
        }
        return;
    }
    if (offset >= kAttackCurve && offset <= kReleaseCurve) {
        const int32_t k = offset - kAttackCurve;
        if (CMovieBitmap* picture = getMovieBitmap(kFirstCurvePicture + k)) picture->setValue(v);
        curveCounters[k] = int32_t(2.99f * v);
        return;
    }
    for (const TargetRow& t : kTargets)
        if (t.offset == offset) return showOptionOnDisplay(t.menuTag, -1, t.displayTag, v, index, -1, &idToPosition, false);
    for (const KnobRow& k : kKnobs)
        if (k.offset == offset)
            if (CKnob* knob = getKnob(k.tag)) knob->setValue(v);
}
