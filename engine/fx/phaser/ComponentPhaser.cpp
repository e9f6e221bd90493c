/*
 * Sweeps allpass chains with one LFO and blends their output with the dry pair. process turns the
 * rate block into per-sample phase increments, then hands over to the phaser or the vowel path;
 * both advance the same phase and leave their result in wetLeft and wetRight, which process mixes
 * into the input last. Some scratch blocks change meaning along the way, so the order of the loops
 * matters, while phase, feedback and allpass states carry over from block to block.
 */
#include "engine/fx/phaser/ComponentPhaser.h"

#include "engine/BlockKernels.h"
#include "engine/fx/EffectSupport.h"
#include "engine/fx/FxKernels.h"

namespace {

// Formant frequencies in Hz, one row per formant, one column per vowel position 0 .. 1.
// clang-format off
const float kFormantTable[ComponentPhaser::kFormants][5] = {
    {805, 660, 305, 480, 325},
    {1140, 1670, 2300, 890, 600},
    {2900, 2660, 3000, 2400, 2400},
    {3900, 3600, 3650, 3300, 3400},
};
// clang-format on

inline float wrapOnce(float p) { return p > 1.0f ? p - 1.0f : p; }

// One first-order allpass pass.
inline float allpass(float& s, float c, float x) {
    // The output needs the state left by the previous pass, so it is taken before the state is
    // updated. At a steady c the gain is one at every frequency; c only moves the phase shift.
    const float y = s - c * x;
    s = c * y + x;
    return y;
}

}  // namespace

ComponentPhaser::ComponentPhaser() {
    component.registerBlockBuffer(&positionLeft);
    component.registerBlockBuffer(&positionRight);
    component.registerBlockBuffer(&formantFrequency);
    component.registerBlockBuffer(&wetLeft);
    component.registerBlockBuffer(&wetRight);
    component.registerBlockBuffer(&rateScratch);
}

float ComponentPhaser::shape(float p) {
    const float tri = p <= 0.5f ? 2.0f * p : 2.0f * (1.0f - p);
    return 0.4f * tri + 0.6f * fx::raisedCosine(p);
}

float ComponentPhaser::formantHz(int k, int mode, float position) {
    const float f = readWrappedTable(kFormantTable[k], 5, position);
    switch (mode) {
    // For the first formant at position 0, 805 Hz becomes 866 Hz here, 1207.5 Hz in mode 7 and
    // 1707.5 Hz in mode 8.
    case 6: return 1.2f * f - 100.0f;  // "vowelLow"
    case 7: return 1.5f * f;           // "vowelMid"
    default: return 1.5f * f + 500.0f; // "vowelHi"
    }
}

void ComponentPhaser::process(int n, float fs, int mode, float* left, float* right, const Blocks& b) {
    component.frameCount = n;
    // Returning here leaves left and right as the unprocessed input.
    if (positionLeft == nullptr) return;  // not prepared
    if (mode < 0) mode = 0;
    if (mode > 8) mode = 8;
    // The LFO increment of every sample, then the swept positions.
    fxkernels::readWrapped(n, lfoRateTable.data(), int(lfoRateTable.size()), b.rate, 1.0f, 1.0f, rateScratch);
    // From Hz to cycles per sample: 2.4 Hz at 48000 Hz is 0.00005 of a cycle.
    for (int i = 0; i < n; ++i) rateScratch[i] /= fs;
    if (mode < kPhaserModes)
        phaserModes(n, fs, 2 * (mode + 1), left, right, b);
    else
        vowelModes(n, fs, mode, left, right, b);
    for (int i = 0; i < n; ++i) {
        const float w = b.wet[i];
        left[i] = left[i] * (1.0f - w) + wetLeft[i] * w;
        right[i] = right[i] * (1.0f - w) + wetRight[i] * w;
    }
}

