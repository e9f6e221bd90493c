// Compiled once per instruction set by Highway's foreach_target; the entry points at the end
// dispatch to the best one the processor offers.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/fx/FxKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/fx/FxKernels.h"
#include "engine/fx/eq/EqualizerTables.h"

#ifndef ZELVO_FX_KERNELS_ONCE
#define ZELVO_FX_KERNELS_ONCE
namespace fxkernels {
namespace {

// The soft-clip curve's segment ends as two tables indexed by segment (start and end point),
// padded to whole vectors of up to 16 lanes, for in-register lookups.
constexpr int kSegments = kSoftClipPoints - 1;
constexpr int kPadded = 32;
struct SegmentTables {
    alignas(64) float start[kPadded] = {};
    alignas(64) float end[kPadded] = {};
    SegmentTables() {
        for (int k = 0; k < kSegments; ++k) {
            start[k] = kSoftClipCurve[k];
            end[k] = kSoftClipCurve[k + 1];
        }
    }
};
// Built when the library loads (from constant data), so the audio thread meets no guard.
const SegmentTables kSegmentTables;

}  // namespace
}  // namespace fxkernels
#endif

HWY_BEFORE_NAMESPACE();
namespace fxkernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// table[j] for j in 0 .. kSegments - 1: with 8 or more lanes the table sits in a few registers
// and each lane picks from them; narrower vectors gather.
template <class D, class VI>
HWY_INLINE hn::Vec<D> segmentPoint(D df, const float* HWY_RESTRICT table, VI j) {
    constexpr size_t N = hn::MaxLanes(D());
    if constexpr (N >= 8 && N <= kPadded) {
        const hn::RebindToSigned<D> di;
        constexpr int kChunks = int((kSegments + N - 1) / N);
        const auto idx = hn::IndicesFromVec(df, hn::And(j, hn::Set(di, int32_t(N - 1))));
        auto r = hn::TableLookupLanes(hn::Load(df, table), idx);
        for (int c = 1; c < kChunks; ++c) {
            const auto inChunk = hn::RebindMask(df, hn::Gt(j, hn::Set(di, int32_t(c * N) - 1)));
            r = hn::IfThenElse(inChunk, hn::TableLookupLanes(hn::Load(df, table + c * N), idx), r);
        }
        return r;
    } else {
        return hn::GatherIndex(df, table, j);
    }
}

void SoftClipStage(int n, const float* HWY_RESTRICT volume, float outputGain, float* HWY_RESTRICT left,
                   float* HWY_RESTRICT right) {
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const int lanes = int(hn::Lanes(df));
    const auto zero = hn::Zero(df), one = hn::Set(df, 1.0f), half = hn::Set(df, 0.5f);
    const auto points = hn::Set(df, float(kSoftClipPoints - 1));
    const auto lastSegment = hn::Set(di, kSoftClipPoints - 2);
    const auto fifth = hn::Set(df, 0.2f), gain = hn::Set(df, outputGain);
    const auto clip = [&](decltype(zero) drive, float* p) {
        const auto in = hn::Add(hn::Mul(drive, hn::LoadU(df, p)), half);
        // NaN fails both comparisons and lands on 0.
        const auto x = hn::IfThenElse(hn::Gt(in, zero), hn::IfThenElse(hn::Lt(in, one), in, one), zero);
        const auto pos = hn::Mul(x, points);
        const auto j = hn::Min(hn::ConvertTo(di, pos), lastSegment);
        const auto f = hn::Sub(pos, hn::ConvertTo(df, j));
        const auto a = segmentPoint(df, kSegmentTables.start, j);
        const auto b = segmentPoint(df, kSegmentTables.end, j);
        hn::StoreU(hn::Mul(hn::Add(hn::Mul(a, hn::Sub(one, f)), hn::Mul(b, f)), gain), df, p);
    };
    int i = 0;
    for (; i + lanes <= n; i += lanes) {
        const auto drive = hn::Mul(fifth, hn::LoadU(df, volume + i));
        clip(drive, left + i);
        clip(drive, right + i);
    }
    for (; i < n; ++i) {
        const float drive = 0.2f * volume[i];
        left[i] = softClip(drive * left[i] + 0.5f) * outputGain;
        right[i] = softClip(drive * right[i] + 0.5f) * outputGain;
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace fxkernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fxkernels {

HWY_EXPORT(SoftClipStage);

void softClipStage(int n, const float* volume, float outputGain, float* left, float* right) {
    HWY_DYNAMIC_DISPATCH(SoftClipStage)(n, volume, outputGain, left, right);
}

}  // namespace fxkernels
#endif
