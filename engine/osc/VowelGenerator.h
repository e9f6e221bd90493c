#pragma once
// Mode 6 "Vowel": a saw (crossfaded to the selected wave by the mix) through four formant
// resonators tuned by a vowel table. Control A morphs through five vowels; control B shifts
// and spreads the formants and, at its low end, softens the first one.
#include <cstdint>

#include "engine/fx/Component.h"
#include "engine/osc/GeneratorBlock.h"
#include "engine/osc/TableReader.h"
#include "engine/osc/UnisonLayout.h"

class VowelGenerator : public Component {
public:
    static constexpr int kFormants = 4;
    static constexpr int kVowels = 5;
    // Formant frequencies (Hz) at the five vowel points of control A (0, 0.25, ... 1).
    static const float kVowelTable[kFormants][kVowels];

    struct Inputs : GeneratorInputs {
        const float* controlA = nullptr;      // vowel
        const float* controlB = nullptr;      // formant shift and spread
        const float* wavetableMix = nullptr;
    };

    // One formant's resonator of one channel: the loop value and two allpass states.
    struct Resonator {
        float y = 0.0f;
        float a = 0.0f, b = 0.0f;
    };

    VowelGenerator();
    // [audio thread] Renders frames samples into outLeft / outRight.
    void render(int frames, const Inputs& in);

    float* pitchScratch = nullptr;
    float* subScratch = nullptr;
    float* sourceLeft = nullptr;
    float* sourceRight = nullptr;
    float* outLeft = nullptr;    // the formant sums, then the output
    float* outRight = nullptr;
    float* frequency = nullptr;  // formant frequency / sample rate, then the allpass coefficient
    float* frequencyCopy = nullptr;
    GeneratorWiring wiring;  // set by the voice
    TableReader readers[unison::kMaxVoices];
    Resonator left[kFormants], right[kFormants];
    float rate = 44100.0f;       // Hz, recorded at each render

};
