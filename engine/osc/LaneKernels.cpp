// Compiled once per instruction set by Highway's foreach_target; the entry points at the end
// dispatch to the best one the processor offers.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/osc/LaneKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cmath>

#include "engine/osc/LaneKernels.h"
#include "engine/osc/TableReader.h"
#include "engine/osc/Wavetables.h"

#ifndef ZELVO_LANE_KERNELS_ONCE
#define ZELVO_LANE_KERNELS_ONCE
namespace lanes {
namespace {

constexpr float kCycle = float(Wavetables::kPoints);
constexpr int kDepthColumns = 9;
constexpr int32_t kSawBase = Wavetables::kWaves * Wavetables::kLevels * Wavetables::kTableFloats;

// Band-limit choice per note as float offsets within a wave set: level A, level B (level A
// where B has no weight) and B's weight.
struct BandLimits {
    alignas(64) int32_t a[128];
    alignas(64) int32_t b[128];
    alignas(64) float w[128];
    BandLimits() {
        for (int n = 0; n < 128; ++n) {
            const Wavetables::BandLimit& bl = Wavetables::bandLimit(n);
            a[n] = bl.levelA * Wavetables::kTableFloats;
            b[n] = (bl.weightB != 0.0f ? bl.levelB : bl.levelA) * Wavetables::kTableFloats;
            w[n] = bl.weightB;
        }
    }
};

// Built when the library loads (from constant data), so the audio thread meets no guard.
const BandLimits kBandLimitLanes;
inline const BandLimits& bandLimits() { return kBandLimitLanes; }

// The scalar wrap for the rare lane whose phase left [0, 4096) by more than a cycle.
inline float wrapFar(float p) { return p >= kCycle ? std::fmod(p, kCycle) : p; }

}  // namespace
}  // namespace lanes
#endif

HWY_BEFORE_NAMESPACE();
namespace lanes {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<float>;
using DI = hn::RebindToSigned<D>;
using V = hn::Vec<D>;
using VI = hn::Vec<DI>;

// Nine sub-voices fill a 16-lane vector's lower half and one lane of the upper half: the
// upper half's gathers are then one scalar load (or none), which saves most of the loads.
constexpr int kAllUpper = 8;

HWY_INLINE int upperLanes(int active) {
    if constexpr (HWY_LANES(float) == 16) return active <= 8 ? 0 : active - 8;
    return kAllUpper;
}

// table[index] per lane.
HWY_INLINE V gatherFloats(const float* table, VI index, int upper) {
    const D d;
#if HWY_TARGET != HWY_SCALAR
    if constexpr (HWY_LANES(float) == 16) {
        if (upper <= 1) {
            const hn::Half<D> dh;
            const hn::Half<DI> dhi;
            const auto lo = hn::GatherIndex(dh, table, hn::LowerHalf(dhi, index));
            float high = 0.0f;
            if (upper == 1) {
                alignas(64) int32_t at[16];
                hn::Store(index, DI(), at);
                high = table[at[8]];
            }
            return hn::Combine(d, hn::Set(dh, high), lo);
        }
    }
#endif
    (void)upper;
    return hn::GatherIndex(d, table, index);
}

// One reader's state in registers, for the lanes first .. first + Lanes(d).
struct Lane {
    V phase, increment, weightB;
    VI lastQ, note, offA, offB, sawOff;
    int upper = kAllUpper;  // sub-voices in the upper half of a 16-lane vector (see gatherUpper)

