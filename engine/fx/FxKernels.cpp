// Compiled once per instruction set by Highway's foreach_target; the entry points at the end
// dispatch to the best one the processor offers.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/fx/FxKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/TableLanes-inl.h"
#include "engine/fx/FxKernels.h"
#include "engine/fx/eq/EqualizerTables.h"

#ifndef ZELVO_FX_KERNELS_ONCE
#define ZELVO_FX_KERNELS_ONCE
namespace fxkernels {
namespace {

// The soft-clip curve's segment ends as two tables indexed by segment (start and end point),
// padded to 32 entries (see TableLanes-inl.h), for in-register picks.
constexpr int kSegments = kSoftClipPoints - 1;
struct SegmentTables {
    alignas(64) float start[32] = {};
    alignas(64) float end[32] = {};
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
        const auto a = tablelanes::HWY_NAMESPACE::PickSegment(df, kSegmentTables.start, kSegments, j);
        const auto b = tablelanes::HWY_NAMESPACE::PickSegment(df, kSegmentTables.end, kSegments, j);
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
