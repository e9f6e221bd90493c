#pragma once
// The lane kernels' per-sub-voice state that every instruction set shares: band-limit choices,
// control-step tracks, ramp constants and table sets. Private to the kernel files of engine/osc
// (OscKernels.cpp and the generators' Osc*Kernels.cpp), which Highway compiles once per instruction
// set; this part is compiled once.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/osc/MixedTables.h"
#include "engine/osc/OscKernels.h"
#include "engine/osc/TableReader.h"
#include "engine/osc/Wavetables.h"

namespace osckernels {
namespace {

constexpr float kCycle = float(Wavetables::kPoints);
constexpr int kDepthColumns = 9;
// Floats a wave set takes in Wavetables::data(): wave w's set starts at w times this.
constexpr int32_t kSetFloats = Wavetables::kLevels * Wavetables::kTableStride;
constexpr int32_t kSawBase = Wavetables::kWaves * kSetFloats;

// Band-limit choice per note as float offsets within a wave set: level A, level B (level A
// where B has no weight) and B's weight.
struct BandLimits {
    alignas(64) int32_t a[128];
    alignas(64) int32_t b[128];
    alignas(64) float w[128];
    BandLimits() {
        for (int n = 0; n < 128; ++n) {
            const Wavetables::BandLimit& bl = Wavetables::bandLimit(n);
            a[n] = bl.levelA * Wavetables::kTableStride;
            b[n] = (bl.weightB != 0.0f ? bl.levelB : bl.levelA) * Wavetables::kTableStride;
            w[n] = bl.weightB;
        }
    }
};

// Built when the library loads (from constant data), so the audio thread meets no guard.
const BandLimits kBandLimitLanes;
inline const BandLimits& bandLimits() { return kBandLimitLanes; }

inline float clampNote(float x) { return std::min(std::max(x, 0.0f), 127.0f); }

// Pitch at control rate: every kControl samples (and at the block's last) the quantised pitch
// (as TableReader::updatePitch quantises it) gives the increment, which ramps linearly from one
// such point to the step's half-way point and on to the next; the band-limited tables follow the
// note once per step. Where the pitch does not move in a straight line through a step (a jump,
// a kink: the quantised pitch half-way is off the line between the ends by more than a few
// steps) that step takes every sample's own increment instead, so the phase does not keep an
// offset from the jump. Phases are 12.20 fixed point, whose overflow is the wrap at 4096 points:
// integer sums, so every instruction set gives the same phases.
constexpr int kControl = 16;
constexpr double kFixed = 1048576.0;

// The control step from sample c of a block: its length, the next control point (the next
// step's first sample, or the block's last) and the sample half-way to it.
struct StepSpan {
    int len, next, half;
    StepSpan(int c, int frames)
        : len(std::min(kControl, frames - c)),
          next(c + len < frames ? c + len : frames - 1),
          half(c + (next - c) / 2) {}
};

// The phases and increments of up to kMaxLanes readers through a block, one lane a reader, so
// that a whole control step's ramps are found for every lane at once (the vector half of begin
// is beginStep below). The float operations are those of one reader's, in the same order.
struct Tracks {
    Tracks(const float* phaseTable, float multiplier) : phaseTable(phaseTable), multiplier(multiplier) {}

    // Lane i starts the block at phase (in points) and note number pitch.
    void start(int i, float phase0, float pitch0) {
        const int32_t q0 = quantise(pitch0);
        startAt(i, phase0, pitch0, q0, fixedFloat(q0));
    }
    // start for a reader whose increment (points a sample) was last set for quantised pitch
    // lastQ: where pitch0 quantises to the same, the increment is that entry times the multiplier
    // already, and the phase table (whose entries a block's start would otherwise fetch cold) is
    // not read.
    void start(int i, float phase0, float pitch0, int32_t lastQ, float lastIncrement) {
        const int32_t q0 = quantise(pitch0);
        startAt(i, phase0, pitch0, q0, q0 == lastQ ? lastIncrement * float(kFixed) : fixedFloat(q0));
    }
    void startAt(int i, float phase0, float pitch0, int32_t q0, float fixed0) {
        phase[i] = uint32_t(double(phase0) * kFixed);
        q[i] = q0;
        fixed[i] = fixed0;
        pitch[i] = pitchNext[i] = pitch0;
        increment[i] = 0, slope[i] = bend[i] = exact[i] = 0;
    }

