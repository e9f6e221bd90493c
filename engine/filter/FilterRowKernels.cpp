// Compiled once per instruction set by Highway's foreach_target; the entry points dispatch to the
// best one the processor offers.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/filter/FilterRowKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cmath>

#include "engine/filter/FilterRowKernels.h"
#include "engine/filter/FilterTables.h"
#include "engine/simd/Loops-inl.h"
#include "engine/simd/TableReads-inl.h"
#include "engine/fx/StateVariableFilter.h"

#ifndef ZELVO_FILTER_ROW_KERNELS_ONCE
#define ZELVO_FILTER_ROW_KERNELS_ONCE
namespace filterrowkernels {
namespace {

// A 32-point curve as the start and end points of its 31 segments, padded (see engine/simd/TableReads-inl.h),
// for in-register picks instead of gathers.
struct Curve32 {
    alignas(64) float start[32] = {};
    alignas(64) float end[32] = {};
    const float* points;
    explicit Curve32(const float* table) : points(table) {
        for (int k = 0; k < 31; ++k) start[k] = table[k], end[k] = table[k + 1];
    }
};
// Built when the library loads, from constant data.
const Curve32 kRed(scorpio::kRedFeedback), kBlackLp2(scorpio::kBlackLp2Feedback), kBlack(scorpio::kBlackFeedback),
    kResonance(scorpio::kResonanceCurve), kLevelByResonance(scorpio::kLevelByResonance),
    kLevelByCutoff(scorpio::kLevelByCutoff), kPerfecto(ladder::kPerfectoResonance), kAcido(ladder::kAcidoResonance),
    kLp4Level(ladder::kLp4Level), kBp4Level(ladder::kBp4Level);

// A table of up to 129 points in the same form, for the cutoff tables and Scorpio's top-of-range
// weight: with 16 lanes a pick takes four two-register permutes where a gather would take two
// slow microcoded loads per endpoint.
struct Table128 {
    alignas(64) float start[128] = {};
    alignas(64) float end[128] = {};
    const float* points;
    Table128(const float* table, int size) : points(table) {
        for (int k = 0; k + 1 < size && k < 128; ++k) start[k] = table[k], end[k] = table[k + 1];
    }
};
const Table128 kLadderCutoff(ladder::kCutoffTable, ladder::kCutoffPoints),
    kSvfCutoff(StateVariableFilter::kCutoffTable, StateVariableFilter::kCutoffPoints),
    kTopWeight(scorpio::kTopOfRangeWeight, 128);

// The padded form of a ladder's 32-point table, when it has one.
const Curve32* ladderCurve(const float* table) {
    for (const Curve32* c : {&kPerfecto, &kAcido, &kLp4Level, &kBp4Level})
        if (c->points == table) return c;
    return nullptr;
}

// ---- The shaper filter's fold-back: a sine per sub-sample.
//
// The sine of a float t in [2^-12, 120) as the C library (glibc 2.36) works it out in double:
// n, the nearest number of quarter turns, from t 2^24 / (pi / 2); the remainder x = t - n pi/2;
// a degree-7 odd polynomial of x (n even) or a degree-8 even one (n odd), negated for n mod 4 of
// 2 and 3; rounded to float once. The library fuses its products and sums; here the remainder
// is exact without fusing (n pi/2 in two parts: n times the high part is exact and its difference
// to t is exact, n times the 2-bit low part is exact, so one rounding remains) and the
// polynomials are evaluated unfused, so that every instruction set rounds alike. Checked against
// the library over every positive float below 120: the same bits for all 1.12e9 of them.
// Smaller t is its own sine; 120 and above (and infinity) go to the library.
constexpr double kQuarterTurnsPerUnit = 0x1.45F306DC9C883p+23;  // 2^24 / (pi / 2)
constexpr double kHalfPiHigh = 0x1.921fb54442dp+0, kHalfPiLow = 0x1.8p-48;  // sum: pi / 2 in double
constexpr double kSin1 = -0x1.555545995a603p-3, kSin2 = 0x1.1107605230bc4p-7, kSin3 = -0x1.994eb3774cf24p-13;
constexpr double kCos1 = -0x1.ffffffd0c621cp-2, kCos2 = 0x1.55553e1068f19p-5, kCos3 = -0x1.6c087e89a359dp-10,
                 kCos4 = 0x1.99343027bf8c3p-16;
constexpr float kFoldScale = 3.846f;
constexpr float kTinySine = 0x1p-12f, kLargeSine = 120.0f;

float foldbackOne(float y) {
    if (y > 0.0f) return std::sin(kFoldScale * y);
    return y < -1.0f ? -1.0f : y;
}

}  // namespace
}  // namespace filterrowkernels
#endif

