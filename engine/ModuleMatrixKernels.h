#pragma once

// The inner loops of the matrix's block evaluation, one pass per route: each sample goes through
// the same operations in the same order as the operation-by-operation form (fill with the amount,
// add the sub-modulations, apply the sensitivities, multiply by the source, add to the sum, add
// the base, clamp), with no fused products, so the result is the same to the last bit on every
// instruction set; the one in use is picked at run time.

namespace matrixkernels {

enum Flag : unsigned {
    kFromWork = 1,    // start from the work buffer, else from the route's mapped amount
    kSensitive = 2,   // apply a velocity sensitivity: x (buffer x depth + rest)
    kFirst = 4,       // sum: the first route (0 + ...); sub-modulation: source A present
    kLast = 8,        // sum: the last route (+ base, then the clamp if asked); sub-modulation: source B present
    kClamp = 16,
};

struct RouteArgs {
    float* out = nullptr;
    float* work = nullptr;
    float amount = 0.0f;
    const float* sensitivity = nullptr;   // velocity or inverse-velocity buffer
    float depth = 0.0f;
    float rest = 1.0f;
    const float* src = nullptr;     // the route's source, or a sub-modulation's source A
    const float* other = nullptr;   // the base buffer, or a sub-modulation's source B
    float gain = 0.0f;              // a sub-modulation's mapped amount
    int count = 0;                  // samples
};

// [audio thread] out = (first ? 0 : out) + ((work or amount) x sensitivity) x source; the last
// route adds the base and clamps to [0, 1].
void accumulate(unsigned flags, const RouteArgs& r);
// [audio thread] work = ((work or amount) + a x gain) + b x gain, then x the sensitivity.
void subModulate(unsigned flags, const RouteArgs& r);

}  // namespace matrixkernels
