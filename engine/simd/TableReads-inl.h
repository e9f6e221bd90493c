// Table reads in lanes: segment picks, neighbour gathers and the instruction-set specific forms
// of both. Every raw intrinsic of the kernels lives here, behind the same operations as the
// portable forms, so each kernel reads the same values on every instruction set.
//
// Per-target include guard: Highway's foreach_target includes this once per instruction set.
#if defined(ZELVO_SIMD_TABLE_READS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ZELVO_SIMD_TABLE_READS_INL_H_
#undef ZELVO_SIMD_TABLE_READS_INL_H_
#else
#define ZELVO_SIMD_TABLE_READS_INL_H_
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace simd {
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

#if HWY_TARGET == HWY_AVX2
// The eight indices of k in memory, for scalar loads to take one at a time. The empty asm keeps
// them there: the compiler would otherwise take each out of the register with a lane extract,
// two micro-ops on these cores, where a reload of the store is one and measured quicker.
HWY_INLINE void StoreIndices(__m256i k, int32_t* at) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), k);
    asm("" : "+m"(*reinterpret_cast<int32_t(*)[8]>(at)));
}
#endif

// Inclusive prefix sums of the 32-bit integer lanes of v, modulo 2^32. On AVX2 two shifts within
// each 128-bit half and one carry across them: the portable form's three lane permutes each wait
// for the one before, and an exact control step runs one for each of its tracks' vectors.
template <class D>
HWY_INLINE hn::Vec<D> PrefixSums(D d, hn::Vec<D> v) {
#if HWY_TARGET == HWY_AVX2
    if constexpr (hn::MaxLanes(D()) == 8 && sizeof(hn::TFromD<D>) == 4) {
        __m256i x = v.raw;
        x = _mm256_add_epi32(x, _mm256_slli_si256(x, 4));
        x = _mm256_add_epi32(x, _mm256_slli_si256(x, 8));
        const __m256i last = _mm256_shuffle_epi32(x, 0xFF);
        // The lower half's total into every lane of the upper half.
        return hn::Vec<D>{_mm256_add_epi32(x, _mm256_permute2x128_si256(last, last, 0x08))};
    }
#endif
    const hn::RebindToSigned<D> di;
    const hn::RebindToUnsigned<D> du;
    auto sum = v;
    for (int s = 1; s < int(hn::Lanes(d)); s += s) {
        const auto from = hn::Max(hn::Sub(hn::Iota(di, 0), hn::Set(di, s)), hn::Zero(di));
        const auto shifted = hn::TableLookupLanes(sum, hn::IndicesFromVec(d, hn::BitCast(du, from)));
        sum = hn::Add(sum, hn::IfThenZeroElse(hn::FirstN(d, size_t(s)), shifted));
    }
    return sum;
}

// Float lanes to int32, truncated or rounded to nearest, for values known to lie within the
// int32 range (and not NaN): x86's conversions need no fix-up for out-of-range lanes then.
template <class DI, class V>
HWY_INLINE hn::Vec<DI> TruncateInRange(DI di, V v) {
#if HWY_TARGET == HWY_AVX2
    if constexpr (hn::MaxLanes(DI()) == 8) return hn::Vec<DI>{_mm256_cvttps_epi32(v.raw)};
#elif HWY_TARGET <= HWY_AVX3
    if constexpr (hn::MaxLanes(DI()) == 16) return hn::Vec<DI>{_mm512_cvttps_epi32(v.raw)};
#endif
    return hn::ConvertTo(di, v);
}
template <class DI, class V>
HWY_INLINE hn::Vec<DI> NearestInRange(DI di, V v) {
#if HWY_TARGET == HWY_AVX2
    if constexpr (hn::MaxLanes(DI()) == 8) return hn::Vec<DI>{_mm256_cvtps_epi32(v.raw)};
#elif HWY_TARGET <= HWY_AVX3
    if constexpr (hn::MaxLanes(DI()) == 16) return hn::Vec<DI>{_mm512_cvtps_epi32(v.raw)};
#endif
    (void)di;
    return hn::NearestInt(v);
}

// table[k] in every lane. AVX2 cores run a gather as microcode several times slower than
// scalar loads of the same entries, so there eight loads build the vector.
template <class D, class VI>
HWY_INLINE hn::Vec<D> GatherPoints(D d, const float* HWY_RESTRICT table, VI k) {
#if HWY_TARGET == HWY_AVX2
    if constexpr (hn::MaxLanes(D()) == 8) {
        alignas(32) int32_t at[8];
        StoreIndices(k.raw, at);
        return hn::Vec<D>{_mm256_setr_ps(table[at[0]], table[at[1]], table[at[2]], table[at[3]], table[at[4]],
                                         table[at[5]], table[at[6]], table[at[7]])};
    }
#endif
    return hn::GatherIndex(d, table, k);
}

