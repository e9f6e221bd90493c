/*
 * Renders the sub-voices of one voice as saw, pulse or wave into a stereo pair, picking a path for
 * each block by whether pitch or controls move, a note starts or a crossfade runs. Held saws go to
 * renderSawsSteady, moving blocks to renderLanes, a single note start to renderSegments, and
 * whatever those refuse to the loop over the readers at the end of render. Phases and crossfades
 * live in the readers, which all paths share, so each path has to leave them up to date for the
 * next block. setup supplies the voice index, bag and slots that render uses.
 */
#include "engine/osc/ClassicGenerator.h"

#include <algorithm>

#include "engine/EngineContext.h"
#include "engine/PitchTables.h"
#include "engine/osc/GeneratorBlock.h"
#include "engine/osc/OscKernels.h"
#include "engine/osc/Wavetables.h"

// Replaces the phase mode only when phaseValue is exactly 0 and the play mode is at most 3 or the
// polyphony is 1. The result is then 3, except that mode 0 with two or more sub-voices stays 0.
// For example mode 2 in play mode 1 becomes 3 at phaseValue 0 but stays 2 at 0.1.
int adjustedPhaseMode(int phaseMode, float phaseValue, int unison, int playMode, int polyphony) {
    if ((playMode <= 3 || polyphony == 1) && phaseValue == 0.0f) {
        if (phaseMode == 0 && unison >= 2) return 0;
        return 3;
    }
    return phaseMode;
}

ClassicGenerator::ClassicGenerator() {
    registerBlockBuffer(&pitchScratch);
    registerBlockBuffer(&subScratch);
    registerBlockBuffer(&outLeft);
    registerBlockBuffer(&outRight);
}

// Keeps the pointers without taking ownership, so both must outlive the rendering. sharedSlots may
// be null; otherwise it needs an entry for each sub-voice, since the render paths index it by
// sub-voice.
void ClassicGenerator::setup(int voiceIndex, PhaseBag* bag, TableReader::StartSlot* sharedSlots) {
    voice_ = voiceIndex;
    bag_ = bag;
    sharedSlots_ = sharedSlots;
}

