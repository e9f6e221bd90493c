// Compiled once per instruction set by Highway's foreach_target; the entry points at the end
// dispatch to the best one the processor offers. Every lane does what the scalar loop would,
// with no fused products, so every instruction set gives the same values.
#undef HWY_TARGET_INCLUDE
// The macro names this very file, because foreach_target.h includes it again for each instruction
// set; the path has to follow the file if it moves.
#define HWY_TARGET_INCLUDE "engine/BlockKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cmath>

#include "engine/BlockKernels.h"
#include "engine/simd/Loops-inl.h"
#include "engine/simd/TableReads-inl.h"

// Code from here to HWY_AFTER_NAMESPACE is compiled with the current target's instructions
// enabled, which the vector operations need in order to inline.
HWY_BEFORE_NAMESPACE();
namespace blockkernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Runs vector(i) over whole vectors from 0, then scalar(i) over the rest up to m.
template <class Vector, class Scalar>
HWY_INLINE void lanes(int m, Vector vector, Scalar scalar) {
    // Where vectors stop depends on their width, so both callables must give the same value for a
    // sample. With m = 20, four-lane vectors cover everything, while eight-lane ones stop at 16
    // and leave four samples to scalar.
    simd::HWY_NAMESPACE::VectorsThenScalars(hn::ScalableTag<float>(), m, vector, scalar);
}

void Fill(float* HWY_RESTRICT buffer, float value, int n) {
    const hn::ScalableTag<float> d;
    const auto v = hn::Set(d, value);
    lanes(n, [&](int i) { hn::StoreU(v, d, buffer + i); }, [&](int i) { buffer[i] = value; });
}

// dst and src may be the same buffer, since both vectors are loaded before the store. A src
// trailing dst by less than a vector would give other values than the scalar loop.
void Add(float* dst, const float* src, int m) {
    const hn::ScalableTag<float> d;
    lanes(m, [&](int i) { hn::StoreU(hn::Add(hn::LoadU(d, dst + i), hn::LoadU(d, src + i)), d, dst + i); },
          [&](int i) { dst[i] += src[i]; });
}

void Multiply(float* dst, const float* src, int m) {
    const hn::ScalableTag<float> d;
    lanes(m, [&](int i) { hn::StoreU(hn::Mul(hn::LoadU(d, dst + i), hn::LoadU(d, src + i)), d, dst + i); },
          [&](int i) { dst[i] *= src[i]; });
}

void MultiplyAdd(float* dst, const float* src, float gain, int m) {
    const hn::ScalableTag<float> d;
    const auto g = hn::Set(d, gain);
    // Mul and Add stay separate because a fused product rounds once, not twice, and would differ
    // from the scalar tail in the last bit.
    lanes(m, [&](int i) { hn::StoreU(hn::Add(hn::LoadU(d, dst + i), hn::Mul(hn::LoadU(d, src + i), g)), d, dst + i); },
          [&](int i) { dst[i] += src[i] * gain; });
}

// With amount 0.25, a dst of 8 and an other of 4 become 8 x 0.75 + 4 x 0.25 = 7. The amount is not
// clamped here.
void Crossfade(float* dst, const float* other, const float* amount, int m) {
    const hn::ScalableTag<float> d;
    const auto one = hn::Set(d, 1.0f);
    lanes(m,
          [&](int i) {
              const auto a = hn::LoadU(d, amount + i);
              const auto kept = hn::Mul(hn::LoadU(d, dst + i), hn::Sub(one, a));
              hn::StoreU(hn::Add(kept, hn::Mul(hn::LoadU(d, other + i), a)), d, dst + i);
          },
          [&](int i) { dst[i] = dst[i] * (1.0f - amount[i]) + other[i] * amount[i]; });
}

void ApplyDepth(float* dst, const float* src, float depth, int m) {
    const hn::ScalableTag<float> d;
    // Computed once and used by both paths, so they share its rounding. Depth 0 makes the factor 1
    // and leaves dst as it was for finite src; depth 0.25 with src 0.5 gives 0.125 + 0.75 = 0.875.
    const float rest = 1.0f - depth;
    const auto dv = hn::Set(d, depth), rv = hn::Set(d, rest);
    lanes(m,
          [&](int i) {
              const auto factor = hn::Add(hn::Mul(hn::LoadU(d, src + i), dv), rv);
              hn::StoreU(hn::Mul(hn::LoadU(d, dst + i), factor), d, dst + i);
          },
          [&](int i) { dst[i] *= src[i] * depth + rest; });
}

