#include "engine/filter/CombFilter.h"

#include <algorithm>
#include <cmath>

#include "engine/BlockKernels.h"
#include "engine/fx/StateVariableFilter.h"

namespace {

struct ComboMode {
    float feedbackSign;
    float stereoOffset;  // added to the right line's table position
};

// By mode: "Mono_+", "Mono_-", "Stereo_+", "Stereo_-".
constexpr ComboMode kModes[4] = {
    {+0.99f, 0.0f},
    {-0.99f, 0.0f},
    {+0.99f, 0.005f},
    {-0.99f, 0.005f},
};

// Delay in samples for each frame: the SVF cutoff table at `position`, x rate / 8, at most longest.
void delays(float* buffer, const float* cutoff, float offset, int n, int rate, float longest) {
    for (int i = 0; i < n; ++i) buffer[i] = 1.0f - cutoff[i] + offset;
    lookupTable(buffer, StateVariableFilter::kCutoffTable, StateVariableFilter::kCutoffPoints, n);
    const float scale = float(rate) * 0.125f;
    for (int i = 0; i < n; ++i) buffer[i] = std::min(buffer[i] * scale, longest);
}

// Reads the line `delay` samples behind its write position (linear interpolation), then stores
// feedback x that value + input there and advances. Returns the delayed value. The whole and
// fractional parts of the delay are taken apart before the position is formed, so the
// interpolation weights keep the delay's own precision rather than that of a position near
// the line's end.
inline float tick(CombLine& line, float input, float delay, float feedback) {
    const int whole = int(delay);
    const float fraction = delay - float(whole);
    // Read position write - delay lies between j = write - whole - 1 and j + 1.
    int j = line.write - whole - 1;
    if (j < 0) j += line.length;
    const int next = j + 1 < line.length ? j + 1 : 0;
    const float delayed = line.samples[next] + (line.samples[j] - line.samples[next]) * fraction;
    line.samples[line.write] = feedback * delayed + input;
    line.write = line.write + 1 < line.length ? line.write + 1 : 0;
    return delayed;
}

// The largest value of the cutoff table, which the delays read between its points.
float longestTableDelay() {
    const float* t = StateVariableFilter::kCutoffTable;
    return *std::max_element(t, t + StateVariableFilter::kCutoffPoints);
}

}  // namespace

int32_t CombLine::lengthFor(int rate) {
    static const double longest = double(longestTableDelay());
    // Two samples for the read beyond the delay and two for the rounding of the float delay.
    const double samples = std::ceil(longest * double(rate > 0 ? rate : 0) * 0.125) + 4.0;
    return samples < double(kMaxLength) ? int32_t(samples) : kMaxLength;
}

void CombLine::clear() {
    if (samples) std::fill(samples, samples + length, 0.0f);
}

void processCombo(ComboState& state, const FilterKernelIO& io) {
    const int n = io.n;
    const ComboMode& mode = kModes[std::clamp(io.mode, 0, 3)];
    const int32_t shortest = std::min(state.lines[0].length, state.lines[1].length);
    if (shortest < 4 || !state.lines[0].samples || !state.lines[1].samples) {
        // No line memory (not prepared for a rate): the dry share only, as with silent lines.
        for (int i = 0; i < n; ++i) {
            io.outLeft[i] = 0.38f * io.inLeft[i];
            io.outRight[i] = 0.38f * io.inRight[i];
        }
        return;
    }
    const float longest = float(shortest - 2);
    delays(io.calcCut, io.cutoff, 0.0f, n, io.sampleRate, longest);
    delays(io.calcCut2, io.cutoff, mode.stereoOffset, n, io.sampleRate, longest);
    for (int i = 0; i < n; ++i) {
        const float open = 1.0f - io.resonance[i];
        io.calcRes[i] = (1.0f - open * open) * mode.feedbackSign;
    }
    for (int i = 0; i < n; ++i) {
        // A note start at low resonance restarts the comb silent; above that it keeps ringing.
        if (io.retrig && io.retrig[i] == 1 && io.resonance[i] < 0.2f) state.clear();
        const float inL = io.inLeft[i], inR = io.inRight[i];
        const float dl = tick(state.lines[0], inL, io.calcCut[i], io.calcRes[i]);
        const float dr = tick(state.lines[1], inR, io.calcCut2[i], io.calcRes[i]);
        io.outLeft[i] = 0.62f * dl + 0.38f * inL;
        io.outRight[i] = 0.62f * dr + 0.38f * inR;
    }
}
