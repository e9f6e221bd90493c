#pragma once

#include "engine/Module.h"

class EngineContext;

// 17 per-voice block buffers of one name, as a table that can be handed out as voice outputs.
class VoiceBufferTable {
public:
    // [preparing thread] Allocates 17 buffers of n floats from the context.
    void allocate(EngineContext* context, int n, const char* name);
    float** table() { return buffers; }
    float* operator[](int voice) const { return buffers[voice]; }

private:
    float* buffers[Module::kVoices] = {};
};

// 17 per-voice (left, right) pairs of one output bus.
class VoiceBusTable {
public:
    void allocate(EngineContext* context, int n, const char* leftName, const char* rightName);
    BufferPair* table() { return pairs; }

private:
    BufferPair pairs[Module::kVoices] = {};
};
