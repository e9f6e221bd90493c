#pragma once
// Mode 1 "Noise": a stereo pink noise mixed with the selected wave (read half a control-B shift
// ahead) by the wavetable mix; the unison width decorrelates the two noise channels. The
// voice then runs the mix through its NoiseFilter.
#include <cstdint>

#include "engine/fx/Component.h"
#include "engine/osc/GeneratorBlock.h"
#include "engine/osc/TableReader.h"
#include "engine/osc/UnisonLayout.h"

class NoiseGenerator : public Component {
public:
    // Economy pink noise: white noise from two 32-bit words through three one-pole filters.
    struct PinkSource {
        float scale = kScale;
        uint32_t x1 = 0x67452301u;
        uint32_t x2 = 0xEFCDAB89u;
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
        float next();
    };
    static constexpr float kScale = 6.98492e-11f;  // 0.15 x 2^-31
    static constexpr uint32_t kRightSeed = 0xEFABCD89u;

    struct Inputs : GeneratorInputs {
        const int32_t* ctrlBBuffI = nullptr;
        const float* wavetableMix = nullptr;  // 0 noise .. 1 tone
        float width = 0.0f;                   // unison width: noise decorrelation
    };

    NoiseGenerator();
    // [audio thread] Renders frames samples into outLeft / outRight.
    void render(int frames, const Inputs& in);

    float* pitchScratch = nullptr;
    float* subScratch = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr;
    GeneratorWiring wiring;  // set by the voice
    TableReader readers[unison::kMaxVoices];
    PinkSource left, right;

};
