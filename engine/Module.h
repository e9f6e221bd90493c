#pragma once

#include <string>
#include <vector>

struct EngineRates;
class EngineContext;
class ModuleMatrix;

// A left and right buffer of one voice on one output bus.
struct BufferPair {
    float* left = nullptr;
    float* right = nullptr;
};

// Base of the engine's 27 modules. Protocol: factory or constructor, init, create, registerParameter
// for every routed pair, then per preparation setSampleRate and setBlockSize, setParameter between
// blocks, and the per-block operations the engine calls. All on the engine's thread.
class Module {
public:
    static constexpr int kVoices = 17;

    Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // [main thread] Builds voices and components; called once, right after init.
    virtual void create() = 0;
    // [main thread] Records that parameter index `parameter` feeds slot `slot`.
    virtual void registerParameter(int slot, int parameter) = 0;
    // [audio thread, between blocks] Applies a normalised value (0..1) to a slot.
    virtual void setParameter(int slot, float value) = 0;
    // [main thread] Stores the shared pointers and the short name; sample rate 44100, not pending.
    virtual void init(EngineRates* rates, EngineContext* context, ModuleMatrix* matrix, const char* shortName);
    // [preparing thread]
    virtual void setSampleRate(float rate);
    // Never called; kept so that the operations keep their places.
    virtual void reservedHook() {}
    // [preparing thread] Allocates every block buffer from the context; earlier ones are invalid.
    virtual void setBlockSize(int frames) {}
    // [audio thread] Effects: process the output pair in place.
    virtual void processStereo(int frames, float* left, float* right) {}
    // [audio thread] Per-block update without audio input.
    virtual void tick(int frames) {}
    // [audio thread] 17 per-voice output buffers, or null.
    virtual float** getVoiceOutputs(int index) { return nullptr; }
    // [audio thread] 17 (left, right) pairs of one output bus, or null.
    virtual BufferPair* getBusOutputs(int bus) { return nullptr; }
    virtual ~Module() = default;

    EngineRates* rates = nullptr;
    EngineContext* context = nullptr;
    ModuleMatrix* matrix = nullptr;
    std::string shortName;
    float sampleRate = 44100.0f;
    int pending = 0;
};

// Slot -> parameter index table kept by most modules (-1 for a slot nobody feeds).
class SlotTable {
public:
    explicit SlotTable(int slots) : params(static_cast<size_t>(slots), -1) {}
    void set(int slot, int parameter) {
        if (slot >= 0 && slot < static_cast<int>(params.size()))
            params[static_cast<size_t>(slot)] = parameter;
    }
    int parameter(int slot) const {
        return slot >= 0 && slot < static_cast<int>(params.size()) ? params[static_cast<size_t>(slot)] : -1;
    }
    int size() const { return static_cast<int>(params.size()); }

private:
    std::vector<int> params;
};