HWY_BEFORE_NAMESPACE();
namespace filterrowkernels {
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
    namespace hs = simd::HWY_NAMESPACE;
    const hn::ScalableTag<float> d;
    int t = hs::WholeVectors<4>(d, 0, count, [&](int at) { span<4>(d, h, taps, u, at, out); });
    t = hs::WholeVectors(d, t, count, [&](int at) { span<1>(d, h, taps, u, at, out); });
    hs::TailLanes(d, t, count, [&](auto d1, int at) { span<1>(d1, h, taps, u, at, out); });
}

// The library's sine of t (see kQuarterTurnsPerUnit) before its rounding to float.
template <class DD>
HWY_INLINE hn::Vec<DD> sineInDouble(DD dd, hn::Vec<DD> t) {
    using V = hn::Vec<DD>;
    const auto set = [dd](double v) { return hn::Set(dd, v); };
    const V r = hn::Mul(t, set(kQuarterTurnsPerUnit));
    const V n = hn::Floor(hn::Mul(hn::Add(hn::Trunc(r), set(0x1p23)), set(0x1p-24)));
    const V x = hn::Sub(hn::Sub(t, hn::Mul(n, set(kHalfPiHigh))), hn::Mul(n, set(kHalfPiLow)));
    const V quarter = hn::Sub(n, hn::Mul(hn::Floor(hn::Mul(n, set(0.25))), set(4.0)));  // n mod 4
    const auto odd = hn::Or(hn::Eq(quarter, set(1.0)), hn::Eq(quarter, set(3.0)));
    // Both polynomials in one form, A P + (B K + E), their terms picked per lane:
    // sine (n even): A = x^7, P = x^2 s3 + s2, B = x^3, K = s1, E = x;
    // cosine (n odd): A = x^6, P = x^2 c4 + c3, B = x^4, K = c2, E = x^2 c1 + 1.
    const auto pick = [odd](V forCosine, V forSine) { return hn::IfThenElse(odd, forCosine, forSine); };
    const V x2 = hn::Mul(x, x);
    const V b = hn::Mul(x2, pick(x2, x));
    const V a = hn::Mul(b, x2);
    const V p = hn::Add(hn::Mul(x2, pick(set(kCos4), set(kSin3))), pick(set(kCos3), set(kSin2)));
    const V e = pick(hn::Add(hn::Mul(x2, set(kCos1)), set(1.0)), x);
    const V y = hn::Add(hn::Mul(a, p), hn::Add(hn::Mul(b, pick(set(kCos2), set(kSin1))), e));
    return hn::IfThenElse(hn::Ge(quarter, set(2.0)), hn::Neg(y), y);
}

template <class DD>
HWY_INLINE void foldbackSpan(DD dd, float* HWY_RESTRICT x, int i) {
    const hn::Rebind<float, DD> df;
    const auto y = hn::LoadU(df, x + i);
    const auto t = hn::Mul(y, hn::Set(df, kFoldScale));
    auto sine = hn::DemoteTo(df, sineInDouble(dd, hn::PromoteTo(dd, t)));
    sine = hn::IfThenElse(hn::Lt(t, hn::Set(df, kTinySine)), t, sine);
    const auto positive = hn::Gt(y, hn::Zero(df));
    const auto below = hn::IfThenElse(hn::Lt(y, hn::Set(df, -1.0f)), hn::Set(df, -1.0f), y);
    hn::StoreU(hn::IfThenElse(positive, sine, below), df, x + i);
    // Past the polynomials' range (rare: a loud input driven hard): the library's own sine.
    if (!hn::AllFalse(df, hn::AndNot(hn::Lt(t, hn::Set(df, kLargeSine)), positive))) {
        alignas(64) float in[hn::MaxLanes(df)];
        hn::Store(y, df, in);
        for (size_t l = 0; l < hn::Lanes(df); ++l)
            if (!(kFoldScale * in[l] < kLargeSine)) x[i + int(l)] = foldbackOne(in[l]);
    }
}