    // Starts lane i's step of len samples whose next control point, dist samples on, has pitchNext;
    // pitchMid is the pitch dist / 2 samples on. The increment ramps from here to the half-way
    // point and on from there to the next control point.
    void beginLane(int i, int len, int dist, float pitchMid, float pitchNext_) {
        const int half = dist / 2;
        const int32_t qNext = quantise(pitchNext_), qMid = quantise(pitchMid);
        const float fixedNext = fixedFloat(qNext);
        const int64_t inc = std::llrint(fixed[i]);
        const int64_t next = std::llrint(fixedNext), mid = std::llrint(fixedFloat(qMid));
        int64_t slope1 = 0, slope2 = 0;
        if (dist == kControl) {
            // A whole step: divisions by a constant, which compile to shifts.
            slope1 = (mid - inc) / (kControl / 2);
            slope2 = (next - inc - (kControl / 2) * slope1) / (kControl / 2);
        } else {
            slope1 = half > 0 ? (mid - inc) / half : 0;
            slope2 = dist > half ? (next - inc - half * slope1) / (dist - half) : 0;
        }
        // A jump or kink shows as the quantised pitch half-way off the line between the ends by
        // more than a few steps: that step takes each sample's own increment.
        const int64_t off = int64_t(dist) * qMid - int64_t(dist - half) * q[i] - int64_t(half) * qNext;
        exact[i] = (off < 0 ? -off : off) > 3 * int64_t(dist) ? -1 : 0;
        increment[i] = uint32_t(uint64_t(inc));
        slope[i] = int32_t(slope1);
        bend[i] = int32_t(slope2 - slope1);
        pitch[i] = pitchNext[i];
        pitchNext[i] = pitchNext_;
        fixed[i] = fixedNext, q[i] = qNext;
    }
    // Moves lane i's phase to the end of a ramped step (an exact step moves it as it goes).
    void endLane(int i) {
        if (exact[i]) return;
        const uint64_t n = uint64_t(len), m = uint64_t(len > half ? len - half : 0);
        phase[i] += uint32_t(n * increment[i] + (n * (n - 1) / 2) * uint64_t(int64_t(slope[i])) +
                             (m * (m - (m > 0)) / 2) * uint64_t(int64_t(bend[i])));
    }

    static int32_t quantise(float pitch) { return TableReader::pitchIndex(pitch); }
    float fixedFloat(int32_t quantised) const { return phaseTable[quantised] * multiplier * float(kFixed); }

