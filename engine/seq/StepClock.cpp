#include "engine/seq/StepClock.h"

#include <cmath>
#include <cstring>

// index, word, D
const double StepClock::kDivisionTable[kDivisions] = {
    3840.0,   //  0 16/1
    1920.0,   //  1 8/1
    960.0,    //  2 4/1
    480.0,    //  3 2/1
    240.0,    //  4 1/1
    180.0,    //  5 3/4
    160.0,    //  6 2/3
    120.0,    //  7 1/2
    90.0,     //  8 3/8
    80.0,     //  9 1/3
    60.0,     // 10 1/4
    45.0,     // 11 3/16
    40.0,     // 12 1/6
    30.0,     // 13 1/8
    22.5,     // 14 3/32
    20.0,     // 15 1/12
    15.0,     // 16 1/16
    11.25,    // 17 3/64
    10.0,     // 18 1/24
    7.5,      // 19 1/32
    3.75,     // 20 1/64
};

const double StepClock::kFreeRateTable[kFreeRates] = {
    0.0, 0.06, 0.17, 0.33, 0.83, 1.25, 2.0, 2.9, 5.0, 10.0, 30.0, 100.0,
};

namespace {

template <class T>
T limited(T x, T lo, T hi) {
    return x < lo ? lo : (x > hi ? hi : x);
}

// Fixed-point increment of a step lasting `samples` samples. Rounded up, so that a step of a whole
// number of samples ends on its last sample rather than one later.
uint64_t fixedIncrement(double samples) {
    constexpr double one = 281474976710656.0;   // 2^48
    if (!(samples < 1e15))
        return 0;   // the clock stands still
    return static_cast<uint64_t>(std::ceil(one / samples));
}

}  // namespace

void StepClock::reset() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    dirty = 1;
}

void StepClock::updateRate(const EngineRates& rates) {
    if (rates.sampleRate == cachedSampleRate && rates.tempo == cachedTempo && dirty == 0)
        return;
    dirty = 0;
    cachedTempo = rates.tempo;
    cachedSampleRate = rates.sampleRate;

    double stepsPerSecond = 0.0;
    const bool synced = mode != 0;
    if (synced) {
        stepsPerSecond = static_cast<double>(rates.tempo) / kDivisionTable[limited(divisionIndex, 0, kDivisions - 1)];
    } else {
        const double c = limited(static_cast<double>(freeRate), 0.0, 1.0) * 11.0;
        const int i = limited(static_cast<int>(c), 0, kFreeRates - 1);
        const double f = c - i;
        stepsPerSecond = (1.0 - f) * kFreeRateTable[i] + f * kFreeRateTable[(i + 1) % kFreeRates];
    }
    // A tempo of 0 or below (hosts may report one) or a rate of 0 stops the clock rather than
    // running it backwards.
    const double rate = static_cast<double>(rates.sampleRate);
    double samples = stepsPerSecond > 0.0 && rate > 0.0 ? rate / stepsPerSecond : INFINITY;
    if (!(samples >= 1.0))
        samples = std::isnan(samples) ? INFINITY : 1.0;   // at most one step per sample
    samplesEven = samplesOdd = samples;
    swingShift = 0.0;
    if (synced && followDivisionIndex == divisionIndex) {
        // Even steps (0, 2, ...) longer, odd ones shorter by the same factor: pairs keep their length.
        swingShift = (2.0 * limited(static_cast<double>(swing), 0.0, 1.0) - 1.0) * 0.3;
        samplesEven = samples * (1.0 + swingShift);
        samplesOdd = samples * (1.0 - swingShift);
        if (samplesEven < 1.0)
            samplesEven = 1.0;
        if (samplesOdd < 1.0)
            samplesOdd = 1.0;
    }
    fixedIncrementEven = fixedIncrement(samplesEven);
    fixedIncrementOdd = fixedIncrement(samplesOdd);
    incrementEven = static_cast<float>(1.0 / samplesEven);
    incrementOdd = static_cast<float>(1.0 / samplesOdd);
}

int32_t StepClock::gateLength() const {
    const int s = step[0];
    const double samples = (s & 1) ? samplesOdd : samplesEven;
    const double len = limited(static_cast<double>(length), 0.0, 1.0);
    const double gate = tie[limited(s, 0, kSteps - 1)] ? 5.0 + std::floor(samples) : std::floor(samples * len * 0.99);
    return gate < static_cast<double>(kMaxGate) ? static_cast<int32_t>(gate) : kMaxGate;
}

void StepClock::place(const EngineRates& rates, int v, int n) {
    const double secondsPerSample = rates.sampleRate > 0.0f ? 1.0 / static_cast<double>(rates.sampleRate) : 0.0;
    // Song position in sixteenths, quantised to 1/256, plus the sixteenths elapsed in the block.
    const double scaled = (static_cast<double>(rates.songPosition) + 0.005) * 512.0 + 0.5;
    // Rounded down rather than towards zero, so that a pre-roll (negative) position is quantised
    // the same way as a positive one.
    const double q = std::isfinite(scaled) && std::fabs(scaled) < 9e18
                         ? static_cast<double>(static_cast<int64_t>(std::floor(scaled)) >> 1) * (1.0 / 256.0)
                         : 0.0;
    const double e = static_cast<double>(rates.tempo) * (1.0 / 15.0) * secondsPerSample * n;
    double t = std::floor((e + q) * 100.0) * 0.01;
    if (!std::isfinite(t))
        t = 0.0;
    // One step lasts D / 15 sixteenths, the length the running clock gives it, so that a voice
    // placed at a position stands where a clock started at position 0 would be.
    const double stepSixteenths = kDivisionTable[limited(divisionIndex, 0, kDivisions - 1)] / 15.0;
    const double steps = t / stepSixteenths;

    // The loop is firstStep..lastStep; an empty one (lastStep below firstStep) is firstStep alone.
    const int first = limited(firstStep, 0, kSteps - 1);
    int count = lastStep - first + 1;
    if (count < 1)
        count = 1;
    // Step weights in straight steps: with swing, even steps last 1 + s and odd ones 1 - s, the
    // same proportions the increments give them.
    const double weight[2] = {1.0 + swingShift, 1.0 - swingShift};
    double cycle = 0.0;
    for (int k = 0; k < count; ++k)
        cycle += weight[(first + k) & 1];
    double r = std::fmod(steps, cycle);
    if (r < 0.0)
        r += cycle;
    // Positions within rounding distance of a step's end belong to the next step, as they do
    // for the running clock.
    constexpr double kSnap = 1e-9;
    int k = 0;
    while (k < count - 1 && r >= weight[(first + k) & 1] - kSnap) {
        r -= weight[(first + k) & 1];
        ++k;
    }
    const int placed = first + k;
    const double phase = limited(r / weight[placed & 1], 0.0, 1.0);
    step[v] = placed;
    uint64_t fixed = static_cast<uint64_t>(phase * static_cast<double>(kOne));
    fixedPhase[v] = fixed < kOne ? fixed : kOne - 1;
}