void ClassicGenerator::render(int frames, const Inputs& in) {
    frameCount = frames;
    auto clear = [&] {
        std::fill(outLeft, outLeft + frames, 0.0f);
        std::fill(outRight, outRight + frames, 0.0f);
    };
    if (!context || !context->pitchTables) return clear();
    // Bounds every later index into readers and the saws array; a unison of 0 still plays one
    // sub-voice.
    const int n = std::clamp(in.unison, 1, kUnison);
    const int mode = adjustedPhaseMode(in.phaseMode, in.phaseValue, n, context->playMode, context->polyphony);
    const int v = voice_ > 16 ? 0 : voice_;
    const uint8_t* idle = context->envelopeStateC ? context->envelopeStateC[v] : nullptr;
    // The step shrinks as the rate grows, 0.005 a sample at 44100 Hz and 0.0025 at 88200 Hz, so a
    // fade takes the same time at either.
    const float fadeStep = 220.5f / context->sampleRate;
    const bool anticlick = context->anticlick != 0;

    TableReader::Block block;
    block.frames = frames;
    block.pitch = pitchScratch;
    block.retrig = in.retrig;
    block.bag = bag_;
    block.firstSample = context->renderedFrames;
    block.sampleRate = context->sampleRate;
    block.clock = &context->clock;
    block.phaseMode = mode;
    block.phaseTable = context->pitchTables->finePhaseTable.data();

    // A held note without pitch movement or note start (and, for the pulse and wave reads,
    // with settled controls) takes the steady path per sub-voice.
    bool steady = in.knownSteady;
    // knownSteady spares the scan. Otherwise the comparison is exact, so the smallest pitch change
    // within the block counts as movement, and a note start rules the steady path out even at
    // constant pitch.
    if (!steady) {
        steady = true;
        for (int s = 1; steady && s < frames; ++s) steady = in.pitch[s] == in.pitch[0];
        steady = steady && (in.knownNoStart || !oscgen::anyNoteStart(in.retrig, frames));
    }
    bool settled = false;
    // Stays false for SawOnly, which has no controls to settle; the tests below therefore look at
    // the mix type as well. WaveOnly leaves control A out because its steady read is given a
    // constant for it.
    if (steady && in.mixType != SawOnly) {
        settled = true;
        for (int s = 1; settled && s < frames; ++s)
            settled = in.ctrlBBuffI[s] == in.ctrlBBuffI[0] && in.wavetableMix[s] == in.wavetableMix[0] &&
                      (in.mixType == WaveOnly || in.controlA[s] == in.controlA[0]);
    }

    // A held saw and the lanes write the outputs whole; the per-reader paths add to cleared ones.
    if (steady && in.mixType == SawOnly && renderSawsSteady(n, in, v, idle, fadeStep, anticlick, block)) return;

    // Pitch or controls moving, or a crossfade running, without a note start: every sub-voice
    // side by side in lanes.
    bool fading = false;
    for (int i = 0; i < n; ++i) fading |= readers[i].fading;
    // A running crossfade forces this path even when pitch and controls stand still, because the
    // steady reads cannot play one.
    const bool perSample = !steady || (in.mixType != SawOnly && !settled) || fading;
    if (perSample && renderLanes(frames, n, in, v, idle, fadeStep, anticlick, block))
        return;
    // A note start: the lanes up to it and on from it, the per-sample readers through a
    // crossfade. A block with more than one start keeps the per-sample readers throughout (their
    // start phases are drawn sub-voice by sub-voice).
    int first = -1;
    if (!in.knownNoStart && (in.mixType == SawOnly || in.waveSet) && oscgen::noteStarts(in.retrig, frames, first) == 1) {
        renderSegments(frames, n, first, in, v, idle, fadeStep, anticlick, block);
        return;
    }
    // From here on every sub-voice adds to the outputs, so they have to start at zero.
    clear();

    for (int i = 0; i < n; ++i) {
        // Spreads the start phases evenly up to phaseValue: with 4 sub-voices and phaseValue 0.5
        // they are 511.875, 1023.75, 1535.625 and 2047.5.
        block.fixedStart = float(i + 1) * (1.0f / float(n)) * in.phaseValue * 4095.0f;
        block.sharedSlot = sharedSlots_ ? &sharedSlots_[i] : nullptr;
        const float offset = in.pitchOffsets[i];
        TableReader& r = readers[i];
        // The wave reads may take the steady path only once the reader plays the given wave
        // set, so that no wave change (with its crossfade) falls into the block.
        const bool waveReady = r.levelA && r.wrapSet == in.waveSet && !r.fadePending;
        if (steady && !r.fading && (in.mixType == SawOnly || (settled && waveReady))) {
            r.fadeStep = fadeStep;
            r.anticlick = anticlick;
            r.idleFlag = idle;
            r.voice = v;
            // The normalised pitch times 127 gives semitones, to which the sub-voice's offset is
            // added. The clamp keeps the result within 0..127 before the reader uses it.
            const float pitch = std::min(std::max(in.pitch[0] * 127.0f + offset, 0.0f), 127.0f);
            if (in.mixType == SawOnly) {
                r.readSawSteady(block, pitch, outLeft, outRight, in.leftGains[i], in.rightGains[i]);
            } else {
                const bool waveOnly = in.mixType == WaveOnly;
                r.readSawPulseWaveSteady(block, pitch, in.waveSet, waveOnly ? 0.0f : in.controlA[0], in.ctrlBBuffI[0],
                                         waveOnly ? 1.0f : in.wavetableMix[0], outLeft, outRight, in.leftGains[i],
                                         in.rightGains[i]);
            }
            continue;
        }
        // block.pitch points at this scratch, so it must be refilled for each sub-voice before its
        // read.
        for (int s = 0; s < frames; ++s) pitchScratch[s] = std::min(std::max(in.pitch[s] * 127.0f + offset, 0.0f), 127.0f);
        r.fadeStep = fadeStep;
        r.anticlick = anticlick;
        r.idleFlag = idle;
        r.voice = v;
        switch (in.mixType) {
        case SawOnly: r.readSaw(block, subScratch); break;
        case WaveOnly: r.readShiftedWave(block, in.waveSet, in.ctrlBBuffI, subScratch); break;
        default: r.readSawPulseWave(block, in.waveSet, in.controlA, in.ctrlBBuffI, in.wavetableMix, subScratch); break;
        }
        const float gl = in.leftGains[i], gr = in.rightGains[i];
        for (int s = 0; s < frames; ++s) {
            outLeft[s] += subScratch[s] * gl;
            outRight[s] += subScratch[s] * gr;
        }
    }
}

