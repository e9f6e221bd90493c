#pragma once

#include <string>
#include <vector>

#include "engine/APlugin.h"
#include "engine/EngineContext.h"
#include "engine/Module.h"
#include "engine/filter/ModuleFilter.h"
#include "engine/modules/ModuleFxEqualizer.h"

// What an effect stand-in records: when it runs, and a signal it can put into the output.
struct SpyState {
    std::string name;
    std::vector<std::string>* log = nullptr;
    int calls = 0;
    int injectAt = -1;
    float inject = 0.0f;

    void run(int frames, float* left, float* right) {
        ++calls;
        if (log)
            log->push_back(name);
        if (injectAt >= 0 && injectAt < frames) {
            left[injectAt] += inject;
            right[injectAt] += inject;
            injectAt = -1;
        }
    }
};

// An effect of class Base whose processing only records (the rest of Base stays).
template <class Base>
class SpyEffect : public Base {
public:
    explicit SpyEffect(SpyState* state) : state(state) {}
    void processStereo(int frames, float* left, float* right) override { state->run(frames, left, right); }
    SpyState* state;
};

// An equaliser whose three stages pass the block untouched, so the voice sum reaches the output.
class TransparentEqualizer : public ModuleFxEqualizer {
public:
    void processStage1(int, float*, float*) override {}
    void processStage2(int, float*, float*) override {}
    void processStage3(int, float*, float*) override {}
};

// A filter stand-in whose voice v puts out a constant (v + 1) / 100 on both channels.
class SpyFilter : public ModuleFilter {
public:
    void setBlockSize(int frames) override {
        ModuleFilter::setBlockSize(frames);
        for (int v = 0; v < kVoices; ++v) {
            pairs[v].left = context->allocateBuffer(frames + 4, "spy L");
            pairs[v].right = context->allocateBuffer(frames + 4, "spy R");
        }
    }
    void processFilter(int n, BufferPair*, BufferPair*) override {
        for (int v = 0; v < kVoices; ++v)
            for (int i = 0; i < n + 4; ++i)
                pairs[v].left[i] = pairs[v].right[i] = static_cast<float>(v + 1) / 100.0f;
    }
    BufferPair* getBusOutputs(int bus) override { return pairs; }
    BufferPair pairs[kVoices];
};

// Puts a stand-in in place of module `index` before the engine is prepared.
template <class T>
T* replaceModule(APlugin& engine, int index, T* replacement) {
    Module* old = engine.modules[index];
    replacement->init(&engine.rates, &engine.context, engine.getMatrix(), old->shortName.c_str());
    replacement->create();
    delete old;
    engine.modules[index] = replacement;
    return replacement;
}
