/*
 * Renders unison pairs of readers one pair after another: each master reader fills syncFlags and a
 * window signal, its slave reader restarts on those flags, and the windowed slave is added to the
 * stereo outputs. The pitch, flag and signal buffers are scratch shared by all sub-voices, so each
 * pass must finish before the next overwrites them. The outputs are cleared first, so a failed
 * begin leaves silence.
 */
#include "engine/osc/AmSyncGenerator.h"

#include <algorithm>

#include "engine/osc/GeneratorBlock.h"

AmSyncGenerator::AmSyncGenerator() {
    registerBlockBuffer(&masterPitch);
    registerBlockBuffer(&slavePitch);
    registerBlockBuffer(&master);
    registerBlockBuffer(&slave);
    registerBlockBuffer(&syncFlags);
    registerBlockBuffer(&outLeft);
    registerBlockBuffer(&outRight);
}

void AmSyncGenerator::render(int frames, const Inputs& in) {
    frameCount = frames;
    oscgen::clear(outLeft, outRight, frames);
    GeneratorBlock g;
    if (!g.begin(context, wiring, in, frames, in.retrig))
        return;
    for (int i = 0; i < g.unison; ++i) {
        const float offset = in.pitchOffsets[i];
        oscgen::notePitch(masterPitch, in.pitch, offset, frames);
        for (int s = 0; s < frames; ++s) {
            const float up = in.pitch[s] + in.controlB[s] * (72.0f / 127.0f);
            slavePitch[s] = std::min(std::max(up * 127.0f + offset, 0.0f), 127.0f);
        }
        // The master: -cos of its phase, and a flag on each wrap.
        g.prepare(masters[i], i, masterPitch);
        // Must run before readSyncedSaw, which takes the flags written here.
        masters[i].readSyncMaster(g.block, syncFlags, master);
        g.prepare(slaves[i], i, slavePitch);
        slaves[i].readSyncedSaw(g.block, in.waveSet, syncFlags, in.controlA, in.wavetableMix, slave);
        // (1 - cos) / 2: silent at each restart, full in the middle of the master cycle.
        for (int s = 0; s < frames; ++s) slave[s] *= master[s] * 0.5f + 0.5f;
        oscgen::accumulate(outLeft, outRight, slave, in.leftGains[i], in.rightGains[i], frames);
    }
}
