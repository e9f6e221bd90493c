#pragma once

#include <cstdint>
#include <vector>

#include "engine/ModulePoly.h"
#include "engine/PhaseBag.h"
#include "engine/midi/MonoNoteAllocator.h"
#include "engine/midi/PolyNoteAllocator.h"
#include "engine/midi/VoiceMidi.h"

// Module 0: turns notes into per-voice pitch, velocity, key follow, random values and note streams
// for the 16 poly voices and the mono voice 16, with the six play modes, glide, bend, transpose and
// microtuning.
class ModuleMidi : public ModulePoly {
public:
    static constexpr int kMaxFrames = VoiceMidi::kMaxFrames;
    // The largest scale the module plays (pitches per period).
    static constexpr int kMaxScaleEntries = 65536;

    ModuleMidi();
    ~ModuleMidi() override;

    void create() override;
    void registerParameter(int slot, int parameter) override {}
    void setParameter(int slot, float value) override;
    void setSampleRate(float rate) override;
    void setBlockSize(int frames) override;
    Voice* getVoice(int index) override;
    // [audio thread, between blocks] table holds count + 1 entries in semitones, the last the period.
    // The module plays from its own copy (storage made by create, so no allocation here): the
    // caller's table may change or go away after the call. A count outside 1..kMaxScaleEntries
    // gives equal temperament.
    virtual void setScale(const float* table, int count);
    // The module's own copy of the last table setScale took (it may be passed back to setScale).
    const float* ownScaleTable() const { return scaleCopy.data(); }
    virtual void resetScale();
    virtual void setReferenceNote(int note);
    virtual void setA4FrequencyIndex(int index);

    // [audio thread] Once per block before any note of the block arrives.
    void resetBlockEvents();
    // [audio thread] time: sample offset in the current block.
    void noteOnToVoices(int time, int key, int velocity);
    void noteOffToVoices(int time, int key);
    // [audio thread] Glide, then the 17 voices; bend: the pitch-wheel row (-1..1 per sample).
    void process(int count, const float* bend);
    // [audio thread] All notes off.
    void clearVoiceTables();

    VoiceMidi* voice(int i) const { return voices[i]; }
    MonoNoteAllocator& mono() { return monoAllocator; }
    PolyNoteAllocator& poly() { return polyAllocator; }
    // [main thread] Links the allocators to the amplitude envelope's stage and phase tables.
    void linkEnvelope(int32_t* const* stages, float* const* phases);
    int playMode() const { return mode; }
    // [audio thread] False when voice v's last render left every code and event mask of its block 0.
    bool wroteCodes(int v) const;
    // [audio thread] After process: voice v's stream is quiet and of one pitch (see VoiceMidi).
    bool steadyStream(int v) const;

    // Per-voice buffer tables (the buffers move only when the engine is prepared).
    float* velocityBuffers[kVoices] = {};
    float* inverseVelocityBuffers[kVoices] = {};
    float* pitchBuffers[kVoices] = {};
    float* keyFollowBuffers[kVoices] = {};
    float* randomBipolarBuffers[kVoices] = {};
    float* randomUnipolarBuffers[kVoices] = {};
    int32_t* eventMasks[kVoices] = {};
    const NoteEvent* noteStreams[kVoices] = {};
    float* constant10 = nullptr;
    float* constant50 = nullptr;

private:
    // [preparing thread] Points the buffer tables at the voices' buffers; constants for frames.
    void linkBuffers(int frames);

    int mode = 0;
    MonoNoteAllocator monoAllocator;
    PolyNoteAllocator polyAllocator;
    PhaseBag driftBag;
    float glideAmount = 0.0f;
    float lastGlide = -1.0f;
    float bendUp = 0.0f;
    float bendDown = 0.0f;
    MidiShared shared;
    CacheLineVector<float> constants;   // two constant buffers, each on a cache line
    std::vector<float> scaleCopy;   // kMaxScaleEntries + 1 semitone values, sized once by create
    VoiceMidi* voices[kVoices] = {};
};