// Expects exactly one note start in the block, at start, and a wave set unless the mix is SawOnly.
// It prepares the readers and passes Ops to oscgen::playSegments, which renders ranges through the
// callbacks. The outputs are not cleared here: the method rendering a range replaces what stood
// there.
void ClassicGenerator::renderSegments(int frames, int n, int start, const Inputs& in, int voice, const uint8_t* idle,
                                      float fadeStep, bool anticlick, TableReader::Block& block) {
    // Each sub-voice's start reads its new pitch's increment from the fine phase table, which is
    // too large to stay cached: asked for all together now, the misses overlap one another and
    // the lanes before the start instead of falling one after another on the start.
    for (int i = 0; i < n; ++i) {
        const float pitch = std::min(std::max(in.pitch[start] * 127.0f + in.pitchOffsets[i], 0.0f), 127.0f);
        __builtin_prefetch(block.phaseTable + TableReader::pitchIndex(pitch));
    }
    for (int i = 0; i < n; ++i) {
        TableReader& r = readers[i];
        r.fadeStep = fadeStep;
        r.anticlick = anticlick;
        r.idleFlag = idle;
        r.voice = voice;
    }
    // The block of sub-voice i (its fixed start and shared start-phase slot).
    auto subVoice = [&](int i) {
        block.fixedStart = float(i + 1) * (1.0f / float(n)) * in.phaseValue * 4095.0f;
        block.sharedSlot = sharedSlots_ ? &sharedSlots_[i] : nullptr;
    };
    struct Ops {
        ClassicGenerator& gen;
        const Inputs& in;
        TableReader::Block& block;
        int n;
        decltype(subVoice)& sub;
        // An empty range makes renderLaneRange return right after its fade and table checks, so
        // this asks whether the lanes can take the readers without rendering a sample.
        bool loadable() { return gen.renderLaneRange(n, in, 0, 0); }
        // The longest remaining fade counts, since all sub-voices change path at the same sample.
        int fading(int limit) {
            int most = 0;
            for (int i = 0; i < n; ++i) most = std::max(most, gen.readers[i].fadeSamples(limit));
            return most;
        }
        int startFades(int limit) {
            // The lanes play the crossfade a start begins wherever they have the old tables.
            if (gen.fadesInLanes(n, in)) return 0;
            int most = 0;
            for (int i = 0; i < n; ++i) {
                // The block carries the start settings of one sub-voice at a time, so sub(i) has
                // to precede each reader call that starts a note.
                sub(i);
                most = std::max(most, gen.readers[i].startFadeSamples(block, false, limit));
            }
            return most;
        }
        void startNote(int at) {
            for (int i = 0; i < n; ++i) {
                sub(i);
                const float pitch = std::min(std::max(in.pitch[at] * 127.0f + in.pitchOffsets[i], 0.0f), 127.0f);
                gen.readers[i].startNote(block, false, at, pitch);
            }
        }
        void lanes(int from, int to) {
            // Held saws are tried first; a refusal there leaves outputs and readers untouched, so
            // the general lanes can take the same range.
            if (!gen.renderHeldSaws(n, in, block, from, to)) gen.renderLaneRange(n, in, from, to);
        }
        void perSample(int from, int to) { gen.renderSamples(n, in, block, from, to); }
    } ops{*this, in, block, n, subVoice};
    oscgen::playSegments(frames, start, 1, ops);
}