// x held to [0, 1]; NaN fails both comparisons and lands on 0, as in the lanes' Unit.
inline float unit(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

void ClampUnit(float* HWY_RESTRICT buffer, int m) {
    const hn::ScalableTag<float> d;
    lanes(m, [&](int i) { hn::StoreU(simd::HWY_NAMESPACE::Unit(d, hn::LoadU(d, buffer + i)), d, buffer + i); },
          [&](int i) { buffer[i] = unit(buffer[i]); });
}

// Scales the clamped value to a position, then blends the two points around it. With size 5, a
// value of 0.3 lands at 1.2 and gives table[1] x 0.8 + table[2] x 0.2.
void LookupTable(float* HWY_RESTRICT buffer, const float* HWY_RESTRICT table, int size, int m) {
    const float scale = static_cast<float>(size - 1);
    const auto scalar = [&](int i) {
        const float x = unit(buffer[i]) * scale;
        const int j = static_cast<int>(x);
        // A value of 1 lands exactly on the last point, where table[j + 1] would lie past the end.
        if (j >= size - 1) {
            buffer[i] = table[size - 1];
            return;
        }
        const float f = x - static_cast<float>(j);
        buffer[i] = table[j] * (1.0f - f) + table[j + 1] * f;
    };
    // A one-point table has no segment for the lanes to pick; the scalar path gives table[0] for
    // every sample.
    if (size < 2) {
        for (int i = 0; i < m; ++i) scalar(i);
        return;
    }
    const hn::ScalableTag<float> d;
    const auto last = hn::Set(d, table[size - 1]);
    // Short tables (the curves) as start and end points of their segments, for in-register picks.
    constexpr int kPadded = simd::HWY_NAMESPACE::kPaddedSegments;
    const int segments = size - 1;
    const bool picked = segments <= kPadded;
    // Filled once per call, before any lane runs; entries from segments on stay 0.
    alignas(64) float start[kPadded] = {}, end[kPadded] = {};
    if (picked)
        for (int k = 0; k < segments; ++k) start[k] = table[k], end[k] = table[k + 1];
    lanes(
        m,
        [&](int i) {
            namespace hs = simd::HWY_NAMESPACE;
            // Lanes cannot return early as the scalar path does, so those at the end go through
            // the blend too and have its result replaced afterwards.
            const auto p = hs::ClampedPointAt(d, size, hs::Unit(d, hn::LoadU(d, buffer + i)));
            hn::Vec<decltype(d)> a, b;
            if (picked) {
                a = hs::PickSegment(d, start, segments, p.k);
                b = hs::PickSegment(d, end, segments, p.k);
            } else {
                hs::GatherNeighbours(d, table, p.k, a, b);
            }
            // Lanes at the table's end take its last point; the others read inside it.
            hn::StoreU(hn::IfThenElse(p.atEnd, last, hs::BlendMix(d, a, b, p.f)), d, buffer + i);
        },
        scalar);
}

}  // namespace HWY_NAMESPACE
}  // namespace blockkernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace blockkernels {
// Each export builds a table of one kernel's per-target versions, which HWY_DYNAMIC_DISPATCH
// indexes at run time. HWY_ONCE keeps these tables and the entry points from being defined again
// on every pass.
HWY_EXPORT(Fill);
HWY_EXPORT(Add);
HWY_EXPORT(Multiply);
HWY_EXPORT(MultiplyAdd);
HWY_EXPORT(Crossfade);
HWY_EXPORT(ApplyDepth);
HWY_EXPORT(ClampUnit);
HWY_EXPORT(LookupTable);
}  // namespace blockkernels

void fillBlock(float* buffer, float value, int n) { HWY_DYNAMIC_DISPATCH(blockkernels::Fill)(buffer, value, n); }

// Rounding up means the padding is changed too: n = 5 processes eight samples, so both buffers
// must hold them.
void addBlock(float* dst, const float* src, int n) {
    HWY_DYNAMIC_DISPATCH(blockkernels::Add)(dst, src, roundUpToFour(n));
}

void multiplyBlock(float* dst, const float* src, int n) {
    HWY_DYNAMIC_DISPATCH(blockkernels::Multiply)(dst, src, roundUpToFour(n));
}

void multiplyAddBlock(float* dst, const float* src, float gain, int n) {
    HWY_DYNAMIC_DISPATCH(blockkernels::MultiplyAdd)(dst, src, gain, roundUpToFour(n));
}

void crossfadeBlock(float* dst, const float* other, const float* amount, int n) {
    HWY_DYNAMIC_DISPATCH(blockkernels::Crossfade)(dst, other, amount, n);
}

void applyDepth(float* dst, const float* src, float depth, int n) {
    HWY_DYNAMIC_DISPATCH(blockkernels::ApplyDepth)(dst, src, depth, roundUpToFour(n));
}

void clampUnit(float* buffer, int n) { HWY_DYNAMIC_DISPATCH(blockkernels::ClampUnit)(buffer, roundUpToFour(n)); }

// Padding samples are looked up as well; whatever they hold is clamped first, so the reads stay
// inside the table.
void lookupTable(float* buffer, const float* table, int size, int n) {
    HWY_DYNAMIC_DISPATCH(blockkernels::LookupTable)(buffer, table, size, roundUpToFour(n));
}

// Sums magnitudes, so opposite signs cannot cancel, and checks after every four samples to leave
// loud buffers early. With samples of 0.001 the sum passes 0.01 in the third group, after twelve
// samples.
bool isSilent(const float* buffer, int n) {
    float sum = 0.0f;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        sum += std::fabs(buffer[i]) + std::fabs(buffer[i + 1]) + std::fabs(buffer[i + 2]) +
               std::fabs(buffer[i + 3]);
        if (sum > 0.01f)
            return false;
    }
    for (; i < n; ++i)
        sum += std::fabs(buffer[i]);
    // A NaN sum never passes the early test but fails this one, so such a buffer does not count as
    // silent; an empty one does.
    return sum <= 0.01f;
}
#endif
