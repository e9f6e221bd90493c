// The Classic generator's kernel: the saw, or the saw, pulse and shifted wave mixed, every
// sub-voice in lanes. Compiled once per instruction set by Highway's foreach_target; the entry
// point at the end dispatches to the best one the processor offers.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/osc/OscClassicKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <type_traits>

#include "engine/osc/OscKernels-inl.h"
#include "engine/osc/OscStepLanes-inl.h"
#include "engine/osc/OscWaveLanes-inl.h"
#include "engine/simd/LaneParts-inl.h"

#include "engine/osc/OscLaneTracks.h"

HWY_BEFORE_NAMESPACE();
namespace osckernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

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
            notes[v] = hn::Mul(simd::HWY_NAMESPACE::LoadPart(d, b.pitch + s, n), k127);
            if (b.sawOnly) continue;
            // The shift is in half points (twice the points).
            shifts[v] = hn::ShiftRight<1>(simd::HWY_NAMESPACE::LoadPart(di, b.shift + s, n));
            mixes[v] = b.waveOnly ? one : simd::HWY_NAMESPACE::LoadPart(d, b.mix + s, n);
            controls[v] = b.waveOnly ? zero : simd::HWY_NAMESPACE::LoadPart(d, b.controlA + s, n);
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
            simd::HWY_NAMESPACE::StorePart(d, left[v], b.outLeft + c + k, std::min(len - k, lanes));
            simd::HWY_NAMESPACE::StorePart(d, right[v], b.outRight + c + k, std::min(len - k, lanes));
        }
    }
    pitchesAt(b.frames - 1, next);
    for (int i = 0; i < unison; ++i) storeLane(r, i, tracks.phase[i], next[i], b.phaseTable, 1.0f, setOff);
}

}  // namespace HWY_NAMESPACE
}  // namespace osckernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace osckernels {

HWY_EXPORT(ClassicLanes);

void classic(const ClassicBlock& b, Readers& r) { HWY_DYNAMIC_DISPATCH(ClassicLanes)(b, r); }

}  // namespace osckernels
#endif