// Plays a range of plain saws at constant pitch, writing it whole. Returns false before changing
// anything when the mix is not SawOnly, the range is empty, a reader is fading or the pitch moves.
bool ClassicGenerator::renderHeldSaws(int n, const Inputs& in, TableReader::Block& block, int from, int to) {
    if (in.mixType != SawOnly || to <= from) return false;
    for (int i = 0; i < n; ++i)
        if (readers[i].fading) return false;
    for (int s = from + 1; s < to; ++s)
        if (in.pitch[s] != in.pitch[from]) return false;
    std::fill(outLeft + from, outLeft + to, 0.0f);
    std::fill(outRight + from, outRight + to, 0.0f);
    const int frames = to - from;
    const int saved = block.frames;
    block.frames = frames;
    float* phases = subScratch + from;
    for (int i = 0; i < n; ++i) {
        TableReader& r = readers[i];
        const float pitch = std::min(std::max(in.pitch[from] * 127.0f + in.pitchOffsets[i], 0.0f), 127.0f);
        // Fills phases for the range and returns the table for its first sample, which may differ
        // from r.saw used for the others. That sample is therefore interpolated by hand: a phase
        // of 10.25 gives first[10] + 0.25 * (first[11] - first[10]).
        const float* first = r.sawPhasesHeld(block, pitch, phases);
        const float gl = in.leftGains[i], gr = in.rightGains[i];
        const int j = int(phases[0]);
        const float v = first[j] + (phases[0] - float(j)) * (first[j + 1] - first[j]);
        outLeft[from] += v * gl;
        outRight[from] += v * gr;
        // A range of one sample was finished above and passes a count of 0 here.
        osckernels::sawAtPhases(r.saw, phases + 1, frames - 1, gl, gr, outLeft + from + 1, outRight + from + 1);
    }
    block.frames = saved;
    return true;
}

// Renders a range through the per-sample readers, replacing the outputs there. The block is
// rebased so that its index 0 means sample from, while block.offset tells the readers where the
// range lies in the whole block.
void ClassicGenerator::renderSamples(int n, const Inputs& in, TableReader::Block& block, int from, int to) {
    std::fill(outLeft + from, outLeft + to, 0.0f);
    std::fill(outRight + from, outRight + to, 0.0f);
    const int frames = to - from;
    const int32_t* retrig = block.retrig;
    block.frames = frames;
    block.pitch = pitchScratch + from;
    block.retrig = retrig + from;
    block.offset = from;
    for (int i = 0; i < n; ++i) {
        block.fixedStart = float(i + 1) * (1.0f / float(n)) * in.phaseValue * 4095.0f;
        block.sharedSlot = sharedSlots_ ? &sharedSlots_[i] : nullptr;
        const float offset = in.pitchOffsets[i];
        for (int s = from; s < to; ++s) pitchScratch[s] = std::min(std::max(in.pitch[s] * 127.0f + offset, 0.0f), 127.0f);
        TableReader& r = readers[i];
        float* sub = subScratch + from;
        switch (in.mixType) {
        case SawOnly: r.readSaw(block, sub); break;
        case WaveOnly: r.readShiftedWave(block, in.waveSet, in.ctrlBBuffI + from, sub); break;
        default:
            r.readSawPulseWave(block, in.waveSet, in.controlA + from, in.ctrlBBuffI + from, in.wavetableMix + from, sub);
            break;
        }
        oscgen::accumulate(outLeft + from, outRight + from, sub, in.leftGains[i], in.rightGains[i], frames);
    }
    // The next range adds its own from to retrig, so the base must come back: left at 32, a range
    // from 48 would read from 80. block.frames and block.pitch stay set to this range.
    block.retrig = retrig;
    block.offset = 0;
}

// Needs a block of constant pitch without a note start, as only pitch[0] is read. Each reader
// supplies its phase and increment, one kernel call plays all the saws, and endSawSteady hands the
// values back to the readers. A fading reader makes it return false before any reader is changed.
bool ClassicGenerator::renderSawsSteady(int n, const Inputs& in, int voice, const uint8_t* idle, float fadeStep,
                                        bool anticlick, const TableReader::Block& block) {
    for (int i = 0; i < n; ++i)
        if (readers[i].fading) return false;
    osckernels::SteadySaw saws[kUnison];
    for (int i = 0; i < n; ++i) {
        TableReader& r = readers[i];
        r.fadeStep = fadeStep;
        r.anticlick = anticlick;
        r.idleFlag = idle;
        r.voice = voice;
        const float pitch = std::min(std::max(in.pitch[0] * 127.0f + in.pitchOffsets[i], 0.0f), 127.0f);
        r.startSawSteady(block, pitch, saws[i].phase, saws[i].increment);
        saws[i].table = r.saw;
        saws[i].gainLeft = in.leftGains[i];
        saws[i].gainRight = in.rightGains[i];
    }
    osckernels::sawSteadyVoices(saws, n, block.frames, outLeft, outRight);
    for (int i = 0; i < n; ++i) readers[i].endSawSteady(block, saws[i].phase, saws[i].increment);
    return true;
}

