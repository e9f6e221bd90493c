#include "engine/modules/ModuleArp.h"

#include <algorithm>
#include <cstring>

#include "engine/ModuleMatrix.h"
#include "platform/os/MutexGuard.h"

namespace {

int option(float v) { return static_cast<int>(v * 999.99f); }
int toggle(float v) { return static_cast<int>(v * 1.99f); }
int limited(int x, int lo, int hi) { return x < lo ? lo : (x > hi ? hi : x); }

}  // namespace

ModuleArp::ModuleArp() {
    stepOutput.assign(kMaxFrames + 8, 0.0f);
    for (auto& p : outputTable)
        p = stepOutput.data();
}

void ModuleArp::create() {
    clock.mode = 1;
    clock.loop = 1;
    clock.retrigger = 1;
    clock.firstStep = 0;
    on = 0;
    gateLevel = 0.0f;
    gateCountdown = 0;
}

void ModuleArp::setParameter(int slot, float v) {
    if (slot < 0 || slot >= kSlots)
        return;
    values[slot] = v;
    clock.dirty = 1;
    if (slot < kSlotHold) {
        pattern.stepNote[slot] = -24 - static_cast<int>(v * -48.99f);
        return;
    }
    if (slot < kSlotVelocity) {
        clock.tie[slot - kSlotHold] = toggle(v);
        return;
    }
    if (slot < kSlotOn) {
        pattern.stepLevel[slot - kSlotVelocity] = v;
        pattern.stepVelocity[slot - kSlotVelocity] = static_cast<int>(v * 127.99f);
        return;
    }
    // Option indexes beyond their lists are held at the last option, so every list lookup stays
    // inside its table.
    switch (slot) {
    case kSlotOn: on = toggle(v); break;
    case kSlotLength: clock.lengthControl = v; break;
    case kSlotSpeed:
        clock.divisionIndex = limited(option(v), 0, StepClock::kDivisions - 1);
        clock.followDivisionIndex = clock.divisionIndex;
        break;
    case kSlotSwing: clock.swingControl = v; break;
    case kSlotMode: pattern.mode = limited(option(v), 0, ArpPattern::kChord); break;
    case kSlotVelocityMode: pattern.velocityMode = limited(option(v), 0, ArpPattern::kStepHold); break;
    case kSlotOctave: pattern.octaveIndex = limited(option(v), 0, 3); break;
    case kSlotWrap: {
        const int w = limited(option(v), 0, 16);
        pattern.wrapIndex = w;
        clock.lastStep = w < 15 ? w : 15;
        break;
    }
    default: break;
    }
}

void ModuleArp::queueNoteOn(int offset, int note, int velocity) {
    MutexGuard guard(&lock);
    if (inputCount < kQueue)
        inputEvents[inputCount++] = ArpEvent{offset, 1, note, velocity};
    if (heldCount < kMaxHeld)
        heldKeys[heldCount++] = HeldKey{note, velocity};
}

void ModuleArp::queueNoteOff(int offset, int note) {
    bool noneHeld = false;
    {
        MutexGuard guard(&lock);
        if (inputCount < kQueue)
            inputEvents[inputCount++] = ArpEvent{offset, 2, note, 0};
        int kept = 0;
        for (int i = 0; i < heldCount; ++i)
            if (heldKeys[i].note != note)
                heldKeys[kept++] = heldKeys[i];
        heldCount = kept;
        noneHeld = heldCount == 0;
    }
    // The pattern belongs to the audio thread alone; only the queue needs the lock.
    if (noneHeld) {
        pattern.releaseAll();
        // With no key down the pattern holds none either. The engine also releases keys in the
        // middle of a block (all notes off on panic, transport stop or a play-mode change) and
        // then empties the queue before the pattern has read those releases; without this the
        // pattern would go on playing keys that are up.
        pattern.forgetKeys();
    }
}

void ModuleArp::clearQueues() {
    MutexGuard guard(&lock);
    inputCount = 0;
    outputCount = 0;
}

void ModuleArp::zeroRestartMarkers() {
    std::memset(restartMarkers, 0, sizeof(int32_t) * static_cast<size_t>(markedTo));
    markedTo = 0;
}

void ModuleArp::emit(int offset, int kind, int note, int velocity) {
    if (outputCount < kQueue)
        outputEvents[outputCount++] = ArpEvent{offset, kind, note, velocity};
}

