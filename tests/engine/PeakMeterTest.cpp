// The output peak meter: the stretch-at-once fall gives the per-sample rule's value, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/PeakMeter.h"

namespace {

// The reference rule: a louder sample lifts the peak, capped at 2, and the fall then applies to
// that same sample. From 0, a sample of 0.5 with a decay of 0.1 leaves 0.4.
float perSample(float peak, const std::vector<float>& x, float decay) {
    for (float v : x) {
        const float level = std::fabs(v);
        // NaN fails this comparison and leaves the peak alone; infinity passes and becomes 2.
        if (level > peak) peak = level < 2.0f ? level : 2.0f;
        // The peak can dip below zero by less than one decay; the following sample brings it back
        // to 0 or lifts it.
        peak = peak > 0.0f ? peak - decay : 0.0f;
    }
    return peak;
}

}  // namespace

TEST(PeakMeter, FallsAsTheSampleBySampleRule) {
    struct Signal {
        const char* name;
        float (*at)(int);
    };
    const Signal signals[] = {
        {"sine", [](int i) { return 0.8f * std::sin(0.0627f * float(i)); }},
        {"decaying burst", [](int i) { return i < 40 ? 1.7f : 0.3f * std::exp(-0.01f * float(i)) * std::sin(0.3f * float(i)); }},
        {"silence after a click", [](int i) { return i == 3 ? -0.9f : 0.0f; }},
        {"small clicks", [](int i) { return i % 300 == 0 ? 0.004f * float(1 + i % 7) : 0.0f; }},
        {"slow swell", [](int i) { return 1.0e-3f * float(i % 1000) * std::sin(0.9f * float(i)); }},
        {"over full scale", [](int i) { return 5.0f * std::sin(0.01f * float(i)); }},
        {"tiny", [](int i) { return 1.0e-6f * std::sin(0.2f * float(i)); }},
        {"NaN and infinity", [](int i) {
             return i % 97 == 5 ? std::numeric_limits<float>::quiet_NaN()
                                : (i % 131 == 7 ? std::numeric_limits<float>::infinity() : 0.2f * std::sin(0.05f * float(i)));
         }},
        {"noise", [](int i) { return float((i * 7919) % 1000) / 1000.0f - 0.5f; }},
    };
    for (const Signal& s : signals)
        for (float rate : {8000.0f, 44100.0f, 384000.0f})
            for (int n : {512, 37, 16, 3}) {
                std::vector<float> x(static_cast<size_t>(n) * 40);
                for (size_t i = 0; i < x.size(); ++i) x[i] = s.at(int(i));
                // At this decay a peak at the cap of 2 takes about one second of silence to fall
                // to zero, at any rate.
                const float decay = 2.0f / rate;
                // Both peaks carry over from block to block, so a difference would feed into later
                // blocks; the exact comparison stops at the first one.
                float fast = 0.0f, slow = 0.0f;
                for (size_t at = 0; at < x.size(); at += size_t(n)) {
                    const std::vector<float> block(x.begin() + long(at), x.begin() + long(at) + n);
                    fast = meterPeak(fast, block.data(), n, decay);
                    slow = perSample(slow, block, decay);
                    ASSERT_EQ(fast, slow) << s.name << ", " << rate << " Hz, blocks of " << n << ", at " << at;
                }
            }
}
