#include "engine/osc/TableReader.h"

#include <cmath>


#include "engine/EngineClock.h"
#include "engine/PhaseBag.h"
#include "engine/osc/OscKernels.h"
#include "engine/osc/Wavetables.h"

namespace {

constexpr float kCycle = float(Wavetables::kPoints);
constexpr int kMask = Wavetables::kPoints - 1;

enum Kind { Saw, SawPulseWave, ShiftedWave, SawWave, Wave, Sine, SyncMaster, SyncedSaw, SawPwm, WavePm };

inline float readAt(const float* t, int j, float f) { return t[j] + f * (t[j + 1] - t[j]); }

inline float waveAt(const float* a, const float* b, float wa, float wb, int index, float f) {
    if (!a) return 0.0f;
    if (wb == 0.0f || !b) return readAt(a, index, f);
    return readAt(a, index, f) * wa + readAt(b, index, f) * wb;
}

// Keeps a phase in [0, 4096) also when an increment exceeds a whole cycle (very low rates).
inline float wrap(float p) {
    if (p >= kCycle) {
        p -= kCycle;
        if (p >= kCycle) p = std::fmod(p, kCycle);
    }
    return p;
}

// The increment a sample at note number pitch starts with (the one its pitch step sets).
inline float incrementAt(const TableReader::Block& b, float pitch, float multiplier) {
    return b.phaseTable[TableReader::pitchIndex(pitch)] * multiplier;
}

// Sample i of a view on the engine's clock (reading rate), and its time on the note clock.
inline int64_t sampleOf(const TableReader::Block& b, int i) { return b.firstSample + b.offset + i; }
inline float secondsOf(const TableReader::Block& b, int i) {
    return b.clock ? b.clock->seconds((b.offset + i) / b.oversampling) : float(sampleOf(b, i)) / b.sampleRate;
}

}  // namespace

TableReader::StartSlot TableReader::startSlotAt(const Block& b, int i, float pitch) const {
    return StartSlot{phase, incrementAt(b, pitch, incrementMultiplier), sampleOf(b, i), secondsOf(b, i)};
}

float TableReader::StartSlot::phaseAt(int64_t t) const {
    // In double: a second at 192 kHz moves a phase by up to 10^9 points.
    const double x = double(phase) + double(t - sample) * double(increment);
    double p;
    if (x >= 0.0) {
        // The same remainder as fmod, without its iterative reduction: x / 4096 and the whole
        // cycles times 4096 are exact in double, and so is their difference (a multiple of x's
        // last place below 4096).
        p = x - std::floor(x * (1.0 / double(kCycle))) * double(kCycle);
    } else {
        p = std::fmod(x, double(kCycle));
        if (p < 0.0) p += double(kCycle);
    }
    const float f = float(p);
    return f < kCycle ? f : 0.0f;
}

TableReader::TableReader() { saw = Wavetables::get().sawTable(0); }

void TableReader::updatePitch(float pitch, const float* waveSet, const float* phaseTable) {
    const int32_t q = pitchIndex(pitch);
    if (q == lastPitchIndex) return;
    lastPitchIndex = q;
    increment = phaseTable[q] * incrementMultiplier;
    const int note = int(pitch);
    saw = Wavetables::get().sawTable(note);
    if (waveSet) {
        const Wavetables::BandLimit& bl = Wavetables::bandLimit(note);
        levelA = waveSet + bl.levelA * Wavetables::kTableStride;
        if (bl.weightB != 0.0f) {
            levelB = waveSet + bl.levelB * Wavetables::kTableStride;
            weightB = bl.weightB;
        } else {
            levelB = nullptr;
            weightB = 0.0f;
        }
        weightA = 1.0f - weightB;
    }
}

