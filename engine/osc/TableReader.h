#pragma once
// The per-sub-voice table oscillator the generators run: reads sawtooth and wave tables at a
// phase advanced by a per-sample increment, restarts the phase on note starts by the phase
// mode, and crossfades over a wave change or a restart when anticlick is on.
#include <cstdint>

class PhaseBag;

class TableReader {
public:
    // What every read of one block shares.
    struct Block {
        int frames = 0;
        const float* pitch = nullptr;        // note numbers 0..127 per sample
        const int32_t* retrig = nullptr;     // 1 where the voice starts a note
        PhaseBag* bag = nullptr;             // start-phase draws
        float** sharedSlot = nullptr;        // this sub-voice's shared start-phase slot
        float secondsSinceNote = 0.0f;       // since the previous note-on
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

    // [audio thread] The common case of a held saw: one pitch for the whole block, no note
    // start and no crossfade in it (the caller checks). Reads the saw and adds it, scaled by
    // the two gains, straight into the output pair. Same result as readSaw followed by the
    // accumulation, with the phase stepped in fixed point.
    void readSawSteady(const Block& b, float pitch, float* outLeft, float* outRight, float gainLeft, float gainRight);

    // State, public for the generators and tests.
    float phase = 0.0f;                  // [0, 4096) table points
    float increment = 0.0f;              // points per sample
    int32_t lastPitchIndex = -1;
    const float* saw = nullptr;
    const float* levelA = nullptr;
    const float* levelB = nullptr;
    float weightB = 0.0f;
    float weightA = 1.0f;
    const float* wrapSet = nullptr;      // wave set recorded at the last phase wrap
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

    template <int Kind>
    void run(const Block& b, const float* waveSet, const float* controlA, const int32_t* shift, const float* mix,
             float* out);

private:
    void updatePitch(float pitch, const float* waveSet, const float* phaseTable);
    void restart(const Block& b, int i);
};
