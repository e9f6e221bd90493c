#pragma once
// What the generators of the non-Classic modes share in one block: the reader block with the
// adjusted phase mode, the per-reader preparation (fade step, anticlick, env1 idle flag, voice,
// fixed start and shared start-phase slot), the clamped sub-voice pitch and the stereo sum.
#include <algorithm>
#include <cstdint>

#include "engine/osc/TableReader.h"

class EngineContext;
class PhaseBag;

// Who a generator belongs to: its voice (0-16), the module's start-phase bag and its nine
// shared start-phase slots.
struct GeneratorWiring {
    int voice = 0;
    PhaseBag* bag = nullptr;
    TableReader::StartSlot* sharedSlots = nullptr;
};

// The inputs every generator takes from the voice.
struct GeneratorInputs {
    const float* pitch = nullptr;         // note number / 127 per sample
    const int32_t* retrig = nullptr;      // "retrigBuff": 1 where the voice starts a note
    const float* waveSet = nullptr;       // the selected wave's eight tables
    int unison = 1;                       // 1-9 sub-voices
    const float* pitchOffsets = nullptr;  // semitones, 9
    const float* leftGains = nullptr;     // 9
    const float* rightGains = nullptr;    // 9
    int phaseMode = 0;                    // 0 random, 1 analog, 2 fixed
    float phaseValue = 0.0f;              // J, 0..1
};

struct GeneratorBlock {
    TableReader::Block block;
    int unison = 1;              // 1-9
    float phaseValue = 0.0f;     // J, 0..1
    float fadeStep = 0.005f;     // per sample
    bool anticlick = false;
    const uint8_t* idle = nullptr;
    int voice = 0;               // 0-16
    TableReader::StartSlot* sharedSlots = nullptr;

    // [audio thread] Sets up the block: frames, retrigger flags, bag, note interval, the phase
    // mode after the keep-phase rule and the rate-dependent tables. False when the context is
    // not prepared (no rate tables), in which case the generator renders silence.
    // frames and retrig are the reading rate's (twice the block for the oversampled mode, whose
    // oversampling is the factor).
    bool begin(const EngineContext* context, const GeneratorWiring& wiring, const GeneratorInputs& in, int frames,
               const int32_t* retrig, int oversampling = 1);
    // [audio thread] Readies reader r for sub-voice i (0-based) and points the block at pitch.
    void prepare(TableReader& r, int i, const float* pitch);
};

namespace oscgen {
// [audio thread] Zeroes both outputs over frames samples.
void clear(float* left, float* right, int frames);
// [audio thread] Whether retrig marks a note start (a 1) in frames samples.
bool anyNoteStart(const int32_t* retrig, int frames);
// [audio thread] The number of note starts (1) in retrig's frames samples, and the first one's
// sample (-1 if none).
int noteStarts(const int32_t* retrig, int frames, int& first);
// [audio thread] out[s] = clamp(in[s] x 127 + offset, 0, 127): note numbers from normalised pitch.
void notePitch(float* out, const float* in, float offset, int frames);
// [audio thread] left += x * gl, right += x * gr.
void accumulate(float* left, float* right, const float* x, float gl, float gr, int frames);

// [audio thread] Plays samples [0, n) of a block whose sub-voices start a note at sample start
// (-1: none) in segments, so that a note start does not take the whole block off the lanes:
// wherever every reader simply plays on, ops.lanes(from, to) runs the lane kernel; at the start
// ops.startNote(start) restarts every reader as the per-sample reader does on that sample, and the
// lanes go on from it. ops.perSample(from, to) plays what the lanes do not: a crossfade they
// cannot play (the one a start begins, or one still running) up to its end, and anything else
// the lanes cannot load (a pending wave change) kPerSampleStretch samples at a time. The lanes
// play a crossfade wherever they have the tables it fades from (osckernels::Fades).
// The caller makes sure that the block holds one start at most, so that every reader's
// start-phase draw comes in the order the per-sample readers draw them. Segment bounds are
// rounded up to a multiple of align.
//   ops.loadable(): every reader can go into the lanes;
//   ops.fading(limit): a reader crossfades, and for how many more samples (at most limit);
//   ops.startFades(limit): a start now would begin a crossfade (anticlick on a sounding voice)
//   that only the per-sample readers play, and for how many samples (at most limit; 0 where the
//   lanes play it).
constexpr int kPerSampleStretch = 64;
template <class Ops>
void playSegments(int n, int start, int align, Ops& ops) {
    auto roundUp = [&](int s) { return std::min(n, (s + align - 1) / align * align); };
    int pos = 0;
    while (pos < n) {
        if (!ops.loadable()) {
            // A crossfade to its end; anything else (a pending wave change, a fresh reader
            // before its first wrap) a stretch at a time, until the lanes can take over.
            const int fade = ops.fading(n - pos);
            const int end = roundUp(pos + (fade > 0 ? fade : kPerSampleStretch));
            ops.perSample(pos, end);
            pos = end;
            continue;
        }
        if (pos == start) {
            if (const int fade = ops.startFades(n - pos); fade > 0) {
                const int end = roundUp(pos + fade);
                ops.perSample(pos, end);
                pos = end;
                continue;
            }
            ops.startNote(pos);
        }
        const int end = start > pos ? start : n;
        ops.lanes(pos, end);
        pos = end;
    }
}

}  // namespace oscgen
