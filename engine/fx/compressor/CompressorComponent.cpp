#include "engine/fx/compressor/CompressorComponent.h"

#include <cstring>
#include <initializer_list>

#include "engine/BlockKernels.h"
#include "engine/fx/EffectSupport.h"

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
    for (int s = 0; s < kStages; ++s)
        stages[s].prepare(rate, kStageSettings[s]);
    runStages(n, detectorCoefficient, left, right);
}

namespace {
// One kind of stage (upward or downward) of the three bands in lanes 0-2; lane 3 repeats lane 0
// and is never read.
struct StageLanes {
    fx::Floats4 G, M, T, K, r, k, v, e, sm;
    StageLanes(const CompressorBandStage* stages, const CompressorStageSettings* settings, int first) {
        for (int lane = 0; lane < 4; ++lane) {
            const int s = first + 2 * (lane < 3 ? lane : 0);
            G[lane] = settings[s].preGain, M[lane] = settings[s].makeup, T[lane] = settings[s].threshold;
            K[lane] = settings[s].amountScale;
            r[lane] = static_cast<float>(stages[s].releaseCoefficient);
            k[lane] = static_cast<float>(stages[s].smoothingCoefficient);
            v[lane] = stages[s].detector, e[lane] = stages[s].envelope, sm[lane] = stages[s].smoothed;
        }
    }
    void store(CompressorBandStage* stages, int first) const {
        for (int lane = 0; lane < 3; ++lane) {
            CompressorBandStage& stage = stages[first + 2 * lane];
            stage.detector = v[lane], stage.envelope = e[lane], stage.smoothed = sm[lane];
        }
    }
};

inline fx::Floats4 magnitude(fx::Floats4 x) {
    fx::Ints4 bits;
    __builtin_memcpy(&bits, &x, sizeof x);
    bits &= 0x7fffffff;
    __builtin_memcpy(&x, &bits, sizeof x);
    return x;
}
}  // namespace

void CompressorComponent::runStages(int n, float detectorCoefficient, float* left, float* right) {
    // CompressorBandStage::process for the six stages, the three bands side by side in lanes (each
    // lane does what the band's stages do one after the other, so the same samples), and the
    // bands' sum: the stages' envelopes are chains of dependent steps, so one loop over the bands
    // lets each fill the others' waits.
    StageLanes up(stages, kStageSettings, 0), down(stages, kStageSettings, 1);
    const fx::Floats4 upRelease = 1.0f - up.r, upSmoothing = 1.0f - up.k;
    const fx::Floats4 downRelease = 1.0f - down.r, downSmoothing = 1.0f - down.k;
    const fx::Floats4 one = {1.0f, 1.0f, 1.0f, 1.0f};
    // A sample's way through both stages is long (two divisions): the stages run in turn over
    // short spans, so that several samples' steps are in flight at once.
    constexpr int kSpan = 32;
    fx::Floats4 spanLeft[kSpan], spanRight[kSpan];
    for (int start = 0; start < n; start += kSpan) {
        const int m = n - start < kSpan ? n - start : kSpan;
        for (int j = 0; j < m; ++j) {
            // Upward: raises material below the threshold.
            const int i = start + j;
            const float c = curve[i];
            fx::Floats4 l = fx::Floats4{lowLeft[i], midLeft[i], highLeft[i], lowLeft[i]} * up.G;
            fx::Floats4 rr = fx::Floats4{lowRight[i], midRight[i], highRight[i], lowRight[i]} * up.G;
            const fx::Floats4 o = c * up.K;
            up.v = magnitude((l + rr) * 0.5f);
            up.e = up.e < up.v ? up.v : upRelease * up.v + up.r * up.e;
            up.sm = upSmoothing * up.e + up.k * up.sm;
            const fx::Floats4 gain = up.M * (up.e < up.T ? up.T / ((1.0f - o) * up.T + up.e * o) : one);
            spanLeft[j] = l * gain, spanRight[j] = rr * gain;
        }
        for (int j = 0; j < m; ++j) {
            // Downward: pulls material above the threshold down.
            const int i = start + j;
            const float c = curve[i];
            const fx::Floats4 l = spanLeft[j] * down.G, rr = spanRight[j] * down.G;
            const fx::Floats4 o = c * down.K;
            down.v = down.v + (magnitude((l + rr) * 0.97f) - down.v) * detectorCoefficient;
            down.e = down.e < down.v ? down.v : downRelease * down.v + down.r * down.e;
            down.sm = downSmoothing * down.e + down.k * down.sm;
            const fx::Floats4 gain = down.M * (down.sm > down.T ? down.T / ((1.0f - o) * down.T + down.sm * o) : one);
            spanLeft[j] = l * gain, spanRight[j] = rr * gain;
        }
        for (int j = 0; j < m; ++j) {
            const int i = start + j;
            const float level = 0.5f * curve[i] + 0.25f;
            const fx::Floats4 l = spanLeft[j], rr = spanRight[j];
            left[i] = (l[0] + l[1] + l[2]) * level;
            right[i] = (rr[0] + rr[1] + rr[2]) * level;
        }
    }
    up.store(stages, 0);
    down.store(stages, 1);
}