void ModuleArp::process(int frames, int arpStepUse) {
    if (frames <= 0 || rates == nullptr)
        return;
    if (frames > kMaxFrames)
        frames = kMaxFrames;
    float* out = stepOutput.data();

    // 1. Switching on or off takes the whole block; no step plays in it.
    if (on != previousOn) {
        previousOn = on;
        outputCount = 0;
        if (on) {
            // The keys that sounded directly are released; the pattern starts at the next key.
            for (int i = 0; i < heldCount; ++i)
                emit(0, 2, heldKeys[i].note, 0);
            // Keys struck in this very block (a preset that switches on together with the first
            // note) still reach the pattern: the engine empties the queue after this block, and
            // they did not sound directly either. The pattern starts on the next block's first
            // sample, since no step plays in this one.
            for (int i = 0; i < inputCount; ++i)
                pattern.addEvent(inputEvents[i].offset, inputEvents[i].kind, inputEvents[i].note,
                                 inputEvents[i].velocity);
            if (inputCount > 0)
                pattern.rebuild();
            if (pattern.waiting)
                pattern.startCountdown = 0;
        } else {
            for (const ArpNote& a : pattern.active)
                if (a.state == 1)
                    emit(0, 2, a.note, 0);
            pattern.clearLists();
        }
        gateCountdown = 0;
        std::memset(out, 0, sizeof(float) * static_cast<size_t>(frames));
        return;
    }
    // 2. Off and nobody listens: the block's key events are dropped by the engine, so the pattern
    // forgets its keys too rather than keep ones whose release it will never hear.
    if (!on && arpStepUse == 0) {
        if (!pattern.held.empty() || !pattern.active.empty())
            pattern.clearLists();
        gateCountdown = 0;
        return;
    }
    // 3. Input.
    for (int i = 0; i < inputCount; ++i)
        pattern.addEvent(inputEvents[i].offset, inputEvents[i].kind, inputEvents[i].note, inputEvents[i].velocity);
    if (inputCount > 0)
        pattern.rebuild();
    // 4. Modulated gate length and swing.
    if (matrix) {
        clock.length = matrix->evaluateValue(kLengthParameter, clock.lengthControl, frames, 16);
        clock.swing = matrix->evaluateValue(kSwingParameter, clock.swingControl, frames, 16);
    } else {
        clock.length = clock.lengthControl;
        clock.swing = clock.swingControl;
    }
    // 5.
    clock.dirty = 1;
    pattern.pending.clear();
    clock.updateRate(*rates);
    const EngineRates& r = *rates;
    // 6. Per sample.
    for (int i = 0; i < frames; ++i) {
        if (pattern.waiting) {
            if (pattern.startCountdown == 0) {
                pattern.waiting = 0;
                pattern.sequencePosition = 0;
                pattern.stepPosition = 0;
                pattern.restart = 1;
            } else {
                --pattern.startCountdown;
            }
        }
        int32_t marker = 0;
        if (pattern.restart) {
            pattern.restart = 0;
            marker = 4;
            restartMarkers[i] = 7;
            markedTo = std::max(markedTo, i + 1);
        }
        // Not while still waiting: the clock would move one sample early on the countdown's last
        // sample and could play a step of the previous run just before the pattern restarts.
        if (!pattern.waiting && pattern.startCountdown == 0 && !pattern.held.empty()) {
            clock.advance(r, 0, marker, i);
            if (clock.stepChanged) {
                clock.stepChanged = 0;
                const int32_t gate = clock.gateLength();
                pattern.playStep(i, gate);
                currentStep = pattern.lastStep;
                gateLevel = pattern.stepLevel[limited(pattern.lastStep, 0, 15)];
                gateCountdown = gate;
            }
        }
        if (gateCountdown != 0) {
            out[i] = gateLevel;
            --gateCountdown;
        } else {
            out[i] = 0.0f;
        }
        pattern.tick(i);
    }
    // 7. Only a switched-on arpeggiator makes notes; otherwise it ran for its signal alone.
    if (on) {
        outputCount = 0;
        for (const ArpNote& p : pattern.pending) {
            if (p.state == 2)
                emit(p.offset, 2, p.note, 0);
            else
                emit(p.offset, 1, p.note, p.velocity < 127 ? p.velocity : 127);
        }
    }
}
