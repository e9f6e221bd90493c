#pragma once
// What every filter-type kernel of the voice filter receives for one block of one voice.
#include <cstdint>

struct FilterKernelIO {
    int32_t n = 0;                      // frames
    int32_t sampleRate = 44100;         // Hz
    const int32_t* retrig = nullptr;    // envelope code per frame (1 = note start)
    bool clearOnNoteStart = false;      // the voice's last note started from silence
    const float* inLeft = nullptr;
    const float* inRight = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr;
    float* calcCut = nullptr;           // scratch, one block each
    float* calcCut2 = nullptr;
    float* calcRes = nullptr;
    float* calcRes2 = nullptr;
    const float* cutoff = nullptr;      // modulated, 0..1 per frame
    const float* resonance = nullptr;   // modulated, 0..1 per frame
    int32_t mode = 0;
};
