/*
 * Turns four macro targets into per-voice output pointers: setParameter() sets a smoother's
 * target, process() advances the smoothers and then renders the components, and the resulting
 * pointers are kept in outputs. create() must come before setBlockSize(), which skips components
 * that do not exist yet.
 */
#include "engine/modules/ModulePerfomance.h"

#include "engine/EngineContext.h"

ModulePerfomance::~ModulePerfomance() {
    for (auto* c : components)
        delete c;
}

void ModulePerfomance::create() {
    for (int v = 0; v < kVoices; ++v) {
        components[v] = new ComponentPerfomance();
        components[v]->link(v, this, context, matrix);
    }
}

void ModulePerfomance::registerParameter(int slot, int parameter) {
    if (slot >= 0 && slot < kMacros)
        slots[slot] = parameter;
}

void ModulePerfomance::setParameter(int slot, float value) {
    if (slot >= 0 && slot < kMacros)
        smoothers[slot].setTarget(value);
}

void ModulePerfomance::setBlockSize(int frames) {
    for (auto& s : smoothers)
        s.init(frames, context);
    for (auto* c : components)
        if (c)
            c->setBlockSize(frames);
}

void ModulePerfomance::renderVoice(int v, int n) {
    ComponentPerfomance* c = components[v];
    c->render(n);
    for (int k = 0; k < kMacros; ++k)
        outputs[k][v] = c->output(k);
}

void ModulePerfomance::process(int n) {
    if (n <= 0 || components[0] == nullptr)
        return;
    // Runs even when no voice sounds, so a macro keeps moving to its target between notes.
    for (auto& s : smoothers)
        s.process(n, sampleRate);
    auto active = [this](int v) {
        return context->voiceActive != nullptr && context->voiceActive[v] != nullptr && *context->voiceActive[v] != 0;
    };
    const int mono = kVoices - 1;
    // Modes 4 and 5 render the active voices among 0-15, plus voice 16 whether it is active or
    // not; other modes render voice 16 alone, and only while it is active. Skipped voices keep the
    // pointers of their last render.
    if (context->playMode == 4 || context->playMode == 5) {
        for (int v = 0; v < mono; ++v)
            if (active(v))
                renderVoice(v, n);
        renderVoice(mono, n);
    } else if (active(mono)) {
        renderVoice(mono, n);
    }
}

float** ModulePerfomance::getMacroOutputs(int macro) {
    return macro >= 0 && macro < kMacros ? outputs[macro] : nullptr;
}

void ModulePerfomance::clearMacroOutputs() {
    for (auto& row : outputs)
        for (auto& p : row)
            p = nullptr;
    for (auto* c : components)
        if (c)
            c->clearOutputs();
}
