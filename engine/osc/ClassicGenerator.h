#pragma once
// Mode 0 "Classic": per unison sub-voice a band-limited saw that control A turns into a pulse
// (width from control B), crossfaded by the wavetable mix into the selected wave; the
// sub-voices are summed into a stereo pair with their unison gains.
#include <cstdint>

#include "engine/fx/Component.h"
#include "engine/osc/TableReader.h"

class PhaseBag;

class ClassicGenerator : public Component {
public:
    static constexpr int kUnison = 9;

    // Which reads a block needs: 0 saw only, 1 saw, pulse and wave, 2 wave only.
    enum MixType { SawOnly = 0, SawPulseWave = 1, WaveOnly = 2 };

    struct Inputs {
        int mixType = SawOnly;
        const float* pitch = nullptr;        // note number / 127 per sample
        const int32_t* retrig = nullptr;
        const float* waveSet = nullptr;
        int unison = 1;                      // 1-9
        const float* pitchOffsets = nullptr; // semitones, 9
        const float* leftGains = nullptr;    // 9
        const float* rightGains = nullptr;   // 9
        int phaseMode = 0;
        float phaseValue = 0.0f;             // J, 0..1
        const float* controlA = nullptr;
        const int32_t* ctrlBBuffI = nullptr;
        const float* wavetableMix = nullptr;
        // Set when the caller already knows that the pitch stays put and no note starts in
        // this block; otherwise the generator looks for itself.
        bool knownSteady = false;
        // Set when the caller already knows that retrig holds no note start (1) in this block.
        bool knownNoStart = false;
    };

    ClassicGenerator();

    // [main thread] Wiring by the voice.
    void setup(int voiceIndex, PhaseBag* bag, TableReader::StartSlot* sharedSlots);
    // [audio thread] Renders frames samples into outLeft / outRight.
    void render(int frames, const Inputs& in);

    float* pitchScratch = nullptr;
    float* subScratch = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr;
    TableReader readers[kUnison];

private:
    // The per-sample case without note starts: every sub-voice's reader side by side in SIMD
    // lanes. False (nothing rendered) when a reader is not steady in this block.
    bool renderLanes(int frames, int n, const Inputs& in, int voice, const uint8_t* idle, float fadeStep,
                     bool anticlick, const TableReader::Block& block);

    // Samples [from, to) of every sub-voice in the lanes, a running crossfade with them (false,
    // nothing rendered, when a reader cannot go into them; an empty range only checks that).
    bool renderLaneRange(int n, const Inputs& in, int from, int to);
    // Whether the lanes could play the crossfades a note start would begin now (they need the
    // wave tables a reader fades from, where the wave is read).
    bool fadesInLanes(int n, const Inputs& in) const;
    // A block with one note start (at sample start) in segments (oscgen::playSegments).
    void renderSegments(int frames, int n, int start, const Inputs& in, int voice, const uint8_t* idle, float fadeStep,
                        bool anticlick, TableReader::Block& block);
    // Samples [from, to) of the saw alone at one pitch: the per-sample readers' float phases,
    // read in lanes, so that the sums are theirs bit for bit (false where the block is not such).
    bool renderHeldSaws(int n, const Inputs& in, TableReader::Block& block, int from, int to);
    // Samples [from, to) of every sub-voice on the per-sample readers, into the outputs.
    void renderSamples(int n, const Inputs& in, TableReader::Block& block, int from, int to);

    // The held saw of every sub-voice (no pitch movement, note start or crossfade) in one pass
    // over the outputs. False (nothing rendered) when a reader is crossfading.
    bool renderSawsSteady(int n, const Inputs& in, int voice, const uint8_t* idle, float fadeStep, bool anticlick,
                          const TableReader::Block& block);

    int voice_ = 0;
    PhaseBag* bag_ = nullptr;
    TableReader::StartSlot* sharedSlots_ = nullptr;
};

// The phase mode a generator hands to its readers: with a mono play mode or one voice of
// polyphony and a phase value of exactly 0 the phase is kept across notes (mode 3), except that
// random starts stay random for two or more sub-voices.
int adjustedPhaseMode(int phaseMode, float phaseValue, int unison, int playMode, int polyphony);