void TableReader::restart(const Block& b, int i, float pitch) {
    if (anticlick) {
        fade = 1.0f;
        oldPhase = phase;
        oldIncrement = increment;
        oldSaw = saw, oldLevelA = levelA, oldLevelB = levelB;
        oldWeightA = weightA, oldWeightB = weightB;
        // A voice that starts from silence has nothing to fade from.
        fading = !(idleFlag && *idleFlag);
    }
    switch (b.phaseMode) {
    case 0: phase = b.bag ? b.bag->draw() : 0.0f; break;
    case 1: {
        // Within 1.5 s of the slot's last restart (the previous note), the new note starts just
        // after the phase the last started sub-voice has reached by now.
        const float x = b.bag ? b.bag->draw() : 0.0f;
        const int64_t now = sampleOf(b, i);
        const float since = !b.sharedSlot ? 0.0f
                            : b.clock     ? secondsOf(b, i) - b.sharedSlot->seconds
                                          : float(now - b.sharedSlot->sample) / b.sampleRate;
        if (!b.sharedSlot || since > 1.5f) {
            phase = x;
        } else {
            phase = x * 0.01f + b.sharedSlot->phaseAt(now);
            if (phase >= kCycle) phase -= kCycle;
        }
        break;
    }
    case 2: phase = b.fixedStart; break;
    default:
        // The phase is kept (a voice that plays alone): as the analog start of the readers that
        // keep theirs, it runs on through silence as a function of the notes.
        keepPhase(b, i, pitch);
        return;
    }
    phase = wrap(phase < 0.0f ? 0.0f : phase);
    lastStart = startSlotAt(b, i, pitch);
    if (b.sharedSlot) *b.sharedSlot = lastStart;
}

const float* TableReader::sawPhasesHeld(const Block& b, float pitch, float* phases) {
    const float* first = saw;
    if (b.frames <= 0) return first;
    phases[0] = phase;
    updatePitch(pitch, nullptr, b.phaseTable);
    float p = phase;
    const float inc = increment;
    for (int s = 1; s <= b.frames; ++s) {
        p += inc;
        if (p >= kCycle) p = wrap(p);
        if (s < b.frames) phases[s] = p;
    }
    phase = p;
    return first;
}

void TableReader::keepPhase(const Block& b, int i, float pitch) {
    // A voice is rendered in whole blocks: from the start of the block its note begins in to the
    // end of the block its sound ends in. A phase that simply ran on would have run over the silent
    // parts of those blocks, as far as the host's cut made them. From silence the phase is instead
    // where the reader would stand had it run on from its last start at that start's pitch: a
    // function of the notes alone. A note over a sounding voice keeps the running phase.
    if (idleFlag && *idleFlag) phase = lastStart.phaseAt(sampleOf(b, i));
    lastStart = startSlotAt(b, i, pitch);
    if (b.sharedSlot) *b.sharedSlot = lastStart;
}

void TableReader::startNote(const Block& b, bool keepsAnalog, int i, float pitch) {
    if (fading) return;
    if (keepsAnalog && b.phaseMode == 1) {
        keepPhase(b, i, pitch);
    } else {
        restart(b, i, pitch);
    }
}

namespace {
// Samples a crossfade from fade takes: each takes a step off, the last one leaves it at or below 0.
int fadeLength(float fade, float step, int limit) {
    int n = 0;
    do {
        fade -= step;
        ++n;
    } while (fade > 0.0f && n < limit);
    return n;
}
}  // namespace

int TableReader::startFadeSamples(const Block& b, bool keepsAnalog, int limit) const {
    if (fading) return fadeSamples(limit);
    if (!anticlick || (keepsAnalog && b.phaseMode == 1) || (idleFlag && *idleFlag)) return 0;
    return fadeLength(1.0f, fadeStep, limit);
}

int TableReader::fadeSamples(int limit) const { return fading ? fadeLength(fade, fadeStep, limit) : 0; }

