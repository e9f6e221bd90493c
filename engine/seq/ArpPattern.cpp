#include "engine/seq/ArpPattern.h"

namespace {

int atMost127(int x) { return x < 127 ? x : 127; }

int32_t addSaturated(int32_t a, int32_t b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    return sum > (1 << 30) ? (1 << 30) : static_cast<int32_t>(sum);
}

}  // namespace

ArpPattern::ArpPattern() : random(0x67452301u, 0xEFCDAB89u, 1.0f / 2147483648.0f) {
    for (int k = 0; k < kSteps; ++k) {
        stepVelocity[k] = 1;
        stepLevel[k] = 1.0f;
    }
}

void ArpPattern::addEvent(int offset, int kind, int note, int velocity) {
    if (held.empty() && kind == 1) {
        // The pattern starts at the sample of the first key pressed while none was held. A stray
        // release starts nothing (it would only send the step modulators a restart).
        waiting = 1;
        startCountdown = offset > 0 ? offset : 0;
    }
    if (kind == 1) {
        bool found = false;
        for (ArpNote& h : held)
            if (h.note == note) {
                h.velocity = velocity;
                found = true;
            }
        if (!found) {
            ArpNote n;
            n.note = note;
            n.velocity = velocity;
            held.push(n);
        }
        lastVelocity = velocity;
        lastNote = note;
    } else if (kind == 2) {
        held.retain([note](const ArpNote& h) { return h.note != note; });
        if (!held.empty()) {
            lastNote = held[held.size() - 1].note;
            lastVelocity = held[held.size() - 1].velocity;
        }
    }
}

void ArpPattern::appendUp(int skip) {
    const int top = octaveIndex;
    for (int octave = 0; octave <= top; ++octave) {
        const int count = octave == top ? sorted.size() - skip : sorted.size();
        for (int i = 0; i < count; ++i) {
            ArpNote n = sorted[i];
            n.note += 12 * octave;
            sequence.push(n);
        }
    }
}

void ArpPattern::appendDown(int skip) {
    for (int octave = octaveIndex; octave >= 0; --octave) {
        const int lowest = octave == 0 ? skip : 0;
        for (int i = sorted.size() - 1; i >= lowest; --i) {
            ArpNote n = sorted[i];
            n.note += 12 * octave;
            sequence.push(n);
        }
    }
}

void ArpPattern::rebuild() {
    sorted.clear();
    for (const ArpNote& h : held) {
        // Insertion by note, ascending (notes are unique in held).
        sorted.push(h);
        for (int i = sorted.size() - 1; i > 0 && sorted[i - 1].note > sorted[i].note; --i) {
            const ArpNote t = sorted[i];
            sorted[i] = sorted[i - 1];
            sorted[i - 1] = t;
        }
    }
    sequence.clear();
    if (sorted.empty())
        return;
    const int many = sorted.size() > 1 ? 1 : 0;
    switch (mode) {
    case kUp: appendUp(0); break;
    case kDown: appendDown(0); break;
    case kUpDown:
        appendUp(many);
        appendDown(1);
        break;
    case kUpDown2:
        appendUp(0);
        appendDown(0);
        break;
    case kDownUp:
        appendDown(many);
        appendUp(1);
        break;
    case kDownUp2:
        appendDown(0);
        appendUp(0);
        break;
    case kRandom:
    case kOrdered:
        for (int octave = 0; octave <= octaveIndex; ++octave)
            for (const ArpNote& h : held) {
                ArpNote n = h;
                n.note += 12 * octave;
                sequence.push(n);
            }
        break;
    default:   // kStep, kChord: the step notes are offsets, not notes
        for (int octave = 0; octave <= octaveIndex; ++octave)
            for (int k = 0; k <= (wrapIndex < 15 ? wrapIndex : 15); ++k) {
                ArpNote n;
                n.note = stepNote[k] + 12 * octave;
                n.velocity = lastVelocity;
                sequence.push(n);
            }
        break;
    }
}

bool ArpPattern::lengthen(int note, int32_t gate) {
    for (ArpNote& a : active)
        if (a.note == note) {
            a.length = addSaturated(a.length, gate);   // tied: the sounding note lasts on
            return true;
        }
    return false;
}