    void load(const Readers& r, int first) {
        const D d;
        const DI di;
        phase = hn::Load(d, r.phase + first);
        increment = hn::Load(d, r.increment + first);
        weightB = hn::Load(d, r.weightB + first);
        lastQ = hn::Load(di, r.lastQ + first);
        note = hn::Load(di, r.note + first);
        offA = hn::Load(di, r.offA + first);
        offB = hn::Load(di, r.offB + first);
        sawOff = hn::Load(di, r.sawOff + first);
    }
    void store(Readers& r, int first) const {
        const D d;
        const DI di;
        hn::Store(phase, d, r.phase + first);
        hn::Store(increment, d, r.increment + first);
        hn::Store(weightB, d, r.weightB + first);
        hn::Store(lastQ, di, r.lastQ + first);
        hn::Store(note, di, r.note + first);
        hn::Store(offA, di, r.offA + first);
        hn::Store(offB, di, r.offB + first);
        hn::Store(sawOff, di, r.sawOff + first);
    }

    // TableReader::updatePitch: a new increment where the quantised pitch moved, and with it
    // the band-limited levels of the wave set at setOff (none if negative) and the saw table.
    HWY_INLINE void pitch(V p, const float* phaseTable, float multiplier, int32_t setOff, bool withSaw) {
        const D d;
        const DI di;
        const VI q = hn::ShiftRight<1>(hn::ConvertTo(di, hn::Add(hn::Mul(p, hn::Set(d, 2560.0f)), hn::Set(d, 0.5f))));
        const auto moved = hn::Ne(q, lastQ);
        if (hn::AllFalse(di, moved)) return;
        const auto movedF = hn::RebindMask(d, moved);
        increment = hn::IfThenElse(movedF, hn::Mul(gatherFloats(phaseTable, q, upper), hn::Set(d, multiplier)), increment);
        lastQ = q;
        // The tables follow the note (int(pitch)); most pitch moves stay within it.
        const VI n = hn::IfThenElse(moved, hn::ConvertTo(di, p), note);
        const auto newNote = hn::Ne(n, note);
        if (hn::AllFalse(di, newNote)) return;
        note = n;
        if (withSaw) sawOff = hn::IfThenElse(newNote, hn::Add(hn::Set(di, kSawBase), hn::ShiftLeft<13>(n)), sawOff);
        if (setOff < 0) return;
        const BandLimits& bl = bandLimits();
        const VI base = hn::Set(di, setOff);
        offA = hn::IfThenElse(newNote, hn::Add(base, hn::GatherIndex(di, bl.a, n)), offA);
        offB = hn::IfThenElse(newNote, hn::Add(base, hn::GatherIndex(di, bl.b, n)), offB);
        weightB = hn::IfThenElse(hn::RebindMask(d, newNote), hn::GatherIndex(d, bl.w, n), weightB);
    }

