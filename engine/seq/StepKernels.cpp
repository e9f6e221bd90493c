// Compiled once per instruction set by Highway's foreach_target; readStretch() dispatches to the
// best one the processor offers.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/seq/StepKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/seq/StepKernels.h"
#include "engine/simd/Loops-inl.h"
#include "engine/simd/TableReads-inl.h"

HWY_BEFORE_NAMESPACE();
namespace stepkernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

constexpr double kInverseOne = 1.0 / 281474976710656.0;   // 2^-48
constexpr int kPoints = 64;   // the step tables' points

// Lanes(dd) samples at the fixed-point phases `phases`, as StepShape::read takes them.
template <class DD>
HWY_INLINE void span(DD dd, const float* HWY_RESTRICT table, bool smooth, hn::Vec<hn::RebindToSigned<DD>> phases,
                     float* out) {
    const hn::Rebind<float, DD> df;
    const hn::Rebind<int32_t, DD> di;
    // Below 2^49, so the conversion is exact; the product by 2^-48 too.
    const auto phase = hn::DemoteTo(df, hn::Mul(hn::ConvertTo(dd, phases), hn::Set(dd, kInverseOne)));
    const auto x = hn::Mul(phase, hn::Set(df, 63.0f));
    const auto i = hn::Min(hn::Max(hn::ConvertTo(di, x), hn::Zero(di)), hn::Set(di, 63));
    const auto f = hn::Sub(x, hn::ConvertTo(df, i));
#if HWY_TARGET <= HWY_AVX2
    if constexpr (hn::MaxLanes(df) >= 4) {
        // A step lasts many samples, so the lanes' points mostly lie within a few of each other:
        // one load of twice the lanes from the first lane's point on and lane shuffles then fetch
        // them, the same values a gather would. The window stays inside the table, and the point
        // after the last (which wraps to the first) is left to the gathers.
        const hn::Twice<decltype(df)> dw;
        const hn::Twice<decltype(di)> dwi;
        constexpr int kWindow = static_cast<int>(hn::MaxLanes(dw));
        const int from = hn::GetLane(i) < kPoints - kWindow ? hn::GetLane(i) : kPoints - kWindow;
        const auto k = hn::Sub(i, hn::Set(di, from));
        if (hn::AllTrue(di, hn::And(hn::Gt(k, hn::Set(di, -1)), hn::Lt(k, hn::Set(di, kWindow - 1))))) {
            const auto window = hn::LoadU(dw, table + from);
            const auto a = hn::LowerHalf(df, hn::TableLookupLanes(window, hn::IndicesFromVec(dw, hn::ZeroExtendVector(dwi, k))));
            if (!smooth) {
                hn::StoreU(a, df, out);
                return;
            }
            const auto k1 = hn::ZeroExtendVector(dwi, hn::Add(k, hn::Set(di, 1)));
            const auto b = hn::LowerHalf(df, hn::TableLookupLanes(window, hn::IndicesFromVec(dw, k1)));
            hn::StoreU(hn::Add(hn::Mul(hn::Sub(hn::Set(df, 1.0f), f), a), hn::Mul(f, b)), df, out);
            return;
        }
    }
#endif
    const auto a = simd::HWY_NAMESPACE::GatherPoints(df, table, i);
    if (!smooth) {
        hn::StoreU(a, df, out);
        return;
    }
    const auto b = simd::HWY_NAMESPACE::GatherPoints(df, table, hn::And(hn::Add(i, hn::Set(di, 1)), hn::Set(di, 63)));
    hn::StoreU(hn::Add(hn::Mul(hn::Sub(hn::Set(df, 1.0f), f), a), hn::Mul(f, b)), df, out);
}

void ReadStretch(const float* HWY_RESTRICT table, bool smooth, uint64_t phase, uint64_t increment, int count,
                 float* HWY_RESTRICT out) {
    const hn::ScalableTag<double> dd;
    const hn::RebindToSigned<decltype(dd)> d64;
    const int lanes = static_cast<int>(hn::Lanes(dd));
    int k = 0;
    if (count >= lanes) {
        constexpr size_t kMax = hn::MaxLanes(decltype(d64)());
        alignas(64) int64_t first[kMax];
        for (int l = 0; l < lanes; ++l) first[l] = static_cast<int64_t>(phase + static_cast<uint64_t>(l) * increment);
        auto phases = hn::Load(d64, first);
        const auto step = hn::Set(d64, static_cast<int64_t>(static_cast<uint64_t>(lanes) * increment));
        k = simd::HWY_NAMESPACE::WholeVectors(dd, 0, count, [&](int at) {
            span(dd, table, smooth, phases, out + at);
            phases = hn::Add(phases, step);
        });
    }
    simd::HWY_NAMESPACE::TailLanes(dd, k, count, [&](auto d1, int at) {
        const hn::RebindToSigned<decltype(d1)> d1i;
        span(d1, table, smooth, hn::Set(d1i, static_cast<int64_t>(phase + static_cast<uint64_t>(at) * increment)),
             out + at);
    });
}

}  // namespace HWY_NAMESPACE
}  // namespace stepkernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace stepkernels {

HWY_EXPORT(ReadStretch);

void readStretch(const float* table, bool smooth, uint64_t phase, uint64_t increment, int count, float* out) {
    HWY_DYNAMIC_DISPATCH(ReadStretch)(table, smooth, phase, increment, count, out);
}

}  // namespace stepkernels
#endif
