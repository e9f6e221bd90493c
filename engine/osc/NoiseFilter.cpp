#include "engine/osc/NoiseFilter.h"

#include <algorithm>

#include "engine/BlockKernels.h"
#include "engine/PitchTables.h"

namespace {

// Four passes of the state-variable filter over one input sample; returns the mean of the
// chosen output.
inline float run4(NoiseFilter::Channel& c, float in, float f, float q, bool highPass) {
    float sum = 0.0f;
    for (int k = 0; k < 4; ++k) {
        c.low += f * c.band;
        c.high = in - c.low - q * c.band;
        c.band += f * c.high;
        sum += highPass ? c.high : c.low;
    }
    return sum * 0.25f;
}

}  // namespace

void NoiseFilter::process(int frames, const Inputs& in) {
    float* cut = in.cutScratch;
    float* q = in.resScratch;
    const float* src = in.cutoffSource;

    // 1. Cutoff as a normalised note, then Hz, then the filter coefficient.
    if (in.keyTracking) {
        const float shift = (in.pitchOffset - 12.0f) / 127.0f;
        for (int s = 0; s < frames; ++s) cut[s] = src[s] + shift;
    } else {
        // Each half of control A sweeps the whole range: low-pass below 0.5, high-pass above.
        for (int s = 0; s < frames; ++s) {
            const float c = src[s];
            const float x = c <= 0.5f ? 2.0f * c : 2.0f * (c - 0.5f);
            cut[s] = std::min(std::max(x, 0.0f), 0.9f);
        }
    }
    lookupTable(cut, noteFrequencyTable.data(), int(noteFrequencyTable.size()), frames);
    const float inverseRate = 1.0f / float(in.sampleRate > 0 ? in.sampleRate : 44100);
    for (int s = 0; s < frames; ++s) cut[s] *= inverseRate;
    lookupTable(cut, halfSineTable.data(), int(halfSineTable.size()), frames);

    // 2. Damping: 0.9 without resonance, down to 0.01.
    for (int s = 0; s < frames; ++s) q[s] = 0.9f - (1.0f - in.wavetableMix[s]) * 0.89f * in.controlB[s];

    // 3. The filter.
    for (int s = 0; s < frames; ++s) {
        if (in.retrig && in.retrig[s] == 1) left = Channel{}, right = Channel{};
        const bool hp = in.keyTracking ? in.highPass : src[s] > 0.5f;
        in.outLeft[s] = run4(left, in.inLeft[s], cut[s], q[s], hp);
        in.outRight[s] = run4(right, in.inRight[s], cut[s], q[s], hp);
    }
}