bool ClassicGenerator::renderLanes(int frames, int n, const Inputs& in, int voice, const uint8_t* idle, float fadeStep,
                                   bool anticlick, const TableReader::Block& block) {
    // renderLaneRange does not look at retrig, so a block with a note start has to be turned away
    // here.
    if (!in.knownNoStart && oscgen::anyNoteStart(in.retrig, frames)) return false;
    // Every other path sets the readers the same way before it reads, so they are set before the
    // lanes find whether they can take the block: that finding and the block are one pass.
    for (int i = 0; i < n; ++i) {
        readers[i].fadeStep = fadeStep;
        readers[i].anticlick = anticlick;
        readers[i].idleFlag = idle;
        readers[i].voice = voice;
    }
    return renderLaneRange(n, in, 0, block.frames);
}

// Tells whether a crossfade begun by a note start can play in the lanes. Pulse and wave need
// levelA set in every reader; a single one without it refuses for all, because the lanes take the
// sub-voices together.
bool ClassicGenerator::fadesInLanes(int n, const Inputs& in) const {
    if (in.mixType == SawOnly) return true;
    for (int i = 0; i < n; ++i)
        if (!readers[i].levelA) return false;
    return true;
}

// Copies the readers into lane state, renders the range with one kernel call and stores the state
// back. It returns false, with nothing rendered, when a wave set is missing or the fades or tables
// cannot be taken. An empty range returns true once those checks pass.
bool ClassicGenerator::renderLaneRange(int n, const Inputs& in, int from, int to) {
    const bool sawOnly = in.mixType == SawOnly;
    const float* waveSet = sawOnly ? nullptr : in.waveSet;
    if (!sawOnly && !waveSet) return false;
    TableReader* r[osckernels::kMaxLanes] = {};
    for (int i = 0; i < n; ++i) r[i] = &readers[i];
    // A running crossfade plays in the lanes, from the old tables.
    osckernels::Fades fades;
    bool fading = false;
    for (int i = 0; i < n; ++i) {
        // The minimum of 1 lets the empty range of a mere check ask about a fade of one sample
        // instead of none.
        if (!fades.set(i, readers[i], !sawOnly, std::max(to - from, 1))) return false;
        fading |= readers[i].fading;
    }
    osckernels::Readers state;
    if (!osckernels::load(r, n, waveSet, state, true)) return false;
    if (to <= from) return true;
    osckernels::ClassicBlock b;
    b.frames = to - from;
    b.unison = n;
    b.sawOnly = sawOnly;
    b.waveOnly = in.mixType == WaveOnly;
    b.pitch = in.pitch + from;
    b.controlA = in.controlA + from;
    b.shift = in.ctrlBBuffI + from;
    b.mix = in.wavetableMix + from;
    b.offsets = in.pitchOffsets;
    b.leftGains = in.leftGains;
    b.rightGains = in.rightGains;
    b.phaseTable = context->pitchTables->finePhaseTable.data();
    b.mixed = context->mixedTables.get();
    // The kernel gets the wave set as a distance in floats from the start of the shared tables, so
    // waveSet must point into them: a set beginning 8192 floats in gives 8192.
    b.waveSetOff = waveSet ? int32_t(waveSet - Wavetables::get().data()) : 0;
    b.outLeft = outLeft + from;
    b.outRight = outRight + from;
    b.fades = fading ? &fades : nullptr;
    osckernels::classic(b, state);
    osckernels::store(state, r, n, waveSet);
    // Moves each fade on by the frames just rendered, so that the next range or block continues it
    // where this one stopped.
    if (fading)
        for (int i = 0; i < n; ++i) fades.advance(i, readers[i], b.frames);
    return true;
}
