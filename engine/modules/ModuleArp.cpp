#include "engine/modules/ModuleArp.h"

#include <cstring>

#include "platform/os/MutexGuard.h"

void ModuleArp::create() {
    output.assign(kMaxFrames + 8, 0.0f);
    for (auto& p : outputTable)
        p = output.data();
}

void ModuleArp::setParameter(int slot, float value) {
    if (slot >= 0 && slot < kSlots)
        values[slot] = value;
    if (slot == 48)
        on = 0;   // the pattern player is not built yet: notes go straight to the voices
}

void ModuleArp::queueNoteOn(int offset, int note, int velocity) {
    MutexGuard guard(&lock);
    if (inputCount < kQueue)
        inputEvents[inputCount++] = ArpEvent{offset, 1, note, velocity};
    if (heldCount < kMaxHeld)
        heldKeys[heldCount++] = HeldKey{note, velocity};
}

void ModuleArp::queueNoteOff(int offset, int note) {
    MutexGuard guard(&lock);
    if (inputCount < kQueue)
        inputEvents[inputCount++] = ArpEvent{offset, 2, note, 0};
    int kept = 0;
    for (int i = 0; i < heldCount; ++i)
        if (heldKeys[i].note != note)
            heldKeys[kept++] = heldKeys[i];
    heldCount = kept;
}

void ModuleArp::clearQueues() {
    MutexGuard guard(&lock);
    inputCount = 0;
    outputCount = 0;
}

void ModuleArp::zeroRestartMarkers() { std::memset(restartMarkers, 0, sizeof(restartMarkers)); }
