#pragma once
// One second-order filter section for a stereo pair, designed by the Audio EQ Cookbook
// formulas in nine types. Coefficients and state are double precision: in single precision a
// low corner at a high rate (5 Hz at 384 kHz) quantises its poles outside the unit circle, and
// the rounding noise of a 0 dB shelf, fed back through poles close to z = 1, is audible.
#include <cstdint>

class Biquad {
public:
    enum Type : int32_t {
        LowPass = 0,
        HighPass = 1,
        BandPassSkirt = 2,  // constant skirt gain, peak gain Q
        BandPassPeak = 3,   // constant 0 dB peak gain
        Notch = 4,
        AllPass = 5,
        PeakingEq = 6,
        LowShelf = 7,
        HighShelf = 8,
    };
    // Designs never place a frequency above this fraction of the rate: at and beyond half the
    // rate the cookbook formulas give unstable or meaningless sections. Just above the
    // equaliser's highest band at 44.1 kHz (19912 Hz = 0.4515 x rate), so that nothing changes
    // from 44.1 kHz up.
    static constexpr double kMaxFrequencyFraction = 0.46;

    Biquad() { init(); }

    // [any thread] 44100 Hz low-pass at 440 Hz, Q 1, 0 dB, bandwidth flag set; clears the state.
    void init();
    // [audio thread] Recomputes the coefficients unless all six arguments equal the last design.
    void design(float rate, int32_t type, float frequency, float q, float gainDb, int32_t bandwidthFlag);
    // [audio thread] Designs (cheaply when unchanged), then filters n samples of each channel in place.
    void processStereo(int32_t n, float rate, int32_t type, double frequency, double q, double gainDb,
                       bool bandwidthFlag, float* left, float* right);
    // [audio thread] Clears both channels' state.
    void clearState();
    // [audio thread] Filters n samples of each channel in place through sections[0 .. count) in
    // order, with their current coefficients, in one pass: both channels side by side, the same
    // double-precision arithmetic as step() and the same rounding to float between sections as
    // running each section over the block in turn.
    static void runCascade(Biquad* const* sections, int count, int32_t n, float* left, float* right);
    // [audio thread] runCascade(sections, 2, n, left, right) and runCascade(sections + 2, 2, n,
    // left2, right2) in one pass (the same samples).
    static void runTwoPairs(Biquad* const* sections, int32_t n, float* left, float* right, float* left2, float* right2);

    // [audio thread] One Direct Form I step of one channel with the current coefficients.
    double step(double* state, double in) const {
        const double y = c0 * in + c1 * state[0] + c2 * state[1] - c3 * state[2] - c4 * state[3];
        state[1] = state[0], state[0] = in, state[3] = state[2], state[2] = y;
        return y;
    }

    // Last design and its coefficients (c0..c4 = b0/a0, b1/a0, b2/a0, a1/a0, a2/a0).
    double alpha = 0, a0 = 1, a1 = 0, a2 = 0, b0 = 1, b1 = 0, b2 = 0;
    double c0 = 1, c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    int32_t type = 0;
    float sampleRate = 44100.0f;
    double frequency = 440.0;  // Hz, as asked (the design itself may be limited below half the rate)
    double q = 1.0;            // Q, or bandwidth in octaves with the flag
    double gain = 0.0;         // dB
    int32_t bandwidthFlag = 1;
    double left[4] = {};       // x[n-1], x[n-2], y[n-1], y[n-2]
    double right[4] = {};
    int designCount = 0;       // designs computed since init (lets tests see cached designs)

private:
    void compute();

    // The corner of the last computed design (frequency as limited, rate, Q, flag) and its
    // sine, cosine and alpha.
    bool shapeKnown = false;
    double shapeFrequency = 0, shapeRate = 0, shapeQ = 0;
    int32_t shapeFlag = 0;
    double shapeSin = 0, shapeCos = 1, shapeAlpha = 0;
    // The gain of the last computed design and its amplitude A = 10^(gain / 40) and sqrt(A).
    bool levelKnown = false;
    double levelGain = 0, levelA = 1, levelRootA = 1;
};
