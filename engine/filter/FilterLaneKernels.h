#pragma once
// The voices' filters side by side in SIMD lanes, one lane a channel of a voice, for the filter
// types whose per-frame work is a short recursion (the ladders, Scorpio). One voice's recursion
// is bound by its latency, not its arithmetic; the voices' recursions are independent, so a
// vector steps all of them in about the time one takes.
// Each lane does the scalar kernel's arithmetic in the same order and unfused, so the output
// equals that of processPerfecto / processAcido / processScorpio run voice by voice, bit for bit.
// The instruction set is picked at run time (SSE4, AVX2, AVX-512 where present).
#include <cstdint>

#include "engine/filter/FilterKernel.h"

struct LadderStage;
struct ScorpioChannel;
struct ShaperState;

namespace filterlanekernels {

constexpr int kMaxVoices = 16;
constexpr int kMaxChains = 2 * kMaxVoices;  // a voice's left and right channel
constexpr int kChunk = 32;                  // frames staged at a time

// Lane-major rows of one chunk of frames: the caller holds them, so that no block allocates.
struct Scratch {
    alignas(64) float in[kChunk][kMaxChains];
    alignas(64) float out[kChunk][kMaxChains];
    alignas(64) float coefficient[4][kChunk][kMaxChains];
    alignas(64) float clear[kChunk][kMaxChains];
    bool anyClear[kChunk];
};

// One voice's filter of one block: its kernel I/O with the coefficient rows filled (by
// ladderCoefficients or scorpioCoefficients) and its state.
struct LaneVoice {
    const FilterKernelIO* io = nullptr;
    LadderStage* stages = nullptr;        // ladders: left, right, then Perfecto's second left, right
    ScorpioChannel* channels = nullptr;   // Scorpio: left, right
    ShaperState* shaper = nullptr;        // the shaper's tone filter
    bool steady = false;                  // every coefficient row constant over the block
};

// kind 0-3: Perfecto's modes LP4, BP4, HP4, Peak; 4-7: Acido's taps of poles 1-4.
constexpr int kAcidoKind = 4;

// [audio thread] One block of `count` voices' ladders (count <= kMaxVoices, every io.n equal).
void ladders(int kind, const LaneVoice* voices, int count, Scratch& scratch);
// [audio thread] The same for Scorpio in mode 0-5 (every voice's channels already in that mode).
void scorpios(int mode, const LaneVoice* voices, int count, Scratch& scratch);
// [audio thread] The shaper's tone filter after shaperDrive: io.inLeft and inRight its input,
// io.outLeft and outRight its output (may be the same rows), calcCut2 and calcCut a and b.
void tones(const LaneVoice* voices, int count, Scratch& scratch);

}  // namespace filterlanekernels
