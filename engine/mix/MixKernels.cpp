// Compiled once per instruction set by Highway's foreach_target; mixFour() dispatches to the best
// one the processor offers.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/mix/MixKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/mix/MixKernels.h"
#include "engine/simd/Loops-inl.h"

HWY_BEFORE_NAMESPACE();
namespace mixkernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <class D>
HWY_INLINE void span(D d, const FourInputs& m, int i) {
    using V = hn::Vec<D>;
    V sum[4];
    for (int c = 0; c < 4; ++c)
        sum[c] = hn::Zero(d);
    // Inputs are added in the order 0 to 3, and each product is rounded before its addition. Float
    // addition is not associative, and a fused MulAdd would round only once, so either change
    // could alter the last bits.
    for (int k = 0; k < 4; ++k) {
        const V level = hn::LoadU(d, m.level[k] + i);
        const V l = hn::Mul(hn::LoadU(d, m.left[k] + i), level);
        const V r = hn::Mul(hn::LoadU(d, m.right[k] + i), level);
        // A left sample of 0.5 at level 0.8 gives 0.4; a bus 1 left gain of 0.5 then adds 0.2 to
        // sum[0].
        sum[0] = hn::Add(sum[0], hn::Mul(l, hn::Set(d, m.gain[k][0])));
        sum[1] = hn::Add(sum[1], hn::Mul(r, hn::Set(d, m.gain[k][1])));
        sum[2] = hn::Add(sum[2], hn::Mul(l, hn::Set(d, m.gain[k][2])));
        sum[3] = hn::Add(sum[3], hn::Mul(r, hn::Set(d, m.gain[k][3])));
    }
    // These stores overwrite the buses, so the caller need not clear them before a block.
    for (int c = 0; c < 4; ++c)
        hn::StoreU(sum[c], d, m.out[c] + i);
}

void MixFour(const FourInputs& m) {
    simd::HWY_NAMESPACE::ForEachSpan(hn::ScalableTag<float>(), m.samples,
                                     [&](auto d, int i) ZELVO_LANES_INLINE { span(d, m, i); });
}

template <class D>
HWY_INLINE void voiceSpan(D d, float* HWY_RESTRICT outLeft, float* HWY_RESTRICT outRight, const float* left,
                          const float* right, const float* envelope, const float* gain, float amount, float rest,
                          int i) {
    const auto e = hn::LoadU(d, envelope + i);
    auto l = hn::Mul(hn::LoadU(d, left + i), e);
    auto r = hn::Mul(hn::LoadU(d, right + i), e);
    if (gain != nullptr) {
        // With amount 0.25, a gain of 0.6 becomes 0.6 x 0.25 + 0.75 = 0.9; with amount 0 the
        // factor is 1 for a finite gain.
        const auto g = hn::Add(hn::Mul(hn::LoadU(d, gain + i), hn::Set(d, amount)), hn::Set(d, rest));
        l = hn::Mul(l, g);
        r = hn::Mul(r, g);
    }
    // Unlike span(), this adds to what the outputs already hold, so they need defined contents
    // before the first voice. HWY_RESTRICT also means the two outputs must not overlap each other
    // or an input.
    hn::StoreU(hn::Add(hn::LoadU(d, outLeft + i), l), d, outLeft + i);
    hn::StoreU(hn::Add(hn::LoadU(d, outRight + i), r), d, outRight + i);
}

void AddVoice(float* HWY_RESTRICT outLeft, float* HWY_RESTRICT outRight, const float* left, const float* right,
              const float* envelope, const float* gain, float amount, int n) {
    const float rest = 1.0f - amount;
    simd::HWY_NAMESPACE::ForEachSpan(hn::ScalableTag<float>(), n, [&](auto d, int i) {
        voiceSpan(d, outLeft, outRight, left, right, envelope, gain, amount, rest, i);
    });
}

}  // namespace HWY_NAMESPACE
}  // namespace mixkernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace mixkernels {

// The exports sit in the part compiled once: each builds the table of per-target versions from
// which HWY_DYNAMIC_DISPATCH picks at run time.
HWY_EXPORT(MixFour);
HWY_EXPORT(AddVoice);

void mixFour(const FourInputs& m) { HWY_DYNAMIC_DISPATCH(MixFour)(m); }

void addVoice(float* outLeft, float* outRight, const float* left, const float* right, const float* envelope,
              const float* gain, float amount, int n) {
    HWY_DYNAMIC_DISPATCH(AddVoice)(outLeft, outRight, left, right, envelope, gain, amount, n);
}

}  // namespace mixkernels
#endif
