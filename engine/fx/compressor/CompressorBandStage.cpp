/*
 * Tracks a stereo pair's level and scales both sides by one shared gain. process needs the
 * coefficients prepare stores, and carries its level state between blocks.
 * CompressorComponent::runStages repeats this arithmetic in lanes, so changes must match there.
 */
#include "engine/fx/compressor/CompressorBandStage.h"

#include <cmath>

void CompressorBandStage::prepare(float rate, const CompressorStageSettings& s) {
    if (rate == preparedRate && s.smoothingMs == preparedSmoothingMs && s.releaseMs == preparedReleaseMs)
        return;
    preparedRate = rate;
    preparedSmoothingMs = s.smoothingMs;
    preparedReleaseMs = s.releaseMs;
    // At 44100 Hz and 70.5 ms this is exp(-1 / 3109), so about 0.99968 of the envelope is kept per
    // sample.
    releaseCoefficient = std::exp(-1.0 / (double(rate) * double(s.releaseMs) * 0.001));
    smoothingCoefficient = std::exp(-1.0 / (double(rate) * double(s.smoothingMs) * 0.001));
}

void CompressorBandStage::process(int n, const CompressorStageSettings& s, const float* c, float detectorCoefficient,
                                  float* left, float* right) {
    const float r = static_cast<float>(releaseCoefficient);
    const float k = static_cast<float>(smoothingCoefficient);
    const float G = s.preGain, M = s.makeup, T = s.threshold, K = s.amountScale;
    float v = detector, e = envelope, sm = smoothed;
    for (int i = 0; i < n; ++i) {
        const float l = left[i] * G;
        const float rr = right[i] * G;
        const float o = c[i] * K;
        if (s.upward)
            v = std::fabs((l + rr) * 0.5f);
        else
            v = v + (std::fabs((l + rr) * 0.97f) - v) * detectorCoefficient;
        e = e < v ? v : (1.0f - r) * v + r * e;
        sm = (1.0f - k) * e + k * sm;
        float g = 1.0f;
        if (s.upward) {
            // Silence gets a finite boost: e = 0 gives 1 / (1 - o), about 4.17 at o = 0.760192.
            if (e < T)
                g = T / ((1.0f - o) * T + e * o);
        } else if (sm > T) {
            // The strength o slides the gain from 1 at o = 0 to T / sm at o = 1: T = 0.02, sm =
            // 0.04, o = 0.5 gives 0.667.
            g = T / ((1.0f - o) * T + sm * o);
        }
        const float gain = M * g;
        left[i] = l * gain;
        right[i] = rr * gain;
    }
    detector = v;
    envelope = e;
    smoothed = sm;
}
