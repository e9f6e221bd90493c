// Per-target include guard: Highway's foreach_target includes this once per instruction set.
#if defined(ZELVO_TABLE_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ZELVO_TABLE_LANES_INL_H_
#undef ZELVO_TABLE_LANES_INL_H_
#else
#define ZELVO_TABLE_LANES_INL_H_
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace tablelanes {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Entries a padded segment table holds: the start (or end) point of up to 32 segments, zeros
// after the last, 64-byte aligned.
constexpr int kPaddedSegments = 32;

// padded[k] in every lane, for segment indices k in [0, segments). With 8 or more lanes the
// table sits in a few registers and each lane picks from them (16 lanes of AVX-512: one
// two-register permute over all 32 entries); narrower vectors gather.
template <class D, class VI>
HWY_INLINE hn::Vec<D> PickSegment(D d, const float* HWY_RESTRICT padded, int segments, VI k) {
    constexpr int N = int(hn::MaxLanes(D()));
#if HWY_TARGET <= HWY_AVX3
    if constexpr (N == 16)
        return hn::Vec<D>{_mm512_permutex2var_ps(_mm512_load_ps(padded), k.raw, _mm512_load_ps(padded + 16))};
#endif
    if constexpr (N >= 8 && N <= kPaddedSegments) {
        const hn::RebindToSigned<D> di;
        const int chunks = (segments + N - 1) / N;
        const auto idx = hn::IndicesFromVec(d, hn::And(k, hn::Set(di, N - 1)));
        auto r = hn::TableLookupLanes(hn::Load(d, padded), idx);
        for (int c = 1; c < chunks; ++c) {
            const auto inChunk = hn::RebindMask(d, hn::Gt(k, hn::Set(di, c * N - 1)));
            r = hn::IfThenElse(inChunk, hn::TableLookupLanes(hn::Load(d, padded + c * N), idx), r);
        }
        return r;
    } else {
        return hn::GatherIndex(d, padded, k);
    }
}

// table[k] (into value) and table[k + 1] (into next) for every lane, k + 1 inside the table. The
// two neighbours are one 64-bit element at a float's alignment, so 64-bit gathers load both:
// half the elements two 32-bit gathers would fetch.
template <class D, class VI>
HWY_INLINE void GatherNeighbours(D d, const float* HWY_RESTRICT table, VI k, hn::Vec<D>& value, hn::Vec<D>& next) {
#if HWY_TARGET == HWY_SCALAR
    value = hn::GatherIndex(d, table, k);
    next = hn::GatherIndex(d, table + 1, k);
#else
    if constexpr (hn::MaxLanes(D()) < 2) {
        value = hn::GatherIndex(d, table, k);
        next = hn::GatherIndex(d, table + 1, k);
    } else {
        const hn::Half<hn::RebindToSigned<D>> dh;
        const hn::Repartition<uint64_t, D> d64;
        const hn::RebindToSigned<decltype(d64)> di64;
        const auto* base = reinterpret_cast<const uint64_t*>(table);
        const VI bytes = hn::ShiftLeft<2>(k);
        const auto lo = hn::BitCast(d, hn::GatherOffset(d64, base, hn::PromoteTo(di64, hn::LowerHalf(dh, bytes))));
        const auto hi = hn::BitCast(d, hn::GatherOffset(d64, base, hn::PromoteTo(di64, hn::UpperHalf(dh, bytes))));
        value = hn::ConcatEven(d, hi, lo);
        next = hn::ConcatOdd(d, hi, lo);
    }
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace tablelanes
HWY_AFTER_NAMESPACE();

#endif
