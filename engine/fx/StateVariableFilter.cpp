/*
 * Filters a stereo pair with a cutoff that may change at every sample. Cutoffs become coefficients
 * in a buffer the caller supplies, first by table, then scaled to the sample rate; each sample
 * then runs two filter passes per channel. The node values live in the channels between calls and
 * in locals during the loop, so successive blocks continue one another until reset clears them. A
 * low-pass and a high-pass filter can also run in series within a single loop.
 */
#include "engine/fx/StateVariableFilter.h"

#include "engine/BlockKernels.h"

// clang-format off
const float StateVariableFilter::kCutoffTable[kCutoffPoints] = {
    0.000777f, 0.000823f, 0.000925f, 0.000979f, 0.001038f, 0.001099f, 0.001165f, 0.001234f, 0.001307f, 0.001385f,
    0.001467f, 0.001554f, 0.001647f, 0.001745f, 0.001849f, 0.001959f, 0.002075f, 0.002199f, 0.002329f, 0.002468f,
    0.002615f, 0.00277f,  0.002935f, 0.00311f,  0.003294f, 0.00349f,  0.003698f, 0.003917f, 0.004151f, 0.004397f,
    0.004659f, 0.004936f, 0.00523f,  0.00554f,  0.00587f,  0.00622f,  0.00659f,  0.00698f,  0.007395f, 0.007836f,
    0.008302f, 0.008794f, 0.009318f, 0.009872f, 0.01046f,  0.01108f,  0.011742f, 0.012438f, 0.013178f, 0.01396f,
    0.01479f,  0.015672f, 0.016604f, 0.01759f,  0.018635f, 0.019745f, 0.020918f, 0.022161f, 0.02348f,  0.024876f,
    0.026358f, 0.027926f, 0.029583f, 0.031341f, 0.033206f, 0.03518f,  0.037272f, 0.039488f, 0.041836f, 0.04432f,
    0.046959f, 0.04976f,  0.052706f, 0.05584f,  0.05922f,  0.06275f,  0.066395f, 0.07035f,  0.07469f,  0.078966f,
    0.083638f, 0.088611f, 0.093872f, 0.09947f,  0.10538f,  0.11163f,  0.11825f,  0.12529f,  0.13272f,  0.1406f,
    0.148942f, 0.15779f,  0.16716f,  0.17705f,  0.18757f,  0.19865f,  0.21043f,  0.2229f,   0.236086f, 0.24984f,
    0.26479f,  0.28048f,  0.29703f,  0.31453f,  0.33308f,  0.3527f,   0.37342f,  0.3953f,   0.418317f, 0.44296f,
    0.466992f, 0.497349f, 0.52556f,  0.554849f, 0.586992f, 0.619135f, 0.656278f, 0.6927f,   0.7323f,   0.738f,
};
// clang-format on

void StateVariableFilter::scaleToRate(float* coefficients, int32_t n, int32_t rate) {
    // The table holds coefficients for 44100 Hz, so at that rate they stand as read and the limit
    // below is not applied.
    if (rate == 44100)
        return;
    // At 88200 Hz the scale is 0.5 and 0.738 becomes 0.369; at 22050 Hz it is 2 and the same entry
    // reaches 1.476 before the limit.
    const float scale = 44100.0f / float(rate);
    for (int32_t i = 0; i < n; ++i) {
        const float f = coefficients[i] * scale;
        // A NaN fails the comparison and so becomes kMaxCoefficient.
        coefficients[i] = f < kMaxCoefficient ? f : kMaxCoefficient;
    }
}

// Clears the signal history of both channels, so the next block starts from silence; the selected
// output is kept.
void StateVariableFilter::reset() {
    for (Channel& c : channels) c.low = c.band = c.high = c.notch = 0.0f;
}

