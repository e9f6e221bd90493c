// Compiled once per instruction set by Highway's foreach_target; renderShape dispatches to the
// best one the processor offers.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/lfo/LfoKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cmath>

#include "engine/lfo/LfoKernels.h"
#include "engine/simd/Loops-inl.h"

#ifndef ZELVO_LFO_KERNELS_ONCE
#define ZELVO_LFO_KERNELS_ONCE
namespace lfokernels {
namespace {

constexpr int kPoints = 4096;

// (1 - cos(2 pi x)) / 2 over one cycle, read with linear interpolation: within 3e-7 of the
// function and a third of its cost per sample. Built when the library loads; the guard point
// closes the cycle.
struct RaisedSine {
    float table[kPoints + 1];
    RaisedSine() {
        for (int i = 0; i <= kPoints; ++i)
            table[i] = static_cast<float>((1.0 - std::cos(6.283185307179586 * i / kPoints)) * 0.5);
    }
};
const RaisedSine kRaisedSine;

}  // namespace
}  // namespace lfokernels
#endif

HWY_BEFORE_NAMESPACE();
namespace lfokernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Table position of phases x: index j = int(x 4096) held to 4095 and the fraction float(y - j).
template <class DD>
struct Position {
    hn::Vec<hn::Rebind<int32_t, DD>> j;
    hn::Vec<hn::Rebind<float, DD>> f;
};

template <class DD>
HWY_INLINE Position<DD> position(DD dd, hn::Vec<DD> x) {
    const hn::Rebind<int32_t, DD> di;
    const hn::Rebind<float, DD> df;
    const auto y = hn::Mul(x, hn::Set(dd, double(kPoints)));
    const auto j = hn::Min(hn::DemoteTo(di, y), hn::Set(di, kPoints - 1));
    return {j, hn::DemoteTo(df, hn::Sub(y, hn::PromoteTo(dd, j)))};
}

// The adjacent table entries table[k] and table[k + 1] at each lane's index k. With AVX2 and
// better, the lanes of a slow LFO mostly fall on a few neighbouring entries: then one load of
// twice the lanes from the first lane's entry on and two lane shuffles fetch them (the same
// values, far cheaper than a gather). Otherwise one 64-bit gather fetches both; older
// instruction sets read one lane at a time.
template <class DD, class VI>
HWY_INLINE void readTwo(DD dd, const float* table, VI index, hn::Vec<hn::Rebind<float, DD>>& first,
                        hn::Vec<hn::Rebind<float, DD>>& second) {
    const hn::Rebind<float, DD> df;
#if HWY_TARGET <= HWY_AVX2
    if constexpr (hn::MaxLanes(df) >= 4) {
        const hn::Rebind<int32_t, DD> d32;
        const hn::Twice<decltype(df)> dw;
        const hn::Twice<decltype(d32)> dw32;
        constexpr int kWindow = static_cast<int>(hn::MaxLanes(dw));
        // The window stays inside the table and its guard point (entry kPoints).
        const int from = std::clamp(hn::GetLane(index), 0, kPoints + 1 - kWindow);
        const auto k = hn::Sub(index, hn::Set(d32, from));
        if (hn::AllTrue(d32, hn::And(hn::Gt(k, hn::Set(d32, -1)), hn::Lt(k, hn::Set(d32, kWindow - 1))))) {
            const auto window = hn::LoadU(dw, table + from);
            const auto k1 = hn::Add(k, hn::Set(d32, 1));
            first = hn::LowerHalf(df, hn::TableLookupLanes(window, hn::IndicesFromVec(dw, hn::ZeroExtendVector(dw32, k))));
            second = hn::LowerHalf(df, hn::TableLookupLanes(window, hn::IndicesFromVec(dw, hn::ZeroExtendVector(dw32, k1))));
            return;
        }
    }
    const hn::RebindToUnsigned<DD> du;
    const hn::RebindToSigned<DD> di;
    const hn::Rebind<uint32_t, DD> du32;
    // k is any float of the table, not a 64-bit boundary, so the gather runs over bytes.
    const auto offsets = hn::ShiftLeft<2>(hn::PromoteTo(di, index));
    const auto pairs = hn::GatherOffset(du, reinterpret_cast<const uint64_t*>(table), offsets);
    first = hn::BitCast(df, hn::TruncateTo(du32, pairs));
    second = hn::BitCast(df, hn::TruncateTo(du32, hn::ShiftRight<32>(pairs)));
#else
    (void)dd;
    constexpr size_t kMax = hn::MaxLanes(hn::Rebind<float, DD>());
    alignas(64) int32_t k[kMax];
    alignas(64) float a[kMax];
    alignas(64) float b[kMax];
    hn::Store(index, hn::RebindToSigned<decltype(df)>(), k);
    for (size_t lane = 0; lane < hn::Lanes(df); ++lane) {
        a[lane] = table[k[lane]];
        b[lane] = table[k[lane] + 1];
    }
    first = hn::Load(df, a);
    second = hn::Load(df, b);
#endif
}

