#pragma once
// The host's transport as the audio thread sees it during one block.
#include "platform/aax/AAX.h"

class AAX_ITransport {
public:
    virtual ~AAX_ITransport() = default;
    // [audio thread]
    virtual AAX_Result IsTransportPlaying(bool* playing) const = 0;
    virtual AAX_Result GetCurrentTempo(double* beatsPerMinute) const = 0;
    // Song position at the start of the block, AAX_kTicksPerQuarter ticks per quarter note.
    virtual AAX_Result GetCurrentTickPosition(int64_t* ticks) const = 0;
};
