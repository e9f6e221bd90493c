// Compiled once per instruction set by Highway's foreach_target; the entry points at the end
// dispatch to the best one the processor offers.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/osc/OscKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <type_traits>

#include "engine/osc/OscKernels-inl.h"

#include "engine/osc/OscLaneTracks.h"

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
namespace hn = hwy::HWY_NAMESPACE;

// Entries col of a table of at most kMaxLanes floats (padded to kMaxLanes).
HWY_INLINE V lookup(const float* table, VI col) {
    const D d;
    if constexpr (HWY_LANES(float) >= kMaxLanes) {
        return hn::TableLookupLanes(hn::Load(d, table), hn::IndicesFromVec(d, col));
    } else if constexpr (HWY_LANES(float) * 2 == kMaxLanes) {
        // Two halves of the table in registers, each lane picking from the half its entry is in.
        const DI di;
        const auto at = hn::IndicesFromVec(d, hn::And(col, hn::Set(di, HWY_LANES(float) - 1)));
        const auto upper = hn::RebindMask(d, hn::Gt(col, hn::Set(di, HWY_LANES(float) - 1)));
        return hn::IfThenElse(upper, hn::TableLookupLanes(hn::Load(d, table + HWY_LANES(float)), at),
                              hn::TableLookupLanes(hn::Load(d, table), at));
    } else {
        return hn::GatherIndex(d, table, col);
    }
}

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