// A table of 4096 points and a copy of the first (an oscillator wave, the raised sine) at the
// position: t[j] + (t[j + 1] - t[j]) x f.
template <class DD>
HWY_INLINE hn::Vec<hn::Rebind<float, DD>> readWave(DD dd, const float* table, const Position<DD>& p) {
    const hn::Rebind<float, DD> df;
    hn::Vec<decltype(df)> value, next;
    readTwo(dd, table, p.j, value, next);
    return hn::Add(value, hn::Mul(hn::Sub(next, value), p.f));
}

template <class DD>
HWY_INLINE hn::Vec<hn::Rebind<float, DD>> readSine(DD dd, const Position<DD>& p) {
    return readWave(dd, kRaisedSine.table, p);
}

// Lanes(dd) samples from sample i, of the form kForm (b's form).
template <Form kForm, class DD>
HWY_INLINE void span(DD dd, const ShapeBlock& b, int i) {
    const hn::Rebind<float, DD> df;
    using VF = hn::Vec<decltype(df)>;
    const auto x = hn::LoadU(dd, b.phases + i);
    const VF half = hn::Set(df, 0.5f), one = hn::Set(df, 1.0f), two = hn::Set(df, 2.0f);
    VF s;
    switch (kForm) {
    case Form::kSine: {
        const VF mm = hn::LoadU(df, b.morph + i);
        const VF xf = hn::DemoteTo(df, x);
        const VF sine = readSine(dd, position(dd, x));
        // Toward a square above morph 0.5: the sine steepened and clipped.
        const VF g = hn::Mul(two, hn::Sub(mm, half));
        const VF steep = hn::Add(hn::Mul(hn::Mul(hn::Mul(hn::Set(df, 10.0f), g), g), g), one);
        VF v = hn::Mul(steep, hn::Sub(sine, half));
        const VF low = hn::Set(df, -0.5f);
        v = hn::IfThenElse(hn::Lt(v, low), low, hn::IfThenElse(hn::Lt(half, v), half, v));
        const VF square = hn::Add(v, half);
        // Toward a triangle below.
        const VF tri = hn::IfThenElse(hn::Le(xf, half), hn::Mul(two, xf), hn::Mul(two, hn::Sub(one, xf)));
        const VF t = hn::Mul(two, mm);
        const VF blend = hn::Add(hn::Mul(hn::Sub(one, t), tri), hn::Mul(t, sine));
        s = hn::IfThenElse(hn::Gt(mm, half), square, blend);
        break;
    }
    case Form::kTriangle: {
        const VF mm = hn::LoadU(df, b.morph + i);
        const VF xf = hn::DemoteTo(df, x);
        const auto falling = hn::Or(hn::Gt(xf, mm), hn::Eq(mm, hn::Zero(df)));
        s = hn::IfThenElse(falling, hn::Div(hn::Sub(one, xf), hn::Sub(one, mm)), hn::Div(xf, mm));
        break;
    }
    case Form::kSquare: {
        const VF mm = hn::LoadU(df, b.morph + i);
        const VF xf = hn::DemoteTo(df, x);
        const VF width = hn::Add(hn::Mul(mm, hn::Set(df, 0.98f)), hn::Set(df, 0.01f));
        s = hn::IfThenElseZero(hn::Le(xf, width), one);
        break;
    }
    case Form::kWave: {
        const Position<DD> p = position(dd, x);
        const VF a = readWave(dd, b.waveA, p);
        const VF c = readWave(dd, b.waveB, p);
        const VF h = hn::Set(df, b.blend);
        s = hn::Mul(hn::Add(hn::Add(hn::Mul(hn::Sub(one, h), a), hn::Mul(h, c)), one), half);
        break;
    }
    case Form::kWaveOne:
        s = hn::Mul(hn::Add(readWave(dd, b.waveA, position(dd, x)), one), half);
        break;
    default:
        s = half;
        break;
    }
    VF o = hn::Mul(hn::Sub(hn::Add(s, hn::LoadU(df, b.sym + i)), one), hn::Set(df, b.amplitude));
    if (b.gains != nullptr)
        o = hn::Mul(o, hn::LoadU(df, b.gains + i));
    hn::StoreU(o, df, b.out + i);
}

