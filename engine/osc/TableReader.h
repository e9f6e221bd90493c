#pragma once
// The per-sub-voice table oscillator the generators run: reads sawtooth and wave tables at a
// phase advanced by a per-sample increment, restarts the phase on note starts by the phase
// mode, and crossfades over a wave change or a restart when anticlick is on.
#include <cstdint>

class EngineClock;
class PhaseBag;

class TableReader {
public:
    // A shared start-phase slot: the sub-voice that restarted last in it, in whichever voice, as
    // its phase then, its increment and the sample and time it restarted at. Its phase at a later
    // sample follows from these alone, so a reader restarting later reads the same value however
    // the host cut the blocks and whichever voice happened to render its block first.
    struct StartSlot {
        float phase = 0.0f;                  // table points at `sample`
        float increment = 0.0f;              // points per sample
        int64_t sample = 0;                  // on the reader's clock (Block::firstSample)
        float seconds = 0.0f;                // on the engine's clock (Block::clock)
        // [audio thread] The phase at sample t (not before `sample`), in [0, 4096).
        float phaseAt(int64_t t) const;
    };

    // What every read of one block shares.
    struct Block {
        int frames = 0;
        const float* pitch = nullptr;        // note numbers 0..127 per sample
        const int32_t* retrig = nullptr;     // 1 where the voice starts a note
        PhaseBag* bag = nullptr;             // start-phase draws
        StartSlot* sharedSlot = nullptr;     // this sub-voice's shared start-phase slot
        int64_t firstSample = 0;             // the engine block's first sample on the engine's clock, at the reading rate
        // Where this view starts within the engine block (reading-rate samples): a caller that
        // plays the block in pieces points pitch and retrig at a piece and sets this to its start.
        int offset = 0;
        float sampleRate = 44100.0f;         // the reading rate (Hz)
        int oversampling = 1;                // reading samples per engine frame
        // The engine's note clock; without one the 1.5 s of the analog start count samples.
        const EngineClock* clock = nullptr;
        int phaseMode = 0;                   // 0 random, 1 analog, 2 fixed, other: keep
        float fixedStart = 0.0f;             // table points
        const float* phaseTable = nullptr;   // per-sample increment per 1/1280 semitone
    };

    TableReader();

    // [audio thread] Block reads into out[0 .. frames).
    void readSaw(const Block& b, float* out);
    void readSawPulseWave(const Block& b, const float* waveSet, const float* controlA, const int32_t* ctrlBBuffI,
                          const float* mix, float* out);
    void readShiftedWave(const Block& b, const float* waveSet, const int32_t* ctrlBBuffI, float* out);
    void readSawWave(const Block& b, const float* waveSet, const float* mix, float* out);
    void readWave(const Block& b, const float* waveSet, float* out);
    void readSine(const Block& b, float* out);
    // Slave of a hard sync: the phase restarts at 0 where syncFlags is set; the saw, the
    // square made with the half-cycle saw (control A) and the wave there (mix).
    void readSyncedSaw(const Block& b, const float* waveSet, const float* syncFlags, const float* controlA,
                       const float* mix, float* out);
    // A pulse at `harmonic` times the note frequency (width from control B) times a biased saw.
    void readSawPwm(const Block& b, const float* waveSet, int harmonic, const int32_t* ctrlBBuffI,
                    const float* controlB, const float* mix, float* out);
    // The wave read at phase + pm[i] table points (pm may reach two cycles either way).
    void readWavePm(const Block& b, const float* waveSet, const float* pm, float* out);
    // A sine read a quarter cycle early; syncFlags gets 1 on each sample whose advance wrapped.
    void readSyncMaster(const Block& b, float* syncFlags, float* out);

    // [audio thread] The common case of a held saw: one pitch for the whole block, no note
    // start and no crossfade in it (the caller checks). Reads the saw and adds it, scaled by
    // the two gains, straight into the output pair. Same result as readSaw followed by the
    // accumulation, with the phase stepped in fixed point.
    void readSawSteady(const Block& b, float pitch, float* outLeft, float* outRight, float gainLeft, float gainRight);
    // [audio thread] readSawSteady in two halves for a caller that runs the kernel itself
    // (osckernels::sawSteadyVoices): the fixed-point phase and increment at pitch (the table is
    // `saw`), then the phase moved on by the block.
    void startSawSteady(const Block& b, float pitch, uint32_t& fixedPhase, uint32_t& fixedIncrement);
    void endSawSteady(const Block& b, uint32_t fixedPhase, uint32_t fixedIncrement);
    // [audio thread] The same for the saw, pulse and wave mix with settled controls (control A,
    // the shift in half points and the mix constant over the block); the caller also checks that the
    // reader already plays waveSet. Control A 0 and mix 1 give the shifted wave alone.
    void readSawPulseWaveSteady(const Block& b, float pitch, const float* waveSet, float controlA, int32_t shift,
                                float mix, float* outLeft, float* outRight, float gainLeft, float gainRight);

