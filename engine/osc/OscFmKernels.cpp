// The FM generator's kernel: a sine modulator, the plain wave at its pitch and the phase-modulated
// carrier, one sub-voice at a time, a vector of samples a step. Compiled once per instruction set
// by Highway's foreach_target; the entry point at the end dispatches to the best one the processor
// offers.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/osc/OscFmKernels.cpp"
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
                const V sm = simd::HWY_NAMESPACE::LoadPart(d, b.smooth + s, n);
                const V up = hn::Add(sm, hn::Mul(simd::HWY_NAMESPACE::LoadPart(d, b.controlB + s, n), k48));
                const V mp0 = hn::Min(hn::Max(hn::Add(hn::Mul(up, k127), offV), zero), k127);
                const V cp = hn::Min(hn::Max(hn::Add(hn::Mul(sm, k127), offV), zero), k127);
                VI idx;
                V f;
                // The plain wave (not read where the mix leaves it out over the whole vector).
                const VU plainPhase = phasesOf(plain, 0, mp0, k, n);
                const V m = simd::HWY_NAMESPACE::LoadPart(d, b.mix + s, n);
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
                const V pm = hn::Mul(sineOut, hn::Mul(simd::HWY_NAMESPACE::LoadPart(d, b.amount + s, n), k4096));
                split(modulated(phasesOf(car, 0, cp, k, n), pm), idx, f);
                V carrier = waveAt(t2, idx, f);
                if (fade2 && s < b.fades[2].len[i])
                    carrier = crossfaded(b.fades[2], i, s, carrier, oldCarrier(o2, pm));
                const V out = hn::Add(hn::Mul(hn::Sub(one, m), carrier), hn::Mul(m, w));
                simd::HWY_NAMESPACE::AddScaledPart(d, b.outLeft + s, out, gl, n);
                simd::HWY_NAMESPACE::AddScaledPart(d, b.outRight + s, out, gr, n);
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

}  // namespace HWY_NAMESPACE
}  // namespace osckernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace osckernels {

HWY_EXPORT(FmLanes);

void fm(const FmBlock& b, Readers& sine, Readers& plain, Readers& carrier) {
    HWY_DYNAMIC_DISPATCH(FmLanes)(b, sine, plain, carrier);
}

}  // namespace osckernels
#endif
