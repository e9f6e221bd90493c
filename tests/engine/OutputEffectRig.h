#pragma once
// A prepared engine whose reverb, compressor and equaliser are driven directly: parameters go
// through the engine's routing and matrix, test signals go block by block into one module.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/APlugin.h"

class ModuleFxRever;
class ModuleFxCompressor;
class ModuleFxEqualizer;

class OutputEffectRig {
public:
    explicit OutputEffectRig(float rate = 44100.0f, int block = 256);

    APlugin& engine() { return plugin; }
    ModuleFxRever& reverb();
    ModuleFxCompressor& compressor();
    ModuleFxEqualizer& equalizer();
    // Parameter index 0-724 and normalised value, through the engine's routing.
    void set(int index, float value) { plugin.setParameter(index, value); }
    // Option k of a 1000-step parameter.
    void setOption(int index, int k) { set(index, (static_cast<float>(k) + 0.5f) / 1000.0f); }
    // A matrix slot adds Constant_50% x amount (0..1, 0.5 none) to the parameter's destination.
    void routeConstantTo(int parameter, float amount = 1.0f);
    // Runs step(n, left, right) over the pair in blocks of at most the block size.
    void run(std::vector<float>& left, std::vector<float>& right,
             const std::function<void(int, float*, float*)>& step);

    float rate;
    int blockSize;

private:
    APlugin plugin;
};

// Test signals (deterministic).
std::vector<float> sineWave(double hz, double rate, int n, double amplitude = 1.0);
std::vector<float> whiteNoise(int n, double amplitude = 1.0, uint32_t seed = 1);
// Pearson correlation of two equally long spans.
double correlation(const std::vector<float>& a, const std::vector<float>& b, size_t from = 0);
