/*
 * Sums the unison sub-voices into a stereo pair, each read in mono through the shared scratch
 * buffers at its own pitch offset, then added at its own gains.
 */
#include "engine/osc/SawPwmGenerator.h"

#include <algorithm>

#include "engine/osc/GeneratorBlock.h"

SawPwmGenerator::SawPwmGenerator() {
    registerBlockBuffer(&pitchScratch);
    registerBlockBuffer(&subScratch);
    registerBlockBuffer(&outLeft);
    registerBlockBuffer(&outRight);
}

void SawPwmGenerator::render(int frames, const Inputs& in) {
    frameCount = frames;
    // Cleared before begin, so the early return leaves silence, not the last block.
    oscgen::clear(outLeft, outRight, frames);
    GeneratorBlock g;
    if (!g.begin(context, wiring, in, frames, in.retrig))
        return;
    // Bounds the reader's fold loop: phase 4095 at 4 gives 16380, three subtractions to 4092.
    const int h = std::clamp(in.harmonic, 1, 4);
    for (int i = 0; i < g.unison; ++i) {
        oscgen::notePitch(pitchScratch, in.pitch, in.pitchOffsets[i], frames);
        g.prepare(readers[i], i, pitchScratch);
        readers[i].readSawPwm(g.block, in.waveSet, h, in.ctrlBBuffI, in.controlB, in.wavetableMix, subScratch);
        oscgen::accumulate(outLeft, outRight, subScratch, in.leftGains[i], in.rightGains[i], frames);
    }
}