    // [audio thread] For a caller that plays the samples itself (the lanes): a note start on
    // sample i of the view, as the per-sample read does it there on a reader that is not
    // crossfading (the phase restarts by the phase mode; a plain wave, sine or phase-modulated
    // read, keepsAnalog, keeps its phase in analog mode, see keepPhase). pitch is the note number
    // the per-sample read would find at that sample (b.pitch is not read).
    void startNote(const Block& b, bool keepsAnalog, int i, float pitch);
    // The samples a note start now would crossfade over (0: none, as for a voice that starts from
    // silence), and those a running crossfade still takes; at most limit.
    int startFadeSamples(const Block& b, bool keepsAnalog, int limit) const;
    int fadeSamples(int limit) const;

    // [audio thread] The saw's read positions of a block at one pitch with no note start and no
    // crossfade, as readSaw's per-sample loop steps them (float phase, the pitch taken after the
    // first sample's read): phases[s] for s in [0, frames); sample 0 reads the returned table,
    // the others `saw`. The reads themselves are left to the caller (osckernels::sawAtPhases).
    const float* sawPhasesHeld(const Block& b, float pitch, float* phases);

    // The fine phase table's entry of note number pitch (1/1280 semitone a step, rounded).
    static int32_t pitchIndex(float pitch) { return int32_t(pitch * 2560.0f + 0.5f) >> 1; }

    // State, public for the generators and tests.
    float phase = 0.0f;                  // [0, 4096) table points
    float increment = 0.0f;              // points per sample
    int32_t lastPitchIndex = -1;
    const float* saw = nullptr;
    const float* levelA = nullptr;
    const float* levelB = nullptr;
    float weightB = 0.0f;
    float weightA = 1.0f;
    const float* wrapSet = nullptr;      // wave set recorded at the last phase wrap (or by the lanes)
    bool fading = false;
    bool fadePending = false;            // the last wrap changed the wave set
    float fade = 1.0f;
    float fadeStep = 0.005f;             // per sample: 220.5 / sample rate
    float oldPhase = 0.0f;
    float oldIncrement = 0.0f;
    const float* oldSaw = nullptr;
    const float* oldLevelA = nullptr;
    const float* oldLevelB = nullptr;
    float oldWeightB = 0.0f;
    float oldWeightA = 1.0f;
    bool anticlick = false;
    const uint8_t* idleFlag = nullptr;   // env1's fresh-start flag of the voice
    int voice = 0;
    float incrementMultiplier = 1.0f;
    // The reader's last note start: a kept phase resumes from it after silence (keepPhase, and
    // restart in the keep mode).
    StartSlot lastStart;

    // Inputs beyond the block that some members read.
    struct Extra {
        const float* waveSet = nullptr;
        const float* controlA = nullptr;
        const float* controlB = nullptr;
        const int32_t* shift = nullptr;   // "ctrlBBuffI", half points (twice the points)
        const float* mix = nullptr;
        const float* pm = nullptr;        // table points
        const float* syncIn = nullptr;
        float* syncOut = nullptr;
        int harmonic = 1;
    };
    template <int Kind>
    void run(const Block& b, const Extra& x, float* out);

private:
    void updatePitch(float pitch, const float* waveSet, const float* phaseTable);
    void restart(const Block& b, int i, float pitch);
    // A note start on sample i of a reader that keeps its phase (the keep mode of a voice that plays
    // alone, or the analog mode of the plain wave, sine and phase-modulated reads): it marks its
    // shared slot, and from silence it first takes the phase it would have reached running on from
    // its last start.
    void keepPhase(const Block& b, int i, float pitch);
    // What a restart at sample i of the view, at note number pitch, leaves in its shared slot.
    StartSlot startSlotAt(const Block& b, int i, float pitch) const;
};
