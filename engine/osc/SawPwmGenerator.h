#pragma once
// Mode 4 "SawPwm": a pulse at an integer multiple (1-4, from control A) of the note frequency,
// its width from control B, multiplied with a biased saw at the note frequency; the wavetable
// mix crossfades to the wave read at the pulse's shifted phase.
#include <cstdint>

#include "engine/fx/Component.h"
#include "engine/osc/GeneratorBlock.h"
#include "engine/osc/TableReader.h"
#include "engine/osc/UnisonLayout.h"

class SawPwmGenerator : public Component {
public:
    struct Inputs : GeneratorInputs {
        int harmonic = 1;                     // 1-4
        const float* controlB = nullptr;
        const int32_t* ctrlBBuffI = nullptr;
        const float* wavetableMix = nullptr;
    };

    SawPwmGenerator();
    // [audio thread] Renders frames samples into outLeft / outRight.
    void render(int frames, const Inputs& in);

    float* pitchScratch = nullptr;
    float* subScratch = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr;
    GeneratorWiring wiring;  // set by the voice
    TableReader readers[unison::kMaxVoices];

};