void Foldback(float* HWY_RESTRICT x, int count) {
    simd::HWY_NAMESPACE::ForEachSpan(hn::ScalableTag<double>(), count, [&](auto dd, int i) { foldbackSpan(dd, x, i); });
}

// The start and end points of segments k of a Table128, picked in registers with 16 lanes of
// AVX-512, else read as neighbours.
template <class D, class VI>
HWY_INLINE void pickSegments128(D d, const Table128& t, VI k, hn::Vec<D>& a, hn::Vec<D>& b) {
    if constexpr (simd::HWY_NAMESPACE::kPicks128<D>) {
        simd::HWY_NAMESPACE::PickSegments128(d, t.start, t.end, k, a, b);
        return;
    }
    simd::HWY_NAMESPACE::GatherNeighbours(d, t.points, k, a, b);
}

// The same for a Curve32.
template <class D, class VI>
HWY_INLINE void pickSegments32(D d, const Curve32& c, VI k, hn::Vec<D>& a, hn::Vec<D>& b) {
    a = simd::HWY_NAMESPACE::PickSegment(d, c.start, 31, k);
    b = simd::HWY_NAMESPACE::PickSegment(d, c.end, 31, k);
}

// How a reader blends the two points around x: a + (b - a) f (filterTableRead, FilterKernel.h)
// or a (1 - f) + b f (lookupTable, BlockKernels.h).
enum class Blend { Step, Mix };

// A table of `size` points read at x held to 0..1 (NaN as 0), the last point at 1; the segment's
// points are picked in registers from a 32-point curve's padded segments, or gathered.
template <Blend B, class D>
HWY_INLINE hn::Vec<D> tableRead(D d, const float* HWY_RESTRICT table, int size, const Curve32* curve, hn::Vec<D> x,
                                const Table128* wide = nullptr) {
    namespace hs = simd::HWY_NAMESPACE;
    const auto p = hs::ClampedPointAt(d, size, hs::Unit(d, x));
    hn::Vec<D> a, b;
    if (wide) {
        pickSegments128(d, *wide, p.k, a, b);
    } else if (curve) {
        pickSegments32(d, *curve, p.k, a, b);
    } else {
        simd::HWY_NAMESPACE::GatherNeighbours(d, table, p.k, a, b);
    }
    const auto y = B == Blend::Step ? hs::BlendStep(a, b, p.f) : hs::BlendMix(d, a, b, p.f);
    return hn::IfThenElse(p.atEnd, hn::Set(d, table[size - 1]), y);
}

template <Blend B, class D>
HWY_INLINE hn::Vec<D> curveRead(D d, const Curve32& curve, hn::Vec<D> x) {
    return tableRead<B>(d, curve.points, 32, &curve, x);
}

