#pragma once

#include <cstdint>

// The matrix's block evaluation in one pass over the samples: the routes of a destination become
// a short program of steps that every group of samples runs through in SIMD lanes. Each sample
// meets the same operations in the same order as the operation-by-operation form (fill with the
// amount, add the sub-modulations, apply the sensitivities, multiply by the source, add to the
// sum, add the base, clamp), with no fused products, so the result is the same to the last bit on
// every instruction set; the one in use is picked at run time.

namespace matrixkernels {

enum class Op : int32_t {
    kStart,        // w = a
    kAddScaled,    // w = w + buffer x a
    kSensitivity,  // w = w x (buffer x a + b)
    kMultiply,     // w = w x buffer
    kSum,          // sum = sum + w (the sum starts at 0)
    // Pairs and triples of the above as one step (see ProgramBuilder): the same operations in
    // the same order, one pass through the step walk instead of two or three.
    kStartAdd,     // kStart a, then kAddScaled b: w = a + buffer x b
    kMultiplySum,  // kMultiply, then kSum: sum = sum + w x buffer
    kScaledSum,    // kStart a, kMultiply, kSum: sum = sum + a x buffer
};

// A buffer known to hold one value over the block is read at its start only, the first vector
// for every group: each sample s < n still meets its own value, as lane l <= s reads entry l.
// That keeps a source that holds still out of the memory traffic.
struct Step {
    Step() = default;
    Step(Op o, float x, float y, const float* from, bool holds = false)
        : buffer(from), a(x), b(y), op(o), constant(holds) {}
    // The pointer first: 24 bytes a step, not 32, as the kept programs of every voice are walked
    // block after block.
    const float* buffer = nullptr;
    float a = 0.0f;
    float b = 0.0f;
    Op op = Op::kStart;
    bool constant = false;
};
static_assert(sizeof(Step) == 24);

struct Program {
    const Step* steps = nullptr;
    int count = 0;
    const float* base = nullptr;   // out = sum + base, then clamped to [0, 1] when asked
    bool baseConstant = false;     // base holds one value (as Step::constant)
    bool clamp = true;
    float* out = nullptr;
    int samples = 0;
};

// [audio thread] Writes a destination's routes into steps as a program, route by route. Each
// route stands for kStart (its amount), its kAddScaled and kSensitivity steps in order, kMultiply
// by its source and kSum; the program holds the combined steps where they apply and computes
// exactly what those steps do. A route whose term starts as the term already made (the two
// sources of a slot under the same sub-modulation) finds it made, the same values, and goes
// straight on to its source.
class ProgramBuilder {
public:
    explicit ProgramBuilder(Step* steps) : steps_(steps) {}
    void beginRoute(float amount);
    void addScaled(float a, const float* buffer, bool constant);
    void sensitivity(const Step& s);   // a kSensitivity step
    void endRoute(const float* source, bool constant);
    int count() const { return count_; }

private:
    Step* steps_;
    int count_ = 0;
    int term_ = -1;         // the kStartAdd that made the term, while nothing has changed it since
    bool started_ = true;   // the route's kStart is written (or folded into a combined step)
    float amount_ = 0.0f;
};

// [audio thread] No step's buffer may be the output.
void run(const Program& p);

}  // namespace matrixkernels
