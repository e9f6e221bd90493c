/*
 * Turns parameter changes into smoother targets and has the active voices mix the oscillators with
 * them. The voices read one shared MixerParams through a pointer, so process() advances the
 * smoothers and works out the settled flags before any voice renders. create() must come before
 * setBlockSize(), which sizes the voices' buffers and publishes their pointers in the bus tables.
 */
#include "engine/mix/ModuleMixer.h"

#include <algorithm>

#include "engine/EngineContext.h"
#include "engine/ModuleMatrix.h"

bool isConstantBlock(const float* x, int n) {
    // Runs of 64 without early exits, so that they go in vector lanes; a NaN differs from itself.
    const float first = n > 0 ? x[0] : 0.0f;
    // The first value needs no test, so runs start at 1: for n = 100 they cover 1 to 64 and 65 to
    // 99. An empty block counts as constant.
    for (int at = 1; at < n; at += 64) {
        const int end = n - at < 64 ? n : at + 64;
        int differs = 0;
        for (int i = at; i < end; ++i) differs |= !(x[i] == first);
        if (differs) return false;
    }
    return true;
}

ModuleMixer::~ModuleMixer() {
    for (VoiceMixer* v : voices) delete v;
}

void ModuleMixer::create() {
    for (int v = 0; v < kVoices; ++v) {
        auto* voice = new VoiceMixer();
        // Context and matrix are copied here, so both must be set on the module before create().
        voice->index = v;
        voice->params = &params;
        voice->context = context;
        voice->matrix = matrix;
        voices[v] = voice;
    }
}

void ModuleMixer::registerParameter(int slot, int parameter) {
    if (slot >= 0 && slot < kSlots) params.parameters[slot] = parameter;
}

void ModuleMixer::setParameter(int slot, float v) {
    if (slot < 0 || slot >= kSlots) return;
    // Slots come in groups of four, one per oscillator: slot 6 is group 1, the level, of
    // oscillator 2.
    const int k = slot % 4;
    switch (slot / 4) {
    case 0: params.pan[k].setTarget(v); break;
    case 1:
        // 0.53 sets a target of 0.5 and state 2. 0.02 sets target 0 but state 1, which keeps the
        // oscillator audible while its level glides down; 0 gives state 0.
        if (v >= kLevelFloor) {
            params.level[k].setTarget(v - kLevelFloor);
            params.levelState[k] = 2;
        } else {
            params.level[k].setTarget(0.0f);
            params.levelState[k] = v > 0.0f ? 1 : 0;
        }
        break;
    case 2: params.send[k].setTarget(v); break;
    // The switch mutes from about 0.503 up: 0.5 x 1.99 truncates to 0 and stays enabled, 1
    // truncates to 1 and mutes.
    default: params.enabled[k] = int(v * 1.99f) == 0 ? 1 : 0; break;
    }
}

void ModuleMixer::setBlockSize(int frames) {
    for (int k = 0; k < 4; ++k) {
        params.pan[k].init(frames, context);
        params.level[k].init(frames, context);
        params.send[k].init(frames, context);
    }
    for (int v = 0; v < kVoices; ++v) {
        voices[v]->setBlockSize(frames);
        bus1[v] = {voices[v]->bus1Left, voices[v]->bus1Right};
        bus2[v] = {voices[v]->bus2Left, voices[v]->bus2Right};
    }
}

Voice* ModuleMixer::getVoice(int index) { return index >= 0 && index < kVoices ? voices[index] : nullptr; }

bool ModuleMixer::isOscillatorAudible(int k) const {
    return k >= 0 && k < 4 && params.levelState[k] * params.enabled[k] != 0;
}

void ModuleMixer::process(int n, BufferPair* const oscillators[4]) {
    for (int k = 0; k < 4; ++k) {
        // Smoothers advance for inaudible oscillators too, while their settled flags keep older
        // values, so those flags are valid only for audible ones.
        params.pan[k].process(n, sampleRate);
        params.level[k].process(n, sampleRate);
        params.send[k].process(n, sampleRate);
        if (isOscillatorAudible(k)) {
            // A settled smoother's block holds one value; only a moving one is looked through.
            const ParameterSmoother &pan = params.pan[k], &send = params.send[k];
            params.panSettled[k] = pan.state() == 0 || isConstantBlock(pan.buffer(), n);
            params.sendSettled[k] = send.state() == 0 || isConstantBlock(send.buffer(), n);
        }
    }
    auto renderVoice = [&](int v) {
        // An inactive voice is skipped before render(), so this call does not refresh its bus
        // buffers.
        if (!context->voiceActive || !context->voiceActive[v] || *context->voiceActive[v] == 0) return;
        for (int k = 0; k < 4; ++k) voices[v]->inputs[k] = oscillators[k] ? oscillators[k][v] : BufferPair{};
        voices[v]->render(n);
    };
    if (context->playMode <= 3) {
        renderVoice(16);
    } else {
        for (int v = 0; v < 16; ++v) renderVoice(v);
    }
}
