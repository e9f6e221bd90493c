// The HardFM generator's kernel: two modulators (the second one's depth limited by columns of the
// wave) and a phase-modulated carrier, every sub-voice in lanes at twice the rate. Compiled once
// per instruction set by Highway's foreach_target; the entry point at the end dispatches to the
// best one the processor offers.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/osc/OscHardFmKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/osc/OscKernels-inl.h"
#include "engine/osc/OscStepLanes-inl.h"
#include "engine/osc/OscWaveLanes-inl.h"
#include "engine/simd/LaneParts-inl.h"

#include "engine/osc/OscLaneTracks.h"

HWY_BEFORE_NAMESPACE();
namespace osckernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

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
            ups[v] = hn::Mul(simd::HWY_NAMESPACE::LoadPart(d, b.upBase + s, n), k127);
            smooths[v] = hn::Mul(simd::HWY_NAMESPACE::LoadPart(d, b.smooth + s, n), k127);
            mixes[v] = simd::HWY_NAMESPACE::LoadPart(d, b.mix + s, n);
            amounts[v] = simd::HWY_NAMESPACE::LoadPart(d, b.amount + s, n);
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
                        return low ? hn::TableLookupLanes(hn::Load(d, table), hn::IndicesFromVec(d, col))
                                   : simd::HWY_NAMESPACE::LookupPadded<kMaxLanes>(d, table, col);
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
            simd::HWY_NAMESPACE::StorePart(d, left[v], b.sumLeft + c + k, std::min(len - k, lanes));
            simd::HWY_NAMESPACE::StorePart(d, right[v], b.sumRight + c + k, std::min(len - k, lanes));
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

}  // namespace HWY_NAMESPACE
}  // namespace osckernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace osckernels {

HWY_EXPORT(HardFmLanes);

void hardFm(HardFmBlock& b, Readers& r0, Readers& r1, Readers& r2) {
    HWY_DYNAMIC_DISPATCH(HardFmLanes)(b, r0, r1, r2);
}

}  // namespace osckernels
#endif
