/*
 * Sets up the block state a generator's readers share, plus the buffer helpers around them.
 * begin() has to return true before prepare(), which copies the per-block settings into one reader
 * and aims the shared block at that sub-voice. The oscgen helpers find note starts, derive note
 * numbers and sum sub-voices into the outputs.
 */
#include "engine/osc/GeneratorBlock.h"

#include <algorithm>

#include "engine/EngineContext.h"
#include "engine/PitchTables.h"
#include "engine/osc/ClassicGenerator.h"
#include "engine/osc/UnisonLayout.h"

bool GeneratorBlock::begin(const EngineContext* c, const GeneratorWiring& w, const GeneratorInputs& in, int frames,
                           const int32_t* retrig, int oversampling) {
    if (!c || !c->pitchTables) return false;
    // At least 1, because prepare() divides by it.
    unison = std::clamp(in.unison, 1, unison::kMaxVoices);
    phaseValue = in.phaseValue;
    voice = w.voice > 16 || w.voice < 0 ? 0 : w.voice;
    idle = c->envelopeStateC ? c->envelopeStateC[voice] : nullptr;
    // Follows the engine rate, not the oversampled one: 0.005 at 44100 Hz.
    fadeStep = 220.5f / c->sampleRate;
    anticlick = c->anticlick != 0;
    sharedSlots = w.sharedSlots;
    block.frames = frames;
    block.retrig = retrig;
    block.bag = w.bag;
    // Counted in reading-rate samples: 1000 rendered frames at oversampling 2 give 2000.
    block.firstSample = c->renderedFrames * oversampling;
    block.sampleRate = c->sampleRate * float(oversampling);
    block.oversampling = oversampling;
    block.clock = &c->clock;
    block.phaseMode = adjustedPhaseMode(in.phaseMode, in.phaseValue, unison, c->playMode, c->polyphony);
    block.phaseTable = c->pitchTables->finePhaseTable.data();
    return true;
}

void GeneratorBlock::prepare(TableReader& r, int i, const float* pitch) {
    r.fadeStep = fadeStep;
    r.anticlick = anticlick;
    r.idleFlag = idle;
    r.voice = voice;
    // These block fields are overwritten for each sub-voice, so read r before preparing the next
    // one.
    block.pitch = pitch;
    // With unison 4 and phaseValue 0.5, i = 1 gives 2/4 x 0.5 x 4095 = 1023.75.
    block.fixedStart = float(i + 1) * (1.0f / float(unison)) * phaseValue * 4095.0f;
    block.sharedSlot = sharedSlots ? &sharedSlots[i] : nullptr;
}

namespace oscgen {

void clear(float* left, float* right, int frames) {
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
}

bool anyNoteStart(const int32_t* retrig, int frames) {
    // No early exit: most blocks hold no start, and the whole scan then runs a vector at a time.
    int starts = 0;
    for (int s = 0; s < frames; ++s) starts += retrig[s] == 1;
    return starts != 0;
}

int noteStarts(const int32_t* retrig, int frames, int& first) {
    int starts = 0;
    for (int s = 0; s < frames; ++s) starts += retrig[s] == 1;
    first = -1;
    if (starts != 0)
        for (int s = 0; s < frames && first < 0; ++s)
            if (retrig[s] == 1) first = s;
    return starts;
}

void notePitch(float* out, const float* in, float offset, int frames) {
    // Input 1.0 with offset 12 gives 139, held at 127.
    for (int s = 0; s < frames; ++s) out[s] = std::min(std::max(in[s] * 127.0f + offset, 0.0f), 127.0f);
}

void accumulate(float* left, float* right, const float* x, float gl, float gr, int frames) {
    for (int s = 0; s < frames; ++s) {
        // Adds to what is there, so the outputs need clearing beforehand.
        left[s] += x[s] * gl;
        right[s] += x[s] * gr;
    }
}

}  // namespace oscgen
