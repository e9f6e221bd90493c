// The vector-plus-tail loop of the sound path's kernels, written once: whole vectors first, then
// the rest one lane at a time through the same operations, so that a block of any length gives
// the values the scalar code gives, on every instruction set.
//
// Per-target include guard: Highway's foreach_target includes this once per instruction set.
#if defined(ZELVO_SIMD_LOOPS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ZELVO_SIMD_LOOPS_INL_H_
#undef ZELVO_SIMD_LOOPS_INL_H_
#else
#define ZELVO_SIMD_LOOPS_INL_H_
#endif

#include <hwy/highway.h>

// For a span too large for the compiler's own choice, where a call a vector would cost: the
// lambda given to the driver goes inline as the loop it replaces did.
#ifndef ZELVO_LANES_INLINE
#define ZELVO_LANES_INLINE __attribute__((always_inline))
#endif

HWY_BEFORE_NAMESPACE();
namespace simd {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// span(i) for i = begin, begin + kGroup * Lanes(d), ... while kGroup whole vectors of d fit
// below count; returns the first i not done, for a smaller group or the tail to go on from.
template <int kGroup = 1, class D, class Span>
HWY_INLINE int WholeVectors(D d, int begin, int count, const Span& span) {
    const int step = kGroup * static_cast<int>(hn::Lanes(d));
    int i = begin;
    for (; i + step <= count; i += step) span(i);
    return i;
}

// span(d1, i) for i in [begin, count), d1 a single lane of D's type: the tail after the vectors.
template <class D, class Span>
HWY_INLINE void TailLanes(D /*d*/, int begin, int count, const Span& span) {
    const hn::CappedTag<hn::TFromD<D>, 1> d1;
    for (int i = begin; i < count; ++i) span(d1, i);
}

// span(d, i) over whole vectors of d from 0, then span(d1, i) for the rest of [0, count).
template <class D, class Span>
HWY_INLINE void ForEachSpan(D d, int count, const Span& span) {
    TailLanes(d, WholeVectors(d, 0, count, [&](int i) { span(d, i); }), count, span);
}

// vector(i) over whole vectors of d from begin, then scalar(i) for the rest of [begin, count): for
// kernels whose tail is plain scalar code doing what a lane does.
template <class D, class Vector, class Scalar>
HWY_INLINE void VectorsThenScalars(D d, int begin, int count, const Vector& vector, const Scalar& scalar) {
    for (int i = WholeVectors(d, begin, count, vector); i < count; ++i) scalar(i);
}

template <class D, class Vector, class Scalar>
HWY_INLINE void VectorsThenScalars(D d, int count, const Vector& vector, const Scalar& scalar) {
    VectorsThenScalars(d, 0, count, vector, scalar);
}

// The same walk as a test of every element of [begin, count): true when vector(i) holds for each
// whole vector and scalar(i) for each element after them; stops at the first that does not.
template <class D, class Vector, class Scalar>
HWY_INLINE bool AllVectorsThenScalars(D d, int begin, int count, const Vector& vector, const Scalar& scalar) {
    const int step = static_cast<int>(hn::Lanes(d));
    int i = begin;
    for (; i + step <= count; i += step)
        if (!vector(i)) return false;
    for (; i < count; ++i)
        if (!scalar(i)) return false;
    return true;
}

}  // namespace HWY_NAMESPACE
}  // namespace simd
HWY_AFTER_NAMESPACE();

#endif