// Lanes(d) frames from frame i, as the scalar coefficients() of ScorpioFilter.cpp work them out.
template <class D>
HWY_INLINE void scorpioSpan(D d, int mode, const float* cutoff, const float* resonance, float rateScale, float* gOut,
                            float* kOut, float* k2Out, float* levelOut, int i) {
    using namespace scorpio;
    using V = hn::Vec<D>;
    const V c = hn::LoadU(d, cutoff + i), q = hn::LoadU(d, resonance + i);
    const V one = hn::Set(d, 1.0f);
    const auto read32 = [&](const Curve32& curve, V x) { return curveRead<Blend::Step>(d, curve, x); };
    // The feedback of a curve whose read at c is cc: blends from the curve's top value at q = 0.
    const auto feedback = [&](const Curve32& curve, V cc, V qq) {
        return hn::Mul(hn::Add(hn::Mul(cc, qq), hn::Mul(hn::Sub(one, qq), hn::Set(d, curve.points[31]))),
                       read32(kResonance, qq));
    };
    const auto boost = [&](V k, V g) { return hn::Add(hn::Div(k, hn::Sub(one, g)), k); };
    const V scaled = hn::Mul(tableRead<Blend::Step>(d, StateVariableFilter::kCutoffTable,
                                                    StateVariableFilter::kCutoffPoints, nullptr, c, &kSvfCutoff),
                             hn::Set(d, rateScale));
    const V top = hn::Set(d, StateVariableFilter::kMaxCoefficient);
    const V g = hn::IfThenElse(hn::Lt(top, scaled), top, scaled);  // std::min's comparison
    V k = hn::Zero(d), k2 = hn::Zero(d);
    switch (mode) {
    case RedLP2:
    case RedLP4: k = feedback(kRed, read32(kRed, c), q); break;
    case BlackLP2: k = feedback(kBlackLp2, read32(kBlackLp2, c), q); break;
    case BlackLP4: k = feedback(kBlack, read32(kBlack, c), q); break;
    case BlackHP4: {
        const V w = tableRead<Blend::Step>(d, kTopOfRangeWeight, 128, nullptr, c, &kTopWeight);
        k = feedback(kBlack, read32(kBlack, c), hn::Add(hn::Mul(hn::Sub(one, w), q), hn::Mul(hn::Set(d, 0.62f), w)));
        break;
    }
    case BlackBP4: {
        const V cc = read32(kBlack, c);
        const V w = tableRead<Blend::Step>(d, kTopOfRangeWeight, 128, nullptr, c, &kTopWeight);
        k = feedback(kBlack, cc, q);
        k2 = boost(feedback(kBlack, cc, hn::Mul(hn::Set(d, 0.62f), w)), g);
        break;
    }
    default: break;
    }
    k = boost(k, g);
    const V v = read32(filterrowkernels::kLevelByResonance, q);
    hn::StoreU(g, d, gOut + i);
    hn::StoreU(k, d, kOut + i);
    hn::StoreU(k2, d, k2Out + i);
    hn::StoreU(hn::Add(hn::Mul(read32(filterrowkernels::kLevelByCutoff, c), v), hn::Sub(one, v)), d, levelOut + i);
}

template <class D>
HWY_INLINE void ladderSpan(D d, const float* cutoff, const float* resonance, float scale, bool scaled,
                           const LadderShape& shape, const Curve32* resonanceCurve, const Curve32* levelCurve,
                           float* pOut, float* kOut, float* rOut, float* gainOut, int i) {
    using V = hn::Vec<D>;
    const V c = hn::LoadU(d, cutoff + i), q = hn::LoadU(d, resonance + i), one = hn::Set(d, 1.0f);
    V f = tableRead<Blend::Mix>(d, ladder::kCutoffTable, ladder::kCutoffPoints, nullptr, c, &kLadderCutoff);
    if (scaled) {
        const V x = hn::Mul(f, hn::Set(d, scale));
        f = hn::IfThenElse(hn::Lt(one, x), one, x);  // std::min's comparison
    }
    const V p = hn::Mul(f, hn::Sub(hn::Set(d, 1.8f), hn::Mul(hn::Set(d, 0.8f), f)));
    const V t = hn::Mul(hn::Sub(one, p), hn::Set(d, 1.386249f));
    const V u = hn::Add(hn::Set(d, 12.0f), hn::Mul(t, t));
    const V six = hn::Mul(hn::Set(d, 6.0f), t);
    const V scaleRead = tableRead<Blend::Mix>(d, shape.resonanceScale, 32, resonanceCurve, c);
    const V r = hn::Mul(hn::Mul(hn::Mul(scaleRead, q), hn::Set(d, shape.resonanceFactor)), hn::Add(u, six));
    V gain;
    if (shape.level) {
        const V level = tableRead<Blend::Mix>(d, shape.level, 32, levelCurve, hn::Mul(c, hn::Set(d, shape.levelScale)));
        gain = hn::Mul(hn::Sub(hn::Add(hn::Mul(level, q), one), q), hn::Sub(one, hn::Mul(hn::Set(d, 0.75f), q)));
    } else {
        gain = hn::Sub(one, hn::Mul(hn::Set(d, shape.gainSlope), q));
    }
    hn::StoreU(p, d, pOut + i);
    if (kOut) hn::StoreU(hn::Sub(hn::Mul(hn::Set(d, 2.0f), p), one), d, kOut + i);
    hn::StoreU(hn::Div(r, hn::Sub(u, six)), d, rOut + i);
    hn::StoreU(gain, d, gainOut + i);
}

