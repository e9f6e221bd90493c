/*
 * Default bodies that an implementation may override; a note goes out through its own
 * sendToPlugin.
 */
#include "core/EffectBase.h"

#include "core/UIMessages.h"

bool EffectBase::isThemeAvailable(int32_t) { return true; }

void EffectBase::sendNote(int32_t note, int32_t velocity) {
    FromUIMessage m{};
    m.type = FromUIType::Note;
    m.index = note;
    // Velocities 0 to 127 pass through float exactly.
    m.value = double(float(velocity));
    sendToPlugin(m);
}

void EffectBase::beginEditGesture(const void*, bool) {}
void EffectBase::endEditGesture(const void*) {}
