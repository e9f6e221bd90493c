// The oscillator kernels' table reads in lanes, shared by the per-target kernel files of
// engine/osc: one full float vector of points read from any number of wave tables.
//
// Per-target include guard: Highway's foreach_target includes this once per instruction set.
#if defined(ZELVO_OSC_LANE_READS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ZELVO_OSC_LANE_READS_INL_H_
#undef ZELVO_OSC_LANE_READS_INL_H_
#else
#define ZELVO_OSC_LANE_READS_INL_H_
#endif

#include <hwy/highway.h>

#include "engine/simd/TableReads-inl.h"

HWY_BEFORE_NAMESPACE();
namespace osckernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<float>;
using DI = hn::RebindToSigned<D>;
using V = hn::Vec<D>;
using VI = hn::Vec<DI>;
using DU = hn::RebindToUnsigned<D>;
using VU = hn::Vec<DU>;

using Points = simd::HWY_NAMESPACE::NeighbourPoints;
HWY_INLINE Points pointsOf(VI j) { return simd::HWY_NAMESPACE::NeighbourPointsOf(j); }

// value[j] + f * (value[j + 1] - value[j]) of the table that starts at table (point j + 1 is
// there for every j, the table repeats its first point).
HWY_INLINE V readTable(const float* table, const Points& p, V f) {
    V value, next;
    simd::HWY_NAMESPACE::GatherNeighbours(table, p, value, next);
    return hn::Add(value, hn::Mul(f, hn::Sub(next, value)));
}

// readTable at points j.
HWY_INLINE V readAt(const float* table, VI j, V f) { return readTable(table, pointsOf(j), f); }

}  // namespace HWY_NAMESPACE
}  // namespace osckernels
HWY_AFTER_NAMESPACE();

#endif
