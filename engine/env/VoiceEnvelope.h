#pragma once
// One voice of an envelope: six stages (idle, attack, decay, slope, sustain, release) driven by
// the voice's note stream, each stage with its selectable curve.
#include <cstdint>

#include "engine/NoteEvent.h"
#include "engine/Voice.h"
#include "engine/env/EnvelopeCurves.h"

class EngineContext;
class ModuleMatrix;
struct EnvelopeParams;

class VoiceEnvelope : public Voice {
public:
    enum Stage : int32_t { Idle = 0, Attack = 1, Decay = 2, Slope = 3, Sustain = 4, Release = 5 };

    void tick() override {}
    // [audio thread, panic; preparing thread] Zeroes the output and returns to idle.
    virtual void reset();
    // [preparing thread] Allocates the "env" buffer for n frames (allocates) and resets.
    void setBlockSize(int n, EngineContext* context);
    // [audio thread] One block from the voice's note stream (16-byte records, envelope code).
    void render(int n, float rate, const NoteEvent* stream);
    // [audio thread] The buffer holds one value over its first n samples.
    bool holds(int n) const { return heldLength >= n; }

    int index = 0;
    ModuleMatrix* matrix = nullptr;
    int32_t sounding = 0;            // set while the amplitude envelope renders the voice
    EngineContext* context = nullptr;
    const EnvelopeParams* params = nullptr;
    int32_t stage = Idle;
    int32_t stageCopy = Idle;        // taken at the end of every block; what the allocator reads
    float phase = 0.0f;              // position in the stage, 0..1 (grows on while sustaining)
    float start = 0.0f;              // stage output = start + range x shape(phase)
    float range = 0.0f;
    float lastStartTime = 0.0f;      // seconds, restart during a release (env2-env4 rule)
    float rampStep = 1.0f;           // decay "Exp1" 11.6 ms ramp
    float rampPosition = 0.0f;
    float levelAtStart = 0.0f;       // output when the last note started; 0 after a release ends
    int32_t silentStartAt = -1;      // sample offset of this block where a restart begins at 0 (steal)
    float output = 0.0f;
    uint8_t clearNextBlock = 0;
    float* buffer = nullptr;         // "env"
    int blockSize = 0;
    uint8_t freshStart = 1;          // the last note started from idle
    int64_t idleSince = -1;          // the engine sample at which the last release ended (-1: none)
    float latchedAttackRate = 1.0f;

private:
    // buffer[0 .. heldLength) holds heldValue, written by a held block; 0 when unknown. Nothing
    // but this envelope writes its buffer, so a held block that would write the same needs not.
    int heldLength = 0;
    float heldValue = 0.0f;
    // The four stage rates (attack, decay, slope, release) of the last block with what they were
    // made from: a curve lookup and a division each, redone only when a time or the rate moves.
    struct RateMemo {
        bool made = false;
        uint32_t timeBits = 0;
        uint32_t rateBits = 0;
        float value = 1.0f;
    };
    RateMemo rates[4];
    envelope::SustainCreep sustainCreep;
    float stageRate(int k, float t, float rate);

    // Whether the block stays in sustain or idle: no note start (nor, sustaining, a release).
    bool holdsThrough(int n, const NoteEvent* stream) const;
};
