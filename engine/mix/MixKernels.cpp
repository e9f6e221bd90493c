// Compiled once per instruction set by Highway's foreach_target; mixFour() dispatches to the best
// one the processor offers.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/mix/MixKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/mix/MixKernels.h"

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
    for (int k = 0; k < 4; ++k) {
        const V level = hn::LoadU(d, m.level[k] + i);
        const V l = hn::Mul(hn::LoadU(d, m.left[k] + i), level);
        const V r = hn::Mul(hn::LoadU(d, m.right[k] + i), level);
        sum[0] = hn::Add(sum[0], hn::Mul(l, hn::Set(d, m.gain[k][0])));
        sum[1] = hn::Add(sum[1], hn::Mul(r, hn::Set(d, m.gain[k][1])));
        sum[2] = hn::Add(sum[2], hn::Mul(l, hn::Set(d, m.gain[k][2])));
        sum[3] = hn::Add(sum[3], hn::Mul(r, hn::Set(d, m.gain[k][3])));
    }
    for (int c = 0; c < 4; ++c)
        hn::StoreU(sum[c], d, m.out[c] + i);
}

void MixFour(const FourInputs& m) {
    const hn::ScalableTag<float> d;
    const int step = static_cast<int>(hn::Lanes(d));
    int i = 0;
    for (; i + step <= m.samples; i += step)
        span(d, m, i);
    // The rest one lane at a time, through the same operations.
    const hn::CappedTag<float, 1> d1;
    for (; i < m.samples; ++i)
        span(d1, m, i);
}

}  // namespace HWY_NAMESPACE
}  // namespace mixkernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace mixkernels {

HWY_EXPORT(MixFour);

void mixFour(const FourInputs& m) { HWY_DYNAMIC_DISPATCH(MixFour)(m); }

}  // namespace mixkernels
#endif