void LadderCoefficients(int n, const float* HWY_RESTRICT cutoff, const float* HWY_RESTRICT resonance, int sampleRate,
                        const LadderShape& shape, float* HWY_RESTRICT p, float* HWY_RESTRICT k, float* HWY_RESTRICT r,
                        float* HWY_RESTRICT gain) {
    // Below 44100 Hz the top of the table lies above the Nyquist frequency, where p(f) would turn
    // back down and close the filter again: it is held at the top instead.
    const bool scaled = sampleRate != 44100;
    const float scale = 44100.0f / float(sampleRate);
    const Curve32* resonanceCurve = ladderCurve(shape.resonanceScale);
    const Curve32* levelCurve = shape.level ? ladderCurve(shape.level) : nullptr;
    simd::HWY_NAMESPACE::ForEachSpan(hn::ScalableTag<float>(), n, [&](auto d, int i) {
        ladderSpan(d, cutoff, resonance, scale, scaled, shape, resonanceCurve, levelCurve, p, k, r, gain, i);
    });
}

bool SteadyRows(int n, const float* HWY_RESTRICT a, const float* HWY_RESTRICT b) {
    if (n < 2) return true;
    const hn::ScalableTag<float> d;
    const auto a0 = hn::Set(d, a[0]), b0 = hn::Set(d, b[0]);
    // A frame holds when both rows equal their first frame (NaN never does).
    return simd::HWY_NAMESPACE::AllVectorsThenScalars(
        d, 1, n,
        [&](int i) { return hn::AllTrue(d, hn::And(hn::Eq(hn::LoadU(d, a + i), a0), hn::Eq(hn::LoadU(d, b + i), b0))); },
        [&](int i) { return a[i] == a[0] && b[i] == b[0]; });
}

void ScorpioCoefficients(int mode, int n, const float* HWY_RESTRICT cutoff, const float* HWY_RESTRICT resonance,
                         float rateScale, float* HWY_RESTRICT g, float* HWY_RESTRICT k, float* HWY_RESTRICT k2,
                         float* HWY_RESTRICT level) {
    simd::HWY_NAMESPACE::ForEachSpan(hn::ScalableTag<float>(), n, [&](auto d, int i) {
        scorpioSpan(d, mode, cutoff, resonance, rateScale, g, k, k2, level, i);
    });
}

}  // namespace HWY_NAMESPACE
}  // namespace filterrowkernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace filterrowkernels {

HWY_EXPORT(Fir);
HWY_EXPORT(ScorpioCoefficients);
HWY_EXPORT(LadderCoefficients);
HWY_EXPORT(Foldback);
HWY_EXPORT(SteadyRows);

void foldback(float* x, int count) { HWY_DYNAMIC_DISPATCH(Foldback)(x, count); }

void ladderCoefficients(int n, const float* cutoff, const float* resonance, int sampleRate, const LadderShape& shape,
                        float* p, float* k, float* r, float* gain) {
    HWY_DYNAMIC_DISPATCH(LadderCoefficients)(n, cutoff, resonance, sampleRate, shape, p, k, r, gain);
}

bool steadyRows(int n, const float* a, const float* b) { return HWY_DYNAMIC_DISPATCH(SteadyRows)(n, a, b); }

void fir(const float* h, int taps, const float* u, int count, float* out) {
    HWY_DYNAMIC_DISPATCH(Fir)(h, taps, u, count, out);
}

void scorpioCoefficients(int mode, int n, const float* cutoff, const float* resonance, float rateScale, float* g,
                         float* k, float* k2, float* level) {
    HWY_DYNAMIC_DISPATCH(ScorpioCoefficients)(mode, n, cutoff, resonance, rateScale, g, k, k2, level);
}

}  // namespace filterrowkernels
#endif
