/*
 * Ties the four oscillator levels and their switches to the controls. User moves are stored by
 * valueChanged and outside changes are shown by parameterChanged; for a level both go through
 * setLevelLight, so that knob and light agree. Parameter indexes are absolute here, while tags
 * come in groups of four.
 */
#include "editor/OscMixer.h"

#include "platform/gui/CKnob.h"
#include "platform/gui/CMovieBitmap.h"
#include "platform/gui/COnOffButton.h"

namespace {

struct LevelRow { CCoord knobX, knobY, lightX, lightY, switchX, switchY; int32_t switchBitmap; };
constexpr LevelRow kLevels[] = {
    // Switch and light beside each knob: below the strip the oscillator panel's first row begins.
    {20, 0, 62, 24, 57, 2, 424},
    {77, 0, 119, 24, 114, 2, 423},
    {134, 0, 176, 24, 171, 2, 423},
    {191, 0, 233, 24, 228, 2, 423},
};
constexpr int32_t kLevelCount = 4;

}  // namespace

OscMixer::OscMixer(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background)
    : Section(effect, id, first, rect, frame, background) {
    for (int32_t k = 0; k < kLevelCount; ++k) {
        const LevelRow& r = kLevels[k];
        // The knob's tag is the level number k itself: setLevelLight and valueChanged use it
        // directly as k, so these tags must stay 0 to 3.
        addKnob(301, 63, r.knobX, r.knobY, k, kFirstLevel + k, 0.5f);
        addOnOffButton(r.switchBitmap, r.switchX, r.switchY, kFirstSwitchTag + k, CPoint(), -1, -1, kFirstSwitch + k);
        addMovieBitmap(602, 3, r.lightX, r.lightY, kFirstLightTag + k);
    }
}

void OscMixer::setLevelLight(int32_t k, float v) {
    if (CKnob* knob = getKnob(k)) knob->setValue(v);
    CMovieBitmap* light = getMovieBitmap(kFirstLightTag + k);
    if (!light) return;
    // A level just above nothing gets its own frame: the oscillator is audible but barely.
    light->setValue(v <= 0.f ? 0.f : (v > 0.03f ? 0.5f : 1.f));
}

void OscMixer::valueChanged(CDrawContext*, CControl* control) {
    const int32_t tag = control->getTag();
    const float v = control->getValue();
    if (tag >= 0 && tag < kLevelCount) {
        setLevelLight(tag, v);
        if (CMovieBitmap* light = getMovieBitmap(kFirstLightTag + tag)) light->invalid();
        control->invalid();
        setParameter(kFirstLevel + tag, v);
        showParameterStatus(kFirstLevel + tag);
    } else if (tag >= kFirstSwitchTag && tag < kFirstSwitchTag + kLevelCount) {
        // Switch tags follow the order of the switch parameters: tag 6 becomes kFirstSwitch + 2,
        // the third oscillator.
        const int32_t index = kFirstSwitch + tag - kFirstSwitchTag;
        setParameter(index, v);
        showParameterStatus(index);
    }
}

void OscMixer::parameterChanged(int32_t index, float v) {
    if (index >= kFirstLevel && index < kFirstLevel + kLevelCount) {
        setLevelLight(index - kFirstLevel, v);
    } else if (index >= kFirstSwitch && index < kFirstSwitch + kLevelCount) {
        if (COnOffButton* b = getOnOffButton(index - kFirstSwitch + kFirstSwitchTag)) b->setValue(v);
    }
}
