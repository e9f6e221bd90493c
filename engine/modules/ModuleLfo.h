#pragma once

#include "engine/ModulePoly.h"
#include "engine/ParameterSmoother.h"
#include "engine/PhaseBag.h"
#include "engine/modules/VoiceLfo.h"

// One of the four LFOs (lfo1-lfo4): free or tempo-synced, five basic forms and 47 wavetable forms,
// morph, sym (offset), amplitude, start phase, fade-in and drift; polyphonic, or mono with voice 16
// shared by all voices. Its voice outputs are the matrix sources LFO1-LFO4.
class ModuleLfo : public ModulePoly {
public:
    static constexpr int kSlots = 11;
    static constexpr int kForms = 52;              // 0 Sin, 1 Tri, 2 Sqr, 3 S&H, 4 S&G, 5-51 wavetables
    static constexpr int kDivisions = 21;
    static constexpr int kAllRateParameter = 724;  // "lfo_all_rt": modulation destination only
    enum Slot {
        kRate = 0, kTime, kSym, kSync, kMono, kMorph, kPhase, kForm, kAmp, kFadeIn, kDrift,
    };
    enum Form { kSin = 0, kTri, kSqr, kSampleHold, kSampleGlide, kFirstWaveForm };
    using Clock = float (*)();

    ModuleLfo();
    ~ModuleLfo() override;
    // [main thread] The phase bag and the 17 voices.
    void create() override;
    // [main thread]
    void registerParameter(int slot, int parameter) override { slots.set(slot, parameter); }
    // [audio thread, between blocks] Decodes a normalised value into its slot.
    void setParameter(int slot, float value) override;
    // [preparing thread] Smoother and voice buffers for frames (allocates).
    void setBlockSize(int frames) override;
    // [audio thread] With mono on every entry is voice 16's buffer.
    float** getVoiceOutputs(int index) override { return mono ? monoOutputs : voiceOutputs; }
    // [any thread]
    Voice* getVoice(int index) override;
    // [audio thread] Renders the voices that sound (and voice 16 at use level 2).
    void process(int n, int useLevel);

    // [main thread] Replaces the engine clock for the random restart (tests drive time
    // themselves); null goes back to the engine clock.
    void setClock(Clock c) { clock = c; }
    int registeredParameter(int slot) const { return slots.parameter(slot); }
    VoiceLfo* voice(int index) const { return index >= 0 && index < kVoices ? voices[index] : nullptr; }

    // Decoded settings, read by the voices.
    float rawRate = 0.0f;
    int division = 0;
    int sync = 0;
    int mono = 0;
    float rawPhase = 0.0f;
    float startPhase = 0.0f;        // transformed phase: 0 = free running
    int form = kSin;
    const float* wavePrevious = nullptr;
    const float* waveCurrent = nullptr;
    const float* waveNext = nullptr;
    float amp = 0.5f;
    float fadeIn = 0.0f;
    int drift = 0;
    ParameterSmoother sym;
    ParameterSmoother morph;
    Clock clock = nullptr;   // null: the engine context's clock

    // Start phase for a raw phase value: 0 below 0.03, 0.25 below 0.06, then a spread over the cycle.
    static float transformPhase(float raw);

private:
    void setForm(int f);
    // [audio thread] The bag draws of the block's note starts (order: the voices rendered), taken
    // ahead by every voice in the order of the starts.
    static constexpr int kMaxOrderedStarts = 64;
    void drawInStartOrder(const int* order, int count, int n);

    SlotTable slots{kSlots};
    PhaseBag bag;
    VoiceLfo* voices[kVoices] = {};
    float* voiceOutputs[kVoices] = {};
    float* monoOutputs[kVoices] = {};
};
