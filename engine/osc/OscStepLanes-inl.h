// The control steps of the oscillator kernels' readers in lanes, shared by the generators' kernel
// files of engine/osc: the quantised pitches' phase table entries, the ramps of a step's increments
// found for a vector of sub-voices at once, and the fixed-point phases they give.
//
// Per-target include guard: Highway's foreach_target includes this once per instruction set.
#if defined(ZELVO_OSC_STEP_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ZELVO_OSC_STEP_LANES_INL_H_
#undef ZELVO_OSC_STEP_LANES_INL_H_
#else
#define ZELVO_OSC_STEP_LANES_INL_H_
#endif

#include <hwy/highway.h>

#include <algorithm>

#include "engine/osc/OscKernels-inl.h"
#include "engine/osc/OscLaneTracks.h"
#include "engine/simd/LaneParts-inl.h"
#include "engine/simd/TableReads-inl.h"

// Before a loop over a control step's vectors (kVectors of them, at most 4 but on the scalar
// target): unrolled whole, the vectors the loop fills and adds to stay in registers. GCC leaves
// such a loop rolled for the early exit at a short step's end, and the vectors then pass through
// memory, each sub-voice's sum waiting on the last one's store (measured 3 to 5 % of a patch's
// whole render).
#ifndef UNROLL_STEP_VECTORS
#define UNROLL_STEP_VECTORS _Pragma("GCC unroll 4")
#endif