template <int K>
void TableReader::run(const Block& b, const Extra& x, float* out) {
    constexpr bool usesWave = K != Saw && K != Sine && K != SyncMaster;
    constexpr bool sineTable = K == Sine || K == SyncMaster;
    if constexpr (sineTable) {
        saw = Wavetables::get().waveLevel(0, 0);
    } else if constexpr (usesWave) {
        if (!levelA) levelA = x.waveSet, levelB = nullptr, weightB = 0.0f, weightA = 1.0f;
    }
    const float* waveSet = x.waveSet;
    const float* phaseTable = b.phaseTable;
    // The plain wave, sine and phase-modulated readers know no analog start: they keep their
    // phase then.
    constexpr bool noAnalog = K == Wave || K == Sine || K == WavePm;
    for (int i = 0; i < b.frames; ++i) {
        // 1. A wave change took effect at the last wrap: crossfade from the old tables.
        if constexpr (usesWave) {
            if (fadePending) {
                fadePending = false;
                if (!fading && anticlick) {
                    fade = 1.0f;
                    fading = true;
                    oldPhase = phase;
                    oldIncrement = increment;
                }
            }
        }
        // 2. Note start.
        if (b.retrig && b.retrig[i] == 1 && !fading) {
            if (noAnalog && b.phaseMode == 1) {
                keepPhase(b, i, b.pitch[i]);
            } else {
                restart(b, i, b.pitch[i]);
            }
        }
        if constexpr (K == SyncedSaw) {
            if (x.syncIn && x.syncIn[i] != 0.0f) phase = 0.0f;
        }

        // 3. Output.
        float g = 0.0f;  // SawPwm: the biased note-frequency saw, shared with the crossfade
        auto compute = [&](float p, const float* sawT, const float* a, const float* bb, float wa, float wb) {
            const int j = int(p);
            const float f = p - float(j);
            const int idx = j;
            if constexpr (K == Saw || K == Sine) {
                return sawT ? readAt(sawT, idx, f) : 0.0f;
            } else if constexpr (K == SyncMaster) {
                return sawT ? readAt(sawT, (idx + 3072) & kMask, f) : 0.0f;
            } else if constexpr (K == SawPulseWave || K == SyncedSaw) {
                const int sidx = (idx + (K == SyncedSaw ? 2048 : x.shift[i] >> 1)) & kMask;
                float o = sawT ? readAt(sawT, idx, f) : 0.0f;
                const float ca = x.controlA[i];
                if (ca != 0.0f && sawT) o -= ca * readAt(sawT, sidx, f);
                const float m = x.mix[i];
                if (m != 0.0f) o = (1.0f - m) * o + m * waveAt(a, bb, wa, wb, sidx, f);
                return o;
            } else if constexpr (K == ShiftedWave) {
                return waveAt(a, bb, wa, wb, (idx + (x.shift[i] >> 1)) & kMask, f);
            } else if constexpr (K == SawWave) {
                const float m = x.mix[i];
                const float s = sawT ? readAt(sawT, idx, f) : 0.0f;
                return m == 0.0f ? s : (1.0f - m) * s + m * waveAt(a, bb, wa, wb, idx, f);
            } else if constexpr (K == WavePm) {
                float q = p + x.pm[i];
                while (q >= kCycle) q -= kCycle;
                while (q < 0.0f) q += kCycle;
                if (q >= kCycle) q = 0.0f;  // a tiny negative sum rounds up to a whole cycle
                const int jq = int(q);
                return waveAt(a, bb, wa, wb, jq, q - float(jq));
            } else if constexpr (K == SawPwm) {
                float l = float(x.harmonic) * p;
                while (l >= kCycle) l -= kCycle;
                const int jl = int(l);
                const float fl = l - float(jl);
                const int lidx = jl;
                const int sidx = (lidx + Wavetables::kPoints - (x.shift[i] >> 1)) & kMask;
                const float u = sawT ? readAt(sawT, lidx, fl) - readAt(sawT, sidx, fl) : 0.0f;
                const float c = x.controlB[i];
                float o = ((1.0f - c) * 1.3f + u) * g - (1.0f - c) * 0.8f;
                const float m = x.mix[i];
                if (m != 0.0f) o = (1.0f - m) * o + m * waveAt(a, bb, wa, wb, sidx, fl);
                return o;
            } else {
                return waveAt(a, bb, wa, wb, idx, f);
            }
        };
        if constexpr (K == SawPwm) {
            const int j = int(phase);
            g = readAt(saw, j, phase - float(j)) + 0.7f;
        }
        float o = compute(phase, saw, levelA, levelB, weightA, weightB);

        // 4. Pitch.
        if constexpr (sineTable) {
            const int32_t q = pitchIndex(b.pitch[i]);
            if (q != lastPitchIndex) lastPitchIndex = q, increment = phaseTable[q] * incrementMultiplier;
        } else {
            updatePitch(b.pitch[i], usesWave ? waveSet : nullptr, phaseTable);
        }

        // 5. Advance; a wrap is where a new wave set takes over (and where a master syncs).
        phase += increment;
        bool wrapped = false;
        if (phase >= kCycle) {
            wrapped = true;
            phase = wrap(phase);
            if constexpr (usesWave) {
                if (waveSet != wrapSet) {
                    wrapSet = waveSet;
                    const Wavetables::BandLimit& bl = Wavetables::bandLimit(int(b.pitch[i]));
                    const float* a = waveSet + bl.levelA * Wavetables::kTableStride;
                    const float* bb = bl.weightB != 0.0f ? waveSet + bl.levelB * Wavetables::kTableStride : nullptr;
                    // Only a change of tables crossfades: a reader's first wrap, or one after a
                    // pitch change already took it into the set, would fade the wave into itself
                    // (with the old copy held at the increment of the wrap, a ghost of a glide).
                    if (a != levelA || bb != levelB || bl.weightB != weightB) {
                        oldSaw = saw, oldLevelA = levelA, oldLevelB = levelB;
                        oldWeightA = weightA, oldWeightB = weightB;
                        levelA = a, levelB = bb;
                        weightB = bl.weightB;
                        weightA = 1.0f - weightB;
                        fadePending = true;
                    }
                }
            }
        }
        if constexpr (K == SyncMaster) x.syncOut[i] = wrapped ? 1.0f : 0.0f;

        // 6. Crossfade from the old phase and tables.
        if (fading) {
            const float old = compute(oldPhase, oldSaw, oldLevelA, oldLevelB, oldWeightA, oldWeightB);
            o = (1.0f - fade) * o + fade * old;
            oldPhase = wrap(oldPhase + oldIncrement);
            fade -= fadeStep;
            if (fade <= 0.0f) fading = false;
        }
        out[i] = o;
    }
}