    // phase += increment, wrapped into [0, 4096).
    HWY_INLINE void advance() {
        const D d;
        const V c = hn::Set(d, kCycle);
        phase = hn::Add(phase, increment);
        phase = hn::IfThenElse(hn::Ge(phase, c), hn::Sub(phase, c), phase);
        if (HWY_UNLIKELY(!hn::AllFalse(d, hn::Ge(phase, c)))) {
            alignas(64) float p[kMaxLanes];
            hn::Store(phase, d, p);
            for (size_t i = 0; i < hn::Lanes(d); ++i) p[i] = wrapFar(p[i]);
            phase = hn::Load(d, p);
        }
    }
};

// t[idx] + f * t[idx + 1] for the (value, delta) pairs at float offset off + idx (even): each
// pair is one 64-bit element, so half as many loads as two float gathers.
HWY_INLINE V readAt(const float* data, VI off, VI idx, V f, int upper = kAllUpper) {
    const D d;
#if HWY_TARGET == HWY_SCALAR
    const VI at = hn::Add(off, idx);
    return hn::Add(hn::GatherIndex(d, data, at), hn::Mul(f, hn::GatherIndex(d, data, hn::Add(at, hn::Set(DI(), 1)))));
#else
    const hn::Half<DI> dh;
    const hn::Repartition<uint64_t, D> d64;
    const hn::RebindToSigned<decltype(d64)> di64;
    const VI pair = hn::ShiftRight<1>(hn::Add(off, idx));
    const auto* pairs = reinterpret_cast<const uint64_t*>(data);
    const V lo = hn::BitCast(d, hn::GatherIndex(d64, pairs, hn::PromoteTo(di64, hn::LowerHalf(dh, pair))));
    V hi;
    if (HWY_LANES(float) == 16 && upper <= 1) {
        uint64_t high = 0;
        if (upper == 1) {
            alignas(64) int32_t at[16];
            hn::Store(pair, DI(), at);
            high = pairs[at[8]];
        }
        hi = hn::BitCast(d, hn::Set(d64, high));
    } else {
        hi = hn::BitCast(d, hn::GatherIndex(d64, pairs, hn::PromoteTo(di64, hn::UpperHalf(dh, pair))));
    }
    const V value = hn::ConcatEven(d, hi, lo);
    const V delta = hn::ConcatOdd(d, hi, lo);
    return hn::Add(value, hn::Mul(f, delta));
#endif
}

// Entries col of a table of at most kMaxLanes floats (padded to kMaxLanes).
HWY_INLINE V lookup(const float* table, VI col) {
    const D d;
    if constexpr (HWY_LANES(float) >= kMaxLanes) {
        return hn::TableLookupLanes(hn::Load(d, table), hn::IndicesFromVec(d, col));
    } else {
        return hn::GatherIndex(d, table, col);
    }
}

// The band-limited wave: level A, crossfaded with level B where B has weight.
HWY_INLINE V waveAt(const float* data, const Lane& l, VI idx, V f) {
    const D d;
    const V a = readAt(data, l.offA, idx, f, l.upper);
    const auto hasB = hn::Ne(l.weightB, hn::Zero(d));
    if (hn::AllFalse(d, hasB)) return a;
    const V b = readAt(data, l.offB, idx, f, l.upper);
    const V mixed = hn::Add(hn::Mul(a, hn::Sub(hn::Set(d, 1.0f), l.weightB)), hn::Mul(b, l.weightB));
    return hn::IfThenElse(hasB, mixed, a);
}

// Table index (2 x point) and fraction of a phase.
HWY_INLINE void split(V p, VI& idx, V& f) {
    const D d;
    const DI di;
    const VI j = hn::ConvertTo(di, p);
    f = hn::Sub(p, hn::ConvertTo(d, j));
    idx = hn::Add(j, j);
}

HWY_INLINE V clampNote(V x) {
    const D d;
    return hn::Min(hn::Max(x, hn::Zero(d)), hn::Set(d, 127.0f));
}

// The products of the lanes and their gains are kept per sample and summed in sub-voice
// order afterwards, so that the sums round exactly as the per-sub-voice accumulation does.
constexpr int kChunk = 64;
struct Products {
    alignas(64) float left[kChunk * kMaxLanes];
    alignas(64) float right[kChunk * kMaxLanes];

