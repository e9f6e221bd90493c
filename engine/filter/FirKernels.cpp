// Compiled once per instruction set by Highway's foreach_target; fir() dispatches to the best one
// the processor offers.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/filter/FirKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/filter/FirKernels.h"

HWY_BEFORE_NAMESPACE();
namespace firkernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// kVectors vectors of outputs from sub-sample t: each tap's coefficient is broadcast once for all.
template <int kVectors, class D>
HWY_INLINE void span(D d, const float* HWY_RESTRICT h, int taps, const float* u, int t, float* out) {
    const int n = static_cast<int>(hn::Lanes(d));
    hn::Vec<D> sum[kVectors];
    for (int v = 0; v < kVectors; ++v) sum[v] = hn::Zero(d);
    for (int j = 0; j < taps; ++j) {
        const auto hj = hn::Set(d, h[j]);
        const float* src = u + t - j;
        for (int v = 0; v < kVectors; ++v) sum[v] = hn::Add(sum[v], hn::Mul(hj, hn::LoadU(d, src + v * n)));
    }
    for (int v = 0; v < kVectors; ++v) hn::StoreU(sum[v], d, out + t + v * n);
}

void Fir(const float* HWY_RESTRICT h, int taps, const float* u, int count, float* out) {
    const hn::ScalableTag<float> d;
    const int step = static_cast<int>(hn::Lanes(d));
    int t = 0;
    for (; t + 4 * step <= count; t += 4 * step) span<4>(d, h, taps, u, t, out);
    for (; t + step <= count; t += step) span<1>(d, h, taps, u, t, out);
    const hn::CappedTag<float, 1> d1;
    for (; t < count; ++t) span<1>(d1, h, taps, u, t, out);
}

}  // namespace HWY_NAMESPACE
}  // namespace firkernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace firkernels {

HWY_EXPORT(Fir);

void fir(const float* h, int taps, const float* u, int count, float* out) {
    HWY_DYNAMIC_DISPATCH(Fir)(h, taps, u, count, out);
}

}  // namespace firkernels
#endif
