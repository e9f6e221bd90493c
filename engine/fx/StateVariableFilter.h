#pragma once
// Two-times oversampled Chamberlin state-variable filter on a stereo pair, with low-pass,
// band-pass, high-pass and notch outputs.
#include <cstdint>

class StateVariableFilter {
public:
    enum Output : int32_t { LowPass = 0, BandPass = 1, HighPass = 2, Notch = 3 };
    static constexpr int kCutoffPoints = 120;
    // Coefficient f = 2 sin(pi fc / Fs) per table point, about a semitone apart.
    static const float kCutoffTable[kCutoffPoints];
    // The table's top. The kernels that iterate these coefficients (this filter, the voice
    // filter's state-variable and Scorpio types) are stable with it at every damping they use;
    // scaled for a rate below 44.1 kHz the top of the table would pass it, the cutoff above half
    // the rate, and they run away. So a coefficient never exceeds it.
    static constexpr float kMaxCoefficient = 0.738f;
    // [any thread] n table values (written for 44100 Hz) in place for `rate`, at most kMaxCoefficient.
    static void scaleToRate(float* coefficients, int32_t n, int32_t rate);

    // [audio thread] cutoff: n normalised values 0..1; coefficientBuffer: scratch of n (+3)
    // floats; damping q; output one of the four outputs (for both channels).
    void process(int32_t n, int32_t rate, const float* inLeft, const float* inRight, float* outLeft,
                 float* outRight, float* coefficientBuffer, const float* cutoff, float damping, int32_t output);
    // [audio thread] lowPass.process(.., LowPass) and then highPass.process(.., HighPass) on its
    // output, in one pass (the same samples); each filter needs its own coefficient scratch.
    static void lowPassThenHighPass(StateVariableFilter& lowPass, StateVariableFilter& highPass, int32_t n,
                                    int32_t rate, const float* inLeft, const float* inRight, float* outLeft,
                                    float* outRight, float* lowPassCoefficients, const float* lowPassCutoff,
                                    float lowPassDamping, float* highPassCoefficients, const float* highPassCutoff,
                                    float highPassDamping);
    // [audio thread]
    void reset();
    // [audio thread] The coefficients process() runs a block with: cutoff (0..1) through the
    // table, scaled for the rate.
    static void coefficientsFor(int32_t n, int32_t rate, float* coefficientBuffer, const float* cutoff);

    // One channel's nodes in locals, and one of the two passes a sample takes.
    struct Nodes {
        float low, band, high, notch;
    };
    static void pass(Nodes& c, float x, float g, float q) {
        c.notch = x - q * c.band;
        c.low += g * c.band;
        c.high = c.notch - c.low;
        c.band += g * c.high;
    }

    struct Channel {
        float low = 0, band = 0, high = 0, notch = 0;
        int32_t output = LowPass;
    };
    Channel channels[2];
};
