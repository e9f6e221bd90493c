#pragma once

#include <cstdint>
#include <vector>

#include "engine/CacheLineVector.h"
#include "engine/NoteEvent.h"
#include "engine/Voice.h"
#include "engine/WhiteNoise.h"

class EngineContext;

// What the MIDI voices share with their module: rate, tuning and the engine context.
struct MidiShared {
    EngineContext* context = nullptr;
    float sampleRate = 44100.0f;      // Hz
    bool scaleEnabled = false;
    const float* scaleTable = nullptr; // scaleSize + 1 entries, semitones; the last is the period
    float scaleSize = 0.0f;
    float referenceNote = 69.0f;
    float a4Offset = 0.0f;             // normalised pitch
    float period = 12.0f;              // semitones
};

// One entry of a voice's event ring.
struct MidiRingEntry {
    int32_t delta = -1;        // samples after the previous event; -1 empty or consumed
    int32_t key = 0;
    int32_t velocity = 0;      // 0 = release
    float drift = 0.0f;        // semitones
    float glideStep = 0.0f;
    int32_t glideCurve = 0;
    int32_t oscCode = 0;
    int32_t envCode = 0;
    int32_t lfoCode = 0;
};

// Per-voice control signals: pitch with glide, bend, tuning; velocity; key follow; random values;
// and the per-sample note stream. The buffers are sized by the engine's block when it is prepared:
// nothing is allocated on the audio thread.
class VoiceMidi : public Voice {
public:
    static constexpr int kRing = 256;
    static constexpr int kMaxFrames = 8192;   // the largest block setBlockSize takes
    static constexpr float kDefaultPitch = 0.4724f;   // note 60

    VoiceMidi(int index, MidiShared* shared);
    void tick() override {}

    // [audio thread] time: sample offset in the current block.
    void addEvent(int time, int key, float drift, int velocity, float glideStep, int glideCurve,
                  float startPitch, int oscCode, int envCode, int lfoCode);
    // [audio thread] A release written straight into the ring.
    void addRelease(int time, int key);
    // [audio thread] Start of a block: event times count from 0 again.
    void resetBlockEvents();
    // [preparing thread] Buffers for blocks of up to frames samples (at most kMaxFrames), cleared
    // as clear() leaves them (allocates).
    void setBlockSize(int frames);
    // [audio thread] Renders n samples (at most the prepared block); bend holds the bend
    // controller (-1..1) per sample.
    void render(int n, const float* bend, float bendUp, float bendDown);
    // [audio thread] Zeroes outputs and the event table (all notes off).
    void clear();
    void setTune(float transposeSemitones, float fineSemitones);
    // [audio thread] False when the last render (or clear) left every code and event mask of its
    // block 0.
    bool wroteCodes() const { return codesWritten; }
    // [audio thread] True when the last render (or clear) also left one pitch in every record of
    // its block: a held note whose stream need not be scanned.
    bool steadyStream() const { return !codesWritten && pitchUniform; }

    int index;
    int keyChangeGlide = 0;    // 1 for the mono voice
    float targetPitch = kDefaultPitch;
    float startPitch = kDefaultPitch;
    float currentPitch = kDefaultPitch;
    float glidePosition = 0.0f;
    float glideStep = 0.0f;
    int glideCurve = 0;
    int currentKey = 60;
    float velocityTarget = 0.0f;
    float velocitySmoothed = 0.0f;
    float randomBipolar = 0.0f;
    float randomUnipolar = 0.0f;
    float transpose = 0.0f;
    float fine = 0.0f;
    float tuneOffset = 0.0f;   // (transpose + fine) / 127
    int renderCountdown = 0;

    // Read every block by the matrix, the oscillators' note scan and the voice sum: on cache lines.
    CacheLineVector<float> velocity, inverseVelocity, pitch, keyFollow, randomBipolarBuffer, randomUnipolarBuffer;
    CacheLineVector<int32_t> eventMask;
    CacheLineVector<NoteEvent> events;

private:
    void write(int time, const MidiRingEntry& entry);
    float mapToScale(float pitchNormalised) const;

    MidiShared* shared;
    MidiRingEntry ring[kRing];
    int writeIndex = 0;
    int readIndex = 0;
    int ringUsed = 0;          // ring entries below this may hold a delta other than -1
    int lastEventTime = 0;
    int eventsThisBlock = 0;
    bool codesWritten = false;
    bool pitchUniform = true;
    int lastBlockSize = 0;
    int capacity = 0;          // frames the buffers hold (each has 8 more)
    int maskExtent = 0;        // eventMask is 0 from here on: a block without events clears nothing
    float lastPitch = kDefaultPitch;
    WhiteNoise noise;
};
