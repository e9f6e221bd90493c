#pragma once

#include <cstdint>

// One sample of a voice's note stream, written by the MIDI module and read by oscillators,
// envelopes, filter and LFOs. Codes: 0 nothing, 1 note start, 2 release.
struct NoteEvent {
    float pitch;            // note number / 127
    int32_t oscCode;
    int32_t envCode;
    int32_t lfoCode;
};
static_assert(sizeof(NoteEvent) == 16, "note stream records are 16 bytes");
