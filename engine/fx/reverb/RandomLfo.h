#pragma once
// A chain of straight segments between random targets in 0..1, one segment per period: the
// slow wander of the reverb's tank delays.
#include <cstdint>

class RandomLfo {
public:
    // [audio thread] Advances one sample and returns the output (0..1).
    float step() {
        phase += increment;
        if (phase > 1.0f) {
            phase -= 1.0f;
            start = output;
            const uint32_t previousB = b;
            a ^= b;
            b = a + b;
            const float target = static_cast<float>(static_cast<int32_t>(previousB)) * scale + 0.5f;
            slope = target - start;
        }
        output = slope * phase + start;
        return output;
    }

    float scale = 1.0f / 4294967296.0f;   // 2^-32
    uint32_t a = 0x67452301u;
    uint32_t b = 0xEFCDAB89u;
    float phase = 0.0f;                   // 0..1
    float increment = 0.0f;               // per sample: rate in Hz / sample rate
    float start = 0.0f;
    float slope = 0.0f;
    float output = 0.0f;
};
