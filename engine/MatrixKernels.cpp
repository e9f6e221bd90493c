// Compiled once per instruction set by Highway's foreach_target; run() dispatches to the best one
// the processor offers.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/MatrixKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/MatrixKernels.h"
#include "engine/simd/Loops-inl.h"

#include <bit>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace matrixkernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// kVectors vectors from sample i: the steps are walked once for all of them, so that the walk
// costs little against the work.
template <int kVectors, class D>
HWY_INLINE void span(D d, const Program& p, int i) {
    using V = hn::Vec<D>;
    const int lanes = static_cast<int>(hn::Lanes(d));
    V sum[kVectors];
    V w[kVectors];
    for (int v = 0; v < kVectors; ++v)
        sum[v] = w[v] = hn::Zero(d);
    for (int k = 0; k < p.count; ++k) {
        const Step& s = p.steps[k];
        // A constant buffer's groups all read its first vectors (see Step).
        const float* b = s.constant ? s.buffer : s.buffer + i;
        const int n = s.constant ? 0 : lanes;
        switch (s.op) {
        case Op::kStart:
            for (int v = 0; v < kVectors; ++v)
                w[v] = hn::Set(d, s.a);
            break;
        case Op::kAddScaled:
            for (int v = 0; v < kVectors; ++v)
                w[v] = hn::Add(w[v], hn::Mul(hn::LoadU(d, b + v * n), hn::Set(d, s.a)));
            break;
        case Op::kSensitivity:
            for (int v = 0; v < kVectors; ++v)
                w[v] = hn::Mul(w[v], hn::Add(hn::Mul(hn::LoadU(d, b + v * n), hn::Set(d, s.a)), hn::Set(d, s.b)));
            break;
        case Op::kMultiply:
            for (int v = 0; v < kVectors; ++v)
                w[v] = hn::Mul(w[v], hn::LoadU(d, b + v * n));
            break;
        case Op::kSum:
            for (int v = 0; v < kVectors; ++v)
                sum[v] = hn::Add(sum[v], w[v]);
            break;
        case Op::kStartAdd:
            for (int v = 0; v < kVectors; ++v)
                w[v] = hn::Add(hn::Set(d, s.a), hn::Mul(hn::LoadU(d, b + v * n), hn::Set(d, s.b)));
            break;
        case Op::kMultiplySum:
            for (int v = 0; v < kVectors; ++v)
                sum[v] = hn::Add(sum[v], hn::Mul(w[v], hn::LoadU(d, b + v * n)));
            break;
        case Op::kScaledSum:
            for (int v = 0; v < kVectors; ++v)
                sum[v] = hn::Add(sum[v], hn::Mul(hn::Set(d, s.a), hn::LoadU(d, b + v * n)));
            break;
        }
    }
    const float* base = p.baseConstant ? p.base : p.base + i;
    const int baseLanes = p.baseConstant ? 0 : lanes;
    for (int v = 0; v < kVectors; ++v) {
        V x = hn::Add(sum[v], hn::LoadU(d, base + v * baseLanes));
        // NaN fails both comparisons and lands on 0.
        if (p.clamp)
            x = hn::IfThenElseZero(hn::Gt(x, hn::Zero(d)), hn::IfThenElse(hn::Lt(x, hn::Set(d, 1.0f)), x, hn::Set(d, 1.0f)));
        hn::StoreU(x, d, p.out + i + v * lanes);
    }
}

// Groups of eight (with 32 registers), four and two vectors, single vectors, groups of four lanes,
// then the rest one lane at a time, all through the same operations. Each group walks the steps
// once: a short block (32 samples are two 16-lane vectors) walks them once, not twice, and the
// four-sample rest of a block (the evaluations round to four) once, not four times.
void Run(const Program& p) {
    namespace hs = simd::HWY_NAMESPACE;
    const hn::ScalableTag<float> d;
    int i = 0;
#if HWY_TARGET <= HWY_AVX3
    // Eight vectors' sums and terms take 16 of the 32 registers; with 16 they would spill.
    i = hs::WholeVectors<8>(d, i, p.samples, [&](int at) ZELVO_LANES_INLINE { span<8>(d, p, at); });
#endif
    i = hs::WholeVectors<4>(d, i, p.samples, [&](int at) { span<4>(d, p, at); });
    i = hs::WholeVectors<2>(d, i, p.samples, [&](int at) { span<2>(d, p, at); });
    i = hs::WholeVectors(d, i, p.samples, [&](int at) { span<1>(d, p, at); });
    if constexpr (hn::MaxLanes(d) > 4) {
        const hn::CappedTag<float, 4> d4;
        i = hs::WholeVectors(d4, i, p.samples, [&](int at) { span<1>(d4, p, at); });
    }
    hs::TailLanes(d, i, p.samples, [&](auto d1, int at) { span<1>(d1, p, at); });
}

}  // namespace HWY_NAMESPACE
}  // namespace matrixkernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace matrixkernels {

HWY_EXPORT(Run);

namespace {

// The same operation on the same values, compared bit for bit (a zero's sign carries through).
bool sameStep(const Step& x, const Step& y) {
    return x.op == y.op && std::bit_cast<uint32_t>(x.a) == std::bit_cast<uint32_t>(y.a) &&
           std::bit_cast<uint32_t>(x.b) == std::bit_cast<uint32_t>(y.b) && x.buffer == y.buffer &&
           x.constant == y.constant;
}

}  // namespace

void ProgramBuilder::beginRoute(float amount) {
    started_ = false;
    amount_ = amount;
}

void ProgramBuilder::addScaled(float a, const float* buffer, bool constant) {
    if (started_) {
        steps_[count_++] = {Op::kAddScaled, a, 0.0f, buffer, constant};
        term_ = -1;
        return;
    }
    started_ = true;
    const Step s{Op::kStartAdd, amount_, a, buffer, constant};
    if (term_ >= 0 && sameStep(steps_[term_], s))
        return;
    term_ = count_;
    steps_[count_++] = s;
}

void ProgramBuilder::sensitivity(const Step& s) {
    if (!started_)
        steps_[count_++] = {Op::kStart, amount_, 0.0f, nullptr};
    started_ = true;
    steps_[count_++] = s;
    term_ = -1;
}

void ProgramBuilder::endRoute(const float* source, bool constant) {
    // Neither combined step changes the term.
    if (started_)
        steps_[count_++] = {Op::kMultiplySum, 0.0f, 0.0f, source, constant};
    else
        steps_[count_++] = {Op::kScaledSum, amount_, 0.0f, source, constant};
    started_ = true;
}

void run(const Program& p) { HWY_DYNAMIC_DISPATCH(Run)(p); }

}  // namespace matrixkernels
#endif
