#pragma once

#include <cstdint>

// The engine's random source: two 32-bit words; output from the second, then the first is XORed
// with it and the second becomes their sum. [audio thread]
class WhiteNoise {
public:
    WhiteNoise() = default;
    WhiteNoise(uint32_t first, uint32_t second, float scale) : s1(first), s2(second), outScale(scale) {}

    // Returns the next value scaled: [-1, 1) with the default scale 2^-31.
    float next() {
        const uint32_t r = s2;
        s1 ^= r;
        s2 = s1 + r;
        return static_cast<float>(static_cast<int32_t>(r)) * outScale;
    }
    uint32_t nextWord() {
        const uint32_t r = s2;
        s1 ^= r;
        s2 = s1 + r;
        return r;
    }

private:
    uint32_t s1 = 0x67452301u;
    uint32_t s2 = 0xEFCDAB89u;
    float outScale = 1.0f / 2147483648.0f;
};
