/*
 * Fills the per-voice tables with buffers taken from the engine context; the tables only hold the
 * pointers, and a repeated call replaces them.
 */
#include "engine/modules/VoiceBufferTable.h"

#include "engine/EngineContext.h"

void VoiceBufferTable::allocate(EngineContext* context, int n, const char* name) {
    for (auto& b : buffers)
        b = context->allocateBuffer(n, name);
}

void VoiceBusTable::allocate(EngineContext* context, int n, const char* leftName, const char* rightName) {
    for (auto& p : pairs) {
        p.left = context->allocateBuffer(n, leftName);
        p.right = context->allocateBuffer(n, rightName);
    }
}
