#pragma once
// Modes 2 "FM" and 5 "HardFM": phase modulation of a carrier that reads the selected wave.
// FM (factor 1): a sine modulator up to 48 semitones above the carrier, faded by the wavetable
// mix to the plain wave at the modulator's pitch. HardFM (factor 2, at twice the rate): the
// modulator is the selected wave morphing to the next wave an octave lower, at a harmonic
// ratio picked by control B, with a per-wave depth limit that keeps bright waves from
// aliasing at high notes.
#include <cstdint>

#include "engine/fx/Component.h"
#include "engine/osc/GeneratorBlock.h"
#include "engine/osc/OscKernels.h"
#include "engine/osc/TableReader.h"
#include "engine/osc/UnisonLayout.h"

class FmGenerator : public Component {
public:
    static constexpr int kWaves = 49;
    static constexpr int kDepthColumns = 9;
    static constexpr int kRatioSteps = 11;
    // HardFM modulation depth per wave, by depth pitch 0, 15.875, ... 127 (note numbers).
    static const float kDepth[kWaves][kDepthColumns];
    // HardFM modulator intervals (semitones) of the control-B steps: ratios 1/2 to 6.
    static const float kRatioInterval[kRatioSteps];

    struct Inputs : GeneratorInputs {
        int wave = 0;                         // index of waveSet, 0-48 (HardFM)
        const float* controlA = nullptr;      // modulation amount
        const float* controlB = nullptr;      // modulator pitch
        const float* wavetableMix = nullptr;
    };

    // factor: 1 for FM, 2 for HardFM (buffers and readers are sized for it).
    explicit FmGenerator(int factor);

    // [audio thread] Mode 2 into outLeft / outRight.
    void renderFm(int frames, const Inputs& in);
    // [audio thread] Mode 5 into outLeft / outRight.
    void renderHardFm(int frames, const Inputs& in);

    int factor() const { return factor_; }

    float* modPitch = nullptr;
    float* carrierPitch = nullptr;
    float* modSignal = nullptr;
    float* waveSignal = nullptr;   // FM: the plain wave; HardFM: the next wave's modulator
    float* subOut = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr;
    float* amount = nullptr;       // the smoothed modulation amount per sample
    float* smoothPitch = nullptr;  // the smoothed pitch (note / 127), at the generator's rate
    // HardFM only: the inputs at twice the rate and the oversampled sums.
    float* controlA2 = nullptr;
    float* mix2 = nullptr;
    float* retrig2 = nullptr;      // int32 flags
    float* depthPitch = nullptr;
    float* sumLeft2 = nullptr;
    float* sumRight2 = nullptr;

    GeneratorWiring wiring;  // set by the voice
    // Per sub-voice: 0 the modulator, 1 the plain wave (FM) or second modulator (HardFM),
    // 2 the phase-modulated carrier.
    TableReader readers[unison::kMaxVoices][3];

    float smoothedPitch = 0.0f;     // note / 127, persists across blocks and notes
    bool pitchStarted = false;      // a note has started: smoothedPitch is one that has sounded
    // The smoothed pitch the voice was left at when it last fell silent, taken at the sample env1
    // fell idle: a note from silence glides from it. The voice goes on being rendered to the end
    // of that block, and a pitch followed there would depend on how far the host's block reached.
    float keptPitch = 0.0f;
    float smoothedAmount = 0.0f;
    int32_t amountSmoothing = 0;

private:
    // The pitch glide of samples [0, n) (out per sample, in per sample >> shift) from smoothedPitch,
    // which it leaves where the glide ends. Before the first note there is no pitch to glide
    // from: the first note starts the glide at its own pitch, not at note 0. A note from silence
    // glides from keptPitch. from: where out[0] lies in the block (reading-rate samples).
    void glidePitch(float* out, const float* in, const int32_t* starts, int n, int shift, float k, int from);
    // Reading-rate samples on the engine's clock: the block's first, the one env1 last fell idle
    // at (-1: never) and the voice's last note start (-1: none). silentAt: the idle sample's
    // place in this block (-1: not in it).
    int64_t blockFirst = 0, idleAt = -1, lastStartAt = -1;
    int silentAt = -1;
    // [audio thread] Reads env1's idle sample at the start of a block of frames engine frames.
    void findSilence(int frames);
    // keptPitch taken from smoothPitch where the idle sample lies in [from, to) of the block.
    void keepSilentPitch(int from, int to);
    // The glide's start for a note at sample at of the block (smoothedPitch), and the start noted.
    void startGlide(int at, float notePitch);
    // The modulation amount per sample of control A; glides after a note start on a sounding
    // voice so that the restart makes no click.
    void smoothAmount(const float* controlA, const int32_t* retrig, int n);

    // HardFM's wave and the next one, which the second modulator reads.
    struct HardFmWaves {
        int wave = 0, next = 1;
        const float* nextSet = nullptr;
    };
    // Samples [from, to) of a block (the reading rate's) on the per-sample readers: FM into the
    // cleared outputs, HardFM into its sums.
    void renderFmSamples(GeneratorBlock& g, const Inputs& in, int from, int to);
    void renderHardFmSamples(GeneratorBlock& g, const Inputs& in, const HardFmWaves& waves, int from, int to);
    // Samples [from, to) with every sub-voice's three readers side by side in SIMD lanes. False
    // (nothing rendered) when a reader cannot go into the lanes (a crossfade, a pending wave
    // change); an empty range only checks that.
    bool renderFmLanes(GeneratorBlock& g, const Inputs& in, int from, int to);
    // The lanes' copy of the readers that an empty range loaded (and found no crossfade in), for
    // the range that follows at once: nothing changes the readers in between but a note start.
    struct LaneLoad {
        osckernels::Readers r[3];
        bool loaded = false;
    };
    bool renderHardFmLanes(GeneratorBlock& g, const Inputs& in, const HardFmWaves& waves, int from, int to,
                           LaneLoad& pre);
    // What oscgen::playSegments asks of the readers of the block's sub-voices.
    int fadeSamples(int unison, int limit) const;
    int startFadeSamples(GeneratorBlock& g, int limit);
    void startNotes(GeneratorBlock& g, const Inputs& in, int at, bool hard);

    // The crossfades the lanes play with the readers over a block of n samples (fades[k] for the
    // readers of role k; false where the lanes lack a reader's old tables) and whether any runs;
    // then the readers' crossfades moved on by the block.
    bool setFades(int unison, int n, osckernels::Fades* fades, bool& fading) const;
    void advanceFades(int unison, int n, const osckernels::Fades* fades);
    // Whether the lanes could play the crossfades a note start would begin now.
    bool fadesInLanes(int unison) const;

    int factor_ = 1;
};
