#include "engine/osc/VowelGenerator.h"

#include <algorithm>

#include "engine/BlockKernels.h"
#include "engine/EngineContext.h"
#include "engine/osc/GeneratorBlock.h"

// clang-format off
const float VowelGenerator::kVowelTable[kFormants][kVowels] = {
    { 805.0f,  660.0f,  305.0f,  480.0f,  325.0f},  // formant 1
    {1140.0f, 1670.0f, 2300.0f,  890.0f,  600.0f},  // formant 2
    {2900.0f, 2660.0f, 3000.0f, 2400.0f, 2400.0f},  // formant 3
    {3900.0f, 3600.0f, 3650.0f, 3300.0f, 3400.0f},  // formant 4
};
// clang-format on

namespace {

// The resonator loop: feedback d of the previous output plus the input, through four
// first-order allpass steps alternating between the two states.
inline float resonate(VowelGenerator::Resonator& r, float in, float d, float c) {
    float v = d * r.y + in;
    float t = r.a - c * v;
    r.a = c * t + v;
    v = t;
    t = r.b - c * v;
    r.b = c * t + v;
    v = t;
    t = r.a - c * v;
    r.a = c * t + v;
    v = t;
    t = r.b - c * v;
    r.b = c * t + v;
    r.y = t;
    return t;
}

}  // namespace

VowelGenerator::VowelGenerator() {
    registerBlockBuffer(&pitchScratch);
    registerBlockBuffer(&subScratch);
    registerBlockBuffer(&sourceLeft);
    registerBlockBuffer(&sourceRight);
    registerBlockBuffer(&outLeft);
    registerBlockBuffer(&outRight);
    registerBlockBuffer(&frequency);
    registerBlockBuffer(&frequencyCopy);
}

void VowelGenerator::render(int frames, const Inputs& in) {
    frameCount = frames;
    oscgen::clear(outLeft, outRight, frames);
    std::fill(sourceLeft, sourceLeft + frames, 0.0f);
    std::fill(sourceRight, sourceRight + frames, 0.0f);
    GeneratorBlock g;
    if (!g.begin(context, wiring, in, frames, in.retrig))
        return;
    rate = context->sampleRate;

    // The source: a saw crossfaded to the wave at the same phase.
    for (int i = 0; i < g.unison; ++i) {
        oscgen::notePitch(pitchScratch, in.pitch, in.pitchOffsets[i], frames);
        g.prepare(readers[i], i, pitchScratch);
        readers[i].readSawWave(g.block, in.waveSet, in.wavetableMix, subScratch);
        oscgen::accumulate(sourceLeft, sourceRight, subScratch, in.leftGains[i], in.rightGains[i], frames);
    }

    const float inverseRate = 1.0f / rate;
    const float* B = in.controlB;
    for (int k = 0; k < kFormants; ++k) {
        // Formant frequency from the vowel row at control A, shifted and spread by control B.
        std::copy(in.controlA, in.controlA + frames, frequency);
        lookupTable(frequency, kVowelTable[k], kVowels, frames);
        for (int s = 0; s < frames; ++s) {
            frequency[s] = (frequency[s] * (1.1f + 2.4f * B[s]) - 100.0f + 600.0f * B[s]) * inverseRate;
            frequencyCopy[s] = frequency[s];
        }
        Resonator& rl = left[k];
        Resonator& rr = right[k];
        for (int s = 0; s < frames; ++s) {
            // The first formant rings less at the low end of control B.
            const float d = (k == 0 && B[s] < 0.2f) ? -0.9f - 0.38f * B[s] : -0.976f;
            const float x = frequency[s];
            const float c = (1.0f - x) / (1.0f + x);
            outLeft[s] += resonate(rl, sourceLeft[s], d, c);
            outRight[s] += resonate(rr, sourceRight[s], d, c);
        }
    }
    for (int s = 0; s < frames; ++s) outLeft[s] *= 0.25f, outRight[s] *= 0.25f;
}
