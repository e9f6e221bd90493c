// Compiled once per instruction set by Highway's foreach_target; the entry points at the end
// dispatch to the best one the processor offers.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/fx/FxKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/PitchTables.h"
#include "engine/simd/Loops-inl.h"
#include "engine/simd/TableReads-inl.h"
#include "engine/fx/FxKernels.h"
#include "engine/fx/eq/EqualizerTables.h"

#ifndef ZELVO_FX_KERNELS_ONCE
#define ZELVO_FX_KERNELS_ONCE
namespace fxkernels {
namespace {

// The soft-clip curve's segment ends as two tables indexed by segment (start and end point),
// padded to 32 entries (see engine/simd/TableReads-inl.h), for in-register picks.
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
        const auto a = simd::HWY_NAMESPACE::PickSegment(df, kSegmentTables.start, kSegments, j);
        const auto b = simd::HWY_NAMESPACE::PickSegment(df, kSegmentTables.end, kSegments, j);
        hn::StoreU(hn::Mul(hn::Add(hn::Mul(a, hn::Sub(one, f)), hn::Mul(b, f)), gain), df, p);
    };
    simd::HWY_NAMESPACE::VectorsThenScalars(
        df, n,
        [&](int i) {
            const auto drive = hn::Mul(fifth, hn::LoadU(df, volume + i));
            clip(drive, left + i);
            clip(drive, right + i);
        },
        [&](int i) {
            const float drive = 0.2f * volume[i];
            left[i] = softClip(drive * left[i] + 0.5f) * outputGain;
            right[i] = softClip(drive * right[i] + 0.5f) * outputGain;
        });
}

// The curve at x as ShaperComponent reads it: x held to 0..1 (NaN as 0), the last point at 1,
// else points[j] + (points[j + 1] - points[j]) x fraction.
template <class D>
HWY_INLINE hn::Vec<D> curveAt(D d, const CurvePoints& c, hn::Vec<D> x) {
    const hn::RebindToSigned<D> di;
    const auto zero = hn::Zero(d), one = hn::Set(d, 1.0f);
    x = hn::IfThenElse(hn::Gt(x, zero), x, zero);
    x = hn::IfThenElse(hn::Gt(x, one), one, x);
    const auto p = hn::Mul(x, hn::Set(d, float(c.size - 1)));
    const auto j = hn::ConvertTo(di, p);
    const auto lastSegment = hn::Set(di, c.size - 2);
    const auto atEnd = hn::RebindMask(d, hn::Gt(j, lastSegment));
    const auto k = hn::Min(j, lastSegment);
    hn::Vec<D> a, b;
    simd::HWY_NAMESPACE::GatherNeighbours(d, c.points, k, a, b);
    const auto y = hn::Add(a, hn::Mul(hn::Sub(b, a), hn::Sub(p, hn::ConvertTo(d, k))));
    return hn::IfThenElse(atEnd, hn::Set(d, c.points[c.size - 1]), y);
}

// The two curve reads at the positions a silent half of the input leads to (0.5 on the clip line,
// 1 on the negative half), read once per block with the same code as every sample.
template <class D>
struct TubeRests {
    hn::Vec<D> clipAtHalf, negativeAtOne;
    TubeRests(D d, const CurvePoints& clip, const CurvePoints& negative)
        : clipAtHalf(curveAt(d, clip, hn::Set(d, 0.5f))), negativeAtOne(curveAt(d, negative, hn::Set(d, 1.0f))) {}
};

template <class D>
HWY_INLINE void tube(D d, const float* driveCurve, const float* drive, const CurvePoints& clip,
                     const CurvePoints& negative, const TubeRests<D>& rests, float* y, int i) {
    const auto zero = hn::Zero(d);
    const auto v = hn::LoadU(d, y + i);
    const auto g = hn::Add(hn::Mul(hn::Set(d, 180.0f), hn::LoadU(d, driveCurve + i)), hn::Set(d, 1.0f));
    // std::clamp's comparisons: NaN passes through both and lands on 0 in the curve read.
    const auto high = hn::Set(d, 10.0f), low = hn::Set(d, -10.0f);
    const auto upper = hn::IfThenElse(hn::Lt(v, zero), zero, hn::IfThenElse(hn::Lt(high, v), high, v));
    const auto lower = hn::IfThenElse(hn::Lt(v, low), low, hn::IfThenElse(hn::Lt(zero, v), zero, v));
    const auto xa = hn::Add(hn::Mul(upper, g), hn::Set(d, 0.5f));
    const auto xb = hn::Add(hn::Mul(hn::Mul(lower, g), hn::Set(d, 0.25f)), hn::Set(d, 1.0f));
    // A signal keeps its sign over most vectors, so one of the two reads is usually at its rest
    // position in every lane: the gathers are skipped there (same value, the read being per lane).
    const auto a = hn::AllTrue(d, hn::Eq(xa, hn::Set(d, 0.5f))) ? rests.clipAtHalf : curveAt(d, clip, xa);
    const auto b = hn::AllTrue(d, hn::Eq(xb, hn::Set(d, 1.0f))) ? rests.negativeAtOne : curveAt(d, negative, xb);
    const auto out = hn::Div(hn::Mul(hn::Add(a, b), hn::Set(d, 0.42f)),
                             hn::Add(hn::Set(d, 1.0f), hn::LoadU(d, drive + i)));
    hn::StoreU(out, d, y + i);
}

