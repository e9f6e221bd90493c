#pragma once
// Everything one render call of an instrument gets from the host.
#include <cstdint>

class AAX_IMIDINode;

struct AAX_SInstrumentRenderInfo {
    float** mAudioInputs;            // input stem channels (instruments may ignore them)
    float** mAudioOutputs;           // output stem channels: left at 0, right at 1
    int32_t* mNumSamples;            // frames in this block
    AAX_IMIDINode* mInputNode;       // the input MIDI node
    AAX_IMIDINode* mGlobalNode;      // null unless the setup asked for one
    AAX_IMIDINode* mTransportNode;   // null unless the setup asked for the transport
};
