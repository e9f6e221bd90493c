// The oscillator kernels' band-limited wave reads in lanes, shared by the generators' kernel files
// of engine/osc: a control step's tables read and crossfaded (or premixed), a carrier's phases
// moved by its modulation, and a restarted note's crossfade from the tables it read before.
//
// Per-target include guard: Highway's foreach_target includes this once per instruction set.
#if defined(ZELVO_OSC_WAVE_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ZELVO_OSC_WAVE_LANES_INL_H_
#undef ZELVO_OSC_WAVE_LANES_INL_H_
#else
#define ZELVO_OSC_WAVE_LANES_INL_H_
#endif

#include <hwy/highway.h>

#include "engine/osc/OscKernels-inl.h"
#include "engine/osc/OscLaneTracks.h"
#include "engine/osc/OscStepLanes-inl.h"
#include "engine/simd/TableReads-inl.h"

HWY_BEFORE_NAMESPACE();
namespace osckernels {
namespace HWY_NAMESPACE {
// Private to each kernel file that includes it, as the tracks it works on (OscLaneTracks.h).
namespace {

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

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace osckernels
HWY_AFTER_NAMESPACE();

#endif
