#pragma once
// Mode 3 "AMSync": a hard-synced saw (a square with control A, the wave with the mix) whose
// slave restarts at every cycle of a master at the note; control B raises the slave by up to
// 72 semitones, and a raised-cosine window of the master cycle takes the click out of the
// restart.
#include <cstdint>

#include "engine/fx/Component.h"
#include "engine/osc/GeneratorBlock.h"
#include "engine/osc/TableReader.h"
#include "engine/osc/UnisonLayout.h"

class AmSyncGenerator : public Component {
public:
    struct Inputs : GeneratorInputs {
        const float* controlA = nullptr;      // saw to square
        const float* controlB = nullptr;      // slave pitch above the master
        const float* wavetableMix = nullptr;
    };

    AmSyncGenerator();
    // [audio thread] Renders frames samples into outLeft / outRight.
    void render(int frames, const Inputs& in);

    float* masterPitch = nullptr;
    float* slavePitch = nullptr;
    float* master = nullptr;
    float* slave = nullptr;
    float* syncFlags = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr;
    GeneratorWiring wiring;  // set by the voice
    TableReader masters[unison::kMaxVoices];
    TableReader slaves[unison::kMaxVoices];

};
