#include "engine/fx/compressor/CompressorComponent.h"

#include <cstring>
#include <initializer_list>

#include "engine/BlockOperations.h"

const float CompressorComponent::kAmountCurve[32] = {
    0.0f,    0.0027f, 0.0056f, 0.0087f, 0.012f,  0.0156f, 0.0197f, 0.0242f, 0.0294f, 0.0352f, 0.0418f,
    0.0493f, 0.0579f, 0.0677f, 0.0789f, 0.0918f, 0.1064f, 0.1231f, 0.1422f, 0.1642f, 0.1895f, 0.2184f,
    0.2517f, 0.2902f, 0.3346f, 0.3866f, 0.4473f, 0.5188f, 0.6042f, 0.708f,  0.8367f, 1.0f,
};

//                                                          upward  G         M         T         K         smooth ms  release ms
const CompressorStageSettings CompressorComponent::kStageSettings[kStages] = {
    /* low  */ {true,  2.455761f, 1.0f,      0.00912f,  0.760192f, 15.936f, 70.5f},
    /* low  */ {false, 1.0f,      6.821032f, 0.020417f, 0.985008f, 15.936f, 70.5f},
    /* mid  */ {true,  2.455761f, 1.0f,      0.008128f, 0.760192f, 7.304f,  70.5f},
    /* mid  */ {false, 1.0f,      2.927525f, 0.030549f, 0.985008f, 7.304f,  70.5f},
    /* high */ {true,  2.819701f, 1.0f,      0.02884f,  0.760192f, 15.0f,   60.0f},
    /* high */ {false, 1.0f,      3.06538f,  0.016788f, 1.0f,      15.0f,   60.0f},
};

namespace {
// Crossover sections are designed with a bandwidth of 2 octaves.
constexpr double kCrossoverBandwidth = 2.0;
// The downward detector's averaging factor per sample at 44100 Hz.
constexpr float kDetectorCoefficient = 0.01f;

struct Crossover {
    Biquad* section;
    int32_t type;
    float frequency;
};

// Designs the sections and filters the block through them in order, in one pass.
void filter(std::initializer_list<Crossover> sections, int n, float rate, float* left, float* right) {
    Biquad* cascade[4];
    int count = 0;
    for (const Crossover& c : sections) {
        c.section->design(rate, c.type, c.frequency, float(kCrossoverBandwidth), 1.0f, 1);
        cascade[count++] = c.section;
    }
    Biquad::runCascade(cascade, count, n, left, right);
}

void copy(float* dst, const float* src, int n) { std::memcpy(dst, src, sizeof(float) * static_cast<size_t>(n)); }
}  // namespace

CompressorComponent::CompressorComponent() {
    for (float** b : {&curve, &lowLeft, &lowRight, &midLeft, &midRight, &highLeft, &highRight})
        registerBlockBuffer(b);
}

void CompressorComponent::process(int n, float rate, float rateRatio, float* left, float* right, const float* amount) {
    frameCount = n;
    copy(lowLeft, left, n), copy(lowRight, right, n);
    copy(highLeft, left, n), copy(highRight, right, n);
    // The low and high bands are independent chains: filtered in one loop, their waits overlap.
    Biquad* outer[4] = {&lowPass[0], &lowPass[1], &highPass[0], &highPass[1]};
    for (int k = 0; k < 4; ++k)
        outer[k]->design(rate, k < 2 ? Biquad::LowPass : Biquad::HighPass, k < 2 ? kLowCrossover : kHighCrossover,
                         float(kCrossoverBandwidth), 1.0f, 1);
    Biquad::runTwoPairs(outer, n, lowLeft, lowRight, highLeft, highRight);
    copy(midLeft, left, n), copy(midRight, right, n);
    filter({{&midHighPass[0], Biquad::HighPass, kLowCrossover},
            {&midHighPass[1], Biquad::HighPass, kLowCrossover},
            {&midLowPass[0], Biquad::LowPass, kHighCrossover},
            {&midLowPass[1], Biquad::LowPass, kHighCrossover}},
           n, rate, midLeft, midRight);

    copy(curve, amount, n);
    lookupTable(curve, kAmountCurve, 32, n);

    // Written for 44100 Hz: scaled so that the averaging time stays the same at every rate.
    const float detectorCoefficient = kDetectorCoefficient * rateRatio;
    float* const bandLeft[kBands] = {lowLeft, midLeft, highLeft};
    float* const bandRight[kBands] = {lowRight, midRight, highRight};
    for (int s = 0; s < kStages; ++s) {
        stages[s].prepare(rate, kStageSettings[s]);
        stages[s].process(n, kStageSettings[s], curve, detectorCoefficient, bandLeft[s / 2], bandRight[s / 2]);
    }
    for (int i = 0; i < n; ++i) {
        const float level = 0.5f * curve[i] + 0.25f;
        left[i] = (lowLeft[i] + midLeft[i] + highLeft[i]) * level;
        right[i] = (lowRight[i] + midRight[i] + highRight[i]) * level;
    }
}