template <class D>
HWY_INLINE void wrappedSpan(D d, const float* table, int size, const float* x, float scale, float after, float* out,
                            int i) {
    const auto v = simd::HWY_NAMESPACE::WrappedRead(d, table, size, hn::Mul(hn::LoadU(d, x + i), hn::Set(d, scale)));
    hn::StoreU(hn::Mul(v, hn::Set(d, after)), d, out + i);
}

void ReadWrapped(int n, const float* HWY_RESTRICT table, int size, const float* HWY_RESTRICT x, float scale,
                 float after, float* HWY_RESTRICT out) {
    simd::HWY_NAMESPACE::ForEachSpan(hn::ScalableTag<float>(), n, [&](auto d, int i) {
        wrappedSpan(d, table, size, x, scale, after, out, i);
    });
}

template <class D>
HWY_INLINE void positionSpan(D d, const float* phase, const float* depth, const float* delay, float* out, int i) {
    const auto c = simd::HWY_NAMESPACE::WrappedRead(d, raisedCosineTable.data(), 256, hn::LoadU(d, phase + i));
    const auto v = hn::Add(hn::Add(hn::Mul(c, hn::LoadU(d, depth + i)), hn::LoadU(d, delay + i)), hn::Set(d, 0.01f));
    // std::clamp's comparisons.
    const auto low = hn::Set(d, 0.01f), high = hn::Set(d, 1.0f);
    hn::StoreU(hn::IfThenElse(hn::Lt(v, low), low, hn::IfThenElse(hn::Lt(high, v), high, v)), d, out + i);
}

// phase and out may be the same buffer.
void ChorusPositions(int n, const float* phase, const float* HWY_RESTRICT depth, const float* HWY_RESTRICT delay,
                     float* out) {
    simd::HWY_NAMESPACE::ForEachSpan(hn::ScalableTag<float>(), n, [&](auto d, int i) {
        positionSpan(d, phase, depth, delay, out, i);
    });
}

template <class D>
HWY_INLINE void quantiseSpan(D d, const float* levels, float* y, int i) {
    const hn::Rebind<double, D> dd;
    const auto q = hn::PromoteTo(dd, hn::LoadU(d, levels + i));
    auto v = hn::Add(hn::Mul(hn::Mul(hn::Set(dd, 2.0), q), hn::PromoteTo(dd, hn::LoadU(d, y + i))), hn::Set(dd, 0.5));
    const auto low = hn::Set(dd, -1.0e15), high = hn::Set(dd, 1.0e15);
    v = hn::IfThenElse(hn::Lt(v, low), low, hn::IfThenElse(hn::Lt(high, v), high, v));  // std::clamp's comparisons
    // Below 2^50 in size: the integer part halved and floored is exactly the shifted integer.
    const auto halved = hn::Floor(hn::Mul(hn::Trunc(v), hn::Set(dd, 0.5)));
    hn::StoreU(hn::DemoteTo(d, hn::Div(halved, q)), d, y + i);
}

void Quantise(int n, const float* HWY_RESTRICT levels, float* HWY_RESTRICT y) {
    // Half vectors of floats: each widens to a full vector of doubles.
    const hn::ScalableTag<double> dd;
    const hn::Rebind<float, decltype(dd)> d;
    simd::HWY_NAMESPACE::ForEachSpan(d, n, [&](auto df, int i) { quantiseSpan(df, levels, y, i); });
}

void TubeShape(int n, const float* HWY_RESTRICT driveCurve, const float* HWY_RESTRICT drive, CurvePoints clip,
               CurvePoints negative, float* HWY_RESTRICT y) {
    const hn::ScalableTag<float> d;
    namespace hs = simd::HWY_NAMESPACE;
    const TubeRests<hn::ScalableTag<float>> rests(d, clip, negative);
    const int i = hs::WholeVectors(d, 0, n, [&](int at) { tube(d, driveCurve, drive, clip, negative, rests, y, at); });
    const hn::CappedTag<float, 1> d1;
    const TubeRests<hn::CappedTag<float, 1>> rests1(d1, clip, negative);
    hs::TailLanes(d, i, n, [&](auto, int at) { tube(d1, driveCurve, drive, clip, negative, rests1, y, at); });
}

}  // namespace HWY_NAMESPACE
}  // namespace fxkernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fxkernels {

HWY_EXPORT(SoftClipStage);
HWY_EXPORT(TubeShape);
HWY_EXPORT(Quantise);

void quantise(int n, const float* levels, float* y) { HWY_DYNAMIC_DISPATCH(Quantise)(n, levels, y); }
HWY_EXPORT(ReadWrapped);
HWY_EXPORT(ChorusPositions);

void readWrapped(int n, const float* table, int size, const float* x, float scale, float after, float* out) {
    HWY_DYNAMIC_DISPATCH(ReadWrapped)(n, table, size, x, scale, after, out);
}

void chorusPositions(int n, const float* phase, const float* depth, const float* delay, float* out) {
    HWY_DYNAMIC_DISPATCH(ChorusPositions)(n, phase, depth, delay, out);
}

void tubeShape(int n, const float* driveCurve, const float* drive, CurvePoints clip, CurvePoints negative, float* y) {
    HWY_DYNAMIC_DISPATCH(TubeShape)(n, driveCurve, drive, clip, negative, y);
}

void softClipStage(int n, const float* volume, float outputGain, float* left, float* right) {
    HWY_DYNAMIC_DISPATCH(SoftClipStage)(n, volume, outputGain, left, right);
}

}  // namespace fxkernels
#endif
