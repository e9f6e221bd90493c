#pragma once
// The host's transport as the audio thread sees it during one block.
#include "platform/aax/AaxTypes.h"

class AaxTransport {
public:
    virtual ~AaxTransport() = default;
    // [audio thread]
    virtual AaxResult isPlaying(bool* playing) const = 0;
    virtual AaxResult getTempo(double* beatsPerMinute) const = 0;
    // Song position at the start of the block, kAaxTicksPerQuarter ticks per quarter note.
    virtual AaxResult getTickPosition(int64_t* ticks) const = 0;
};