    const float* phaseTable;
    float multiplier;
    int len = 0, half = 0;                   // the step's, for every lane
    // The ramp: sample k of the step has phase phase + k increment + T(k) slope
    // + T(max(k - half, 0)) bend, T(k) = k (k - 1) / 2, all modulo 2^32.
    alignas(64) uint32_t phase[kMaxLanes];   // at the step's start (an exact step: at its next vector)
    alignas(64) uint32_t increment[kMaxLanes];
    alignas(64) int32_t slope[kMaxLanes];
    alignas(64) int32_t bend[kMaxLanes];
    alignas(64) int32_t exact[kMaxLanes];    // -1: the step takes each sample's own increment
    alignas(64) float pitch[kMaxLanes];      // the note number at the step's first sample
    alignas(64) float pitchNext[kMaxLanes];
    alignas(64) int32_t q[kMaxLanes];        // the quantised pitch at the next control point
    alignas(64) float fixed[kMaxLanes];      // its increment in fixed point, before rounding
};

// The sample numbers k of a whole step, T(k) = k (k - 1) / 2 and T(max(k - half, 0)).
struct RampConstants {
    alignas(64) uint32_t k[kControl];
    alignas(64) uint32_t tri[kControl];
    alignas(64) uint32_t bend[kControl];
    constexpr RampConstants() : k(), tri(), bend() {
        for (uint32_t i = 0; i < uint32_t(kControl); ++i) {
            const uint32_t j = i > kControl / 2 ? i - kControl / 2 : 0;
            k[i] = i, tri[i] = i * (i - (i > 0)) / 2, bend[i] = j * (j - (j > 0)) / 2;
        }
    }
};
constexpr RampConstants kRamp;

// A note's band-limit levels as float offsets from Wavetables::data().
struct Levels {
    int32_t offA, offB;
    float weightB;
};

// The levels of note number pitch in the wave set at setOff (none if negative).
inline Levels levelsOf(float pitch, int32_t setOff) {
    if (setOff < 0) return {0, 0, 0.0f};
    const BandLimits& bl = bandLimits();
    const int n = int(pitch);
    return {setOff + bl.a[n], setOff + bl.b[n], bl.w[n]};
}

// What a control step reads: table a, crossfaded with table b where b has weight.
struct Tables {
    const float* a;
    const float* b;
    float weightB;
    // The premixed table's points worked out from the two levels as they are read (a premixed
    // note whose table is not in the pool): the same values, so the pool never shows.
    bool premix = false;
};

// The tables of note number pitch in the wave set at setOff (none if negative): the premixed
// one where mixed has it (or its points worked out as read), else the levels. noteMiss: a
// premixed table not in the pool is noted for filling.
inline Tables tablesOf(const float* data, float pitch, int32_t setOff, MixedTables* mixed, bool noteMiss = true) {
    if (setOff < 0) return {data, data, 0.0f};
    if (mixed) {
        const int wave = setOff / kSetFloats, note = int(pitch);
        if (const float* p = noteMiss ? mixed->find(wave, note) : mixed->peek(wave, note)) return {p, p, 0.0f};
    }
    const Levels l = levelsOf(pitch, setOff);
    const bool premix = mixed && l.weightB > 0.0f && l.weightB < 1.0f;
    return {data + l.offA, data + l.offB, l.weightB, premix};
}
// One reader's tables of tablesOf from one control step to the next while its note holds: the
// levels never change, and a premixed table stays where it is while the pool fills no table
// (only a fill evicts, and it may take any table but those of the last few look-ups), so the
// look-up is done again only after a fill.
struct HeldTables {
    Tables tables{nullptr, nullptr, 0.0f};
    int note = -1;
    uint64_t fills = 0;

    const Tables& of(const float* data, float pitch, int32_t setOff, MixedTables* mixed) {
        const int n = int(pitch);
        const uint64_t now = mixed ? mixed->fills() : 0;
        if (n != note || now != fills) {
            tables = tablesOf(data, pitch, setOff, mixed);
            note = n;
            fills = mixed ? mixed->fills() : 0;
        }
        return tables;
    }
};

inline int32_t sawOffsetOf(float pitch) { return kSawBase + int(pitch) * Wavetables::kTableStride; }

// Writes a reader's state after the block back into lane: phase, the last pitch's increment,
// pitch index and tables.
inline void storeLane(Readers& r, int lane, uint32_t phase, float lastPitch, const float* phaseTable, float multiplier,
                      int32_t setOff) {
    const int32_t q = TableReader::pitchIndex(lastPitch);
    r.phase[lane] = float(double(phase) / kFixed);
    r.increment[lane] = phaseTable[q] * multiplier;
    r.lastQ[lane] = q;
    r.note[lane] = int(lastPitch);
    r.sawOff[lane] = sawOffsetOf(lastPitch);
    if (setOff >= 0) {
        const Levels l = levelsOf(lastPitch, setOff);
        r.offA[lane] = l.offA, r.offB[lane] = l.offB, r.weightB[lane] = l.weightB;
    }
}

}  // namespace
}  // namespace osckernels
