// Compiled once per instruction set by Highway's foreach_target; the entry points dispatch to
// the best one the processor offers.
#undef HWY_TARGET_INCLUDE
// foreach_target includes this path again for each instruction set, so it has to keep naming this
// very file.
#define HWY_TARGET_INCLUDE "engine/ModuleMatrixKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <array>
#include <utility>

#include "engine/ModuleMatrixKernels.h"

HWY_BEFORE_NAMESPACE();
namespace matrixkernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The route's weight before sensitivity: a preceding subModulate pass left per-sample weights in
// work, while a route without one has the same amount at every sample.
template <unsigned kFlags, class D>
HWY_INLINE hn::Vec<D> start(D d, const RouteArgs& r, int i) {
    return (kFlags & kFromWork) ? hn::LoadU(d, r.work + i) : hn::Set(d, r.amount);
}

template <unsigned kFlags, class D>
HWY_INLINE hn::Vec<D> sensitive(D d, const RouteArgs& r, hn::Vec<D> w, int i) {
    if (!(kFlags & kSensitive))
        return w;
    // With depth 0.5 and rest 0.5, a buffer value of 0.2 scales the weight by 0.6. Mul and Add
    // stay separate because a fused MulAdd rounds once and would change the last bit.
    return hn::Mul(w, hn::Add(hn::Mul(hn::LoadU(d, r.sensitivity + i), hn::Set(d, r.depth)), hn::Set(d, r.rest)));
}

template <unsigned kFlags, class D>
HWY_INLINE void accumulateSpan(D d, const RouteArgs& r, int i) {
    auto w = hn::Mul(sensitive<kFlags>(d, r, start<kFlags>(d, r, i), i), hn::LoadU(d, r.src + i));
    // The first route ignores what out holds, so the buffer needs no clearing; later routes add to
    // it and must therefore run after the first.
    auto x = hn::Add((kFlags & kFirst) ? hn::Zero(d) : hn::LoadU(d, r.out + i), w);
    // The base joins only after the last route's sum, and kClamp has no effect without kLast.
    if (kFlags & kLast) {
        x = hn::Add(x, hn::LoadU(d, r.other + i));
        // NaN fails both comparisons and lands on 0.
        if (kFlags & kClamp)
            x = hn::IfThenElseZero(hn::Gt(x, hn::Zero(d)), hn::IfThenElse(hn::Lt(x, hn::Set(d, 1.0f)), x, hn::Set(d, 1.0f)));
    }
    hn::StoreU(x, d, r.out + i);
}

template <unsigned kFlags, class D>
HWY_INLINE void subModulateSpan(D d, const RouteArgs& r, int i) {
    auto w = start<kFlags>(d, r, i);
    if (kFlags & kFirst)
        w = hn::Add(w, hn::Mul(hn::LoadU(d, r.src + i), hn::Set(d, r.gain)));
    // A and B are added one after the other, not summed first, since another grouping could round
    // differently.
    if (kFlags & kLast)
        w = hn::Add(w, hn::Mul(hn::LoadU(d, r.other + i), hn::Set(d, r.gain)));
    hn::StoreU(sensitive<kFlags>(d, r, w, i), d, r.work + i);
}

// Whole vectors, then the rest one lane at a time through the same operations.
template <unsigned kFlags, bool kSum>
void run(const RouteArgs& r) {
    const hn::ScalableTag<float> d;
    const hn::CappedTag<float, 1> d1;
    const int step = static_cast<int>(hn::Lanes(d));
    int i = 0;
    // With 4 lanes and a count of 10, two vectors cover samples 0 to 7 and the loop below does 8
    // and 9, so nothing past count is read or written.
    for (; i + step <= r.count; i += step)
        kSum ? accumulateSpan<kFlags>(d, r, i) : subModulateSpan<kFlags>(d, r, i);
    for (; i < r.count; ++i)
        kSum ? accumulateSpan<kFlags>(d1, r, i) : subModulateSpan<kFlags>(d1, r, i);
}

using Kernel = void (*)(const RouteArgs&);

// One instantiation per combination of flags, so that every inner loop is branch-free.
template <bool kSum, unsigned... k>
constexpr std::array<Kernel, sizeof...(k)> kernels(std::integer_sequence<unsigned, k...>) {
    return {run<k, kSum>...};
}

void Accumulate(unsigned flags, const RouteArgs& r) {
    // The flag bits are the table index: five flags give 32 entries, and the mask keeps the index
    // inside.
    static constexpr auto table = kernels<true>(std::make_integer_sequence<unsigned, 32>{});
    table[flags & 31u](r);
}

void SubModulate(unsigned flags, const RouteArgs& r) {
    // Sub-modulation never clamps, so the four lower flags suffice and the mask drops kClamp.
    static constexpr auto table = kernels<false>(std::make_integer_sequence<unsigned, 16>{});
    table[flags & 15u](r);
}

}  // namespace HWY_NAMESPACE
}  // namespace matrixkernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace matrixkernels {

// The export tables and public entry points may exist only once, hence HWY_ONCE around them.
HWY_EXPORT(Accumulate);
HWY_EXPORT(SubModulate);

void accumulate(unsigned flags, const RouteArgs& r) { HWY_DYNAMIC_DISPATCH(Accumulate)(flags, r); }
void subModulate(unsigned flags, const RouteArgs& r) { HWY_DYNAMIC_DISPATCH(SubModulate)(flags, r); }

}  // namespace matrixkernels
#endif
