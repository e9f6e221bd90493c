#pragma once
// The table readers of a generator's unison sub-voices, vectorised across samples: one
// sub-voice at a time, a vector of consecutive samples per step, for blocks in which every
// reader simply plays on: no note start, no crossfade, no pending wave change. Pitch is taken
// at control rate (every 16 samples, half-way through each step and at the block's last) with
// the increment ramped linearly in between (each sample's own where the pitch jumps), and the
// band-limited tables follow the note once per control step; otherwise each sample does what
// TableReader's per-sample loop does. The ramp follows the per-sample increment to within its
// quantisation, so the phase stays on the note (see GoldenRenderTest for the measured
// difference). Blocks that do not qualify go through the per-sample TableReader path.
//
// The instruction set is picked at run time (SSE4, AVX2, AVX-512 where present); the phases are
// integer arithmetic and the rest is evaluated as written, so every one renders the same.
#include <cstdint>

#include "engine/NoteEvent.h"
#include "engine/osc/TableReader.h"

class MixedTables;

namespace osckernels {

constexpr int kMaxLanes = 16;

// The copy of up to kMaxLanes readers' state, one lane a reader. Table positions are float offsets from
// Wavetables::data(); a missing level B has weight 0 and points at level A.
struct Readers {
    alignas(64) float phase[kMaxLanes];
    alignas(64) float increment[kMaxLanes];
    alignas(64) int32_t lastQ[kMaxLanes];
    alignas(64) int32_t note[kMaxLanes];
    alignas(64) int32_t offA[kMaxLanes];
    alignas(64) int32_t offB[kMaxLanes];
    alignas(64) float weightB[kMaxLanes];
    alignas(64) int32_t sawOff[kMaxLanes];
};

// [audio thread] Copies n readers into lanes (the rest padded with harmless copies of lane 0).
// waveSet: the set whose tables the reader must already read, or read first (null for a
// saw-only read); store records it as the reader's set. False when a reader is not steady
// (a wave change pending, tables of another set, no saw table, or crossfading unless fades
// is set: a kernel that takes Fades plays the crossfade itself).
bool load(TableReader* const* readers, int n, const float* waveSet, Readers& out, bool fades = false);
// [audio thread] Writes the lanes back into the n readers.
void store(const Readers& in, TableReader* const* readers, int n, const float* waveSet);

// The crossfades running in a block (a restart of a sounding note with anticlick on): sub-voice
// i's sample k < len[i] is (1 - f) x the new read + f x the old one, f = fade[i] - k step[i],
// the old read at the old phase (fixed point, moved on by the old increment a sample) from the
// old tables with the same controls, as TableReader's per-sample loop crossfades (there the fade
// falls by one step a sample, and the old phase is a float: the same to rounding). Offsets are
// from Wavetables::data().
struct Fades {
    // Set for every sub-voice by set(); the rest only where len is not 0 (and read only there).
    int len[kMaxLanes];                      // 0: not fading
    float fade[kMaxLanes];                   // at the block's first sample
    float step[kMaxLanes];
    uint32_t oldPhase[kMaxLanes];            // 12.20 fixed point at the block's first sample
    uint32_t oldIncrement[kMaxLanes];
    int32_t sawOff[kMaxLanes];
    int32_t offA[kMaxLanes];
    int32_t offB[kMaxLanes];
    float weightB[kMaxLanes];
    // [audio thread] Sub-voice i's crossfade from its reader, for a block of n samples; false
    // where the old wave tables are missing but read (a reader that had read no wave), which only
    // the per-sample read plays.
    bool set(int i, const TableReader& r, bool readsWave, int n) {
        if (!r.fading) {
            len[i] = 0;
            return true;
        }
        return setFading(i, r, readsWave, n);
    }
    // [audio thread] Moves reader i's crossfade on by the block's n samples.
    void advance(int i, TableReader& r, int n) const;

private:
    bool setFading(int i, const TableReader& r, bool readsWave, int n);
};

// What every kernel's block has: its length, the sub-voices' pitch offsets and gains, and the
// fine phase table of the rate.
struct SubVoiceBlock {
    int frames = 0;
    int unison = 1;
    const float* offsets = nullptr;  // semitones, per sub-voice
    const float* leftGains = nullptr;
    const float* rightGains = nullptr;
    const float* phaseTable = nullptr;
    // The engine's premixed waves: a note between two band-limit levels reads its one table
    // (which rounds the crossfade once a point instead of once a read). Null: both levels.
    MixedTables* mixed = nullptr;
};

// One HardFM block at twice the rate (frames), every sub-voice, as FmGenerator::renderHardFm
// does it.
struct HardFmBlock : SubVoiceBlock {
    // The carrier pitch (note / 127) is the one-pole glide smooth[s] = p += (pitch[s / 2] - p) *
    // glideK from glideFrom, worked out in the kernel a little ahead of its use, where its chain
    // of dependent steps overlaps the table reads; glideFrom is left where it ends. The modulator
    // pitch before the sub-voice offset is upBase[s] = (smooth[s] + interval[s / 2]) + drift[s / 2].
    const float* pitch = nullptr;
    float glideFrom = 0.0f, glideK = 0.0f;
    const float* interval = nullptr;
    const float* drift = nullptr;
    float* smooth = nullptr;         // written, per sample
    float* upBase = nullptr;         // written, per sample
    const float* mix = nullptr;
    const float* amount = nullptr;
    int32_t waveSetOff = 0, nextSetOff = 0;
    const float* depthWave = nullptr;  // 9 depth columns of the wave and of the next wave
    const float* depthNext = nullptr;
    bool scaleByMix = false;           // wave != 0: the depth grows with the morph
    float* sumLeft = nullptr;          // written: the sum of the sub-voices
    float* sumRight = nullptr;
    // The crossfades from the block's start of the first modulators, the second ones and the
    // carriers, three in a row (null: none).
    const Fades* fades = nullptr;
};
// [audio thread] r0, r1, r2: the two modulators and the carrier of every sub-voice.
void hardFm(HardFmBlock& b, Readers& r0, Readers& r1, Readers& r2);

// One FM block (mode 2, at the rate), every sub-voice, as FmGenerator::renderFm does it.
struct FmBlock : SubVoiceBlock {
    const float* smooth = nullptr;    // carrier pitch (note / 127), per sample
    const float* controlB = nullptr;  // the modulator's interval, x 48 semitones
    const float* mix = nullptr;
    const float* amount = nullptr;
    int32_t waveSetOff = 0;
    float* outLeft = nullptr;         // accumulated into
    float* outRight = nullptr;
    // The crossfades from the block's start of the sine modulators, the plain waves and the
    // carriers, three in a row (null: none).
    const Fades* fades = nullptr;
};
// [audio thread] sine: the sine modulators (loaded with loadSine), plain: the plain wave at the
// modulator's pitch, carrier: the phase-modulated carriers.
void fm(const FmBlock& b, Readers& sine, Readers& plain, Readers& carrier);
// [audio thread] load and store for readers of the sine table (no saw, no band limit).
bool loadSine(TableReader* const* readers, int n, Readers& out, bool fades = false);
void storeSine(const Readers& in, TableReader* const* readers, int n);

// One Classic block of the saw, or of the saw, pulse and wave mix, every sub-voice.
struct ClassicBlock : SubVoiceBlock {
    bool sawOnly = true;
    bool waveOnly = false;            // the shifted wave alone (control A and mix unused)
    const float* pitch = nullptr;     // note / 127 per sample
    const float* controlA = nullptr;
    const int32_t* shift = nullptr;   // "ctrlBBuffI", half points (twice the points)
    const float* mix = nullptr;
    int32_t waveSetOff = 0;
    float* outLeft = nullptr;         // written: the sum of the sub-voices
    float* outRight = nullptr;
    const Fades* fades = nullptr;     // the crossfades from the block's start (null: none)
};
// [audio thread]
void classic(const ClassicBlock& b, Readers& r);

// [audio thread] One sub-voice's saw at a fixed pitch, samples side by side: the phase in 12.20
// fixed point (the wrap is the integer overflow), table a saw table of Wavetables; the saw
// times each gain is added to the outputs.
void sawSteady(const float* table, uint32_t phase, uint32_t increment, int frames, float gainLeft, float gainRight,
               float* outLeft, float* outRight);

// [audio thread] out += table read at float phases[s] (point int(p), fraction p - point, as the
// per-sample reader reads), times each gain, for s in [0, frames): the same sums, bit for bit.
void sawAtPhases(const float* table, const float* phases, int frames, float gainLeft, float gainRight, float* outLeft,
                 float* outRight);

// One sub-voice of sawSteadyVoices: its saw table, fixed-point phase and increment, and gains.
struct SteadySaw {
    const float* table = nullptr;
    uint32_t phase = 0;
    uint32_t increment = 0;
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
};
// [audio thread] sawSteady for n (at most kMaxLanes) sub-voices into zeroed outputs, in one
// pass: each sample adds the sub-voices in order to 0, as n calls of sawSteady on cleared
// outputs would, so the sums are the same; the outputs are written once instead of read and
// written once a sub-voice (and need no clearing first).
void sawSteadyVoices(const SteadySaw* voices, int n, int frames, float* outLeft, float* outRight);

// [audio thread] out[s] = (in[2 s] + in[2 s + 1]) * 0.5 for s in [0, n): a doubled rate's
// samples back to the rate.
void pairMeans(const float* in, float* out, int n);

// [audio thread] Over n note records: how many have the pitch first (as float ==), and the OR
// of their oscillator codes.
void scanNotes(const NoteEvent* records, int n, float first, int& same, int32_t& codes);

}  // namespace osckernels