#if HWY_TARGET == HWY_AVX2
// table[at[i]] and table[at[i] + 1] for the eight indices at[0 .. 8), already in memory: eight
// 64-bit loads, each taking its index straight from there.
HWY_INLINE void NeighboursOfIndices(const float* HWY_RESTRICT table, const int32_t* at, __m256& value, __m256& next) {
    const auto pair = [&](int i) {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + at[i])),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + at[i + 1])));
    };
    // Pairs 0, 1, 4, 5 in one register and 2, 3, 6, 7 in the other: each 128-bit half then
    // splits into its values and next points in place, with no shuffle across the halves.
    const __m256 a = _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(pair(0)), pair(4), 1));
    const __m256 b = _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(pair(2)), pair(6), 1));
    value = _mm256_shuffle_ps(a, b, 0x88);
    next = _mm256_shuffle_ps(a, b, 0xDD);
}
#endif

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
#if HWY_TARGET == HWY_AVX2
    } else if constexpr (hn::MaxLanes(D()) == 8) {
        // Eight 64-bit loads: the same lanes as the gathers below, which AVX2 cores run as
        // microcode several times slower than the loads. Their indices come out of the register
        // two at a time, as 64-bit halves: 1 to 2 % quicker over a render than a store and eight
        // reloads of it (which GatherPoints keeps), and no slower before the kernels' sums were
        // held in registers.
        const __m256i ki = hn::BitCast(hn::RebindToSigned<D>(), k).raw;
        const __m128i lo = _mm256_castsi256_si128(ki), hi = _mm256_extracti128_si256(ki, 1);
        const auto pair = [&](uint64_t two) {
            return _mm_unpacklo_epi64(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + int32_t(uint32_t(two)))),
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + int32_t(uint32_t(two >> 32)))));
        };
        const uint64_t p0 = uint64_t(_mm_cvtsi128_si64(lo)), p2 = uint64_t(_mm_extract_epi64(lo, 1));
        const uint64_t p4 = uint64_t(_mm_cvtsi128_si64(hi)), p6 = uint64_t(_mm_extract_epi64(hi, 1));
        // Pairs 0, 1, 4, 5 in one register and 2, 3, 6, 7 in the other, as NeighboursOfIndices.
        const __m256 a = _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(pair(p0)), pair(p4), 1));
        const __m256 b = _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(pair(p2)), pair(p6), 1));
        value = hn::Vec<D>{_mm256_shuffle_ps(a, b, 0x88)};
        next = hn::Vec<D>{_mm256_shuffle_ps(a, b, 0xDD)};
#endif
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


// x held to [0, 1]; written so that NaN fails both comparisons and lands on 0.
template <class D>
HWY_INLINE hn::Vec<D> Unit(D d, hn::Vec<D> x) {
    const auto zero = hn::Zero(d), one = hn::Set(d, 1.0f);
    return hn::IfThenElse(hn::Gt(x, zero), hn::IfThenElse(hn::Lt(x, one), x, one), zero);
}

// Where a read of a `size`-point table at unit * (size - 1) lands: segment k (at most size - 2),
// the fraction f into it, and the lanes past the last segment, which take the last point.
template <class D>
struct ClampedPoint {
    hn::Vec<hn::RebindToSigned<D>> k;
    hn::Vec<D> f;
    hn::Mask<D> atEnd;
};
template <class D>
HWY_INLINE ClampedPoint<D> ClampedPointAt(D d, int size, hn::Vec<D> unit) {
    const hn::RebindToSigned<D> di;
    const auto pos = hn::Mul(unit, hn::Set(d, float(size - 1)));
    const auto j = hn::ConvertTo(di, pos);
    const auto lastSegment = hn::Set(di, size - 2);
    const auto k = hn::Min(j, lastSegment);
    return {k, hn::Sub(pos, hn::ConvertTo(d, k)), hn::RebindMask(d, hn::Gt(j, lastSegment))};
}

// The two ways the kernels blend a segment's points a and b at fraction f; they round
// differently, and each kernel keeps the one its scalar form uses.
template <class V>
HWY_INLINE V BlendStep(V a, V b, V f) {
    return hn::Add(a, hn::Mul(hn::Sub(b, a), f));
}
template <class D>
HWY_INLINE hn::Vec<D> BlendMix(D d, hn::Vec<D> a, hn::Vec<D> b, hn::Vec<D> f) {
    return hn::Add(hn::Mul(a, hn::Sub(hn::Set(d, 1.0f), f)), hn::Mul(b, f));
}