// x / divisor in every lane, truncating as C++'s integer division, for divisors 1 to kControl:
// in double precision, where a quotient of 32-bit integers is off its exact value by far less
// than the 1 / divisor that separates a fraction from the nearest whole number, so that the
// truncated double is the integer quotient.
HWY_INLINE VI divideTruncating(VI x, int divisor) {
    const DI di;
    const hn::ScalableTag<double> dd;
    const hn::Rebind<int32_t, decltype(dd)> dh;
    alignas(64) int32_t v[kMaxLanes];
    hn::Store(x, di, v);
    const auto by = hn::Set(dd, double(divisor));
    for (size_t j = 0; j < hn::Lanes(di); j += hn::Lanes(dd))
        hn::Store(hn::DemoteTo(dh, hn::Div(hn::PromoteTo(dd, hn::Load(dh, v + j)), by)), dh, v + j);
    return hn::Load(di, v);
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
                slope1 = divideTruncating(hn::Sub(mid, inc), half);
                slope2 = divideTruncating(hn::Sub(hn::Sub(next, inc), hn::Mul(hn::Set(di, half), slope1)), dist - half);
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

// A table read at fraction f between the points gather(table, value, next) gives in every lane.
template <class Gather>
HWY_INLINE V readWith(const float* table, const Gather& gather, V f) {
    V value, next;
    gather(table, value, next);
    return hn::Add(value, hn::Mul(f, hn::Sub(next, value)));
}

// The band-limited wave of a control step at the points gather finds: table a, crossfaded with
// table b where b has weight (a premixed table, or a note's level alone, is read once).
template <class Gather>
HWY_INLINE V waveWith(const Tables& t, const Gather& gather, V f) {
    const D d;
    if (t.premix) {
        // The premixed table of levels a and b at weight wb (MixedTables::fill), its two points
        // mixed here as the fill mixes them: a * (1 - wb) + b * wb, unfused.
        V av, an, bv, bn;
        gather(t.a, av, an);
        gather(t.b, bv, bn);
        const V wbv = hn::Set(d, t.weightB), wav = hn::Set(d, 1.0f - t.weightB);
        const V value = hn::Add(hn::Mul(av, wav), hn::Mul(bv, wbv));
        const V next = hn::Add(hn::Mul(an, wav), hn::Mul(bn, wbv));
        return hn::Add(value, hn::Mul(f, hn::Sub(next, value)));
    }
    if (t.weightB == 1.0f) {
        // Level A's weight is 0: a * 0 + b is b exactly, except where b is a zero (whose sign
        // the sum takes from a's).
        const V b = readWith(t.b, gather, f);
        if (hn::AllFalse(d, hn::Eq(b, hn::Zero(d)))) return b;
    }
    const V a = readWith(t.a, gather, f);
    if (t.weightB == 0.0f) return a;
    const V b = readWith(t.b, gather, f);
    const V w = hn::Set(d, t.weightB);
    return hn::Add(hn::Mul(a, hn::Sub(hn::Set(d, 1.0f), w)), hn::Mul(b, w));
}

// waveWith at points idx.
HWY_INLINE V waveAt(const Tables& t, VI idx, V f) {
    const Points p = pointsOf(idx);
    return waveWith(
        t,
        [p](const float* table, V& value, V& next) __attribute__((always_inline)) {
            simd::HWY_NAMESPACE::GatherNeighbours(table, p, value, next);
        },
        f);
}

// waveWith at the points of a full vector stored at at.
HWY_INLINE V waveAtIndices(const Tables& t, const int32_t* at, V f) {
    return waveWith(
        t,
        [at](const float* table, V& value, V& next) __attribute__((always_inline)) {
            simd::HWY_NAMESPACE::GatherNeighboursAt(table, at, value, next);
        },
        f);
}

// out[0 .. n) += x * gain: straight into the block, or for a short step (n < Lanes(d) at the
// block's end) through padded storage.
HWY_INLINE void addScaled(float* out, V x, float gain, int n) {
    const D d;
    const int lanes = int(hn::Lanes(d));
    if (n >= lanes) {
        hn::StoreU(hn::Add(hn::LoadU(d, out), hn::Mul(x, hn::Set(d, gain))), d, out);
        return;
    }
    alignas(64) float tmp[kMaxLanes];
    hn::Store(hn::Mul(x, hn::Set(d, gain)), d, tmp);
    for (int i = 0; i < n; ++i) out[i] += tmp[i];
}

// in[0 .. n), padded with copies of in[0] where the step is shorter than a vector.
template <typename T>
HWY_INLINE hn::Vec<hn::Rebind<T, D>> loadPart(const T* in, int n) {
    const hn::Rebind<T, D> dt;
    if (n >= int(hn::Lanes(dt))) return hn::LoadU(dt, in);
    alignas(64) T tmp[kMaxLanes];
    for (size_t i = 0; i < hn::Lanes(dt); ++i) tmp[i] = in[int(i) < n ? i : 0];
    return hn::Load(dt, tmp);
}

// out[0 .. n) = x[0 .. n): straight, or for a short step through padded storage.
HWY_INLINE void storePart(V x, float* out, int n) {
    const D d;
    if (n >= int(hn::Lanes(d))) {
        hn::StoreU(x, d, out);
        return;
    }
    alignas(64) float tmp[kMaxLanes];
    hn::Store(x, d, tmp);
    for (int i = 0; i < n; ++i) out[i] = tmp[i];
}

// The old tables of sub-voice i's crossfade where the new note, of pitch in the wave set at
// setOff, reads tables now (reads: it reads them in this step). A restart of the note that sounds
// fades from the levels it reads now: the old read takes the new one's tables. Otherwise the old
// note's levels are read as the lanes read a note's (tablesOf): its premixed table where the pool
// holds it, else the same points mixed as read, so the pool's state never shows; a miss is not
// noted, the note is on its way out. Without a pool, or where the old levels are not a note's
// own, they are read as two levels, as the per-sample reader reads them.
HWY_INLINE Tables fadeTablesOf(const float* data, const Fades& f, int i, const Tables& now, float pitch, int32_t setOff,
                               bool reads, MixedTables* mixed) {
    if (reads && setOff >= 0) {
        const Levels l = levelsOf(pitch, setOff);
        if (f.offA[i] == l.offA && f.offB[i] == l.offB && f.weightB[i] == l.weightB) return now;
    }
    const Tables levels{data + f.offA[i], data + f.offB[i], f.weightB[i]};
    if (!mixed) return levels;
    // The old note is its saw's (the reader sets both from one pitch); its levels say whether it
    // is that note's in a wave set.
    const int32_t sawAt = f.sawOff[i] - kSawBase;
    if (sawAt < 0 || sawAt % Wavetables::kTableStride != 0 || sawAt / Wavetables::kTableStride > 127) return levels;
    const float note = float(sawAt / Wavetables::kTableStride);
    const int32_t oldSet = f.offA[i] / kSetFloats * kSetFloats;
    const Levels l = levelsOf(note, oldSet);
    if (l.offA != f.offA[i] || l.offB != f.offB[i] || l.weightB != f.weightB[i]) return levels;
    return tablesOf(data, note, oldSet, mixed, false);
}

// One sub-voice's fadeTablesOf from one control step to the next: the old levels hold through
// the block, so what it gives changes only with the new note's number, whether the step reads the
// tables, or a fill of the pool. Looked up once a block instead of once a step, the pool's index
// stays out of the steps' reads (a restarted chord's blocks took about 40 % longer with a look-up a
// step). Left unset until start(), and looked up out of line, so that a kernel without
// crossfades pays next to nothing for it: inline, the look-up cost the HardFM kernel 3 % where no
// crossfade runs.
struct HeldFade {
    // The tables' fields, not a Tables, whose default member would be set in every sub-voice.
    const float* a;
    const float* b;
    float weightB;
    bool premix;
    int note;
    bool reads;
    uint64_t fills;

    void start() { a = b = nullptr, weightB = 0.0f, premix = false, note = -1, reads = false, fills = 0; }
    HWY_INLINE Tables of(const float* data, const Fades& f, int i, const Tables& now, float pitch, int32_t setOff,
                         bool readsNow, MixedTables* mixed) {
        const int n = int(pitch);
        const uint64_t filled = mixed ? mixed->fills() : 0;
        if (n != note || readsNow != reads || filled != fills) refresh(data, f, i, now, pitch, setOff, readsNow, mixed);
        return {a, b, weightB, premix};
    }
    // of, out of line as a whole: for the HardFM kernel, whose step loops the inline check
    // crowds (1-2 % slower where no crossfade runs).
    HWY_NOINLINE Tables ofOutOfLine(const float* data, const Fades& f, int i, const Tables& now, float pitch,
                                    int32_t setOff, bool readsNow, MixedTables* mixed) {
        return of(data, f, i, now, pitch, setOff, readsNow, mixed);
    }
    HWY_NOINLINE void refresh(const float* data, const Fades& f, int i, const Tables& now, float pitch, int32_t setOff,
                              bool readsNow, MixedTables* mixed) {
        const Tables t = fadeTablesOf(data, f, i, now, pitch, setOff, readsNow, mixed);
        a = t.a, b = t.b, weightB = t.weightB, premix = t.premix;
        note = int(pitch), reads = readsNow, fills = mixed ? mixed->fills() : 0;
    }
};

// Sub-voice i's crossfade over the samples from s: (1 - fade) x o + fade x old, where old is
// read(phases) at the old phases (fixed point, the old increment a sample), the fade falling by
// its step a sample and 0 past the crossfade's end.
template <class Read>
HWY_INLINE V crossfaded(const Fades& fades, int i, int s, V o, const Read& read) {
    const D d;
    const DI di;
    const DU du;
    const VI k = hn::Add(hn::Iota(di, 0), hn::Set(di, s));
    const VU phases = hn::Add(hn::Set(du, fades.oldPhase[i]), hn::Mul(hn::BitCast(du, k), hn::Set(du, fades.oldIncrement[i])));
    const V old = read(phases);
    const V value = hn::Sub(hn::Set(d, fades.fade[i]), hn::Mul(hn::ConvertTo(d, k), hn::Set(d, fades.step[i])));
    const V fade = hn::IfThenElseZero(hn::RebindMask(d, hn::Lt(k, hn::Set(di, fades.len[i]))), value);
    return hn::Add(hn::Mul(hn::Sub(hn::Set(d, 1.0f), fade), o), hn::Mul(fade, old));
}

// The carrier's phases moved by pm table points: pm folded into [0, 4096] (exactly, a cycle is
// a power of two) and added in fixed point, where the overflow wraps it.
HWY_INLINE VU modulated(VU carrier, V pm) {
    const D d;
    const DI di;
    const DU du;
    const V c4096 = hn::Set(d, kCycle);
    const V folded = hn::Sub(pm, hn::Mul(hn::Floor(hn::Mul(pm, hn::Set(d, 1.0f / kCycle))), c4096));
    const VI pmFixed = hn::ConvertTo(di, hn::Mul(hn::Sub(folded, hn::Set(d, 2048.0f)), hn::Set(d, float(kFixed))));
    return hn::Add(hn::Add(carrier, hn::BitCast(du, pmFixed)), hn::Set(du, 0x80000000u));
}

// A crossfade's read of the old note's wave tables t at its phases (moved by pm for a carrier).
// Inline, as every read a step makes: out of line, its vectors pass through memory.
HWY_INLINE auto oldWave(const Tables& t) {
    return [&t](VU phases) __attribute__((always_inline)) {
        VI j;
        V f;
        split(phases, j, f);
        return waveAt(t, j, f);
    };
}
HWY_INLINE auto oldCarrier(const Tables& t, V pm) {
    return [&t, pm](VU phases) __attribute__((always_inline)) { return oldWave(t)(modulated(phases, pm)); };
}

// The number of lanes the tracks of unison sub-voices take: whole vectors (the padding lanes
// play copies of sub-voice 0 at offset 0, and are never written back).
HWY_INLINE int trackLanes(int unison) {
    constexpr int lanes = int(HWY_LANES(float));
    return std::min(kMaxLanes, (unison + lanes - 1) / lanes * lanes);
}

void HardFmLanes(HardFmBlock& b, Readers& r0, Readers& r1, Readers& r2) {
    const D d;
    const DI di;
    const float* data = Wavetables::get().data();
    const V k127 = hn::Set(d, 127.0f), k12 = hn::Set(d, 12.0f), zero = hn::Zero(d), one = hn::Set(d, 1.0f);
    constexpr int lanes = int(HWY_LANES(float));
    // A control step's sums stay in registers while every sub-voice adds to them (from 0, in
    // sub-voice order), so each sample's sum is what adding to cleared outputs gives.
    constexpr int kVectors = (kControl + lanes - 1) / lanes;
    // The depth columns and each column's step to the one after it (the last's to the first),
    // the differences the interpolation would take from two look-ups, worked out once.
    alignas(64) float depthWave[kMaxLanes] = {}, depthNext[kMaxLanes] = {};
    alignas(64) float stepWave[kMaxLanes] = {}, stepNext[kMaxLanes] = {};
    for (int i = 0; i < kDepthColumns; ++i) depthWave[i] = b.depthWave[i], depthNext[i] = b.depthNext[i];
    for (int i = 0; i < kDepthColumns; ++i) {
        const int i1 = i + 1 < kDepthColumns ? i + 1 : 0;
        stepWave[i] = depthWave[i1] - depthWave[i];
        stepNext[i] = depthNext[i1] - depthNext[i];
    }
    const int unison = std::min(b.unison, kMaxLanes);
    const int count = trackLanes(unison);
    alignas(64) float offsets[kMaxLanes] = {};
    for (int i = 0; i < unison; ++i) offsets[i] = b.offsets[i];
    // The depth columns [0, flat] that give the first column's depths exactly (equal depths,
    // each a step of 0 to the next); -1: none. A vector whose depth pitches all fall there has
    // the same depth in every sub-voice, worked out once: the pitches only grow with the
    // sub-voice's offset, so the highest offset's columns bound every sub-voice's.
    int flat = -1;
    while (flat + 1 < kDepthColumns && stepWave[flat + 1] == 0.0f && stepNext[flat + 1] == 0.0f &&
           depthWave[flat + 1] == depthWave[0] && depthNext[flat + 1] == depthNext[0])
        ++flat;
    float offMax = offsets[0];
    for (int i = 1; i < unison; ++i) offMax = std::max(offMax, offsets[i]);
    // Pitches at sample s, a lane a sub-voice: the modulator (sounding an octave up at twice the
    // rate), the second modulator an octave below it, the carrier at the note.
    struct Pitches {
        alignas(64) float mod[kMaxLanes], depth[kMaxLanes], carrier[kMaxLanes];
    };
    auto pitchesAt = [&](int s, Pitches& p) {
        const V up = hn::Set(d, b.upBase[s] * 127.0f), smooth = hn::Set(d, b.smooth[s] * 127.0f);
        for (int i = 0; i < count; i += lanes) {
            const V off = hn::Load(d, offsets + i);
            const V mp = hn::Max(hn::Sub(hn::Min(hn::Max(hn::Add(up, off), zero), k127), k12), zero);
            hn::Store(mp, d, p.mod + i);
            hn::Store(hn::Max(hn::Sub(mp, k12), zero), d, p.depth + i);
            hn::Store(hn::Min(hn::Max(hn::Add(smooth, off), zero), k127), d, p.carrier + i);
        }
    };
    // The glide: samples [0, glided) are worked out.
    float glideP = b.glideFrom;
    const float glideK = b.glideK;
    int glided = 0;
    auto glideTo = [&](int until) {
        for (; glided < until; ++glided) {
            glideP += (b.pitch[glided >> 1] - glideP) * glideK;
            b.smooth[glided] = glideP;
            b.upBase[glided] = (glideP + b.interval[glided >> 1]) + b.drift[glided >> 1];
        }
    };
    glideTo(std::min(kControl + 1, b.frames));
    Pitches half, next;
    pitchesAt(0, next);
    // The phase modulation of a control step, in table points: kControl a sub-voice.
    alignas(64) float pms[kMaxLanes * kControl];
    // The phases of the exact steps, a track (modulator 0, 1, carrier) a row: kControl a sub-voice.
    alignas(64) uint32_t exactPhases[3][kMaxLanes * kControl];
    const DU du;
    Tracks m0s(b.phaseTable, 1.0f), m1s(b.phaseTable, 1.0f), cars(b.phaseTable, 0.5f);
    // Each reader's tables, looked up again only when its note or the pool changes.
    HeldTables held0[kMaxLanes], held1[kMaxLanes], held2[kMaxLanes];
    HeldFade oldHeld[3][kMaxLanes];
    if (b.fades)
        for (int i = 0; i < unison; ++i) oldHeld[0][i].start(), oldHeld[1][i].start(), oldHeld[2][i].start();
    // The tables are not fetched ahead of their reads: whole-table prefetches at a block's start
    // gained under 1 % held and made the first chord after activation, whose tables are all cold,
    // dearer (the prefetches of 64 voices' tables push each other out before they are read).
    for (int i = 0; i < count; ++i) {
        m0s.start(i, r0.phase[i], next.mod[i], r0.lastQ[i], r0.increment[i]);
        m1s.start(i, r1.phase[i], next.depth[i], r1.lastQ[i], r1.increment[i]);
        cars.start(i, r2.phase[i], next.carrier[i], r2.lastQ[i], r2.increment[i]);
    }
    for (int c = 0; c < b.frames; c += kControl) {
        const StepSpan st(c, b.frames);
        const int len = st.len, dist = st.next - c;
        pitchesAt(st.half, half);
        pitchesAt(st.next, next);
        StepEntries entries;
        beginStep(m0s, count, len, dist, half.mod, next.mod, nullptr, &entries);
        beginStep(m1s, count, len, dist, half.depth, next.depth);
        beginStep(cars, count, len, dist, half.carrier, next.carrier, nullptr, nullptr, &entries);
        // What every sub-voice's samples share: the pitches before the offset, the morph and the
        // amount, and which modulator reads the morph leaves out.
        V ups[kVectors], smooths[kVectors], mixes[kVectors], amounts[kVectors];
        bool mixOne[kVectors], mixZero[kVectors];
        bool readsFirst = false, readsSecond = false;  // any vector of the step, modulator 0 / 1
        // The modulators' pitches of vector v of a sub-voice offset offV: the first an octave
        // below the pitch, the depth's another octave below.
        auto modulatorPitches = [&](int v, V offV, V& mp0, V& dp) {
            const V mod = hn::Min(hn::Max(hn::Add(ups[v], offV), zero), k127);
            mp0 = hn::Max(hn::Sub(mod, k12), zero);
            dp = hn::Max(hn::Sub(mp0, k12), zero);
        };
        // The depth limit's column of depth pitches dp and the fraction past it.
        auto depthColumn = [&](V dp, VI& col, V& cf) {
            const V x = hn::Mul(hn::Add(dp, hn::Set(d, 24.0f)), hn::Set(d, 8.0f / 127.0f));
            col = hn::Min(hn::Max(simd::HWY_NAMESPACE::TruncateInRange(di, x), hn::Zero(di)), hn::Set(di, 8));
            cf = hn::Sub(x, hn::ConvertTo(d, col));
        };
        // Depth limit of the depths dw and dn of the wave and the next, the morph and the amount.
        auto depthOf = [&](int v, V dw, V dn) {
            const V m = mixes[v];
            V depth = hn::Mul(hn::Add(hn::Mul(hn::Sub(one, m), dw), hn::Mul(m, dn)), amounts[v]);
            if (b.scaleByMix) depth = hn::Mul(depth, hn::Add(one, m));
            return depth;
        };
        // The depth of vector v where every sub-voice's is the same (sharedDepth).
        V depths[kVectors];
        bool sharedDepth[kVectors];
        UNROLL_STEP_VECTORS
        for (int v = 0; v < kVectors; ++v) {
            const int k = v * lanes;
            if (k >= len) break;
            const int s = c + k, n = std::min(len - k, lanes);
            ups[v] = hn::Mul(loadPart(b.upBase + s, n), k127);
            smooths[v] = hn::Mul(loadPart(b.smooth + s, n), k127);
            mixes[v] = loadPart(b.mix + s, n);
            amounts[v] = loadPart(b.amount + s, n);
            mixOne[v] = hn::AllTrue(d, hn::Eq(hn::Sub(one, mixes[v]), zero));
            mixZero[v] = hn::AllTrue(d, hn::Eq(mixes[v], zero));
            readsFirst |= !mixOne[v], readsSecond |= !mixZero[v];
            sharedDepth[v] = false;
            depths[v] = zero;
            if (flat >= 0) {
                V mp0, dp, cf;
                VI col;
                modulatorPitches(v, hn::Set(d, offMax), mp0, dp);
                depthColumn(dp, col, cf);
                sharedDepth[v] = hn::AllTrue(di, hn::Lt(col, hn::Set(di, flat + 1)));
                // A flat column's depth plus its step of 0 times the fraction is the depth itself.
                if (sharedDepth[v]) depths[v] = depthOf(v, hn::Set(d, depthWave[0]), hn::Set(d, depthNext[0]));
            }
        }
        // The phases of the steps that take each sample's own increment (a glide's first steps
        // after a note start), all before any read: their increments' look-ups and running sums
        // wait for nothing but the pitches, so they follow each other without stalls instead of
        // holding up the table reads that need them.
        bool anyExact = false;
        for (int i = 0; i < unison; ++i) anyExact |= (m0s.exact[i] | m1s.exact[i] | cars.exact[i]) != 0;
        if (anyExact) {
            for (int i = 0; i < unison; ++i) {
                const bool x0 = m0s.exact[i] != 0, x1 = m1s.exact[i] != 0, x2 = cars.exact[i] != 0;
                if (!(x0 || x1 || x2)) continue;
                const V offV = hn::Set(d, offsets[i]);
                // Each exact track's phase runs on in a register from one vector to the next.
                VU ph0 = hn::Set(du, m0s.phase[i]), ph1 = hn::Set(du, m1s.phase[i]), ph2 = hn::Set(du, cars.phase[i]);
                UNROLL_STEP_VECTORS
                for (int v = 0; v < kVectors; ++v) {
                    const int k = v * lanes;
                    if (k >= len) break;
                    const int n = std::min(len - k, lanes);
                    V mp0, dp;
                    modulatorPitches(v, offV, mp0, dp);
                    const V cp = hn::Min(hn::Max(hn::Add(smooths[v], offV), zero), k127);
                    const int at = i * kControl + k;
                    // The glide's first steps spread each look-up over a cache line a lane. The
                    // lanes are one sub-voice's neighbouring samples: here a gather measured
                    // quicker than eight loads on AVX2 cores, unlike the reads across sub-voices.
                    // The first modulator's and the carrier's pitches mostly quantise alike (their
                    // multipliers differ): their entries are read once then.
                    const VI q0 = pitchIndices(mp0);
                    V e0 = zero;
                    if (x0) e0 = hn::GatherIndex(d, b.phaseTable, q0);
                    if (x2) {
                        const VI q2 = pitchIndices(cp);
                        const V e2 = x0 && hn::AllTrue(di, hn::Eq(q0, q2)) ? e0 : hn::GatherIndex(d, b.phaseTable, q2);
                        hn::Store(phasesFrom(ph2, fixedIncrementsOf(e2, cars.multiplier), n), du, exactPhases[2] + at);
                    }
                    if (x0) hn::Store(phasesFrom(ph0, fixedIncrementsOf(e0, m0s.multiplier), n), du, exactPhases[0] + at);
                    if (x1) {
                        const V e1 = hn::GatherIndex(d, b.phaseTable, pitchIndices(dp));
                        hn::Store(phasesFrom(ph1, fixedIncrementsOf(e1, m1s.multiplier), n), du, exactPhases[1] + at);
                    }
                }
                if (x0) m0s.phase[i] = hn::GetLane(ph0);
                if (x1) m1s.phase[i] = hn::GetLane(ph1);
                if (x2) cars.phase[i] = hn::GetLane(ph2);
            }
        }
        // A track's phases at sample k of the step: worked out above for an exact step (a ramped
        // step needs no pitch).
        auto trackPhases = [&](Tracks& t, int role, int i, int k, int n) {
            return t.exact[i] ? hn::Load(du, exactPhases[role] + i * kControl + k) : phasesOf(t, i, zero, k, n);
        };
        // First every sub-voice's modulators, then every carrier: the carriers' reads wait for
        // no modulator's, so they follow each other without stalls. The modulators' points and
        // fractions are all found first, so that their reads too wait only for the loads of
        // them. The glide up to the next step's control points goes a few samples a sub-voice
        // between the reads.
        const int glideEnd = std::min(c + 2 * kControl + 1, b.frames);
        alignas(64) int32_t points[2][kMaxLanes * kControl];
        alignas(64) float fractions[2][kMaxLanes * kControl];
        for (int i = 0; i < unison; ++i) {
            UNROLL_STEP_VECTORS
            for (int v = 0; v < kVectors; ++v) {
                const int k = v * lanes;
                if (k >= len) break;
                const int n = std::min(len - k, lanes);
                const int at = i * kControl + k;
                VI idx;
                V f;
                split(trackPhases(m0s, 0, i, k, n), idx, f);
                hn::Store(idx, di, points[0] + at);
                hn::Store(f, d, fractions[0] + at);
                split(trackPhases(m1s, 1, i, k, n), idx, f);
                hn::Store(idx, di, points[1] + at);
                hn::Store(f, d, fractions[1] + at);
            }
        }
        for (int i = 0; i < unison; ++i) {
            glideTo(std::min(glided + 4, glideEnd));
            const V offV = hn::Set(d, offsets[i]);
            // Tables the step does not read are not looked up (nor premixed).
            const Tables none{data, data, 0.0f};
            const Tables t0 = readsFirst ? held0[i].of(data, m0s.pitch[i], b.waveSetOff, b.mixed) : none;
            const Tables t1 = readsSecond ? held1[i].of(data, m1s.pitch[i], b.nextSetOff, b.mixed) : none;
            // The modulators' crossfades still running in this step.
            const bool fade0 = b.fades && b.fades[0].len[i] > c, fade1 = b.fades && b.fades[1].len[i] > c;
            const Tables o0 = fade0 ? oldHeld[0][i].ofOutOfLine(data, b.fades[0], i, t0, m0s.pitch[i], b.waveSetOff, readsFirst, b.mixed) : t0;
            const Tables o1 = fade1 ? oldHeld[1][i].ofOutOfLine(data, b.fades[1], i, t1, m1s.pitch[i], b.nextSetOff, readsSecond, b.mixed) : t1;
            UNROLL_STEP_VECTORS
            for (int v = 0; v < kVectors; ++v) {
                const int k = v * lanes;
                if (k >= len) break;
                const int at = i * kControl + k;
                // The morph: a modulator whose weight is 0 over the whole vector is not read (its
                // product is an exact 0 either way).
                const V m = mixes[v];
                const V notM = hn::Sub(one, m);
                V w0 = zero;
                if (!mixOne[v]) {
                    w0 = waveAtIndices(t0, points[0] + at, hn::Load(d, fractions[0] + at));
                    if (fade0 && c + k < b.fades[0].len[i]) w0 = crossfaded(b.fades[0], i, c + k, w0, oldWave(o0));
                }
                V w1 = zero;
                if (!mixZero[v]) {
                    w1 = waveAtIndices(t1, points[1] + at, hn::Load(d, fractions[1] + at));
                    if (fade1 && c + k < b.fades[1].len[i]) w1 = crossfaded(b.fades[1], i, c + k, w1, oldWave(o1));
                }
                const V M = hn::Add(hn::Mul(notM, w0), hn::Mul(m, w1));

                // Depth limit by the depth pitch's column, amount; in table points.
                V depth = depths[v];
                if (!sharedDepth[v]) {
                    V mp0, dp, cf;
                    VI col;
                    modulatorPitches(v, offV, mp0, dp);
                    depthColumn(dp, col, cf);
                    // Below the last vector's columns in every lane (all but the highest
                    // notes'), each entry is one pick from the table's first vector.
                    const bool low = lanes * 2 == kMaxLanes && hn::AllTrue(di, hn::Lt(col, hn::Set(di, lanes)));
                    auto entry = [&](const float* table) {
                        return low ? hn::TableLookupLanes(hn::Load(d, table), hn::IndicesFromVec(d, col)) : lookup(table, col);
                    };
                    depth = depthOf(v, hn::Add(entry(depthWave), hn::Mul(entry(stepWave), cf)),
                                    hn::Add(entry(depthNext), hn::Mul(entry(stepNext), cf)));
                }
                hn::Store(hn::Mul(hn::Mul(M, depth), hn::Set(d, 4096.0f)), d, pms + at);
            }
        }
        glideTo(glideEnd);
        V left[kVectors], right[kVectors];
        for (int v = 0; v < kVectors; ++v) left[v] = right[v] = zero;
        for (int i = 0; i < unison; ++i) {
            const V gl = hn::Set(d, b.leftGains[i]), gr = hn::Set(d, b.rightGains[i]);
            const Tables t2 = held2[i].of(data, cars.pitch[i], b.waveSetOff, b.mixed);
            const bool fade2 = b.fades && b.fades[2].len[i] > c;
            const Tables o2 = fade2 ? oldHeld[2][i].ofOutOfLine(data, b.fades[2], i, t2, cars.pitch[i], b.waveSetOff, true, b.mixed) : t2;
            UNROLL_STEP_VECTORS
            for (int v = 0; v < kVectors; ++v) {
                const int k = v * lanes;
                if (k >= len) break;
                const int n = std::min(len - k, lanes);
                // The carrier read at phase + pm.
                VI idx;
                V f;
                const V pm = hn::Load(d, pms + i * kControl + k);
                split(modulated(trackPhases(cars, 2, i, k, n), pm), idx, f);
                V out = waveAt(t2, idx, f);
                if (fade2 && c + k < b.fades[2].len[i])
                    out = crossfaded(b.fades[2], i, c + k, out, oldCarrier(o2, pm));
                left[v] = hn::Add(left[v], hn::Mul(out, gl));
                right[v] = hn::Add(right[v], hn::Mul(out, gr));
            }
        }
        endStep(m0s, count), endStep(m1s, count), endStep(cars, count);
        UNROLL_STEP_VECTORS
        for (int v = 0; v < kVectors; ++v) {
            const int k = v * lanes;
            if (k >= len) break;
            storePart(left[v], b.sumLeft + c + k, std::min(len - k, lanes));
            storePart(right[v], b.sumRight + c + k, std::min(len - k, lanes));
        }
    }
    glideTo(b.frames);
    b.glideFrom = glideP;
    pitchesAt(b.frames - 1, next);
    for (int i = 0; i < unison; ++i) {
        storeLane(r0, i, m0s.phase[i], next.mod[i], b.phaseTable, 1.0f, b.waveSetOff);
        storeLane(r1, i, m1s.phase[i], next.depth[i], b.phaseTable, 1.0f, b.nextSetOff);
        storeLane(r2, i, cars.phase[i], next.carrier[i], b.phaseTable, 0.5f, b.waveSetOff);
    }
}

void FmLanes(const FmBlock& b, Readers& r0, Readers& r1, Readers& r2) {
    const D d;
    const float* data = Wavetables::get().data();
    const float* sineTable = Wavetables::get().waveLevel(0, 0);
    const V k127 = hn::Set(d, 127.0f), zero = hn::Zero(d), one = hn::Set(d, 1.0f);
    const V k48 = hn::Set(d, 48.0f / 127.0f), k4096 = hn::Set(d, 4096.0f);
    const int lanes = int(hn::Lanes(d));
    for (int i = 0; i < b.unison; ++i) {
        const float off = b.offsets[i], gl = b.leftGains[i], gr = b.rightGains[i];
        // The modulator up to 48 semitones above the carrier, the carrier at the note.
        auto modPitch = [&](int s) { return clampNote((b.smooth[s] + b.controlB[s] * (48.0f / 127.0f)) * 127.0f + off); };
        auto carrierPitch = [&](int s) { return clampNote(b.smooth[s] * 127.0f + off); };
        const V offV = hn::Set(d, off);
        const float mp = modPitch(0);
        // One lane each: sub-voice i's readers.
        Tracks sine(b.phaseTable, 1.0f), plain(b.phaseTable, 1.0f), car(b.phaseTable, 1.0f);
        sine.start(0, r0.phase[i], mp), plain.start(0, r1.phase[i], mp), car.start(0, r2.phase[i], carrierPitch(0));
        HeldFade old1, old2;
        old1.start(), old2.start();
        for (int c = 0; c < b.frames; c += kControl) {
            const StepSpan st(c, b.frames);
            const int len = st.len, dist = st.next - c;
            const float mpHalf = modPitch(st.half), mpNext = modPitch(st.next);
            const float cpHalf = carrierPitch(st.half), cpNext = carrierPitch(st.next);
            beginStep(sine, 1, len, dist, &mpHalf, &mpNext);
            beginStep(plain, 1, len, dist, &mpHalf, &mpNext);
            beginStep(car, 1, len, dist, &cpHalf, &cpNext);
            // The plain wave's tables only where the step reads it (they are not premixed otherwise).
            bool readsPlain = false;
            for (int k = 0; k < len; ++k) readsPlain |= b.mix[c + k] != 0.0f;
            const Tables t1 = tablesOf(data, plain.pitch[0], readsPlain ? b.waveSetOff : -1, b.mixed);
            const Tables t2 = tablesOf(data, car.pitch[0], b.waveSetOff, b.mixed);
            // The crossfades still running in this step.
            const bool fade0 = b.fades && b.fades[0].len[i] > c, fade1 = b.fades && b.fades[1].len[i] > c;
            const bool fade2 = b.fades && b.fades[2].len[i] > c;
            const float* oldSine = fade0 ? data + b.fades[0].sawOff[i] : sineTable;
            const Tables o1 = fade1 ? old1.of(data, b.fades[1], i, t1, plain.pitch[0], b.waveSetOff, readsPlain, b.mixed) : t1;
            const Tables o2 = fade2 ? old2.of(data, b.fades[2], i, t2, car.pitch[0], b.waveSetOff, true, b.mixed) : t2;
            for (int k = 0; k < len; k += lanes) {
                const int s = c + k, n = std::min(len - k, lanes);
                const V sm = loadPart(b.smooth + s, n);
                const V up = hn::Add(sm, hn::Mul(loadPart(b.controlB + s, n), k48));
                const V mp0 = hn::Min(hn::Max(hn::Add(hn::Mul(up, k127), offV), zero), k127);
                const V cp = hn::Min(hn::Max(hn::Add(hn::Mul(sm, k127), offV), zero), k127);
                VI idx;
                V f;
                // The plain wave (not read where the mix leaves it out over the whole vector).
                const VU plainPhase = phasesOf(plain, 0, mp0, k, n);
                const V m = loadPart(b.mix + s, n);
                V w = zero;
                if (!hn::AllTrue(d, hn::Eq(m, zero))) {
                    split(plainPhase, idx, f);
                    w = waveAt(t1, idx, f);
                    if (fade1 && s < b.fades[1].len[i])
                        w = crossfaded(b.fades[1], i, s, w, oldWave(o1));
                }
                // The sine modulator: a = 1 swings the carrier's phase by a whole cycle either way.
                split(phasesOf(sine, 0, mp0, k, n), idx, f);
                V sineOut = readAt(sineTable, idx, f);
                if (fade0 && s < b.fades[0].len[i])
                    sineOut = crossfaded(b.fades[0], i, s, sineOut, [&](VU phases) {
                        VI oj;
                        V of;
                        split(phases, oj, of);
                        return readAt(oldSine, oj, of);
                    });
                const V pm = hn::Mul(sineOut, hn::Mul(loadPart(b.amount + s, n), k4096));
                split(modulated(phasesOf(car, 0, cp, k, n), pm), idx, f);
                V carrier = waveAt(t2, idx, f);
                if (fade2 && s < b.fades[2].len[i])
                    carrier = crossfaded(b.fades[2], i, s, carrier, oldCarrier(o2, pm));
                const V out = hn::Add(hn::Mul(hn::Sub(one, m), carrier), hn::Mul(m, w));
                addScaled(b.outLeft + s, out, gl, n);
                addScaled(b.outRight + s, out, gr, n);
            }
            endStep(sine, 1), endStep(plain, 1), endStep(car, 1);
        }
        const int last = b.frames - 1;
        const float mpLast = modPitch(last);
        storeLane(r0, i, sine.phase[0], mpLast, b.phaseTable, 1.0f, -1);
        storeLane(r1, i, plain.phase[0], mpLast, b.phaseTable, 1.0f, b.waveSetOff);
        storeLane(r2, i, car.phase[0], carrierPitch(last), b.phaseTable, 1.0f, b.waveSetOff);
    }
}

void ClassicLanes(const ClassicBlock& b, Readers& r) {
    const D d;
    const DI di;
    const float* data = Wavetables::get().data();
    const V one = hn::Set(d, 1.0f), zero = hn::Zero(d), k127 = hn::Set(d, 127.0f);
    const VI mask = hn::Set(di, Wavetables::kPoints - 1);
    constexpr int lanes = int(HWY_LANES(float));
    // A control step's outputs stay in registers while every sub-voice adds to them (from 0, in
    // sub-voice order), so each sample's sum is what adding to cleared outputs gives.
    constexpr int kVectors = (kControl + lanes - 1) / lanes;
    const int32_t setOff = b.sawOnly ? -1 : b.waveSetOff;
    const int unison = std::min(b.unison, kMaxLanes);
    const int count = trackLanes(unison);
    alignas(64) float offsets[kMaxLanes] = {};
    for (int i = 0; i < unison; ++i) offsets[i] = b.offsets[i];
    // The note numbers at sample s, a lane a sub-voice.
    auto pitchesAt = [&](int s, float* out) {
        const V p = hn::Set(d, b.pitch[s] * 127.0f);
        for (int i = 0; i < count; i += lanes)
            hn::Store(hn::Min(hn::Max(hn::Add(p, hn::Load(d, offsets + i)), zero), k127), d, out + i);
    };
    alignas(64) float half[kMaxLanes], next[kMaxLanes];
    pitchesAt(0, next);
    Tracks tracks(b.phaseTable, 1.0f);
    for (int i = 0; i < count; ++i) tracks.start(i, r.phase[i], next[i]);
    HeldTables held[kMaxLanes];
    HeldFade oldHeld[kMaxLanes];
    if (b.fades)
        for (int i = 0; i < unison; ++i) oldHeld[i].start();
    // Each step's pitches and phase table entries are found a step ahead.
    StepTables ahead[2];
    {
        const StepSpan first(0, b.frames);
        pitchesAt(first.half, half);
        pitchesAt(first.next, next);
        readStepTables(tracks, count, unison, half, next, ahead[0]);
    }
    for (int c = 0, step = 0; c < b.frames; c += kControl, ++step) {
        const StepSpan st(c, b.frames);
        const int len = st.len;
        pitchesAt(st.half, half);
        pitchesAt(st.next, next);
        beginStep(tracks, count, len, st.next - c, half, next, &ahead[step & 1]);
        if (c + kControl < b.frames) {
            const StepSpan after(c + kControl, b.frames);
            alignas(64) float halfAfter[kMaxLanes], nextAfter[kMaxLanes];
            pitchesAt(after.half, halfAfter);
            pitchesAt(after.next, nextAfter);
            readStepTables(tracks, count, unison, halfAfter, nextAfter, ahead[(step + 1) & 1]);
        }
        // What every sub-voice's samples share: the pitch before its offset, the controls and
        // which reads they leave out.
        V notes[kVectors], mixes[kVectors], controls[kVectors];
        VI shifts[kVectors];
        bool mixOne[kVectors] = {}, mixZero[kVectors] = {}, controlZero[kVectors] = {};
        bool readsWave = false;  // any vector of the step
        UNROLL_STEP_VECTORS
        for (int v = 0; v < kVectors; ++v) {
            const int k = v * lanes;
            if (k >= len) break;
            const int s = c + k, n = std::min(len - k, lanes);
            notes[v] = hn::Mul(loadPart(b.pitch + s, n), k127);
            if (b.sawOnly) continue;
            // The shift is in half points (twice the points).
            shifts[v] = hn::ShiftRight<1>(loadPart(b.shift + s, n));
            mixes[v] = b.waveOnly ? one : loadPart(b.mix + s, n);
            controls[v] = b.waveOnly ? zero : loadPart(b.controlA + s, n);
            mixOne[v] = b.waveOnly || hn::AllTrue(d, hn::Eq(mixes[v], one));
            mixZero[v] = hn::AllTrue(d, hn::Eq(mixes[v], zero));
            controlZero[v] = hn::AllTrue(d, hn::Eq(controls[v], zero));
            readsWave |= mixOne[v] || !mixZero[v];
        }
        V left[kVectors], right[kVectors];
        for (int v = 0; v < kVectors; ++v) left[v] = right[v] = zero;
        // The sub-voices, with the crossfade code only where one runs in the block. Kept inline:
        // out of line, the step's vectors it adds to go through memory.
        auto subVoices = [&](auto fadeTag) __attribute__((always_inline)) {
            constexpr bool kFades = decltype(fadeTag)::value;
            for (int i = 0; i < unison; ++i) {
                const V gl = hn::Set(d, b.leftGains[i]), gr = hn::Set(d, b.rightGains[i]);
                const float pc = tracks.pitch[i];
                // The wave's tables only where the step reads them (setOff is a wave set's then).
                const Tables tables = readsWave ? held[i].of(data, pc, setOff, b.mixed) : Tables{data, data, 0.0f};
                const float* saw = data + sawOffsetOf(pc);
                // The crossfade still running in this step, if any.
                int fadeLen = 0;
                bool fadesHere = false;
                const float* oldSaw = saw;
                Tables oldTables{data, data, 0.0f};
                if constexpr (kFades) {
                    fadeLen = b.fades->len[i];
                    fadesHere = fadeLen > c;
                    if (fadesHere) oldSaw = data + b.fades->sawOff[i];
                    if (fadesHere && !b.sawOnly) oldTables = oldHeld[i].of(data, *b.fades, i, tables, pc, setOff, readsWave, b.mixed);
                }
                // What sub-voice i reads at points idx + fraction f with the saw and wave tables given.
                auto read = [&](int v, const float* sawT, const Tables& waveT, VI idx,
                                V f) __attribute__((always_inline)) {
                    if (b.sawOnly) return readAt(sawT, idx, f);
                    const VI sidx = hn::And(hn::Add(idx, shifts[v]), mask);
                    const V m = mixes[v];
                    // Mix 1: the wave alone (the saw's product is an exact 0).
                    if (mixOne[v]) return waveAt(waveT, sidx, f);
                    V o = readAt(sawT, idx, f);
                    // Control A 0 and mix 0 leave the saw exactly as it is: their reads are
                    // skipped where the whole vector has them at 0.
                    if (!controlZero[v]) o = hn::Sub(o, hn::Mul(controls[v], readAt(sawT, sidx, f)));
                    if (!mixZero[v]) o = hn::Add(hn::Mul(hn::Sub(one, m), o), hn::Mul(m, waveAt(waveT, sidx, f)));
                    return o;
                };
                UNROLL_STEP_VECTORS
                for (int v = 0; v < kVectors; ++v) {
                    const int k = v * lanes;
                    if (k >= len) break;
                    const int n = std::min(len - k, lanes);
                    VI idx;
                    V f;
                    if (HWY_UNLIKELY(tracks.exact[i])) {
                        const V p = hn::Min(hn::Max(hn::Add(notes[v], hn::Set(d, offsets[i])), zero), k127);
                        split(phasesOf(tracks, i, p, k, n), idx, f);
                    } else {
                        split(phasesOf(tracks, i, zero, k, n), idx, f);
                    }
                    V o = read(v, saw, tables, idx, f);
                    if constexpr (kFades) {
                        if (fadesHere && c + k < fadeLen)
                            o = crossfaded(*b.fades, i, c + k, o, [&](VU phases) __attribute__((always_inline)) {
                                VI oj;
                                V of;
                                split(phases, oj, of);
                                return read(v, oldSaw, oldTables, oj, of);
                            });
                    }
                    left[v] = hn::Add(left[v], hn::Mul(o, gl));
                    right[v] = hn::Add(right[v], hn::Mul(o, gr));
                }
            }
        };
        if (b.fades)
            subVoices(std::true_type{});
        else
            subVoices(std::false_type{});
        endStep(tracks, count);
        UNROLL_STEP_VECTORS
        for (int v = 0; v < kVectors; ++v) {
            const int k = v * lanes;
            if (k >= len) break;
            storePart(left[v], b.outLeft + c + k, std::min(len - k, lanes));
            storePart(right[v], b.outRight + c + k, std::min(len - k, lanes));
        }
    }
    pitchesAt(b.frames - 1, next);
    for (int i = 0; i < unison; ++i) storeLane(r, i, tracks.phase[i], next[i], b.phaseTable, 1.0f, setOff);
}

void PairMeans(const float* in, float* out, int n) {
    const D d;
    const int lanes = int(hn::Lanes(d));
    const V half = hn::Set(d, 0.5f);
    int s = 0;
    for (; s + lanes <= n; s += lanes) {
        V even, odd;
        hn::LoadInterleaved2(d, in + 2 * s, even, odd);
        hn::StoreU(hn::Mul(hn::Add(even, odd), half), d, out + s);
    }
    for (; s < n; ++s) out[s] = (in[2 * s] + in[2 * s + 1]) * 0.5f;
}

void ScanNotes(const NoteEvent* records, int n, float first, int* same, int32_t* codes) {
    constexpr int lanes = int(HWY_LANES(float));
    int count = 0;
    int32_t any = 0;
    int i = 0;
    if constexpr (lanes >= 4) {
        // Four 32-bit fields a record, so a vector holds whole records: the pitch lanes compare,
        // the code lanes gather their OR.
        const D d;
        const DI di;
        constexpr int per = lanes / 4;
        const VI field = hn::And(hn::Iota(di, 0), hn::Set(di, 3));
        const auto pitchLane = hn::RebindMask(d, hn::Eq(field, hn::Zero(di)));
        const auto codeLane = hn::Eq(field, hn::Set(di, 1));
        const V f = hn::Set(d, first);
        const auto* fields = reinterpret_cast<const float*>(records);
        const auto* words = reinterpret_cast<const int32_t*>(records);
        VI acc = hn::Zero(di);
        for (; i + per <= n; i += per) {
            count += int(hn::CountTrue(d, hn::And(hn::Eq(hn::LoadU(d, fields + 4 * i), f), pitchLane)));
            acc = hn::Or(acc, hn::IfThenElseZero(codeLane, hn::LoadU(di, words + 4 * i)));
        }
        alignas(64) int32_t lanesOr[kMaxLanes];
        hn::Store(acc, di, lanesOr);
        for (int k = 0; k < lanes; ++k) any |= lanesOr[k];
    }
    for (; i < n; ++i) {
        count += records[i].pitch == first;
        any |= records[i].oscCode;
    }
    *same = count;
    *codes = any;
}

}  // namespace HWY_NAMESPACE
}  // namespace osckernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace osckernels {