    HWY_INLINE void put(int s, int first, V x, V gl, V gr) {
        const D d;
        hn::Store(hn::Mul(x, gl), d, left + s * kMaxLanes + first);
        hn::Store(hn::Mul(x, gr), d, right + s * kMaxLanes + first);
    }
    void addTo(float* outLeft, float* outRight, int frames, int unison) const {
        for (int s = 0; s < frames; ++s) {
            float l = outLeft[s], r = outRight[s];
            for (int i = 0; i < unison; ++i) l += left[s * kMaxLanes + i], r += right[s * kMaxLanes + i];
            outLeft[s] = l, outRight[s] = r;
        }
    }
};

// Per-lane inputs padded to kMaxLanes (padding lanes are silent).
struct LaneInputs {
    alignas(64) float offsets[kMaxLanes] = {};
    alignas(64) float left[kMaxLanes] = {};
    alignas(64) float right[kMaxLanes] = {};
    LaneInputs(int n, const float* o, const float* l, const float* r) {
        for (int i = 0; i < n; ++i) offsets[i] = o[i], left[i] = l[i], right[i] = r[i];
    }
};

void HardFmLanes(const HardFmBlock& b, Readers& r0, Readers& r1, Readers& r2) {
    const D d;
    const DI di;
    const float* data = Wavetables::get().data();
    const LaneInputs in(b.unison, b.offsets, b.leftGains, b.rightGains);
    const V k127 = hn::Set(d, 127.0f), k12 = hn::Set(d, 12.0f), zero = hn::Zero(d), one = hn::Set(d, 1.0f);
    const V c = hn::Set(d, kCycle);
    const int step = int(hn::Lanes(d));
    Products products;
    alignas(64) float depthWave[kMaxLanes] = {}, depthNext[kMaxLanes] = {};
    for (int i = 0; i < kDepthColumns; ++i) depthWave[i] = b.depthWave[i], depthNext[i] = b.depthNext[i];
    for (int s0 = 0; s0 < b.frames; s0 += kChunk) {
        const int len = b.frames - s0 < kChunk ? b.frames - s0 : kChunk;
        for (int first = 0; first < b.unison; first += step) {
            Lane m0, m1, car;
            m0.load(r0, first), m1.load(r1, first), car.load(r2, first);
            m0.upper = m1.upper = car.upper = upperLanes(b.unison - first);
            const V off = hn::Load(d, in.offsets + first);
            const V gl = hn::Load(d, in.left + first), gr = hn::Load(d, in.right + first);
            for (int k = 0; k < len; ++k) {
                const int s = s0 + k;
                // Pitches: the modulator (sounding an octave up at twice the rate), the second
                // modulator an octave below it, the carrier at the note.
                const V mod = clampNote(hn::Add(hn::Mul(hn::Set(d, b.upBase[s]), k127), off));
                const V modPitch = hn::Max(hn::Sub(mod, k12), zero);
                const V depthPitch = hn::Max(hn::Sub(modPitch, k12), zero);
                const V carrierPitch = clampNote(hn::Add(hn::Mul(hn::Set(d, b.smooth[s]), k127), off));

                VI idx;
                V f;
                split(m0.phase, idx, f);
                const V w0 = waveAt(data, m0, idx, f);
                m0.pitch(modPitch, b.phaseTable, 1.0f, b.waveSetOff, false);
                m0.advance();
                split(m1.phase, idx, f);
                const V w1 = waveAt(data, m1, idx, f);
                m1.pitch(depthPitch, b.phaseTable, 1.0f, b.nextSetOff, false);
                m1.advance();

                // Morph, depth limit by the depth pitch's column, amount; in table points.
                const V m = hn::Set(d, b.mix[s]);
                const V notM = hn::Sub(one, m);
                const V M = hn::Add(hn::Mul(notM, w0), hn::Mul(m, w1));
                const V x = hn::Mul(hn::Add(depthPitch, hn::Set(d, 24.0f)), hn::Set(d, 8.0f / 127.0f));
                const VI col = hn::Min(hn::Max(hn::ConvertTo(di, x), hn::Zero(di)), hn::Set(di, 8));
                const VI col1 = hn::IfThenElse(hn::Lt(col, hn::Set(di, 8)), hn::Add(col, hn::Set(di, 1)), hn::Zero(di));
                const V cf = hn::Sub(x, hn::ConvertTo(d, col));
                const V dw0 = lookup(depthWave, col), dw1 = lookup(depthWave, col1);
                const V dn0 = lookup(depthNext, col), dn1 = lookup(depthNext, col1);
                const V dw = hn::Add(dw0, hn::Mul(hn::Sub(dw1, dw0), cf));
                const V dn = hn::Add(dn0, hn::Mul(hn::Sub(dn1, dn0), cf));
                V depth = hn::Mul(hn::Add(hn::Mul(notM, dw), hn::Mul(m, dn)), hn::Set(d, b.amount[s]));
                if (b.scaleByMix) depth = hn::Mul(depth, hn::Add(one, m));
                const V pm = hn::Mul(hn::Mul(M, depth), hn::Set(d, 4096.0f));

                // The carrier read at phase + pm, folded back into one cycle. Whole cycles come
                // off exactly (a cycle is a power of two), so one step equals the per-sample
                // reader's repeated ones.
                V q = hn::Add(car.phase, pm);
                q = hn::Sub(q, hn::Mul(hn::Floor(hn::Mul(q, hn::Set(d, 1.0f / kCycle))), c));
                q = hn::IfThenElse(hn::Ge(q, c), zero, q);  // a tiny negative sum rounds up to a whole cycle
                split(q, idx, f);
                const V out = waveAt(data, car, idx, f);
                car.pitch(carrierPitch, b.phaseTable, 0.5f, b.waveSetOff, false);
                car.advance();
                products.put(k, first, out, gl, gr);
            }
            m0.store(r0, first), m1.store(r1, first), car.store(r2, first);
        }
        products.addTo(b.sumLeft + s0, b.sumRight + s0, len, b.unison);
    }
}

void ClassicLanes(const ClassicBlock& b, Readers& r) {
    const D d;
    const DI di;
    const float* data = Wavetables::get().data();
    const LaneInputs in(b.unison, b.offsets, b.leftGains, b.rightGains);
    const V k127 = hn::Set(d, 127.0f), one = hn::Set(d, 1.0f);
    const VI mask = hn::Set(di, Wavetables::kTableFloats - 1);
    const int step = int(hn::Lanes(d));
    Products products;
    for (int s0 = 0; s0 < b.frames; s0 += kChunk) {
        const int len = b.frames - s0 < kChunk ? b.frames - s0 : kChunk;
        for (int first = 0; first < b.unison; first += step) {
            Lane r0;
            r0.load(r, first);
            r0.upper = upperLanes(b.unison - first);
            const V off = hn::Load(d, in.offsets + first);
            const V gl = hn::Load(d, in.left + first), gr = hn::Load(d, in.right + first);
            for (int k = 0; k < len; ++k) {
                const int s = s0 + k;
                const V p = clampNote(hn::Add(hn::Mul(hn::Set(d, b.pitch[s]), k127), off));
                VI idx;
                V f;
                split(r0.phase, idx, f);
                V o = readAt(data, r0.sawOff, idx, f, r0.upper);
                if (!b.sawOnly) {
                    const VI sidx = hn::And(hn::Add(idx, hn::Set(di, b.shift[s])), mask);
                    const float ca = b.controlA[s];
                    if (ca != 0.0f) o = hn::Sub(o, hn::Mul(hn::Set(d, ca), readAt(data, r0.sawOff, sidx, f, r0.upper)));
                    const float mx = b.mix[s];
                    if (mx != 0.0f) {
                        const V m = hn::Set(d, mx);
                        o = hn::Add(hn::Mul(hn::Sub(one, m), o), hn::Mul(m, waveAt(data, r0, sidx, f)));
                    }
                }
                r0.pitch(p, b.phaseTable, 1.0f, b.sawOnly ? -1 : b.waveSetOff, true);
                r0.advance();
                products.put(k, first, o, gl, gr);
            }
            r0.store(r, first);
        }
        products.addTo(b.outLeft + s0, b.outRight + s0, len, b.unison);
    }
}

void SawSteady(const float* table, uint32_t phase, uint32_t increment, int frames, float gainLeft, float gainRight,
               float* outLeft, float* outRight) {
    const D d;
    const DI di;
    const hn::RebindToUnsigned<D> du;
    const float* data = Wavetables::get().data();
    const VI off = hn::Set(di, int32_t(table - data));
    const V invScale = hn::Set(d, 1.0f / 1048576.0f);
    const V gl = hn::Set(d, gainLeft), gr = hn::Set(d, gainRight);
    const int step = int(hn::Lanes(d));
    alignas(64) uint32_t start[kMaxLanes];
    for (int k = 0; k < step; ++k) start[k] = phase + uint32_t(k) * increment;
    auto phases = hn::Load(du, start);
    const auto advance = hn::Set(du, increment * uint32_t(step));
    const auto fracMask = hn::Set(du, 0xFFFFFu);
    int i = 0;
    for (; i + step <= frames; i += step) {
        const VI idx = hn::BitCast(di, hn::ShiftLeft<1>(hn::ShiftRight<20>(phases)));
        const V f = hn::Mul(hn::ConvertTo(d, hn::BitCast(di, hn::And(phases, fracMask))), invScale);
        const V v = readAt(data, off, idx, f);
        hn::StoreU(hn::Add(hn::LoadU(d, outLeft + i), hn::Mul(v, gl)), d, outLeft + i);
        hn::StoreU(hn::Add(hn::LoadU(d, outRight + i), hn::Mul(v, gr)), d, outRight + i);
        phases = hn::Add(phases, advance);
    }
    uint32_t ph = phase + uint32_t(i) * increment;
    for (; i < frames; ++i) {
        const uint32_t j = (ph >> 20) << 1;
        const float f = float(ph & 0xFFFFFu) * (1.0f / 1048576.0f);
        const float v = table[j] + f * table[j + 1];
        outLeft[i] += v * gainLeft;
        outRight[i] += v * gainRight;
        ph += increment;
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace lanes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lanes {

HWY_EXPORT(HardFmLanes);
HWY_EXPORT(ClassicLanes);
HWY_EXPORT(SawSteady);

void sawSteady(const float* table, uint32_t phase, uint32_t increment, int frames, float gainLeft, float gainRight,
               float* outLeft, float* outRight) {
    HWY_DYNAMIC_DISPATCH(SawSteady)(table, phase, increment, frames, gainLeft, gainRight, outLeft, outRight);
}

void hardFm(const HardFmBlock& b, Readers& r0, Readers& r1, Readers& r2) {
    HWY_DYNAMIC_DISPATCH(HardFmLanes)(b, r0, r1, r2);
}

void classic(const ClassicBlock& b, Readers& r) { HWY_DYNAMIC_DISPATCH(ClassicLanes)(b, r); }

bool load(TableReader* const* readers, int n, const float* waveSet, Readers& out) {
    const float* data = Wavetables::get().data();
    const float* setEnd = waveSet + Wavetables::kLevels * Wavetables::kTableFloats;
    auto inSet = [&](const float* t) { return t >= waveSet && t < setEnd; };
    for (int i = 0; i < kMaxLanes; ++i) {
        const TableReader& r = *readers[i < n ? i : 0];
        if (i < n) {
            if (r.fading || !r.saw) return false;
            if (waveSet && (r.fadePending || r.wrapSet != waveSet || !r.levelA || !inSet(r.levelA) ||
                            (r.levelB && !inSet(r.levelB))))
                return false;
        }
        out.phase[i] = r.phase;
        out.increment[i] = r.increment;
        out.lastQ[i] = r.lastPitchIndex;
        out.sawOff[i] = int32_t(r.saw - data);
        out.note[i] = (out.sawOff[i] - kSawBase) / Wavetables::kTableFloats;
        if (out.sawOff[i] < kSawBase || out.note[i] > 127) return false;  // not a saw table (a sine reader)
        if (waveSet) {
            out.offA[i] = int32_t(r.levelA - data);
            const bool hasB = r.levelB && r.weightB != 0.0f;
            out.offB[i] = hasB ? int32_t(r.levelB - data) : out.offA[i];
            out.weightB[i] = hasB ? r.weightB : 0.0f;
        } else {
            out.offA[i] = out.offB[i] = 0;
            out.weightB[i] = 0.0f;
        }
    }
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
            r.levelA = t.data() + in.offA[i];
            r.weightB = in.weightB[i];
            r.levelB = r.weightB != 0.0f ? t.data() + in.offB[i] : nullptr;
            r.weightA = 1.0f - r.weightB;
        }
    }
}

}  // namespace lanes
#endif
