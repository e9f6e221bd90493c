#pragma once
// An oscillator (modules 9-12, "osc1"-"osc4"): 17 voices rendering one of seven generator
// modes with one to nine unison sub-voices into stereo pairs for the mixer.
#include <cstdint>

#include "engine/ModulePoly.h"
#include "engine/ParameterSmoother.h"
#include "engine/PhaseBag.h"
#include "engine/osc/VoiceOscillator.h"

// Decoded parameters shared by the module's 17 voices.
struct OscillatorParams {
    enum Mode : int32_t { Classic = 0, Noise = 1, Fm = 2, AmSync = 3, SawPwm = 4, HardFm = 5, Vowel = 6 };
    static constexpr int kSlots = 17;
    static constexpr int kModes = 7;

    int32_t parameters[kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t mode = Classic;
    int32_t octave = 0;
    int32_t semitone = 0;
    float fine = 0.5f;
    float pitchOffset = 0.0f;       // semitones
    ParameterSmoother controlA, controlB, wavetableMix;
    int32_t wave = 0;
    float phase = 0.0f;             // the raw parameter
    int32_t phaseMode = 0;          // 0 random, 1 analog, 2 fixed start
    float phaseValue = 0.0f;
    float unisonDetune = 0.5f;
    float unisonDensity = 0.5f;
    int32_t unisonCount = 0;        // index 0-8: 1 to 9 sub-voices
    int32_t intervalSet = 0;
    float unisonWidth = 0.0f;
    int32_t analog = 0;
    int32_t invert = 0;
    int32_t keyTracking = 1;
};

class ModuleOscillator : public ModulePoly {
public:
    static constexpr int kSlots = OscillatorParams::kSlots;
    static constexpr int kBagSize = 18;
    // Each oscillator module fills one of the premixed tables the readers missed per this many
    // frames (two a 512-frame block; four modules: eight), so a short block fills fewer.
    static constexpr int kPremixFramesPerFill = 256;
    // Start phases in table points: the set-up bag and the start-phase bag draw from these.
    static const float kPoolA[kBagSize];
    static const float kPoolB[kBagSize];

    ModuleOscillator();
    ~ModuleOscillator() override;

    // [main thread]
    void create() override;
    void registerParameter(int slot, int parameter) override;
    // [audio thread, between blocks]
    void setParameter(int slot, float value) override;
    // [preparing thread] Smoothers and every voice's buffers (allocates).
    void setBlockSize(int frames) override;
    // [preparing thread] The rate's phase table replaces the last one: every reader looks its
    // increment up afresh.
    void setSampleRate(float rate) override;
    Voice* getVoice(int index) override;
    // [audio thread] The voices' left outputs of the current mode (matrix sources Osc1-Osc4).
    float** getVoiceOutputs(int index) override;
    // [audio thread] The voices' (left, right) outputs of the current mode.
    BufferPair* getBusOutputs(int bus) override;
    // [audio thread] Renders the block; usage 2 also renders voice 16 in a poly play mode.
    void render(int frames, int usage);
    int registeredParameter(int slot) const { return slot >= 0 && slot < kSlots ? params.parameters[slot] : -1; }

    OscillatorParams params;

private:
    void updatePitchOffset();
    void updatePhaseMode();

    int premixCredit_ = 0;  // frames towards the next fills
    PhaseBag setupBag_;
    PhaseBag startBag_;
    TableReader::StartSlot sharedSlots_[unison::kMaxVoices];
    VoiceOscillator* voices_[kVoices] = {};
    float* lefts_[kVoices] = {};
    BufferPair pairs_[kVoices];
};