void TableReader::readSaw(const Block& b, float* out) { run<Saw>(b, Extra{}, out); }

void TableReader::readSawPulseWave(const Block& b, const float* waveSet, const float* controlA,
                                   const int32_t* ctrlBBuffI, const float* mix, float* out) {
    Extra x;
    x.waveSet = waveSet, x.controlA = controlA, x.shift = ctrlBBuffI, x.mix = mix;
    run<SawPulseWave>(b, x, out);
}

void TableReader::readShiftedWave(const Block& b, const float* waveSet, const int32_t* ctrlBBuffI, float* out) {
    Extra x;
    x.waveSet = waveSet, x.shift = ctrlBBuffI;
    run<ShiftedWave>(b, x, out);
}

void TableReader::readSawWave(const Block& b, const float* waveSet, const float* mix, float* out) {
    Extra x;
    x.waveSet = waveSet, x.mix = mix;
    run<SawWave>(b, x, out);
}

void TableReader::readSyncedSaw(const Block& b, const float* waveSet, const float* syncFlags, const float* controlA,
                                const float* mix, float* out) {
    Extra x;
    x.waveSet = waveSet, x.syncIn = syncFlags, x.controlA = controlA, x.mix = mix;
    run<SyncedSaw>(b, x, out);
}

void TableReader::readSawPwm(const Block& b, const float* waveSet, int harmonic, const int32_t* ctrlBBuffI,
                             const float* controlB, const float* mix, float* out) {
    Extra x;
    x.waveSet = waveSet, x.harmonic = harmonic < 1 ? 1 : harmonic, x.shift = ctrlBBuffI, x.controlB = controlB;
    x.mix = mix;
    run<SawPwm>(b, x, out);
}

