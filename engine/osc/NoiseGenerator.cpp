/*
 * Sums the tone of the unison sub-voices into the output buffers, then overwrites them sample by
 * sample with a crossfade of that tone and two pink noise sources. The sources and their filters
 * keep their state between blocks, so the noise runs on until a retrigger reseeds it.
 */
#include "engine/osc/NoiseGenerator.h"

#include <algorithm>

#include "engine/osc/GeneratorBlock.h"

float NoiseGenerator::PinkSource::next() {
    // Read as signed, the word spans both polarities, so white stays within about ±0.15.
    const float white = float(int32_t(x2)) * scale;
    x1 ^= x2;
    x2 += x1;
    b0 = 0.99765f * b0 + 0.099046f * white;
    b1 = 0.963f * b1 + 0.2965164f * white;
    b2 = 0.57f * b2 + 1.0526913f * white;
    return b0 + b1 + b2 + 0.1848f * white;
}

NoiseGenerator::NoiseGenerator() {
    registerBlockBuffer(&pitchScratch);
    registerBlockBuffer(&subScratch);
    registerBlockBuffer(&outLeft);
    registerBlockBuffer(&outRight);
    right.x2 = kRightSeed;
}

void NoiseGenerator::render(int frames, const Inputs& in) {
    frameCount = frames;
    // Cleared before the early return, so a block that does not begin is silent.
    oscgen::clear(outLeft, outRight, frames);
    GeneratorBlock g;
    if (!g.begin(context, wiring, in, frames, in.retrig))
        return;

    // The tonal part: the selected wave at phase + control B x 4096.
    for (int i = 0; i < g.unison; ++i) {
        oscgen::notePitch(pitchScratch, in.pitch, in.pitchOffsets[i], frames);
        g.prepare(readers[i], i, pitchScratch);
        readers[i].readShiftedWave(g.block, in.waveSet, in.ctrlBBuffI, subScratch);
        oscgen::accumulate(outLeft, outRight, subScratch, in.leftGains[i], in.rightGains[i], frames);
    }

    // The noise, crossfaded to the tone by the mix.
    const float I = (in.width + 1.0f) * 0.5f;
    const float J = in.phaseValue;
    const float* m = in.wavetableMix;
    for (int s = 0; s < frames; ++s) {
        // At phase value 0 the noise runs on through note starts.
        if (in.retrig[s] == 1 && J > 0.0f) {
            // The same seed for the same phase value: every note restarts the same noise.
            left = PinkSource{};
            right = PinkSource{};
            left.x2 = uint32_t(int32_t(J * 43913.0f)) - 0x10330000u;
            right.x2 = uint32_t(int32_t(J * 52617.0f)) - 0x10550000u;
        }
        const float pL = left.next(), pR = right.next();
        // Width 0 gives I = 0.5 and identical channels; width 1 gives I = 1 and separate sources.
        const float noiseL = pR * (1.0f - I) + pL * I;
        const float noiseR = pL * (1.0f - I) + pR * I;
        outLeft[s] = noiseL * (1.0f - m[s]) + m[s] * outLeft[s];
        outRight[s] = noiseR * (1.0f - m[s]) + m[s] * outRight[s];
    }
}
