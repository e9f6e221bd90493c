#pragma once

#include <cstdint>

// Draws values without replacement from two constant pools used alternately (pool B first).
// [audio thread] draw(); the pools are copied at construction.
class PhaseBag {
public:
    static constexpr int kMaxCount = 18;

    PhaseBag() = default;
    // poolA and poolB hold `count` values each (at most 18).
    PhaseBag(const float* poolA, const float* poolB, int count);

    float draw();

private:
    int count = 0;
    int remaining = 0;
    bool usePoolA = false;
    float pools[2][kMaxCount] = {};   // [0] pool A, [1] pool B
    float working[kMaxCount] = {};
    uint32_t x1 = 0x67452301u;
    uint32_t x2 = 0xEFCDAB89u;
};