HWY_BEFORE_NAMESPACE();
namespace osckernels {
namespace HWY_NAMESPACE {
// Private to each kernel file that includes it, as the tracks it works on (OscLaneTracks.h).
namespace {

// The fine phase table's indices of note numbers p (TableReader::pitchIndex).
HWY_INLINE VI pitchIndices(V p) {
    const D d;
    const DI di;
    return hn::ShiftRight<1>(
        simd::HWY_NAMESPACE::TruncateInRange(di, hn::Add(hn::Mul(p, hn::Set(d, 2560.0f)), hn::Set(d, 0.5f))));
}

// The fixed-point increments of the fine phase table's entries: times multiplier, modulo a
// cycle.
HWY_INLINE VU fixedIncrementsOf(V entries, float multiplier) {
    const D d;
    const DU du;
    const V inc = hn::Mul(entries, hn::Set(d, multiplier));
    const V scale = hn::Set(d, float(kFixed));
    // Lanes of half a cycle or more a sample are out of range here and replaced below.
    VU fixed = hn::BitCast(du, simd::HWY_NAMESPACE::NearestInRange(DI(), hn::Mul(inc, scale)));
    const auto small = hn::Lt(inc, hn::Set(d, 2048.0f));
    if (HWY_UNLIKELY(!hn::AllTrue(d, small))) {
        // Half a cycle or more a sample (low rates, top notes): whole cycles off first.
        const V c = hn::Set(d, kCycle);
        const V x = hn::Sub(inc, hn::Mul(hn::Floor(hn::Mul(inc, hn::Set(d, 1.0f / kCycle))), c));
        const VU big = hn::Add(hn::BitCast(du, hn::NearestInt(hn::Mul(hn::Sub(x, hn::Set(d, 2048.0f)), scale))),
                               hn::Set(du, 0x80000000u));
        fixed = hn::IfThenElse(hn::RebindMask(du, small), fixed, big);
    }
    return fixed;
}

// The fixed-point increments of note numbers p: the fine phase table's entry of the
// quantised pitch, times multiplier, modulo a cycle.
HWY_INLINE VU fixedIncrements(V p, const float* phaseTable, float multiplier) {
    return fixedIncrementsOf(simd::HWY_NAMESPACE::GatherPoints(D(), phaseTable, pitchIndices(p)), multiplier);
}

// The phases of consecutive samples from phase, advanced by increments inc; phase moves on past
// the first n of them.
HWY_INLINE VU phasesFrom(VU& phase, VU inc, int n) {
    const DU du;
    const VU sum = simd::HWY_NAMESPACE::PrefixSums(du, inc);
    const VU out = hn::Add(phase, hn::Sub(sum, inc));
    phase = hn::Add(phase, hn::TableLookupLanes(sum, hn::IndicesFromVec(du, hn::Set(du, uint32_t(n - 1)))));
    return out;
}

// The phases of lane i's step's samples k .. k + Lanes(d) (n of them in the block), pitch their
// note numbers.
HWY_INLINE VU phasesOf(Tracks& t, int i, V pitch, int k, int n) {
    const DU du;
    if (t.exact[i]) {
        VU phase = hn::Set(du, t.phase[i]);
        const VU out = phasesFrom(phase, fixedIncrements(pitch, t.phaseTable, t.multiplier), n);
        t.phase[i] = hn::GetLane(phase);
        return out;
    }
    const VU phase = hn::Set(du, t.phase[i]), inc = hn::Set(du, t.increment[i]);
    const VU slope = hn::Set(du, uint32_t(t.slope[i])), bend = hn::Set(du, uint32_t(t.bend[i]));
    if (t.half == kControl / 2) {
        // A whole step: the sample numbers and their sums are constants.
        const VU s = hn::LoadU(du, kRamp.k + k), tri = hn::LoadU(du, kRamp.tri + k), triBend = hn::LoadU(du, kRamp.bend + k);
        return hn::Add(hn::Add(phase, hn::Mul(s, inc)), hn::Add(hn::Mul(tri, slope), hn::Mul(triBend, bend)));
    }
    const DI di;
    const VI s = hn::Add(hn::Iota(di, 0), hn::Set(di, k));
    const VI j = hn::Max(hn::Sub(s, hn::Set(di, t.half)), hn::Zero(di));
    const VU su = hn::BitCast(du, s), ju = hn::BitCast(du, j);
    const VU one = hn::Set(du, 1u);
    const VU tri = hn::ShiftRight<1>(hn::Mul(su, hn::Sub(su, one)));
    const VU triBend = hn::ShiftRight<1>(hn::Mul(ju, hn::Sub(ju, hn::Min(ju, one))));
    return hn::Add(hn::Add(phase, hn::Mul(su, inc)), hn::Add(hn::Mul(tri, slope), hn::Mul(triBend, bend)));
}

// The fine phase table's entries of a control step's half-way and next pitches, a lane a
// sub-voice, read a step ahead: the gathers' latency then passes under the step before's table
// reads instead of holding up the step's ramps. held: every lane's pitch holds through the step
// (as quantised), and nothing was read.
struct StepTables {
    alignas(64) float mid[kMaxLanes];
    alignas(64) float next[kMaxLanes];
    bool held = false;
};

// The entries of the step that follows the one t is in, for lanes [0, count) in whole vectors,
// of pitches pitchMid and pitchNext (t's quantised pitch is the step's first).
HWY_INLINE void readStepTables(const Tracks& t, int count, int used, const float* pitchMid, const float* pitchNext,
                               StepTables& g) {
    const D d;
    const DI di;
    const int lanes = int(hn::Lanes(d));
    bool held = true;
    for (int i = 0; i + lanes <= count; i += lanes) {
        const VI qMid = pitchIndices(hn::LoadU(d, pitchMid + i)), qNext = pitchIndices(hn::LoadU(d, pitchNext + i));
        const VI q = hn::LoadU(di, t.q + i);
        held = held && hn::AllTrue(di, hn::And(hn::Eq(qMid, q), hn::Eq(qNext, q)));
    }
    g.held = held;
    if (held) return;
    // One load an entry, for the sub-voices only: a gather instruction costs more than the
    // sub-voices' loads, and also fetches the padding lanes. Those take sub-voice 0's entries
    // (their ramps are never played; they only have to stay within the vector path's range as
    // sub-voice 0's do).
    alignas(64) int32_t qMid[kMaxLanes], qNext[kMaxLanes];
    for (int i = 0; i + lanes <= count; i += lanes) {
        hn::Store(pitchIndices(hn::LoadU(d, pitchMid + i)), di, qMid + i);
        hn::Store(pitchIndices(hn::LoadU(d, pitchNext + i)), di, qNext + i);
    }
    for (int i = 0; i < used; ++i) {
        g.mid[i] = t.phaseTable[qMid[i]];
        g.next[i] = t.phaseTable[qNext[i]];
    }
    for (int i = used; i < count; ++i) g.mid[i] = g.mid[0], g.next[i] = g.next[0];
}

// The fine phase table entries a step's ramps read for vectors of lanes, at their quantised
// pitches half-way and at the next control point. HardFM's first modulator and its carrier mostly
// quantise alike (their multipliers differ): the carrier's step takes the modulator's entries
// where they are the same.
struct StepEntries {
    alignas(64) int32_t qMid[kMaxLanes], qNext[kMaxLanes];
    alignas(64) float mid[kMaxLanes], next[kMaxLanes];
    bool read[kMaxLanes] = {};  // at a vector's first lane: its entries were read this step
};

// Starts a control step of len samples for lanes [0, count) of t, whose next control point,
// dist samples on, has the note numbers pitchNext and whose half-way point has pitchMid (count
// floats each). A step of lanes whose increments stay below a quarter cycle a sample (integer
// sums within 32 bits) is found for a vector of lanes at once, with the operations of
// Tracks::beginLane (an increment's rounding to the nearest integer as llrint's, the divisions
// by the step's halves truncating as C++'s); any other goes lane by lane. ahead: the step's
// phase table entries, read before (readStepTables); without it they are read here, and kept in
// record, or taken from reuse where its entries are of the same pitches.
HWY_INLINE void beginStep(Tracks& t, int count, int len, int dist, const float* pitchMid, const float* pitchNext,
                          const StepTables* ahead = nullptr, StepEntries* record = nullptr,
                          const StepEntries* reuse = nullptr) {
    const D d;
    const DI di;
    const int lanes = int(hn::Lanes(d));
    if (record) std::fill(record->read, record->read + kMaxLanes, false);
    t.len = len, t.half = dist / 2;
    const int half = dist / 2;
    int i = 0;
    // A step shorter than a whole one (the block's last, whose next control point is the block's
    // last sample) divides by its own halves; below 2 samples apart there is no half to ramp to.
    if (dist >= 2) {
        const V mul = hn::Set(d, t.multiplier), scale = hn::Set(d, float(kFixed)), limit = hn::Set(d, 1073741824.0f);
        auto div8 = [&](VI x) { return hn::ShiftRight<3>(hn::Add(x, hn::And(hn::ShiftRight<31>(x), hn::Set(di, 7)))); };
        for (; i + lanes <= count; i += lanes) {
            const V pMid = hn::LoadU(d, pitchMid + i), pNext = hn::LoadU(d, pitchNext + i);
            const VI qMid = pitchIndices(pMid), qNext = pitchIndices(pNext), q = hn::LoadU(di, t.q + i);
            const V fixed = hn::LoadU(d, t.fixed + i);
            // A pitch that holds through the step (as quantised) keeps its increment.
            V fixedMid = fixed, fixedNext = fixed;
            if (ahead) {
                // Read a step ahead (the same entries, times the same factors as below).
                if (!ahead->held) {
                    fixedMid = hn::Mul(hn::Mul(hn::Load(d, ahead->mid + i), mul), scale);
                    fixedNext = hn::Mul(hn::Mul(hn::Load(d, ahead->next + i), mul), scale);
                }
            } else if (!hn::AllTrue(di, hn::And(hn::Eq(qMid, q), hn::Eq(qNext, q)))) {
                V mid, next;
                if (reuse && reuse->read[i] &&
                    hn::AllTrue(di, hn::And(hn::Eq(qMid, hn::Load(di, reuse->qMid + i)),
                                            hn::Eq(qNext, hn::Load(di, reuse->qNext + i))))) {
                    mid = hn::Load(d, reuse->mid + i), next = hn::Load(d, reuse->next + i);
                } else {
                    mid = simd::HWY_NAMESPACE::GatherPoints(d, t.phaseTable, qMid);
                    next = simd::HWY_NAMESPACE::GatherPoints(d, t.phaseTable, qNext);
                }
                if (record) {
                    hn::Store(qMid, di, record->qMid + i), hn::Store(qNext, di, record->qNext + i);
                    hn::Store(mid, d, record->mid + i), hn::Store(next, d, record->next + i);
                    record->read[i] = true;
                }
                fixedMid = hn::Mul(hn::Mul(mid, mul), scale);
                fixedNext = hn::Mul(hn::Mul(next, mul), scale);
            }
            if (!hn::AllTrue(d, hn::Lt(hn::Max(hn::Max(fixedMid, fixedNext), fixed), limit))) {
                for (int l = i; l < i + lanes; ++l) t.beginLane(l, len, dist, pitchMid[l], pitchNext[l]);
                continue;
            }
            // Below 2^30 here: rounded without the fix-up of out-of-range lanes.
            const VI inc = simd::HWY_NAMESPACE::NearestInRange(di, fixed);
            const VI mid = simd::HWY_NAMESPACE::NearestInRange(di, fixedMid);
            const VI next = simd::HWY_NAMESPACE::NearestInRange(di, fixedNext);
            VI slope1, slope2, off;
            if (dist == kControl) {
                slope1 = div8(hn::Sub(mid, inc));
                slope2 = div8(hn::Sub(hn::Sub(next, inc), hn::ShiftLeft<3>(slope1)));
                off = hn::Sub(hn::ShiftLeft<4>(qMid), hn::ShiftLeft<3>(hn::Add(q, qNext)));
            } else {
                slope1 = simd::HWY_NAMESPACE::DivideTruncating(di, hn::Sub(mid, inc), half);
                slope2 = simd::HWY_NAMESPACE::DivideTruncating(
                    di, hn::Sub(hn::Sub(next, inc), hn::Mul(hn::Set(di, half), slope1)), dist - half);
                off = hn::Sub(hn::Mul(hn::Set(di, dist), qMid),
                              hn::Add(hn::Mul(hn::Set(di, dist - half), q), hn::Mul(hn::Set(di, half), qNext)));
            }
            hn::StoreU(hn::VecFromMask(di, hn::Gt(hn::Abs(off), hn::Set(di, 3 * dist))), di, t.exact + i);
            hn::StoreU(hn::BitCast(DU(), inc), DU(), t.increment + i);
            hn::StoreU(slope1, di, t.slope + i);
            hn::StoreU(hn::Sub(slope2, slope1), di, t.bend + i);
            hn::StoreU(hn::LoadU(d, t.pitchNext + i), d, t.pitch + i);
            hn::StoreU(pNext, d, t.pitchNext + i);
            hn::StoreU(qNext, di, t.q + i);
            hn::StoreU(fixedNext, d, t.fixed + i);
        }
    }
    for (; i < count; ++i) t.beginLane(i, len, dist, pitchMid[i], pitchNext[i]);
}

// Moves the phases of lanes [0, count) to the end of their ramped steps, as Tracks::endLane.
HWY_INLINE void endStep(Tracks& t, int count) {
    const DU du;
    const DI di;
    const int lanes = int(hn::Lanes(du));
    // The sums of Tracks::endLane, modulo 2^32 as there (T(16) = 120, T(8) = 28 for a whole step).
    const uint32_t n = uint32_t(t.len), m = uint32_t(t.len > t.half ? t.len - t.half : 0);
    const VU steps = hn::Set(du, n), tri = hn::Set(du, n * (n - 1) / 2), triBend = hn::Set(du, m * (m - (m > 0)) / 2);
    int i = 0;
    for (; i + lanes <= count; i += lanes) {
        const VU phase = hn::LoadU(du, t.phase + i);
        const VU moved = hn::Add(hn::Add(phase, hn::Mul(hn::LoadU(du, t.increment + i), steps)),
                                 hn::Add(hn::Mul(hn::BitCast(du, hn::LoadU(di, t.slope + i)), tri),
                                         hn::Mul(hn::BitCast(du, hn::LoadU(di, t.bend + i)), triBend)));
        const auto exact = hn::RebindMask(du, hn::Ne(hn::LoadU(di, t.exact + i), hn::Zero(di)));
        hn::StoreU(hn::IfThenElse(exact, phase, moved), du, t.phase + i);
    }
    for (; i < count; ++i) t.endLane(i);
}

// Table point and fraction of a fixed-point phase.
HWY_INLINE void split(VU ph, VI& idx, V& f) {
    const D d;
    const DI di;
    idx = hn::BitCast(di, hn::ShiftRight<20>(ph));
    f = hn::Mul(hn::ConvertTo(d, hn::BitCast(di, hn::And(ph, hn::Set(DU(), 0xFFFFFu)))), hn::Set(d, 1.0f / 1048576.0f));
}

// The number of lanes the tracks of unison sub-voices take: whole vectors (the padding lanes
// play copies of sub-voice 0 at offset 0, and are never written back).
HWY_INLINE int trackLanes(int unison) {
    constexpr int lanes = int(HWY_LANES(float));
    return std::min(kMaxLanes, (unison + lanes - 1) / lanes * lanes);
}

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace osckernels
HWY_AFTER_NAMESPACE();

#endif
