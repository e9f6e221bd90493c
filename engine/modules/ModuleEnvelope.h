#pragma once

#include <cstdint>

#include "engine/ModulePoly.h"
#include "engine/modules/VoiceEnvelope.h"

// Envelope module (env1-env4). env1 is the amplitude envelope: its per-voice tables below are
// published through the engine context and drive voice activity and voice stealing.
class ModuleEnvelope : public ModulePoly {
public:
    static constexpr int kSlots = 10;

    ModuleEnvelope();
    ~ModuleEnvelope() override;

    void create() override;
    void registerParameter(int slot, int parameter) override { slots.set(slot, parameter); }
    void setParameter(int slot, float value) override;
    void setBlockSize(int frames) override;
    float** getVoiceOutputs(int index) override { return outputs; }
    Voice* getVoice(int index) override;
    // [audio thread, panic]
    virtual void resetVoices();

    // [audio thread] Renders the block; env1 renders every voice, the others only what is used.
    void process(int n, int useLevel);
    // [main thread] Set by the engine for env1.
    void setAmplitude(bool on) { amplitude = on; }
    bool isAmplitude() const { return amplitude; }
    int registeredParameter(int slot) const { return slots.parameter(slot); }

    // Pointer tables into the voices, published by the engine context for env1.
    int32_t* envelopeStage[kVoices] = {};
    int32_t* voiceActive[kVoices] = {};
    float* envelopePhase[kVoices] = {};
    float* envelopeStateB[kVoices] = {};
    uint8_t* envelopeStateC[kVoices] = {};
    float* outputs[kVoices] = {};

private:
    SlotTable slots{kSlots};
    bool amplitude = false;
    float values[kSlots] = {};
    VoiceEnvelope* voices[kVoices] = {};
};

