#pragma once

#include <cstdint>

#include "engine/NoteEvent.h"
#include "engine/Voice.h"

class EngineContext;
class ModuleMatrix;

// One voice of an envelope. Until the envelope generator itself is built this is a gate:
// a note start jumps to the sustain stage at level 1, a release returns to idle at 0.
class VoiceEnvelope : public Voice {
public:
    void tick() override {}
    // [audio thread, panic] Zeroes the output and returns to idle.
    virtual void reset();
    // [preparing thread]
    void setBlockSize(int n, EngineContext* context);
    // [audio thread] One block from the voice's note stream.
    void render(int n, float rate, const NoteEvent* stream, bool amplitude);

    int index = 0;
    ModuleMatrix* matrix = nullptr;
    int32_t sounding = 0;          // published as the voice's active flag for env1
    EngineContext* context = nullptr;
    int32_t stage = 0;             // 0 idle, 1 attack, 2 decay, 3 slope, 4 sustain, 5 release
    int32_t stageCopy = 0;         // taken at the end of every block; what the allocator reads
    float phase = 0.0f;            // position within the stage, 0..1
    float levelAtStart = 0.0f;     // output when the last note started
    float output = 0.0f;
    uint8_t freshStart = 1;        // the last note started from idle
    float* buffer = nullptr;       // "env"
    int blockSize = 0;
};