HWY_EXPORT(HardFmLanes);
HWY_EXPORT(FmLanes);
HWY_EXPORT(ClassicLanes);
HWY_EXPORT(ScanNotes);
HWY_EXPORT(PairMeans);

void pairMeans(const float* in, float* out, int n) { HWY_DYNAMIC_DISPATCH(PairMeans)(in, out, n); }

void scanNotes(const NoteEvent* records, int n, float first, int& same, int32_t& codes) {
    HWY_DYNAMIC_DISPATCH(ScanNotes)(records, n, first, &same, &codes);
}

void hardFm(HardFmBlock& b, Readers& r0, Readers& r1, Readers& r2) {
    HWY_DYNAMIC_DISPATCH(HardFmLanes)(b, r0, r1, r2);
}

void fm(const FmBlock& b, Readers& sine, Readers& plain, Readers& carrier) {
    HWY_DYNAMIC_DISPATCH(FmLanes)(b, sine, plain, carrier);
}

bool loadSine(TableReader* const* readers, int n, Readers& out, bool fades) {
    for (int i = 0; i < kMaxLanes; ++i) {
        const TableReader& r = *readers[i < n ? i : 0];
        if (i < n && r.fading && (!fades || !r.oldSaw)) return false;
        out.phase[i] = r.phase;
        out.increment[i] = r.increment;
        out.lastQ[i] = r.lastPitchIndex;
    }
    return true;
}

