#pragma once
// A MIDI node of the effect: the packets of the current block and, for a transport node, the
// transport.
#include "platform/aax/AAX_CMidiPacket.h"
#include "platform/aax/AAX_ITransport.h"

class AAX_IMIDINode {
public:
    virtual ~AAX_IMIDINode() = default;
    // [audio thread]
    virtual const AAX_CMidiStream* GetNodeBuffer() const = 0;
    virtual AAX_ITransport* GetTransport() const = 0;
};