namespace {

using SvfState = StateVariableFilter::Nodes;

// Output is a template argument, so the choice is settled at compile time and costs no branch per
// sample. Any value without a case reads the low node.
template <int32_t Output>
inline float selectOutput(const SvfState& s) {
    switch (Output) {
    case StateVariableFilter::BandPass: return s.band;
    case StateVariableFilter::HighPass: return s.high;
    case StateVariableFilter::Notch: return s.notch;
    default: return s.low;
    }
}

// Two passes per sample, the output the mean of both passes' selected node.
template <int32_t Output>
inline float step(SvfState& c, float x, float g, float q) {
    // Both passes get the same input x, the second starting from the nodes the first left behind.
    // The first result has to be read between them, before the second pass replaces it: readings
    // of 0.2 and 0.4 give 0.3.
    StateVariableFilter::pass(c, x, g, q);
    const float first = selectOutput<Output>(c);
    StateVariableFilter::pass(c, x, g, q);
    return 0.5f * first + 0.5f * selectOutput<Output>(c);
}

// The braces fill the nodes by position, so low, band, high, notch must stay in the order Nodes
// expects.
void load(const StateVariableFilter::Channel* channels, SvfState* s) {
    for (int k = 0; k < 2; ++k) s[k] = {channels[k].low, channels[k].band, channels[k].high, channels[k].notch};
}

// Counterpart of load. It writes back the four nodes only and leaves each channel's output
// selection alone.
void store(const SvfState* s, StateVariableFilter::Channel* channels) {
    for (int k = 0; k < 2; ++k) {
        channels[k].low = s[k].low, channels[k].band = s[k].band;
        channels[k].high = s[k].high, channels[k].notch = s[k].notch;
    }
}

// The two channels run side by side in locals, so their recurrences overlap and nothing goes
// through memory.
template <int32_t Output>
void runPair(StateVariableFilter::Channel* channels, int32_t n, const float* inL, const float* inR, float* outL,
             float* outR, const float* f, float q) {
    SvfState s[2];
    load(channels, s);
    const float* in[2] = {inL, inR};
    float* out[2] = {outL, outR};
    for (int32_t i = 0; i < n; ++i) {
        const float g = f[i];
        float y[2];
        // Both channels are computed before either output is written, so the outputs may be the
        // input buffers themselves, even with left and right swapped.
        for (int k = 0; k < 2; ++k) y[k] = step<Output>(s[k], in[k][i], g, q);
        out[0][i] = y[0];
        out[1][i] = y[1];
    }
    // Without this write-back the next block would resume from stale nodes. With n of 0 it puts
    // back the values just loaded.
    store(s, channels);
}

}  // namespace

// Leaves one coefficient per frame in coefficientBuffer, which needs room for n floats. The
// cutoffs are copied there first because the table lookup works in place, which keeps the caller's
// cutoff array unchanged.
void StateVariableFilter::coefficientsFor(int32_t n, int32_t rate, float* coefficientBuffer, const float* cutoff) {
    for (int32_t i = 0; i < n; ++i) coefficientBuffer[i] = cutoff[i];
    lookupTable(coefficientBuffer, kCutoffTable, kCutoffPoints, n);
    // Has to follow the lookup: before it the buffer still holds cutoff positions, and scaling
    // those would pick other table entries.
    scaleToRate(coefficientBuffer, n, rate);
}

void StateVariableFilter::process(int32_t n, int32_t rate, const float* inLeft, const float* inRight, float* outLeft,
                                  float* outRight, float* coefficientBuffer, const float* cutoff, float damping,
                                  int32_t output) {
    coefficientsFor(n, rate, coefficientBuffer, cutoff);
    channels[0].output = channels[1].output = output;
    // The output is chosen once per block, each case running a loop built for it. An unknown value
    // filters as low-pass, though the channels still record the value passed in.
    switch (output) {
    case BandPass: runPair<BandPass>(channels, n, inLeft, inRight, outLeft, outRight, coefficientBuffer, damping); break;
    case HighPass: runPair<HighPass>(channels, n, inLeft, inRight, outLeft, outRight, coefficientBuffer, damping); break;
    case Notch: runPair<Notch>(channels, n, inLeft, inRight, outLeft, outRight, coefficientBuffer, damping); break;
    default: runPair<LowPass>(channels, n, inLeft, inRight, outLeft, outRight, coefficientBuffer, damping); break;
    }
}

// Gives the samples that a low-pass process call followed by a high-pass one would give. The two
// filters must be different objects, since each state is copied out and stored back separately,
// and the coefficient buffers must not overlap, since both are filled before the loop reads
// either.
void StateVariableFilter::lowPassThenHighPass(StateVariableFilter& lowPass, StateVariableFilter& highPass, int32_t n,
                                              int32_t rate, const float* inLeft, const float* inRight, float* outLeft,
                                              float* outRight, float* lowPassCoefficients, const float* lowPassCutoff,
                                              float lowPassDamping, float* highPassCoefficients,
                                              const float* highPassCutoff, float highPassDamping) {
    coefficientsFor(n, rate, lowPassCoefficients, lowPassCutoff);
    coefficientsFor(n, rate, highPassCoefficients, highPassCutoff);
    lowPass.channels[0].output = lowPass.channels[1].output = LowPass;
    highPass.channels[0].output = highPass.channels[1].output = HighPass;
    // One loop for both: each filter's chain of dependent steps waits on its own last sample
    // only, so the second filter's sample i runs beside the first's sample i + 1.
    SvfState a[2], b[2];
    load(lowPass.channels, a);
    load(highPass.channels, b);
    const float* in[2] = {inLeft, inRight};
    float* out[2] = {outLeft, outRight};
    for (int32_t i = 0; i < n; ++i) {
        const float ga = lowPassCoefficients[i], gb = highPassCoefficients[i];
        float y[2];
        // The inner step runs first, and its result is the high-pass input for the same sample, so
        // the chain adds no delay between the filters.
        for (int k = 0; k < 2; ++k)
            y[k] = step<HighPass>(b[k], step<LowPass>(a[k], in[k][i], ga, lowPassDamping), gb, highPassDamping);
        out[0][i] = y[0];
        out[1][i] = y[1];
    }
    // Each filter gets its own state back, so either can later be used alone through process and
    // carry on from here.
    store(a, lowPass.channels);
    store(b, highPass.channels);
}