void storeSine(const Readers& in, TableReader* const* readers, int n) {
    for (int i = 0; i < n; ++i) {
        TableReader& r = *readers[i];
        r.phase = in.phase[i];
        r.increment = in.increment[i];
        r.lastPitchIndex = in.lastQ[i];
        r.saw = Wavetables::get().waveLevel(0, 0);
    }
}

void classic(const ClassicBlock& b, Readers& r) { HWY_DYNAMIC_DISPATCH(ClassicLanes)(b, r); }

bool Fades::setFading(int i, const TableReader& r, bool readsWave, int n) {
    const Wavetables& t = Wavetables::get();
    sawOff[i] = int32_t(r.oldSaw - t.data());
    if (readsWave) {
        if (!r.oldLevelA) return false;
        offA[i] = int32_t(r.oldLevelA - t.data());
        const bool hasB = r.oldLevelB && r.oldWeightB != 0.0f;
        offB[i] = hasB ? int32_t(r.oldLevelB - t.data()) : offA[i];
        weightB[i] = hasB ? r.oldWeightB : 0.0f;
    } else {
        offA[i] = offB[i] = 0, weightB[i] = 0.0f;
    }
    fade[i] = r.fade, step[i] = r.fadeStep;
    // Sample k fades while fade - k step stays above 0 (sample 0 always: a running crossfade
    // has some fade left).
    const float f = r.fade, st = r.fadeStep;
    int end = st > 0.0f && f < float(n) * st ? int(f / st) : n;
    while (end > 1 && !(f - float(end - 1) * st > 0.0f)) --end;
    while (end < n && f - float(end) * st > 0.0f) ++end;
    len[i] = std::clamp(end, 1, n);
    oldPhase[i] = uint32_t(uint64_t(double(r.oldPhase) * kFixed));
    // Whole cycles off an increment of a cycle or more (very low rates); the rounding up to a
    // whole cycle wraps to 0.
    double inc = double(r.oldIncrement);
    if (!(inc >= 0.0 && inc < double(kCycle))) {
        inc = std::fmod(inc, double(kCycle));
        if (inc < 0.0) inc += double(kCycle);
    }
    oldIncrement[i] = uint32_t(uint64_t(inc * kFixed + 0.5));
    return true;
}

