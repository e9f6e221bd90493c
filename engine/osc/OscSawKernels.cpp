// The steady saw's kernels: one reader, or up to kMaxLanes sub-voices summed, at phases that
// need no control steps. Compiled once per instruction set by Highway's foreach_target; the
// entry points at the end dispatch to the best one the processor offers.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each further instruction set, so the
// path has to stay this file's own as seen from the include root.
#define HWY_TARGET_INCLUDE "engine/osc/OscSawKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/osc/OscKernels-inl.h"
#include "engine/simd/Loops-inl.h"

#include "engine/osc/OscKernels.h"
#include "engine/osc/Wavetables.h"

HWY_BEFORE_NAMESPACE();
namespace osckernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Adds to both outputs, so they must hold valid samples beforehand. phase is 12.20 fixed point and
// taken by value: the next block starts at phase + frames * increment.
void SawSteady(const float* table, uint32_t phase, uint32_t increment, int frames, float gainLeft, float gainRight,
               float* outLeft, float* outRight) {
    const D d;
    const DI di;
    const hn::RebindToUnsigned<D> du;
    const V invScale = hn::Set(d, 1.0f / 1048576.0f);
    const V gl = hn::Set(d, gainLeft), gr = hn::Set(d, gainRight);
    const int step = int(hn::Lanes(d));
    // hn::Load needs the alignment, and kMaxLanes has to be at least the vector's lane count.
    alignas(64) uint32_t start[kMaxLanes];
    // Lane k starts k samples in; with 8 lanes each vector then moves every lane on by 8
    // increments, wrapping modulo 2^32.
    for (int k = 0; k < step; ++k) start[k] = phase + uint32_t(k) * increment;
    auto phases = hn::Load(du, start);
    const auto advance = hn::Set(du, increment * uint32_t(step));
    const auto fracMask = hn::Set(du, 0xFFFFFu);
    // The vector part carries phases from one call to the next, so it relies on being called for
    // consecutive vectors from sample 0.
    simd::HWY_NAMESPACE::VectorsThenScalars(
        d, frames,
        [&](int at) {
            // The top 12 bits are the table point (0 to 4095), the low 20 the fraction: 0x00180000
            // is point 1, fraction 0x80000 / 1048576 = 0.5. Both parts are far below 2^31, so
            // reading them as signed changes nothing.
            const VI idx = hn::BitCast(di, hn::ShiftRight<20>(phases));
            const V f = hn::Mul(hn::ConvertTo(d, hn::BitCast(di, hn::And(phases, fracMask))), invScale);
            const V v = readAt(table, idx, f);
            hn::StoreU(hn::Add(hn::LoadU(d, outLeft + at), hn::Mul(v, gl)), d, outLeft + at);
            hn::StoreU(hn::Add(hn::LoadU(d, outRight + at), hn::Mul(v, gr)), d, outRight + at);
            phases = hn::Add(phases, advance);
        },
        [&](int i) {
            // The phase wraps as the lanes' phases do: modulo 2^32.
            const uint32_t ph = phase + uint32_t(i) * increment;
            // j reaches 4095, so the interpolation reads table[4096]: the table needs one point
            // past the cycle.
            const uint32_t j = ph >> 20;
            const float f = float(ph & 0xFFFFFu) * (1.0f / 1048576.0f);
            const float v = table[j] + f * (table[j + 1] - table[j]);
            outLeft[i] += v * gainLeft;
            outRight[i] += v * gainRight;
        });
}

// Takes each sample's phase as a float in table points, for phases worked out beforehand. They
// must lie in [0, 4096), since nothing wraps them here, and the output is added to.
void SawAtPhases(const float* table, const float* phases, int frames, float gainLeft, float gainRight, float* outLeft,
                 float* outRight) {
    const D d;
    const DI di;
    const V gl = hn::Set(d, gainLeft), gr = hn::Set(d, gainRight);
    simd::HWY_NAMESPACE::VectorsThenScalars(
        d, frames,
        [&](int at) {
            const V p = hn::LoadU(d, phases + at);
            const VI j = hn::ConvertTo(di, p);  // truncates, as int() does; phases are never negative
            const V v = readAt(table, j, hn::Sub(p, hn::ConvertTo(d, j)));
            hn::StoreU(hn::Add(hn::LoadU(d, outLeft + at), hn::Mul(v, gl)), d, outLeft + at);
            hn::StoreU(hn::Add(hn::LoadU(d, outRight + at), hn::Mul(v, gr)), d, outRight + at);
        },
        [&](int i) {
            const int j = int(phases[i]);
            const float f = phases[i] - float(j);
            const float v = table[j] + f * (table[j + 1] - table[j]);
            outLeft[i] += v * gainLeft;
            outRight[i] += v * gainRight;
        });
}

