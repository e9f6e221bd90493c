#include "engine/PeakMeter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kStretch = 16;
// Four levels side by side (SSE2 on every x86-64, NEON on ARM).
typedef int32_t Lanes __attribute__((vector_size(16)));

// One sample of the rule.
inline float step(float peak, float x, float decay) {
    const float level = std::fabs(x);
    if (level > peak) peak = level < 2.0f ? level : 2.0f;
    return peak > 0.0f ? peak - decay : 0.0f;
}

// The fall within one binade [low, 2 low) of the peak: there every fall that lands in the binade
// rounds to the same step (the decay rounded to the binade's spacing), unless the decay's
// remainder is exactly half a spacing (a tie, decided by the peak's last bit).
struct Binade {
    float low = 0.0f;       // 0: none worked out yet
    bool usable = false;    // no tie, a step that moves
    double fall = 0.0;      // the step
    double floor = 0.0;     // a stretch starting at or above this stays in the binade
};

Binade binadeOf(float peak, float decay) {
    Binade b;
    b.low = std::bit_cast<float>(std::bit_cast<uint32_t>(peak) & 0x7f800000u);
    const double spacing = double(b.low) * 0x1p-23;
    const double steps = double(decay) / spacing;  // exact: a power of two apart
    const double whole = std::floor(steps);
    b.fall = (steps - whole < 0.5 ? whole : whole + 1.0) * spacing;
    b.usable = b.low > 0.0f && steps - whole != 0.5 && b.fall > 0.0;
    // The stretch's last fall must still land in the binade (with a step to spare).
    b.floor = double(b.low) + double(decay) + double(kStretch + 1) * b.fall;
    return b;
}

}  // namespace

float meterPeak(float peak, const float* x, int n, float decay) {
    Binade binade;
    int i = 0;
    for (; i + kStretch <= n; i += kStretch) {
        if (peak == 0.0f) {
            // A resting meter stays at 0 over silence.
            bool silent = true;
            for (int k = 0; k < kStretch; ++k) silent &= x[i + k] == 0.0f;
            if (silent) continue;
        } else if (peak > 0.0f && peak <= 2.0f && decay > 0.0f) {
            if (!(peak >= binade.low && peak < 2.0f * binade.low)) binade = binadeOf(peak, decay);
            if (binade.usable && double(peak) >= binade.floor) {
                // No new peak when the largest level stays at or below the stretch's lowest
                // peak. Levels compare as their bit patterns (a NaN compares above all, and
                // goes sample by sample, where it never sets the peak).
                Lanes top = {0, 0, 0, 0};
                for (int k = 0; k < kStretch; k += 4) {
                    Lanes level;
                    std::memcpy(&level, x + i + k, sizeof level);
                    level &= 0x7fffffff;
                    top = level > top ? level : top;
                }
                const int32_t highest = std::max(std::max(top[0], top[1]), std::max(top[2], top[3]));
                const float lowest = float(double(peak) - double(kStretch - 1) * binade.fall);  // exact
                if (highest <= std::bit_cast<int32_t>(lowest)) {
                    peak = float(double(peak) - double(kStretch) * binade.fall);  // exact
                    continue;
                }
            }
        }
        for (int k = 0; k < kStretch; ++k) peak = step(peak, x[i + k], decay);
    }
    for (; i < n; ++i) peak = step(peak, x[i], decay);
    return peak;
}