void Fades::advance(int i, TableReader& r, int n) const {
    if (!r.fading) return;
    if (len[i] < n || !(r.fade - float(n) * r.fadeStep > 0.0f)) {
        r.fading = false;
        return;
    }
    r.fade -= float(n) * r.fadeStep;
    const float p = float(double(oldPhase[i] + uint32_t(n) * oldIncrement[i]) / kFixed);
    r.oldPhase = p < kCycle ? p : 0.0f;  // a phase just below the wrap may round up to it
}

namespace {
// Lanes [from, kMaxLanes) of out as copies of lane 0.
void copyPadding(Readers& out, int from) {
    for (int i = from; i < kMaxLanes; ++i) {
        out.phase[i] = out.phase[0];
        out.increment[i] = out.increment[0];
        out.lastQ[i] = out.lastQ[0];
        out.note[i] = out.note[0];
        out.offA[i] = out.offA[0];
        out.offB[i] = out.offB[0];
        out.weightB[i] = out.weightB[0];
        out.sawOff[i] = out.sawOff[0];
    }
}
}  // namespace

bool load(TableReader* const* readers, int n, const float* waveSet, Readers& out, bool fades) {
    const float* data = Wavetables::get().data();
    const float* setEnd = waveSet + Wavetables::kLevels * Wavetables::kTableStride;
    auto inSet = [&](const float* t) { return t >= waveSet && t < setEnd; };
    // Lane i from reader r (checked as a sub-voice's where check is set).
    auto fill = [&](int i, const TableReader& r, bool check) {
        if (check) {
            if ((r.fading && (!fades || !r.oldSaw)) || !r.saw) return false;
            // A reader whose tables are the given set's goes in whichever set its last wrap
            // recorded (none yet, for a reader that has never wrapped): its next wrap would only
            // record the set. So does one that has read nothing yet (its first read takes the
            // set's level 0).
            if (waveSet) {
                const bool ready = r.levelA ? inSet(r.levelA) && (!r.levelB || inSet(r.levelB)) : !r.wrapSet;
                if (r.fadePending || !ready) return false;
            }
        }
        out.phase[i] = r.phase;
        out.increment[i] = r.increment;
        out.lastQ[i] = r.lastPitchIndex;
        out.sawOff[i] = int32_t(r.saw - data);
        out.note[i] = (out.sawOff[i] - kSawBase) / Wavetables::kTableStride;
        if (out.sawOff[i] < kSawBase || out.note[i] > 127) return false;  // not a saw table (a sine reader)
        if (waveSet && !r.levelA) {
            out.offA[i] = out.offB[i] = int32_t(waveSet - data);  // the set's level 0, as the first read takes
            out.weightB[i] = 0.0f;
        } else if (waveSet) {
            out.offA[i] = int32_t(r.levelA - data);
            const bool hasB = r.levelB && r.weightB != 0.0f;
            out.offB[i] = hasB ? int32_t(r.levelB - data) : out.offA[i];
            out.weightB[i] = hasB ? r.weightB : 0.0f;
        } else {
            out.offA[i] = out.offB[i] = 0;
            out.weightB[i] = 0.0f;
        }
        return true;
    };
    if (n <= 0) {
        // No sub-voice: every lane reader 0's, unchecked.
        if (!fill(0, *readers[0], false)) return false;
        copyPadding(out, 1);
        return true;
    }
    for (int i = 0; i < n && i < kMaxLanes; ++i)
        if (!fill(i, *readers[i], true)) return false;
    // The padding lanes: copies of lane 0.
    copyPadding(out, n);
    return true;
}

void store(const Readers& in, TableReader* const* readers, int n, const float* waveSet) {
    const Wavetables& t = Wavetables::get();
    for (int i = 0; i < n; ++i) {
        TableReader& r = *readers[i];
        r.phase = in.phase[i];
        r.increment = in.increment[i];
        r.lastPitchIndex = in.lastQ[i];
        r.saw = t.sawTable(in.note[i] < 0 ? 0 : in.note[i] > 127 ? 127 : in.note[i]);
        if (waveSet) {
            r.wrapSet = waveSet;
            r.levelA = t.data() + in.offA[i];
            r.weightB = in.weightB[i];
            r.levelB = r.weightB != 0.0f ? t.data() + in.offB[i] : nullptr;
            r.weightA = 1.0f - r.weightB;
        }
    }
}

}  // namespace osckernels
#endif