// kTile vectors of samples at a time stay in registers while every sub-voice adds to them.
template <int kTile>
HWY_INLINE void sawTile(const float* data, const SteadySaw* voices, int n, int at, float* outLeft, float* outRight) {
    const D d;
    const DI di;
    const DU du;
    const int step = int(hn::Lanes(d));
    const V invScale = hn::Set(d, 1.0f / 1048576.0f);
    const VU fracMask = hn::Set(du, 0xFFFFFu);
    const VU iota = hn::Iota(du, 0u);
    // The sums start from zero, not from what the outputs hold.
    V left[kTile], right[kTile];
    for (int t = 0; t < kTile; ++t) left[t] = right[t] = hn::Zero(d);
    for (int v = 0; v < n; ++v) {
        const SteadySaw& s = voices[v];
        const V gl = hn::Set(d, s.gainLeft), gr = hn::Set(d, s.gainRight);
        const VU inc = hn::Set(du, s.increment);
        const VU advance = hn::Set(du, s.increment * uint32_t(step));
        // Worked out afresh from the sample number at, so no phase passes between tiles: at = 32
        // gives lane 3 the phase s.phase + 35 * s.increment.
        VU phases = hn::Add(hn::Set(du, s.phase + uint32_t(at) * s.increment), hn::Mul(iota, inc));
        for (int t = 0; t < kTile; ++t) {
            const VI idx = hn::BitCast(di, hn::ShiftRight<20>(phases));
            const V f = hn::Mul(hn::ConvertTo(d, hn::BitCast(di, hn::And(phases, fracMask))), invScale);
            const V x = readAt(s.table, idx, f);
            left[t] = hn::Add(left[t], hn::Mul(x, gl));
            right[t] = hn::Add(right[t], hn::Mul(x, gr));
            phases = hn::Add(phases, advance);
        }
    }
    // Stored once all sub-voices are summed, replacing the outputs' contents; n = 0 writes
    // silence.
    for (int t = 0; t < kTile; ++t) {
        hn::StoreU(left[t], d, outLeft + at + t * step);
        hn::StoreU(right[t], d, outRight + at + t * step);
    }
}

// Overwrites the outputs, where SawSteady adds to them. Tiles of four vectors go first, then
// single vectors, then samples: with 8 lanes, 110 frames are three tiles (96), one vector (104)
// and 6 single samples.
void SawSteadyVoices(const SteadySaw* voices, int n, int frames, float* outLeft, float* outRight) {
    const D d;
    const float* data = Wavetables::get().data();
    constexpr int kTile = 4;
    const int i = simd::HWY_NAMESPACE::WholeVectors<kTile>(d, 0, frames, [&](int at) {
        sawTile<kTile>(data, voices, n, at, outLeft, outRight);
    });
    simd::HWY_NAMESPACE::VectorsThenScalars(
        d, i, frames, [&](int at) { sawTile<1>(data, voices, n, at, outLeft, outRight); },
        [&](int at) {
            // Sums the sub-voices from zero in the same order as sawTile and then assigns, so the
            // tail also replaces the outputs.
            float left = 0.0f, right = 0.0f;
            for (int v = 0; v < n; ++v) {
                const SteadySaw& s = voices[v];
                const uint32_t ph = s.phase + uint32_t(at) * s.increment;
                const uint32_t j = ph >> 20;
                const float f = float(ph & 0xFFFFFu) * (1.0f / 1048576.0f);
                const float x = s.table[j] + f * (s.table[j + 1] - s.table[j]);
                left += x * s.gainLeft;
                right += x * s.gainRight;
            }
            outLeft[at] = left;
            outRight[at] = right;
        });
}

}  // namespace HWY_NAMESPACE
}  // namespace osckernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace osckernels {

// Each export builds a table of the function's versions, one per instruction set, so it belongs in
// the HWY_ONCE part, and the name must exist in every target's namespace.
HWY_EXPORT(SawSteady);
HWY_EXPORT(SawSteadyVoices);
HWY_EXPORT(SawAtPhases);

void sawAtPhases(const float* table, const float* phases, int frames, float gainLeft, float gainRight, float* outLeft,
                 float* outRight) {
    HWY_DYNAMIC_DISPATCH(SawAtPhases)(table, phases, frames, gainLeft, gainRight, outLeft, outRight);
}

void sawSteadyVoices(const SteadySaw* voices, int n, int frames, float* outLeft, float* outRight) {
    HWY_DYNAMIC_DISPATCH(SawSteadyVoices)(voices, n, frames, outLeft, outRight);
}

void sawSteady(const float* table, uint32_t phase, uint32_t increment, int frames, float gainLeft, float gainRight,
               float* outLeft, float* outRight) {
    HWY_DYNAMIC_DISPATCH(SawSteady)(table, phase, increment, frames, gainLeft, gainRight, outLeft, outRight);
}

}  // namespace osckernels
#endif
