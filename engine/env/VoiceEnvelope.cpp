#include "engine/env/VoiceEnvelope.h"

#include <algorithm>
#include <bit>

#include "engine/EngineContext.h"
#include "engine/ModuleMatrix.h"
#include "engine/env/EnvelopeCurves.h"
#include "engine/env/ModuleEnvelope.h"

namespace {

constexpr float kAnticlickAttackRate = 0.032f;  // at least 31.25 samples
constexpr float kRestartWindowSeconds = 0.25f;

}  // namespace

void VoiceEnvelope::reset() {
    if (buffer) std::fill(buffer, buffer + blockSize, 0.0f);
    heldLength = 0;
    stage = stageCopy = sounding = 0;
    phase = start = range = lastStartTime = rampPosition = levelAtStart = output = 0.0f;
    rampStep = 1.0f;
    latchedAttackRate = 1.0f;
    freshStart = 1;
}

void VoiceEnvelope::setBlockSize(int n, EngineContext* c) {
    context = c;
    buffer = c->allocateBuffer(n + 4, "env");
    blockSize = n;
    reset();
}

void VoiceEnvelope::render(int n, float rate, const NoteEvent* stream) {
    if (!buffer || !params) return;
    const EnvelopeParams& p = *params;
    if (clearNextBlock) {
        std::fill(buffer, buffer + n, 0.0f);
        clearNextBlock = 0;
        heldLength = 0;
    }
    if (p.amplitude) {
        if (stageCopy == Idle) {
            sounding = 0;
            return;
        }
        sounding = 1;
    }

    // Levels and rates once a block, with their modulation (pure reads of the matrix: a held
    // block asks only for what it holds).
    auto value = [&](int slot, float base) {
        return matrix ? matrix->evaluateValue(p.parameters[slot], base, n, index) : base;
    };
    auto sustainLevels = [&](float& S, float& L, float& slopeRate) {
        S = value(2, p.sustain);
        L = value(4, p.slopeLevel);
        slopeRate = stageRate(2, value(3, p.slopeTime), rate);
        if (slopeRate == 1.0f) L = S;
    };

    if (holdsThrough(n, stream)) {
        // A held sustain or a silent envelope with no event that moves it: a constant block.
        output = 0.0f;
        if (stage == Sustain) {
            float S, L, slopeRate;
            sustainLevels(S, L, slopeRate);
            phase = sustainCreep.advance(phase, n);
            output = L;
        }
        if (!(heldLength >= n && std::bit_cast<uint32_t>(heldValue) == std::bit_cast<uint32_t>(output))) {
            std::fill(buffer, buffer + n, output);
            heldLength = n, heldValue = output;
        }
        stageCopy = stage;
        return;
    }
    float S, L, slopeRate;
    sustainLevels(S, L, slopeRate);
    const float attackRate = stageRate(0, value(0, p.attack), rate);
    const float decayRate = stageRate(1, value(1, p.decay), rate);
    const float releaseRate = stageRate(3, value(5, p.release), rate);
    const float peakRange = decayRate == 1.0f ? S : 1.0f;  // decay 0: the attack aims at S
    const bool antiClickAttack = p.amplitude && context && context->anticlick != 0;
    const float retriggerAttackRate = antiClickAttack ? std::min(attackRate, kAnticlickAttackRate) : attackRate;

    const float* attackShape = envelope::attackCurve(p.attackCurve);
    const float* decayShape = envelope::decayCurve(p.decayCurve);
    const bool decayComposite = p.decayCurve == 2;
    const float* slopeShape = envelope::slopeCurve(p.slopeCurve);
    const float* releaseShape = envelope::releaseCurve(p.releaseCurve);

    heldLength = 0;

    // Between events a moving stage runs in a loop of its own (the same operations as the
    // per-sample step below, sample for sample) up to the sample at which it would end, and a
    // sustain holds; the step takes that sample, every event's sample and the stages the loop
    // leaves to it.
    auto nextEvent = [&](int from) {
        if (stream)
            for (int k = from; k < n; ++k)
                if (stream[k].envCode != 0) return k;
        return n;
    };
    int quietUntil = nextEvent(0);
    int i = 0;
    // The loops keep their state in locals: stored through `this` every sample, the phase would
    // wait on its own store (the buffer might alias the members) and so would the next sample.
    float* const out = buffer;
    auto run = [&](float rate, auto shape) {
        float ph = phase, o = output;
        const float s0 = start, r0 = range;
        for (; i < quietUntil; ++i) {
            const float next = ph + rate;
            if (next >= 1.0f) break;
            ph = next;
            o = s0 + r0 * shape(ph);
            out[i] = o;
        }
        phase = ph, output = o;
    };
    // Decay "Exp1": the main curve and the falling ramp, the ramp's position moving on a sample
    // after it is read, as in the step below.
    auto runComposite = [&](float rate) {
        float ph = phase, o = output, ramp = rampPosition;
        const float s0 = start, r0 = range, step = rampStep;
        for (; i < quietUntil; ++i) {
            const float next = ph + rate;
            if (next >= 1.0f) break;
            ph = next;
            const float rampValue = ramp <= 1.0f ? envelope::readShape(envelope::kDecayExp1Ramp, ramp) : 0.0f;
            o = s0 + r0 * (0.8f * envelope::readShape(decayShape, ph) + 0.2f) - 0.2f * r0 * rampValue;
            if (ramp <= 1.0f) ramp += step;
            out[i] = o;
        }
        phase = ph, output = o, rampPosition = ramp;
    };
    auto runQuiet = [&] {
        switch (stage) {
        case Attack:
            if (attackShape) run(latchedAttackRate, [&](float x) { return envelope::readShape(attackShape, x); });
            else run(latchedAttackRate, [](float x) { return x; });
            break;
        case Decay:
            if (decayComposite) runComposite(decayRate);
            else run(decayRate, [&](float x) { return envelope::readShape(decayShape, x); });
            break;
        case Slope:
            if (slopeShape) run(slopeRate, [&](float x) { return envelope::readShape(slopeShape, x); });
            else run(slopeRate, [](float x) { return std::min(x, 1.0f); });
            break;
        case Release: run(releaseRate, [&](float x) { return envelope::readShape(releaseShape, x); }); break;
        case Sustain:
            // The level holds and the phase creeps on as the step's additions move it.
            phase = sustainCreep.advance(phase, quietUntil - i);
            output = L;
            std::fill(buffer + i, buffer + quietUntil, L);
            i = quietUntil;
            break;
        default: break;
        }
    };

    while (i < n) {
        if (i < quietUntil) {
            const int from = i;
            runQuiet();
            if (i != from) continue;
        } else {
            quietUntil = nextEvent(i + 1);
        }
        const int code = stream ? stream[i].envCode : 0;
        if (code == 1) {
            if (stage == Idle) {
                latchedAttackRate = attackRate;
                freshStart = 1;
                stage = Attack;
                phase = 0.0f;
                start = 0.0f;
                range = peakRange;
            } else if (stage == Release) {
                freshStart = 0;
                stage = Attack;
                latchedAttackRate = retriggerAttackRate;
                phase = 0.0f;
                const float now = context->clock.seconds(i);
                if (i == silentStartAt || (!p.amplitude && now - lastStartTime > kRestartWindowSeconds)) {
                    start = 0.0f;
                    range = peakRange;
                } else {
                    start = output;
                    range = peakRange - output;
                }
                levelAtStart = output;
                lastStartTime = now;
            } else {
                freshStart = 0;
                stage = Attack;
                phase = 0.0f;
                start = i == silentStartAt ? 0.0f : output;
                range = peakRange - start;
                levelAtStart = output;
                latchedAttackRate = retriggerAttackRate;
            }
        } else if (code == 2 && stage >= Attack && stage <= Sustain) {
            stage = Release;
            phase = 0.0f;
            start = output;
            range = -output;
        }

        // Advance; short stages pass on to the next within the same sample.
        if (stage == Attack) {
            phase += latchedAttackRate;
            if (phase >= 1.0f) {
                phase -= 1.0f;
                stage = Decay;
                start = 1.0f;
                range = S - 1.0f;
                rampPosition = 0.0f;
                rampStep = 44100.0f / (512.0f * rate);
            }
        }
        if (stage == Decay) {
            phase += decayRate;
            if (phase >= 1.0f) {
                phase -= 1.0f;
                stage = Slope;
                start = S;
                range = L - S;
            }
        }
        if (stage == Slope) {
            phase += slopeRate;
            if (phase >= 1.0f) stage = Sustain;
        } else if (stage == Sustain) {
            phase += envelope::kSustainStep;
        } else if (stage == Release) {
            phase += releaseRate;
            if (phase >= 1.0f) {
                stage = Idle;
                levelAtStart = 0.0f;
                clearNextBlock = 1;
                if (context) idleSince = context->renderedFrames + i;
            }
        }

        switch (stage) {
        case Attack: output = start + range * (attackShape ? envelope::readShape(attackShape, phase) : phase); break;
        case Decay:
            if (decayComposite) {
                const float ramp = rampPosition <= 1.0f ? envelope::readShape(envelope::kDecayExp1Ramp, rampPosition) : 0.0f;
                output = start + range * (0.8f * envelope::readShape(decayShape, phase) + 0.2f) - 0.2f * range * ramp;
                if (rampPosition <= 1.0f) rampPosition += rampStep;
            } else {
                output = start + range * envelope::readShape(decayShape, phase);
            }
            break;
        case Slope: output = start + range * (slopeShape ? envelope::readShape(slopeShape, phase) : std::min(phase, 1.0f)); break;
        case Sustain: output = L; break;
        case Release: output = start + range * envelope::readShape(releaseShape, phase); break;
        default: output = 0.0f; break;
        }
        buffer[i] = output;
        ++i;
    }
    stageCopy = stage;
}

float VoiceEnvelope::stageRate(int k, float t, float rate) {
    RateMemo& m = rates[k];
    const uint32_t timeBits = std::bit_cast<uint32_t>(t), rateBits = std::bit_cast<uint32_t>(rate);
    if (!m.made || timeBits != m.timeBits || rateBits != m.rateBits)
        m = {true, timeBits, rateBits, envelope::stageRate(t, rate)};
    return m.value;
}

bool VoiceEnvelope::holdsThrough(int n, const NoteEvent* stream) const {
    if (stage != Sustain && stage != Idle) return false;
    if (!stream) return true;
    // Most blocks carry no event at all: one pass without exits tells, the exact test follows
    // only when something is there.
    int32_t any = 0;
    for (int i = 0; i < n; ++i) any |= stream[i].envCode;
    if (any == 0) return true;
    for (int i = 0; i < n; ++i)
        if (stream[i].envCode == 1 || (stream[i].envCode == 2 && stage == Sustain)) return false;
    return true;
}
