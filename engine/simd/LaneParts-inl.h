// Vectors that cover less than a whole one (a block's short last step), picks from small tables
// held in registers, and integer division by a divisor known only at run time: written once for
// the kernels that run lanes over sub-voices or samples.
//
// Per-target include guard: Highway's foreach_target includes this once per instruction set.
#if defined(ZELVO_SIMD_LANE_PARTS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ZELVO_SIMD_LANE_PARTS_INL_H_
#undef ZELVO_SIMD_LANE_PARTS_INL_H_
#else
#define ZELVO_SIMD_LANE_PARTS_INL_H_
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace simd {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// in[0 .. n), padded with copies of in[0] where n is short of a whole vector.
template <class D>
HWY_INLINE hn::Vec<D> LoadPart(D d, const hn::TFromD<D>* in, int n) {
    if (n >= int(hn::Lanes(d))) return hn::LoadU(d, in);
    alignas(64) hn::TFromD<D> tmp[hn::MaxLanes(D())];
    for (size_t i = 0; i < hn::Lanes(d); ++i) tmp[i] = in[int(i) < n ? i : 0];
    return hn::Load(d, tmp);
}

// out[0 .. n) = x[0 .. n): straight, or where n is short of a whole vector through padded storage.
template <class D>
HWY_INLINE void StorePart(D d, hn::Vec<D> x, hn::TFromD<D>* out, int n) {
    if (n >= int(hn::Lanes(d))) {
        hn::StoreU(x, d, out);
        return;
    }
    alignas(64) hn::TFromD<D> tmp[hn::MaxLanes(D())];
    hn::Store(x, d, tmp);
    for (int i = 0; i < n; ++i) out[i] = tmp[i];
}

// out[0 .. n) += x * gain: straight into the block, or where n is short of a whole vector through
// padded storage.
template <class D>
HWY_INLINE void AddScaledPart(D d, float* out, hn::Vec<D> x, float gain, int n) {
    if (n >= int(hn::Lanes(d))) {
        hn::StoreU(hn::Add(hn::LoadU(d, out), hn::Mul(x, hn::Set(d, gain))), d, out);
        return;
    }
    alignas(64) float tmp[hn::MaxLanes(D())];
    hn::Store(hn::Mul(x, hn::Set(d, gain)), d, tmp);
    for (int i = 0; i < n; ++i) out[i] += tmp[i];
}

// Entries col of a table of at most kEntries floats (padded to kEntries, 64-byte aligned): from
// registers where one or two vectors hold the table, each lane picking from the half its entry is
// in; gathered otherwise.
template <int kEntries, class D, class VI>
HWY_INLINE hn::Vec<D> LookupPadded(D d, const float* table, VI col) {
    constexpr int N = int(hn::MaxLanes(D()));
    if constexpr (N >= kEntries) {
        return hn::TableLookupLanes(hn::Load(d, table), hn::IndicesFromVec(d, col));
    } else if constexpr (N * 2 == kEntries) {
        const hn::RebindToSigned<D> di;
        const auto at = hn::IndicesFromVec(d, hn::And(col, hn::Set(di, N - 1)));
        const auto upper = hn::RebindMask(d, hn::Gt(col, hn::Set(di, N - 1)));
        return hn::IfThenElse(upper, hn::TableLookupLanes(hn::Load(d, table + N), at),
                              hn::TableLookupLanes(hn::Load(d, table), at));
    } else {
        return hn::GatherIndex(d, table, col);
    }
}

// x / divisor in every lane of di, truncating as C++'s integer division, for divisors 1 to 2^16:
// in double precision, where a quotient of 32-bit integers is off its exact value by far less than
// the 1 / divisor that separates a fraction from the nearest whole number (at most 2^-22 against
// at least 2^-16), so that the truncated double is the integer quotient.
template <class DI>
HWY_INLINE hn::Vec<DI> DivideTruncating(DI di, hn::Vec<DI> x, int divisor) {
    const hn::ScalableTag<double> dd;
    const hn::Rebind<int32_t, decltype(dd)> dh;
    alignas(64) int32_t v[hn::MaxLanes(DI())];
    hn::Store(x, di, v);
    const auto by = hn::Set(dd, double(divisor));
    for (size_t j = 0; j < hn::Lanes(di); j += hn::Lanes(dd))
        hn::Store(hn::DemoteTo(dh, hn::Div(hn::PromoteTo(dd, hn::Load(dh, v + j)), by)), dh, v + j);
    return hn::Load(di, v);
}

}  // namespace HWY_NAMESPACE
}  // namespace simd
HWY_AFTER_NAMESPACE();

#endif
