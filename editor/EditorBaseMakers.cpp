// The section classes the editor knows, by the class name of the panel layout. A class without a
// row is built as a plain Section showing its background, so a panel joins the editor by adding
// its row here, for example:
//   {"FltGUI", &makeSection<FltGUI>, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
// Selectors give an attach hook that adds their pages to the frame; a page that a selector leaves
// out of the frame is released by the editor when it closes its sections.
#include <cstring>
#include <vector>

#include "editor/EditorBase.h"
#include "editor/EnvGUI.h"
#include "editor/FltGUI.h"
#include "editor/OscGUI.h"
#include "editor/OscMixer.h"
#include "editor/OscSelector.h"
#include "editor/Section.h"
#include "editor/dialogs/ConfigDialog.h"
#include "editor/dialogs/MessageBoxDialog.h"
#include "editor/dialogs/TextEditDialog.h"
#include "editor/panels/ArpGUI.h"
#include "editor/panels/ChrGUI.h"
#include "editor/panels/CmnGUI.h"
#include "editor/panels/DelGUI.h"
#include "editor/panels/FxSelector.h"
#include "editor/panels/LfoGUI.h"
#include "editor/panels/McrGUI.h"
#include "editor/panels/ModLSelector.h"
#include "editor/panels/MtxGUI.h"
#include "editor/panels/OutGUI.h"
#include "editor/panels/PhsGUI.h"
#include "editor/panels/RevGUI.h"
#include "editor/panels/ShpGUI.h"
#include "editor/panels/StpGUI.h"
#include "editor/panels/WhlGUI.h"

namespace {

// The common constructor of every section class.
template <class T>
[[maybe_unused]] Section* makeSection(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background) {
    return new T(effect, id, first, rect, frame, background);
}

void attachOscillators(Section* s, EditorBase& e) { static_cast<OscSelector*>(s)->attachPages(e.sectionTable(), e.selectedOscillator()); }
void attachEffects(Section* s, EditorBase& e) { static_cast<FxSelector*>(s)->attachPages(e.sectionTable(), e.selectedEffect()); }
void attachModulation(Section* s, EditorBase& e) {
    static_cast<ModLSelector*>(s)->attach(e.sectionTable(), e.selectedLeftPage(), e.selectedRightPage(), e.matrixShown(),
                                          e.selectedMatrixPage());
}

// Step modulator 1 (section 13) plays status value 0, step modulator 2 value 1.
void stepStatus(Section* s, const int32_t* v) { static_cast<StpGUI*>(s)->setPlayingStep(v[s->getSectionId() == 13 ? 0 : 1]); }
void arpStatus(Section* s, const int32_t* v) { static_cast<ArpGUI*>(s)->setCurrentStep(v[2]); }
// The performance panel's five lights read status values 3 to 7.
void performanceStatus(Section* s, const int32_t* v) { static_cast<McrGUI*>(s)->setStatus(v[3], v[4], v[5], v[6], v[7]); }

CmnGUI* topBar(Section* s) { return static_cast<CmnGUI*>(s); }
void topBarStatus(Section* s, int32_t index) { topBar(s)->showParameterStatus(index); }
void topBarLearnOff(Section* s) { topBar(s)->switchLearnButtonOff(); }
void topBarPresetSwitch(Section* s, int32_t code) { topBar(s)->requestPresetSwitch(code); }
void topBarIdle(Section* s) { topBar(s)->onIdle(); }

// class name, maker, attach, status, parameter status, learn button off, preset switch, idle
const SectionKind kSectionKinds[] = {
    {"CmnGUI", &CmnGUI::make, nullptr, nullptr, &topBarStatus, &topBarLearnOff, &topBarPresetSwitch, &topBarIdle},
    {"OscSelector", &makeSection<OscSelector>, &attachOscillators, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"OscMixer", &makeSection<OscMixer>, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"OscGUI", &makeSection<OscGUI>, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"FltGUI", &makeSection<FltGUI>, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"EnvGUI", &makeSection<EnvGUI>, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"LfoGUI", &LfoGUI::create, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"StpGUI", &StpGUI::create, nullptr, &stepStatus, nullptr, nullptr, nullptr, nullptr},
    {"ArpGUI", &ArpGUI::create, nullptr, &arpStatus, nullptr, nullptr, nullptr, nullptr},
    {"FxSelector", &FxSelector::make, &attachEffects, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"ShpGUI", &ShpGUI::make, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"PhsGUI", &PhsGUI::make, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"ChrGUI", &ChrGUI::make, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"DelGUI", &DelGUI::make, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"RevGUI", &RevGUI::make, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"OutGUI", &OutGUI::make, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"WhlGUI", &WhlGUI::make, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"ModLSelector", &ModLSelector::make, &attachModulation, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"MtxGUI", &makeSection<MtxGUI>, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"McrGUI", &McrGUI::make, nullptr, &performanceStatus, nullptr, nullptr, nullptr, nullptr},
    {"TextEditDialog", &TextEditDialog::create, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"MessageBoxDialog", &MessageBoxDialog::create, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"ConfigDialog", &ConfigDialog::create, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

namespace {
// Kinds that libraries above the editor (the preset browser) add before editors open.
std::vector<SectionKind>& addedKinds() {
    static std::vector<SectionKind> kinds;
    return kinds;
}
}  // namespace

const SectionKind* EditorBase::findKind(const char* className) {
    if (!className) return nullptr;
    for (const SectionKind& k : kSectionKinds)
        if (std::strcmp(k.className, className) == 0) return &k;
    for (const SectionKind& k : addedKinds())
        if (std::strcmp(k.className, className) == 0) return &k;
    return nullptr;
}

void EditorBase::registerKind(const SectionKind& kind) {
    for (SectionKind& k : addedKinds())
        if (std::strcmp(k.className, kind.className) == 0) {
            k = kind;
            return;
        }
    addedKinds().push_back(kind);
}
