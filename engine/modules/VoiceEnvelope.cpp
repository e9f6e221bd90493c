/*
 * Turns a voice's note codes into a gate signal of 0 or 1, sample by sample. stage and output
 * carry over from block to block.
 */
#include "engine/modules/VoiceEnvelope.h"

#include "engine/BlockOperations.h"
#include "engine/EngineContext.h"

void VoiceEnvelope::reset() {
    if (buffer)
        fillBlock(buffer, 0.0f, blockSize);
    stage = stageCopy = sounding = 0;
    phase = levelAtStart = output = 0.0f;
    freshStart = 1;
}

void VoiceEnvelope::setBlockSize(int n, EngineContext* c) {
    context = c;
    buffer = c->allocateBuffer(n + 4, "env");
    blockSize = n;
    reset();
}

void VoiceEnvelope::render(int n, float rate, const NoteEvent* stream, bool amplitude) {
    if (buffer == nullptr)
        return;
    if (amplitude) {
        // A release mid-block clears stageCopy only at the block's end, so sounding stays 1 until
        // the next render, which returns here without reading the stream or writing buffer.
        if (stageCopy == 0) {
            sounding = 0;
            stage = 0;
            return;
        }
        sounding = 1;
    }
    for (int i = 0; i < n; ++i) {
        const int code = stream ? stream[i].envCode : 0;
        if (code == 1) {
            // Must read stage before it is overwritten: a restart from stage 4 gives freshStart 0
            // and levelAtStart 1.
            freshStart = stage == 0 ? 1 : 0;
            levelAtStart = output;
            stage = 4;
            phase = 0.0f;
            output = 1.0f;
        } else if (code == 2) {
            stage = 0;
            output = 0.0f;
            levelAtStart = 0.0f;
        }
        buffer[i] = output;
    }
    stageCopy = stage;
}
