#pragma once
// One effect module driven on its own, the way the engine drives it: an engine context with an
// arena, a modulation matrix, the module's slots registered with their parameter indices, and
// stereo blocks processed in place. Also small deterministic test signals.
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "engine/EngineContext.h"
#include "engine/EngineRates.h"
#include "engine/Module.h"
#include "engine/ModuleMatrix.h"

namespace fxtest {

struct Stereo {
    std::vector<float> left, right;
};

inline std::vector<float> sine(double hz, double rate, int n, double amplitude = 0.5) {
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[size_t(i)] = float(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate));
    return x;
}

inline std::vector<float> impulse(int n, int at = 0, float value = 1.0f) {
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    x[size_t(at)] = value;
    return x;
}

// Uniform noise in -amplitude..amplitude from a fixed seed.
inline std::vector<float> noise(int n, float amplitude = 0.5f, uint32_t seed = 12345) {
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * (float(seed >> 8) / float(1u << 23) - 1.0f);
    }
    return x;
}

// Index of the largest magnitude in [from, to).
inline long argmaxAbs(const std::vector<float>& x, long from = 0, long to = -1) {
    if (to < 0 || to > long(x.size())) to = long(x.size());
    long best = from;
    for (long i = from; i < to; ++i)
        if (std::fabs(x[size_t(i)]) > std::fabs(x[size_t(best)])) best = i;
    return best;
}

template <class M>
class FxRig {
public:
    // slotParameters[s] = the parameter index routed to slot s.
    FxRig(std::vector<int> slotParameters, float rate = 44100.0f, int block = 256)
        : rate(rate), block(block), module(std::make_unique<M>()) {
        context.sampleRate = rate;
        context.blockSize = block;
        context.tempo = 120.0f;
        context.allocateArena();
        rates.sampleRate = rate;
        rates.inverseRate = 1.0f / rate;
        rates.rateRatio = 44100.0f / rate;
        matrix.setContext(&context);
        for (const MatrixParameterRow& row : kMatrixParameterRows)
            matrix.mapParameter(row.parameter, row.optionValue - 1, 0);
        module->init(&rates, &context, &matrix, "fx");
        module->create();
        for (int s = 0; s < int(slotParameters.size()); ++s) module->registerParameter(s, slotParameters[size_t(s)]);
        module->setSampleRate(rate);
        module->setBlockSize(block);
        matrix.setBlockSize(block);
        constant = context.allocateBuffer(block, "const");
        for (int i = 0; i < block + 4; ++i) constant[i] = 0.5f;
        left = context.allocateBuffer(block, "out L");
        right = context.allocateBuffer(block, "out R");
    }

    M& fx() { return *module; }

    // Sets a slot's normalised value; a smoothed slot jumps straight to its target so that a
    // measurement starts settled.
    void set(int slot, float value) {
        module->setParameter(slot, value);
        auto& smoother = module->smoothers[slot];
        smoother.jumpTo(smoother.target());
    }
    // Option k of a 1000-step list, the way the parameter layer encodes it.
    void option(int slot, int k) { set(slot, (float(k) + 0.5f) / 1000.0f); }

    // Routes the constant-0.5 source to the destination whose option value is given, with a
    // slot amount (0.5 = none), through page slot 0, and rebuilds the routes.
    void routeConstant(int destinationOptionValue, float amount = 0.75f) {
        matrix.setSourceShared(kSrcConstant50, constant);
        matrix.setSlotParameter(0, (32 + 0.5f) / 1000.0f);  // source 1: Constant_50% (id 31)
        matrix.setSlotParameter(2, amount);
        matrix.setSlotParameter(3, (float(destinationOptionValue) + 0.5f) / 1000.0f);
        matrix.rebuild();
    }

    // Processes the pair in blocks (the last one may be short), in place.
    void process(std::vector<float>& l, std::vector<float>& r) {
        const size_t total = l.size();
        for (size_t at = 0; at < total; at += size_t(block)) {
            const int n = int(std::min(total - at, size_t(block)));
            for (int i = 0; i < n; ++i) left[i] = l[at + size_t(i)], right[i] = r[at + size_t(i)];
            module->processStereo(n, left, right);
            for (int i = 0; i < n; ++i) l[at + size_t(i)] = left[i], r[at + size_t(i)] = right[i];
        }
    }
    Stereo run(std::vector<float> l, std::vector<float> r) {
        process(l, r);
        return {std::move(l), std::move(r)};
    }
    Stereo run(const std::vector<float>& mono) { return run(mono, mono); }

    float rate;
    int block;
    EngineRates rates;
    EngineContext context;
    ModuleMatrix matrix;

private:
    std::unique_ptr<M> module;
    float* constant = nullptr;
    float* left = nullptr;
    float* right = nullptr;
};

}  // namespace fxtest