void TableReader::readWave(const Block& b, const float* waveSet, float* out) {
    Extra x;
    x.waveSet = waveSet;
    run<Wave>(b, x, out);
}

void TableReader::readWavePm(const Block& b, const float* waveSet, const float* pm, float* out) {
    Extra x;
    x.waveSet = waveSet, x.pm = pm;
    run<WavePm>(b, x, out);
}

void TableReader::readSine(const Block& b, float* out) { run<Sine>(b, Extra{}, out); }

void TableReader::readSyncMaster(const Block& b, float* syncFlags, float* out) {
    Extra x;
    x.syncOut = syncFlags;
    run<SyncMaster>(b, x, out);
}

void TableReader::startSawSteady(const Block& b, float pitch, uint32_t& fixedPhase, uint32_t& fixedIncrement) {
    updatePitch(pitch, nullptr, b.phaseTable);
    // 12 integer bits (the 4096 points) and 20 fraction bits: the wrap is the integer overflow.
    constexpr double kScale = 1048576.0;
    fixedPhase = uint32_t(double(phase) * kScale);
    fixedIncrement = uint32_t(double(increment) * kScale + 0.5);
}

void TableReader::endSawSteady(const Block& b, uint32_t fixedPhase, uint32_t fixedIncrement) {
    const uint32_t ph = fixedPhase + uint32_t(b.frames) * fixedIncrement;
    phase = float(double(ph) / 1048576.0);
}

void TableReader::readSawSteady(const Block& b, float pitch, float* outLeft, float* outRight, float gainLeft,
                                float gainRight) {
    uint32_t ph = 0, inc = 0;
    startSawSteady(b, pitch, ph, inc);
    osckernels::sawSteady(saw, ph, inc, b.frames, gainLeft, gainRight, outLeft, outRight);
    endSawSteady(b, ph, inc);
}

void TableReader::readSawPulseWaveSteady(const Block& b, float pitch, const float* waveSet, float controlA,
                                         int32_t shift, float mix, float* outLeft, float* outRight, float gainLeft,
                                         float gainRight) {
    updatePitch(pitch, waveSet, b.phaseTable);
    constexpr double kScale = 1048576.0;
    constexpr float kInvScale = 1.0f / 1048576.0f;
    const float* t = saw;
    const float* a = levelA;
    const float* bb = weightB != 0.0f ? levelB : nullptr;
    const float wa = weightA, wb = weightB;
    uint32_t ph = uint32_t(double(phase) * kScale);
    const uint32_t inc = uint32_t(double(increment) * kScale + 0.5);
    const bool pulse = controlA != 0.0f, wave = mix != 0.0f, waveOnly = mix == 1.0f && !pulse;
    for (int i = 0; i < b.frames; ++i) {
        const int idx = int(ph >> 20);
        const float f = float(ph & 0xFFFFFu) * kInvScale;
        const int sidx = (idx + (shift >> 1)) & kMask;
        float v;
        if (waveOnly) {
            v = waveAt(a, bb, wa, wb, sidx, f);
        } else {
            v = readAt(t, idx, f);
            if (pulse) v -= controlA * readAt(t, sidx, f);
            if (wave) v = (1.0f - mix) * v + mix * waveAt(a, bb, wa, wb, sidx, f);
        }
        outLeft[i] += v * gainLeft;
        outRight[i] += v * gainRight;
        ph += inc;
    }
    phase = float(double(ph) / kScale);
}