void ComponentPhaser::phaserModes(int n, float fs, int passes, const float* left, const float* right,
                                  const Blocks& b) {
    // The sweep's phases, then its shape and the allpass coefficients block-wide: the table reads
    // in SIMD lanes (wetLeft / wetRight hold the raised cosines until the chains write them), the
    // rest in loops the compiler vectorises; the same values as shape() and coefficient() give.
    float ph = phase;  // a local: the stores below might otherwise alias it
    for (int i = 0; i < n; ++i) {
        ph = wrapOnce(ph + rateScratch[i]);
        // Full spread puts the right side an eighth of a cycle, 45 degrees, ahead.
        const float offset = 0.125f * b.spread[i];
        positionLeft[i] = ph;
        positionRight[i] = offset != 0.0f ? wrapOnce(ph + offset) : ph;
    }
    phase = ph;
    float* const position[2] = {positionLeft, positionRight};
    float* const cosine[2] = {wetLeft, wetRight};
    const float* __restrict freq = b.freq;
    const float* __restrict depth = b.depth;
    for (int side = 0; side < 2; ++side) {
        float* __restrict p = position[side];
        float* __restrict rc = cosine[side];
        fxkernels::readWrapped(n, raisedCosineTable.data(), 256, p, 1.0f, 1.0f, rc);
        for (int i = 0; i < n; ++i) {
            const float tri = p[i] <= 0.5f ? 2.0f * p[i] : 2.0f * (1.0f - p[i]);
            const float sweep = (1.0f - freq[i]) * depth[i];
            // The sweep rises from freq by a share of the room left above it, so it stays within
            // 0..1: freq 0.6 and depth 0.5 give 0.6 to 0.8.
            rc[i] = (0.4f * tri + 0.6f * rc[i]) * sweep + freq[i];
        }
        // p held the phases up to here; it now takes the frequencies and, in the next loop, the
        // coefficients that runChains reads.
        fxkernels::readWrapped(n, cutoffFrequencyTable.data(), int(cutoffFrequencyTable.size()), rc, 1.0f, 1.0f, p);
        for (int i = 0; i < n; ++i) {
            const float w = p[i] / fs;
            p[i] = (1.0f - w) / (1.0f + w);
        }
    }
    switch (passes) {
    case 2: runChains<2>(n, left, right, b.feedback); break;
    case 4: runChains<4>(n, left, right, b.feedback); break;
    case 6: runChains<6>(n, left, right, b.feedback); break;
    case 8: runChains<8>(n, left, right, b.feedback); break;
    case 10: runChains<10>(n, left, right, b.feedback); break;
    default: runChains<12>(n, left, right, b.feedback); break;
    }
}

template <int Passes>
void ComponentPhaser::runChains(int n, const float* left, const float* right, const float* feedback) {
    float y[2] = {chainOutput[0], chainOutput[1]};
    float s[2][Passes];
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < Passes; ++k)
            s[side][k] = passState[side][k];
    const float* dry[2] = {left, right};
    const float* coefficients[2] = {positionLeft, positionRight};
    for (int i = 0; i < n; ++i) {
        // Maps 0..1 to -0.95..0.95, with no feedback at 0.5. The allpasses have unity gain, so a
        // magnitude below one lets the loop die away at steady settings.
        const float fb = 1.9f * feedback[i] - 0.95f;
        for (int side = 0; side < 2; ++side) {
            const float c = coefficients[side][i];
            // y still holds the previous sample's output, which gives the loop its one-sample
            // delay.
            float x = fb * y[side] + dry[side][i];
            for (int k = 0; k < Passes; ++k)
                x = allpass(s[side][k], c, x);
            y[side] = x;
        }
        wetLeft[i] = y[0];
        wetRight[i] = y[1];
    }
    for (int side = 0; side < 2; ++side) {
        for (int k = 0; k < Passes; ++k)
            passState[side][k] = s[side][k];
        chainOutput[side] = y[side];
    }
}

void ComponentPhaser::vowelModes(int n, float fs, int mode, const float* left, const float* right,
                                 const Blocks& b) {
    for (int i = 0; i < n; ++i) {
        phase = wrapOnce(phase + rateScratch[i]);
        const float freq = b.freq[i];
        positionLeft[i] = shape(phase) * (1.0f - freq) * b.depth[i] + freq;
        // Cleared because each formant adds its output to these blocks.
        wetLeft[i] = wetRight[i] = 0.0f;
    }
    const float* dry[2] = {left, right};
    float* wet[2] = {wetLeft, wetRight};
    const float inverseRate = 1.0f / fs;
    for (int k = 0; k < kFormants; ++k) {
        for (int i = 0; i < n; ++i) {
            formantFrequency[i] = formantHz(k, mode, positionLeft[i]);
            // Spread works in Hz here, up to 200 above the left side; positionLeft stays intact
            // because the next formant reads it again.
            positionRight[i] = formantFrequency[i] + 200.0f * b.spread[i];
        }
        const float* hz[2] = {formantFrequency, positionRight};
        for (int side = 0; side < 2; ++side) {
            Formant& f = formants[k][side];
            for (int i = 0; i < n; ++i) {
                const float w = hz[side][i] * inverseRate;
                const float c = (1.0f - w) / (1.0f + w);
                // Runs from -0.9 to -0.99 over the feedback range, so the sign stays negative and
                // the magnitude below one.
                const float u = -0.09f * b.feedback[i] - 0.9f;
                float x = u * f.feedback + dry[side][i];
                // Four passes share two states, each pass seeing what the earlier ones left, so
                // they can't be reordered or merged.
                x = allpass(f.a, c, x);
                x = allpass(f.b, c, x);
                x = allpass(f.a, c, x);
                x = allpass(f.b, c, x);
                f.feedback = x;
                wet[side][i] += x;
            }
        }
    }
    // Averages the four formants' summed outputs.
    for (int i = 0; i < n; ++i) {
        wetLeft[i] *= 0.25f;
        wetRight[i] *= 0.25f;
    }
}
