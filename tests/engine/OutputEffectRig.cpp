/*
 * Sets up an engine at one sample rate and block size, then gives tests typed access to three of
 * its effect modules. Parameters and matrix routes act on the engine, while run only cuts a stereo
 * pair into blocks and leaves the processing to the caller's step. The free functions make
 * repeatable signals and compare results.
 */
#include "OutputEffectRig.h"

#include <cmath>
#include <numbers>

#include "engine/ModuleMatrix.h"
#include "engine/modules/ModuleFxCompressor.h"
#include "engine/modules/ModuleFxEqualizer.h"
#include "engine/modules/ModuleFxRever.h"

OutputEffectRig::OutputEffectRig(float sampleRate, int block) : rate(sampleRate), blockSize(block) {
    plugin.setSampleRateAndBlockSize(sampleRate, block);
    plugin.prepare();
}

ModuleFxRever& OutputEffectRig::reverb() { return *static_cast<ModuleFxRever*>(plugin.module(APlugin::kFxRever)); }

ModuleFxCompressor& OutputEffectRig::compressor() {
    return *static_cast<ModuleFxCompressor*>(plugin.module(APlugin::kFxCompressor));
}

ModuleFxEqualizer& OutputEffectRig::equalizer() {
    return *static_cast<ModuleFxEqualizer*>(plugin.module(APlugin::kFxEqualizer));
}

void OutputEffectRig::routeConstantTo(int parameter, float amount) {
    // Options sit one above destinations: parameter 32 has destination 223, so option 224 is sent
    // as 0.2245. The added half keeps the value mid-step, away from the neighbouring option.
    const int target = plugin.getMatrix()->destinationOf(parameter) + 1;   // option value
    set(P::slot1_Src1, (32.0f + 0.5f) / 1000.0f);                          // Constant_50%
    set(P::slot1_Amt1, amount);
    set(P::slot1_Trg1, (static_cast<float>(target) + 0.5f) / 1000.0f);
    plugin.rebuildMatrixNow();
}

void OutputEffectRig::run(std::vector<float>& left, std::vector<float>& right,
                          const std::function<void(int, float*, float*)>& step) {
    const int total = static_cast<int>(left.size());
    for (int at = 0; at < total; at += blockSize) {
        // The last block may be short: 600 samples at 256 give 256, 256 and 88. Only left is
        // measured, so right must be at least as long.
        const int n = total - at < blockSize ? total - at : blockSize;
        step(n, left.data() + at, right.data() + at);
    }
}

std::vector<float> sineWave(double hz, double rate, int n, double amplitude) {
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate));
    return x;
}

std::vector<float> whiteNoise(int n, double amplitude, uint32_t seed) {
    std::vector<float> x(static_cast<size_t>(n));
    for (auto& v : x) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits, divided by 2^23, span 0 to just under 2, so the noise lies in [-1, 1)
        // times the amplitude.
        v = static_cast<float>(amplitude * ((seed >> 8) / 8388608.0 - 1.0));
    }
    return x;
}

double correlation(const std::vector<float>& a, const std::vector<float>& b, size_t from) {
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    const size_t n = a.size() - from;
    for (size_t i = from; i < a.size(); ++i) {
        sa += a[i], sb += b[i];
        saa += double(a[i]) * a[i], sbb += double(b[i]) * b[i], sab += double(a[i]) * b[i];
    }
    const double cov = sab - sa * sb / n, va = saa - sa * sa / n, vb = sbb - sb * sb / n;
    // A constant signal has no variance and yields 0 instead of a division by zero.
    return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0.0;
}
