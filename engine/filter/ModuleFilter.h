#pragma once
// The polyphonic dual filter (module 14, "filter") between the mixer and the voice sum.
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/ModulePoly.h"
#include "engine/ParameterSmoother.h"
#include "engine/filter/FilterLaneKernels.h"
#include "engine/filter/VoiceFilter.h"
#include "platform/os/Mutex.h"

struct FilterParams {
    enum Type : int32_t { Off = 0, Perfecto = 1, Acido = 2, Infecto = 3, Scorpio = 4, Combo = 5, Shaper = 6 };
    static constexpr float kKeyTrackScale = 1.0666670f;  // 127 / 119: one table point per semitone
    static constexpr float kMiddleC = 0.4724f;           // 60 / 127

    int32_t parameters[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t routing = 0;  // 0 serial, 1 parallel
    int32_t link = 0;
    int32_t type1 = 0, mode1 = 0;
    ParameterSmoother cutoff1, resonance1;
    int32_t type2 = 0, mode2 = 0;
    ParameterSmoother cutoff2, resonance2;
    float keyTracking = 0.0f;  // -1.0666670 .. +1.0666670
    ParameterSmoother balance;
};

class ModuleFilter : public ModulePoly {
public:
    static constexpr int kSlots = 12;

    ~ModuleFilter() override;
    // [main thread]
    void create() override;
    void registerParameter(int slot, int parameter) override;
    // [audio thread, between blocks]
    void setParameter(int slot, float value) override;
    // [preparing thread] Smoother and voice buffers for the block size (allocates).
    void setBlockSize(int frames) override;
    // [preparing thread] The voices' comb lines for the rate (allocates). Lines that may be
    // played at once are written here: those handed over by provideCombLines, or, once they were
    // asked for, the arena's. Otherwise they are left as untouched zero pages of the arena, so
    // that an instance that never plays a comb writes none of its 1.1 MB.
    void setSampleRate(float rate) override;
    // [setting thread, never the audio thread] Every voice's comb lines for the rate, written
    // here, before a value that selects the comb reaches the engine: the audio thread takes them
    // at its next block (no allocation, no first touch there), unless a comb has played since the
    // last preparation. Once asked for, every later preparation writes its lines too. A later
    // call does nothing.
    void provideCombLines(float rate);
    // [any thread] Whether provideCombLines has made its lines (a later call does nothing).
    bool combLinesAskedFor() const { return combWanted.load(std::memory_order_acquire); }
    // Whether the voices play on lines provideCombLines handed over.
    bool combLinesProvided() const { return onProvided; }
    Voice* getVoice(int index) override;
    // [audio thread] Output 0: the voices' mixed results; output 1: their filter 2 pairs.
    BufferPair* getBusOutputs(int bus) override;
    // [audio thread] Filters the mixer's two buses of every sounding voice.
    virtual void processFilter(int n, BufferPair* bus1, BufferPair* bus2);
    // [audio thread, panic] Silences every voice's comb lines (their write positions stay).
    void clearCombLines();
    int registeredParameter(int slot) const { return slot >= 0 && slot < kSlots ? params.parameters[slot] : -1; }

    FilterParams params;

private:
    // Filter `which` of the prepared voices: side by side in lanes where the type has a lane
    // kernel and more than one voice sounds, else voice by voice.
    void filterVoices(int which, VoiceFilter* const* ready, int count);

    // [audio thread] The provided lines for every voice, when they were handed over and are long
    // enough for the voices' lines (and no comb has played on the arena's since preparation).
    void takeProvidedLines();
    void attachLines(float* memory, int32_t stride, int32_t length);

    VoiceFilter* voices[kVoices] = {};
    BufferPair outputs[kVoices];
    // The handed-over lines: written by the setting thread, then published (release); never
    // replaced or freed before the module.
    Mutex provideLock;   // taken by the setting threads only
    std::unique_ptr<float[]> providedMemory;
    int32_t providedLength = 0;
    std::atomic<float*> provided{nullptr};
    std::atomic<bool> combWanted{false};
    // [audio and preparing thread] The voices play on the provided lines; a comb has played since
    // the lines were attached (its lines may hold samples, and untouched ones are touched now).
    bool onProvided = false;
    bool combPlayed = false;
    std::unique_ptr<filterlanekernels::Scratch> laneScratch;
};
