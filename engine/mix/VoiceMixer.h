#pragma once
// One voice of the mixer: the four oscillators' stereo outputs onto the two filter buses,
// with level, pan and filter send per oscillator.
#include "engine/Module.h"
#include "engine/Voice.h"

class EngineContext;
class ModuleMatrix;
struct MixerParams;

class VoiceMixer : public Voice {
public:
    void tick() override {}
    // [preparing thread] The four "mix" buffers for n frames (allocates).
    void setBlockSize(int n);
    // [audio thread] Mixes every audible oscillator onto the buses (zeros where none sends).
    void render(int n);

    int index = 0;
    const MixerParams* params = nullptr;
    EngineContext* context = nullptr;
    ModuleMatrix* matrix = nullptr;
    BufferPair inputs[4];            // this voice's buffers of osc1-osc4
    float* bus1Left = nullptr;       // filter 1 input
    float* bus1Right = nullptr;
    float* bus2Left = nullptr;       // filter 2 input
    float* bus2Right = nullptr;
};