// A table of `size` points read at x * (size - 1), the point after the last being point 0 and
// below point 0 the first point (the effects' wrap-around tables).
template <class D>
HWY_INLINE hn::Vec<D> WrappedRead(D d, const float* HWY_RESTRICT table, int size, hn::Vec<D> x) {
    const hn::RebindToSigned<D> di;
    const auto last = hn::Set(d, float(size - 1));
    const auto pos = hn::Mul(x, last);
    const auto j = hn::ConvertTo(di, pos);
    const auto below = hn::RebindMask(d, hn::Lt(j, hn::Zero(di)));
    const auto beyond = hn::RebindMask(d, hn::Gt(j, hn::Set(di, size - 2)));
    const auto k = hn::Min(hn::Max(j, hn::Zero(di)), hn::Set(di, size - 2));
    hn::Vec<D> a, b;
    GatherNeighbours(d, table, k, a, b);
    const auto inside = BlendStep(a, b, hn::Sub(pos, hn::ConvertTo(d, k)));
    const auto first = hn::Set(d, table[0]), lastPoint = hn::Set(d, table[size - 1]);
    const auto wrapped = hn::Add(lastPoint, hn::Mul(hn::Sub(first, lastPoint), hn::Sub(pos, last)));
    return hn::IfThenElse(below, first, hn::IfThenElse(beyond, wrapped, inside));
}

// The start and end points of segments k of a 128-entry padded table pair (zeros after the
// last segment, 64-byte aligned), picked in registers: four two-register permutes by the index's
// low five bits, blended by its quarter. Only with 16 lanes of AVX-512 (kPicks128<D>); other
// targets gather from the table's points instead.
#if HWY_TARGET <= HWY_AVX3
template <class D>
constexpr bool kPicks128 = hn::MaxLanes(D()) == 16;
template <class D, class VI>
HWY_INLINE void PickSegments128(D /*d*/, const float* HWY_RESTRICT start, const float* HWY_RESTRICT end, VI k,
                                hn::Vec<D>& a, hn::Vec<D>& b) {
    const __m512i idx = k.raw;
    const __mmask16 above31 = _mm512_cmpgt_epi32_mask(idx, _mm512_set1_epi32(31));
    const __mmask16 above63 = _mm512_cmpgt_epi32_mask(idx, _mm512_set1_epi32(63));
    const __mmask16 above95 = _mm512_cmpgt_epi32_mask(idx, _mm512_set1_epi32(95));
    const auto pick = [&](const float* padded) {
        const auto quarter = [&](int q) {
            return _mm512_permutex2var_ps(_mm512_load_ps(padded + 32 * q), idx, _mm512_load_ps(padded + 32 * q + 16));
        };
        __m512 r = _mm512_mask_blend_ps(above31, quarter(0), quarter(1));
        r = _mm512_mask_blend_ps(above63, r, quarter(2));
        return hn::Vec<D>{_mm512_mask_blend_ps(above95, r, quarter(3))};
    };
    a = pick(start), b = pick(end);
}
#else
template <class D>
constexpr bool kPicks128 = false;
template <class D, class VI>
HWY_INLINE void PickSegments128(D, const float*, const float*, VI, hn::Vec<D>&, hn::Vec<D>&) {}
#endif

// Table points of a full float vector, ready for neighbour reads from any number of tables: on
// AVX-512 the 32-bit indices go straight into 64-bit gathers, eight a half.
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
struct NeighbourPoints {
    __m256i lo, hi;
};
HWY_INLINE NeighbourPoints NeighbourPointsOf(hn::Vec<hn::ScalableTag<int32_t>> j) {
    return {_mm512_castsi512_si256(j.raw), _mm512_extracti64x4_epi64(j.raw, 1)};
}
#else
struct NeighbourPoints {
    hn::Vec<hn::ScalableTag<int32_t>> j;
};
HWY_INLINE NeighbourPoints NeighbourPointsOf(hn::Vec<hn::ScalableTag<int32_t>> j) { return {j}; }
#endif

// table[j] (into value) and table[j + 1] (into next) for the points p of a full float vector,
// j + 1 inside the table.
HWY_INLINE void GatherNeighbours(const float* HWY_RESTRICT table, const NeighbourPoints& p,
                                 hn::Vec<hn::ScalableTag<float>>& value, hn::Vec<hn::ScalableTag<float>>& next) {
    const hn::ScalableTag<float> d;
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    const auto lo = hn::BitCast(d, hn::Vec512<uint64_t>{_mm512_i32gather_epi64(p.lo, table, 4)});
    const auto hi = hn::BitCast(d, hn::Vec512<uint64_t>{_mm512_i32gather_epi64(p.hi, table, 4)});
    value = hn::ConcatEven(d, hi, lo);
    next = hn::ConcatOdd(d, hi, lo);
#else
    GatherNeighbours(d, table, p.j, value, next);
#endif
}

// GatherNeighbours of a full float vector's points already in memory (at, aligned): on AVX2 the
// loads take their indices from there, with no vector of them loaded first.
HWY_INLINE void GatherNeighboursAt(const float* HWY_RESTRICT table, const int32_t* at,
                                   hn::Vec<hn::ScalableTag<float>>& value, hn::Vec<hn::ScalableTag<float>>& next) {
#if HWY_TARGET == HWY_AVX2
    NeighboursOfIndices(table, at, value.raw, next.raw);
#else
    GatherNeighbours(table, NeighbourPointsOf(hn::Load(hn::ScalableTag<int32_t>(), at)), value, next);
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace simd
HWY_AFTER_NAMESPACE();

#endif
