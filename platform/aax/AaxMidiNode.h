#pragma once
// A MIDI node of the effect: the packets of the current block and, for a transport node, the
// transport.
#include "platform/aax/AaxMidiPacket.h"
#include "platform/aax/AaxTransport.h"

class AaxMidiNode {
public:
    virtual ~AaxMidiNode() = default;
    // [audio thread]
    virtual const AaxMidiStream* getStream() const = 0;
    virtual AaxTransport* getTransport() const = 0;
};