template <Form kForm>
HWY_INLINE void render(const ShapeBlock& b) {
    namespace hs = simd::HWY_NAMESPACE;
    const hn::ScalableTag<double> dd;
    int i = 0;
    // Below AVX2 the wavetable forms run one lane at a time: there the reads of their two
    // tables through memory cost more than the lanes save.
    if (HWY_TARGET <= HWY_AVX2 || (kForm != Form::kWave && kForm != Form::kWaveOne))
        i = hs::WholeVectors(dd, 0, b.count, [&](int at) { span<kForm>(dd, b, at); });
    hs::TailLanes(dd, i, b.count, [&](auto d1, int at) { span<kForm>(d1, b, at); });
}

void RenderShape(const ShapeBlock& block) {
    // A copy the output's stores cannot alias: its fields stay in registers. The form is
    // picked once per stretch, not per group of samples.
    const ShapeBlock b = block;
    switch (b.form) {
    case Form::kSine: render<Form::kSine>(b); break;
    case Form::kTriangle: render<Form::kTriangle>(b); break;
    case Form::kSquare: render<Form::kSquare>(b); break;
    case Form::kWave: render<Form::kWave>(b); break;
    case Form::kWaveOne: render<Form::kWaveOne>(b); break;
    default: render<Form::kHalf>(b); break;
    }
}

void FillRamp(double* HWY_RESTRICT xs, int count, double x, double inc) {
    const hn::ScalableTag<double> dd;
    const int step = static_cast<int>(hn::Lanes(dd));
    const auto start = hn::Set(dd, x), increment = hn::Set(dd, inc);
    auto m = hn::Iota(dd, 0.0);
    simd::HWY_NAMESPACE::VectorsThenScalars(
        dd, count,
        [&](int i) {
            hn::StoreU(hn::Add(start, hn::Mul(m, increment)), dd, xs + i);
            m = hn::Add(m, hn::Set(dd, static_cast<double>(step)));
        },
        [&](int i) { xs[i] = x + static_cast<double>(i) * inc; });
}

}  // namespace HWY_NAMESPACE
}  // namespace lfokernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lfokernels {

HWY_EXPORT(RenderShape);
HWY_EXPORT(FillRamp);

void renderShape(const ShapeBlock& b) { HWY_DYNAMIC_DISPATCH(RenderShape)(b); }

void fillRamp(double* xs, int count, double x, double inc) { HWY_DYNAMIC_DISPATCH(FillRamp)(xs, count, x, inc); }

}  // namespace lfokernels
#endif
