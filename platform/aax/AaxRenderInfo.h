#pragma once
// Everything one render call of an instrument gets from the host.
#include <cstdint>

class AaxMidiNode;

struct AaxRenderInfo {
    float** inputs;                 // input stem channels (instruments may ignore them)
    float** outputs;                // output stem channels: left at 0, right at 1
    int32_t* frameCount;            // frames in this block
    AaxMidiNode* inputNode;         // the input MIDI node
    AaxMidiNode* globalNode;        // null unless the setup asked for one
    AaxMidiNode* transportNode;     // null unless the setup asked for the transport
};