void ArpPattern::startNote(int note, int velocity, int offset, int32_t gate) {
    // Notes outside the MIDI range (a step or chord offset pushed them there) are not played.
    if (note < kLowestNote || note > kHighestNote)
        return;
    ArpNote n;
    n.note = note;
    n.velocity = velocity;
    n.offset = offset;
    n.length = gate;
    n.state = 0;
    active.push(n);
}

void ArpPattern::playStep(int offset, int32_t gate) {
    if (sequence.empty())
        return;
    // 1. Wrapping.
    if (wrapIndex < 16) {
        if (mode < kStep && sequencePosition > wrapIndex)
            sequencePosition = 0;
        if (stepPosition > wrapIndex)
            stepPosition = 0;
    }
    if (sequencePosition >= sequence.size() || sequencePosition < 0)
        sequencePosition = 0;
    if (stepPosition > 15 || stepPosition < 0)
        stepPosition = 0;

    // 2. The note.
    const ArpNote& e = sequence[sequencePosition];
    int c;
    if (mode == kRandom) {
        const float r0 = random.next();
        int r = static_cast<int>(static_cast<float>(sequence.size()) * (r0 + 1.0f) * 0.5f);
        r = r < sequence.size() ? r : sequence.size() - 1;   // r0 may round to exactly 1
        c = atMost127(sequence[r < 0 ? 0 : r].note);
    } else if (mode == kStep) {
        c = atMost127(e.note + lastNote);
    } else {
        c = atMost127(e.note);
    }

    // 3. The velocity.
    const int s = stepVelocity[stepPosition];
    int v = 0;
    switch (velocityMode) {
    case kKey: v = mode == kChord ? 0 : atMost127(e.velocity); break;
    case kHold: v = atMost127(lastVelocity); break;
    case kStepVelocity:
        v = atMost127(s);
        if (s == 0) {
            v = 0;
            c = previousNote;
        }
        break;
    case kStepKey:
        v = mode == kChord ? s : s + e.velocity;
        if (s == 0)
            c = previousNote;
        v = atMost127(v);
        break;
    default:   // kStepHold
        v = atMost127(lastVelocity + s);
        if (s == 0)
            c = previousNote;
        break;
    }

    // 4-5. Sound it (or lengthen it when it still sounds).
    const bool play = velocityMode <= kStepVelocity || s != 0;
    if (mode == kChord) {
        const bool own = velocityMode == kKey || velocityMode == kStepKey;
        for (const ArpNote& k : sorted) {
            const int h = c + k.note;
            if (!lengthen(h, gate) && play)
                startNote(h, own ? v + k.velocity : v, offset, gate);
        }
    } else if (!lengthen(c, gate) && play) {
        startNote(c, v, offset, gate);
    }

    // 6.
    ++sequencePosition;
    lastStep = stepPosition;
    previousNote = c;
    ++stepPosition;
}

void ArpPattern::tick(int offset) {
    for (ArpNote& a : active) {
        if (a.state == 0) {
            a.state = 1;
            // In Step mode with Step velocities a step of velocity 0 stays silent. A start that
            // finds the block's event list full is not announced either: its end then is
            // harmless, where a lost end would leave a voice hanging.
            if ((mode == kStep && velocityMode == kStepVelocity && a.velocity == 0) || pending.full())
                continue;
            ArpNote p = a;
            p.length = a.offset + a.length;
            p.state = 1;
            pending.push(p);
        } else if (a.state == 1) {
            if (a.length > 0)
                --a.length;
            if (a.length <= 0 && !pending.full()) {   // a full list retries at the next sample
                a.state = 2;
                ArpNote p;
                p.note = a.note;
                p.velocity = 0;
                p.offset = offset;
                p.length = 0;
                p.state = 2;
                pending.push(p);
            }
        }
    }
    active.retain([](const ArpNote& a) { return a.state != 2; });
}

void ArpPattern::releaseAll() {
    for (ArpNote& a : active)
        if (a.state != 0)
            a.length = 1;
}

void ArpPattern::forgetKeys() {
    held.clear();
    sorted.clear();
    sequence.clear();
}

void ArpPattern::clearLists() {
    // A start still counting down belongs to keys that are forgotten now.
    waiting = 0;
    startCountdown = 0;
    restart = 0;
    held.clear();
    sorted.clear();
    sequence.clear();
    active.clear();
    pending.clear();
}
