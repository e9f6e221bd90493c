#pragma once
// Envelope module (env1-env4), 17 voices. env1 is the amplitude envelope: its per-voice tables
// are published through the engine context and tell the engine which voices sound.
#include <cstdint>

#include "engine/ModulePoly.h"
#include "engine/env/VoiceEnvelope.h"

// Decoded parameters shared by the 17 voices.
struct EnvelopeParams {
    int32_t parameters[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // registered index per slot
    bool amplitude = false;
    float attack = 0.0f, decay = 0.0f, sustain = 0.0f, slopeTime = 0.0f, slopeLevel = 0.0f, release = 0.0f;
    int32_t attackCurve = 0, decayCurve = 0, slopeCurve = 0, releaseCurve = 0;
};

class ModuleEnvelope : public ModulePoly {
public:
    static constexpr int kSlots = 10;

    ModuleEnvelope() = default;
    ~ModuleEnvelope() override;

    // [main thread]
    void create() override;
    void registerParameter(int slot, int parameter) override;
    // [audio thread, between blocks]
    void setParameter(int slot, float value) override;
    // [preparing thread] Allocates every voice's "env" buffer and resets the voices.
    void setBlockSize(int frames) override;
    float** getVoiceOutputs(int index) override { return outputs; }
    Voice* getVoice(int index) override;
    // [audio thread, panic]
    virtual void resetVoices();

    // [audio thread] env1 renders every voice; env2-env4 the sounding ones (and voice 16 when
    // the matrix uses them for it, use level 2).
    void process(int n, int useLevel);
    // [audio thread] Voice v's output holds one value over its first n samples.
    bool holds(int v, int n) const { return v >= 0 && v < kVoices && voices[v] && voices[v]->holds(n); }
    // [main thread] Set by the engine for env1.
    void setAmplitude(bool on) { params.amplitude = on; }
    bool isAmplitude() const { return params.amplitude; }
    // [audio thread, before process] Voice v's next note start at sample offset `at` of the block
    // begins from silence (a stolen voice: its old sound fades out in the voice sum); -1: none.
    void startFromSilence(int v, int at) {
        if (v >= 0 && v < kVoices && voices[v]) voices[v]->silentStartAt = at;
    }
    int registeredParameter(int slot) const { return slot >= 0 && slot < kSlots ? params.parameters[slot] : -1; }

    // Pointer tables into the voices, published by the engine context for env1.
    int32_t* envelopeStage[kVoices] = {};
    int32_t* voiceActive[kVoices] = {};
    float* envelopePhase[kVoices] = {};
    float* envelopeStateB[kVoices] = {};
    uint8_t* envelopeStateC[kVoices] = {};
    int64_t* envelopeIdleSince[kVoices] = {};
    float* outputs[kVoices] = {};

    EnvelopeParams params;

private:
    VoiceEnvelope* voices[kVoices] = {};
};
