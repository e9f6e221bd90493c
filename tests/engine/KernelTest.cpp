// The shared effect kernels: component buffers, biquad designs, the state-variable filter and
// the oversampling and phase block operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <numbers>
#include <vector>

#include "engine/EngineContext.h"
#include "engine/fx/Biquad.h"
#include "engine/fx/Component.h"
#include "engine/fx/EffectSupport.h"
#include "engine/fx/Oversampling.h"
#include "engine/fx/StateVariableFilter.h"
#include "engine/lfo/LfoTables.h"
#include "support/SignalAnalysis.h"

using namespace zelvo::test;

namespace {

// The phase comes from the sample index in double instead of a running sum, so no rounding piles
// up over long buffers. Only the finished value is narrowed to float. The wave starts at zero, and
// amp is its peak, not its RMS.
std::vector<float> sine(double freq, double rate, int n, double amp = 1.0) {
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) x[size_t(i)] = float(amp * std::sin(2.0 * std::numbers::pi * freq * i / rate));
    return x;
}

// Steady-state gain of a stereo in-place filter run at one frequency (second half measured).
template <typename Run>
double gainAt(double freq, double rate, Run run) {
    // 16384 samples are run and the first 8192 thrown away, so the filter's start-up transient has
    // died down before anything is measured.
    auto l = sine(freq, rate, 16384);
    auto r = l;
    // The run works in place on both buffers. The gain is then read from the left one; the right
    // is a copy that gives the stereo call its second channel.
    run(l.data(), r.data(), int(l.size()));
    std::span<const float> tail(l.data() + 8192, 8192);
    // A sine of peak 1 has an RMS of 1/sqrt(2), so the division yields 1.0 for an unchanged
    // signal. The tail need not hold whole periods (50 Hz at 44100 Hz gives about 9.3), so the
    // callers' tolerances have to absorb a small error.
    return rms(tail) / (1.0 / std::sqrt(2.0));
}

// Owns the context that a component under test points to. Declare it before the component, as the
// tests here do, so that it is destroyed after it.
struct ContextWithArena {
    EngineContext context;
    explicit ContextWithArena(float rate = 44100.0f, int block = 256) {
        context.sampleRate = rate;
        context.blockSize = block;
        context.allocateArena();
    }
};

// Registers one buffer of each kind. The constructor hands over the addresses of its pointers, not
// buffers: context, rate and block size are not known yet, so the pointers are usable only after
// those have been set.
struct TestComponent : Component {
    float* block = nullptr;
    float* filled = nullptr;
    float* delay = nullptr;
    TestComponent() {
        registerBlockBuffer(&block);
        registerFilledBuffer(&filled, 0.25f);
        registerDelayLine(&delay, 0.1f);
    }
};

}  // namespace

TEST(KernelComponent, BuffersFollowBlockSizeAndDelayLinesTheRate) {
    struct Case {
        float rate;
        int expectedDelay;
    };
    // The delay line is registered as 0.1 s, so its length must follow the rate: 0.1 x 44100 =
    // 4410 samples and 0.1 x 48000 = 4800.
    for (Case c : {Case{44100.0f, 4410}, Case{48000.0f, 4800}}) {
        ContextWithArena a(c.rate);
        TestComponent comp;
        // The context has to be in place before the rate and the block size are set, because the
        // constructor has only registered the buffers.
        comp.context = &a.context;
        comp.setSampleRate(c.rate);
        comp.setBlockSize(128);
        EXPECT_EQ(comp.delayLine(0).length, c.expectedDelay);
        ASSERT_NE(comp.block, nullptr);
        EXPECT_EQ(comp.filled[0], 0.25f);
        // Index 127 is the last sample of a 128-sample block, so together with index 0 this checks
        // that the fill reaches both ends.
        EXPECT_EQ(comp.filled[127], 0.25f);
        EXPECT_EQ(comp.filledBuffer(0).length, 128);
        // A non-zero mark is written first; without it the check after clearing could pass on
        // memory that was zero anyway.
        comp.delay[17] = 1.0f;
        comp.clearDelayLines();
        EXPECT_EQ(comp.delay[17], 0.0f);
    }
    // A length that is not whole in samples is truncated.
    ContextWithArena a;
    struct Odd : Component {
        float* line = nullptr;
        Odd() { registerDelayLine(&line, 0.00011f); }
    } odd;
    odd.context = &a.context;
    odd.setSampleRate(44100.0f);
    // Rounding to the nearest sample would give 5, so 4 tells truncation from rounding.
    EXPECT_EQ(odd.delayLine(0).length, 4);  // 4.851 samples
}

TEST(KernelComponent, TablesHoldAtMost64Entries) {
    Component c;
    // Sized for all 65 pointers at once, so the addresses handed over in the loop stay valid.
    std::vector<float*> members(65);
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(c.registerBlockBuffer(&members[size_t(i)]));
    // The 65th registration is refused through the return value, and the count below must stay at
    // 64.
    EXPECT_FALSE(c.registerBlockBuffer(&members[64]));
    EXPECT_EQ(c.blockBufferCount(), 64);
}

TEST(KernelBiquad, DesignsOnceForUnchangedArgumentsAndAgainForTheFlag) {
    Biquad b;
    // Counts are compared with this baseline, so the test does not depend on how many designs
    // construction itself takes.
    const int afterInit = b.designCount;
    b.design(44100.0f, Biquad::LowPass, 440.0f, 1.0f, 0.0f, 1);  // the initial design: cached
    EXPECT_EQ(b.designCount, afterInit);
    b.design(44100.0f, Biquad::LowPass, 1000.0f, 0.7f, 0.0f, 0);
    b.design(44100.0f, Biquad::LowPass, 1000.0f, 0.7f, 0.0f, 0);
    // Of the two identical calls above only the first may design, hence one more and not two.
    EXPECT_EQ(b.designCount, afterInit + 1);
    // Only the last argument differs from the previous call, so the flag must take part in the
    // decision to design again.
    b.design(44100.0f, Biquad::LowPass, 1000.0f, 0.7f, 0.0f, 1);
    EXPECT_EQ(b.designCount, afterInit + 2);
}

TEST(KernelBiquad, ShelvesIgnoreTheBandwidthFlag) {
    for (int type : {Biquad::LowShelf, Biquad::HighShelf}) {
        Biquad a, b;
        a.design(44100.0f, type, 300.0f, 0.8f, 6.0f, 0);
        b.design(44100.0f, type, 300.0f, 0.8f, 6.0f, 1);
        // Exact equality is intended: the flag must not enter a shelf's arithmetic at all, not
        // even as a rounding difference.
        EXPECT_EQ(a.c0, b.c0);
        EXPECT_EQ(a.c1, b.c1);
        EXPECT_EQ(a.c3, b.c3);
        EXPECT_EQ(a.c4, b.c4);
    }
}

TEST(KernelBiquad, ResponsesMatchTheirTypes) {
    const double rate = 44100.0;
    // Each row designs a filter from type, freq, q and gainDb, sends a sine at probe Hz through it
    // and expects a gain of expectDb, give or take tolDb.
    struct Case {
        int type;
        double freq, q, gainDb;
        bool bandwidth;
        double probe, expectDb, tolDb;
    };
    // With a Q of 0.7071 the low-pass gain at its corner is 0.7071, which is -3.01 dB. A decade
    // below a high-pass corner, two poles give 40 log10(100/1000) = -40 dB.
    const Case cases[] = {
        {Biquad::LowPass, 1000, 0.7071, 0, false, 100, 0.0, 0.1},
        {Biquad::LowPass, 1000, 0.7071, 0, false, 1000, -3.01, 0.2},
        {Biquad::LowPass, 1000, 0.7071, 0, false, 8000, -38.0, 2.0},
        {Biquad::HighPass, 1000, 0.7071, 0, false, 100, -40.0, 2.0},
        {Biquad::HighPass, 1000, 0.7071, 0, false, 10000, 0.0, 0.2},
        {Biquad::BandPassPeak, 2000, 2.0, 0, false, 2000, 0.0, 0.2},
        {Biquad::Notch, 2000, 2.0, 0, false, 2000, -110.0, 70.0},  // -40 dB or deeper
        {Biquad::AllPass, 2000, 1.0, 0, false, 500, 0.0, 0.1},
        {Biquad::PeakingEq, 2000, 1.0, 6, false, 2000, 6.0, 0.2},
        {Biquad::LowShelf, 300, 0.7071, -12, false, 40, -12.0, 0.5},
        {Biquad::HighShelf, 3000, 0.7071, 9, false, 15000, 9.0, 0.5},
    };
    for (const Case& c : cases) {
        // A new filter for each row keeps the previous row's signal state and cached design out of
        // the measurement.
        Biquad b;
        double g = gainAt(c.probe, rate, [&](float* l, float* r, int n) {
            b.processStereo(n, float(rate), c.type, c.freq, c.q, c.gainDb, c.bandwidth, l, r);
        });
        // The floor of 1e-9 turns a gain of zero into -180 dB instead of minus infinity, which is
        // still within the notch row's -110 dB give or take 70.
        EXPECT_NEAR(20 * std::log10(std::max(g, 1e-9)), c.expectDb, c.tolDb) << "type " << c.type << " at " << c.probe;
    }
}

TEST(KernelBiquad, InitialDesignFiltersAsALowPassAt440) {
    Biquad b;
    double low = gainAt(50, 44100, [&](float* l, float* r, int n) {
        b.processStereo(n, 44100.0f, Biquad::LowPass, 440.0, 1.0, 0.0, true, l, r);
    });
    // A second filter, so that the decaying state of the 50 Hz run cannot leak into this one. At
    // 5000 Hz a two-pole slope leaves about (440/5000)^2 = 0.008, under the 0.02 allowed.
    Biquad c;
    double high = gainAt(5000, 44100, [&](float* l, float* r, int n) {
        c.processStereo(n, 44100.0f, Biquad::LowPass, 440.0, 1.0, 0.0, true, l, r);
    });
    EXPECT_NEAR(low, 1.0, 0.02);
    EXPECT_LT(high, 0.02);
}

TEST(KernelBiquad, CascadeFiltersAsSectionAfterSection) {
    // One pass through the chained sections must give, bit for bit, what running each section
    // over the block in turn gives (float between sections), block after block, for cascades
    // longer than one pass takes.
    struct Design {
        int type;
        float frequency, q, gain;
    };
    const Design designs[5] = {{Biquad::LowShelf, 120, 0.7f, 6}, {Biquad::PeakingEq, 1500, 2.0f, -9},
                               {Biquad::HighShelf, 9000, 0.5f, 4}, {Biquad::HighPass, 5, 0.23f, 0},
                               {Biquad::LowPass, 18000, 0.3f, 0}};
    // Two sets with the same designs but separate states: chained goes through runCascade, single
    // is stepped by hand as the reference.
    Biquad chained[5], single[5];
    Biquad* sections[5];
    for (int k = 0; k < 5; ++k) {
        for (Biquad* b : {&chained[k], &single[k]})
            b->design(44100.0f, designs[k].type, designs[k].frequency, designs[k].q, designs[k].gain, 0);
        sections[k] = &chained[k];
    }
    const std::vector<float> left = sine(220, 44100, 1100, 0.8), right = sine(3100, 44100, 1100, 0.5);
    std::vector<float> l = left, r = right, expectedL = left, expectedR = right;
    int at = 0;
    // The sizes add up to 1100, the length of the buffers. Uneven blocks, one of them a single
    // sample, show that the filter states carry over from call to call.
    for (int n : {1, 37, 512, 550}) {
        Biquad::runCascade(sections, 5, n, l.data() + at, r.data() + at);
        // The section loop is the outer one: each section finishes the whole block before the next
        // one reads its output.
        for (Biquad& b : single)
            for (int i = at; i < at + n; ++i) {
                // The cast rounds to float after every section. Carrying a wider value to the next
                // section would change low bits and break the exact comparison below.
                expectedL[size_t(i)] = float(b.step(b.left, expectedL[size_t(i)]));
                expectedR[size_t(i)] = float(b.step(b.right, expectedR[size_t(i)]));
            }
        at += n;
    }
    EXPECT_EQ(l, expectedL);
    EXPECT_EQ(r, expectedR);
    // Guards against both paths agreeing merely because they are silent.
    EXPECT_GT(peak(std::span<const float>(l)), 0.1);
}

TEST(KernelStateVariableFilter, OutputsSplitTheSpectrumAroundTheCutoff) {
    // Cutoff 0.5 stands for table point 59.5, about 720 Hz for four iterations a sample at
    // 44100 Hz; the two iterations of this filter halve that to about 360 Hz.
    auto run = [](int output, double freq, int rate) {
        StateVariableFilter f;
        auto in = sine(freq, rate, 32768, 0.5);
        // The cutoff is given per sample, here a constant 0.5. The coefficient buffer is four
        // entries longer than the block; keep that margin when changing the sizes.
        std::vector<float> inR = in, outL(in.size()), outR(in.size()), coef(in.size() + 4), cut(in.size(), 0.5f);
        f.process(int(in.size()), rate, in.data(), inR.data(), outL.data(), outR.data(), coef.data(), cut.data(), 0.7f,
                  output);
        EXPECT_TRUE(allFinite(outL));
        // Output RMS over input RMS, both from the second half, so the start-up transient is left
        // out and the amplitude of 0.5 cancels.
        return rms(std::span<const float>(outL).subspan(16384)) / rms(std::span<const float>(in).subspan(16384));
    };
    // The probes lie well away from the 360 Hz corner: 30 Hz is 12 times below it and 8000 Hz
    // about 22 times above. Two poles leave about (360/8000)^2 = 0.002 there, under the limit of
    // 0.01.
    EXPECT_GT(run(StateVariableFilter::LowPass, 30, 44100), 0.95);
    EXPECT_LT(run(StateVariableFilter::LowPass, 8000, 44100), 0.01);
    EXPECT_LT(run(StateVariableFilter::HighPass, 30, 44100), 0.02);
    EXPECT_GT(run(StateVariableFilter::HighPass, 8000, 44100), 0.95);
    EXPECT_LT(run(StateVariableFilter::BandPass, 30, 44100), 0.2);
    EXPECT_GT(run(StateVariableFilter::BandPass, 360, 44100), 0.8);
    EXPECT_LT(run(StateVariableFilter::Notch, 360, 44100), 0.2);
    EXPECT_GT(run(StateVariableFilter::Notch, 30, 44100), 0.9);
    // At twice the rate the coefficients are halved, so the corner stays where it was.
    EXPECT_GT(run(StateVariableFilter::LowPass, 30, 88200), 0.95);
    EXPECT_LT(run(StateVariableFilter::LowPass, 8000, 88200), 0.01);
    EXPECT_GT(run(StateVariableFilter::BandPass, 360, 88200), 0.8);
}

TEST(KernelBlockOps, OversamplingAndPhaseWrap) {
    const float in[3] = {1, 2, 3};
    float up[12] = {};
    holdUpsample(3, 4, in, up);
    EXPECT_EQ(up[0], 1);
    // Each input is repeated four times: index 3 is the last copy of the first sample and index 4
    // the first copy of the second.
    EXPECT_EQ(up[3], 1);
    EXPECT_EQ(up[4], 2);
    EXPECT_EQ(up[11], 3);
    float a[12], b[12];
    // The ramp gives every group of four its own sum (6, 22, 38), so a wrong group shows. The ones
    // in b give 4, which an average would not.
    for (int i = 0; i < 12; ++i) a[i] = float(i), b[i] = 1.0f;
    float da[3], db[3];
    sumDownsamplePair(3, 4, a, b, da, db);
    EXPECT_EQ(da[0], 0 + 1 + 2 + 3);
    EXPECT_EQ(da[2], 8 + 9 + 10 + 11);
    EXPECT_EQ(db[1], 4);
    // The pair form wrote to da and db, so a and b still hold their inputs here. This call
    // overwrites them, leaving the three sums in the first three entries.
    sumDownsampleInPlace(3, 4, a, b);
    EXPECT_EQ(a[1], 4 + 5 + 6 + 7);
    EXPECT_EQ(b[2], 4);
    float same[4] = {0.1f, 0.2f, 0.3f, 0.4f}, other[4] = {1, 2, 3, 4};
    // A factor of 1 must leave both buffers as they were.
    sumDownsampleInPlace(4, 1, same, other);
    EXPECT_EQ(same[2], 0.3f);
    EXPECT_EQ(other[3], 4.0f);

    // Covers values above 1, negative ones, one already in range and whole numbers. Wrapping
    // subtracts the floor: -0.25 - (-1) = 0.75 and 3.75 - 3 = 0.75.
    float ph[6] = {1.25f, -0.25f, 0.5f, 0.0f, 3.75f, -1.0f};
    wrapPhase(ph, 6);
    EXPECT_FLOAT_EQ(ph[0], 0.25f);
    EXPECT_FLOAT_EQ(ph[1], 0.75f);
    EXPECT_FLOAT_EQ(ph[2], 0.5f);
    EXPECT_FLOAT_EQ(ph[3], 0.0f);
    EXPECT_FLOAT_EQ(ph[4], 0.75f);
    EXPECT_FLOAT_EQ(ph[5], 0.0f);  // stays inside [0, 1)
}

TEST(KernelBlockOps, OversamplingFactorsInUseMatchTheDefinition) {
    // The factors with loops of their own (2, 8) and a general one, over more frames than the
    // in-place form handles at once.
    for (int F : {2, 3, 8}) {
        const int n = 150;
        std::vector<float> in(static_cast<size_t>(n)), a(static_cast<size_t>(n * F)), b(static_cast<size_t>(n * F));
        for (int i = 0; i < n; ++i) in[size_t(i)] = std::sin(0.37f * float(i)) * 3.0f;
        // The two channels carry different waves, so swapped channels would be noticed.
        for (int i = 0; i < n * F; ++i) a[size_t(i)] = std::sin(0.11f * float(i)), b[size_t(i)] = std::cos(0.05f * float(i));
        std::vector<float> up(static_cast<size_t>(n * F));
        holdUpsample(n, F, in.data(), up.data());
        std::vector<float> sumA(static_cast<size_t>(n)), sumB(static_cast<size_t>(n));
        sumDownsamplePair(n, F, a.data(), b.data(), sumA.data(), sumB.data());
        for (int i = 0; i < n; ++i) {
            // The reference adds in index order, in float, and is compared exactly. Float addition
            // depends on its order, so a kernel that groups the terms differently can fail on the
            // last bit.
            float sa = 0.0f, sb = 0.0f;
            for (int j = 0; j < F; ++j) {
                ASSERT_EQ(up[size_t(i * F + j)], in[size_t(i)]) << F;
                sa += a[size_t(i * F + j)];
                sb += b[size_t(i * F + j)];
            }
            ASSERT_EQ(sumA[size_t(i)], sa) << F << " " << i;
            ASSERT_EQ(sumB[size_t(i)], sb) << F << " " << i;
        }
        // Has to come after the loop above, which still reads the full a and b. The sums land in
        // the first n entries, and only those are compared.
        sumDownsampleInPlace(n, F, a.data(), b.data());
        EXPECT_TRUE(std::equal(sumA.begin(), sumA.end(), a.begin())) << F;
        EXPECT_TRUE(std::equal(sumB.begin(), sumB.end(), b.begin())) << F;
    }
}

TEST(KernelEffectSupport, EffectsReadTheLfoRateTableUnclamped) {
    // Within 0..1 the effects' rate is the LFOs' free rate; past 1 the effects' read wraps
    // towards the table's first point where the LFOs hold the top rate.
    for (float r : {0.0f, 0.1f, 0.5f, 0.77f, 1.0f}) EXPECT_FLOAT_EQ(fx::lfoRateHz(r), lfoFreeRateHz(r)) << r;
    EXPECT_FLOAT_EQ(lfoFreeRateHz(1.05f), 100.0f);
    // Half a step of 1/11 past the top lies midway between the top rate of 100 and the first
    // point, 0, to which the read wraps: 50.
    EXPECT_NEAR(fx::lfoRateHz(1.0f + 0.5f / 11.0f), 50.0f, 1e-3);
}

TEST(KernelEffectSupport, NoteMultipliersAreHeldToTheirList) {
    // Indices outside the list take its nearest end: -3 reads as 0 and 99 as 20.
    const struct { int index; float multiplier; } cases[] = {
        {-3, 3.75f}, {0, 3.75f}, {7, 30.0f}, {10, 60.0f}, {16, 240.0f}, {20, 3840.0f}, {99, 3840.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(fx::noteMultiplier(c.index), c.multiplier) << c.index;
}

// A design that only moves the gain reuses the corner's sine, cosine and alpha: the coefficients
// equal a fresh design's for every type, with either bandwidth flag, and a moved corner,
// rate or Q is designed anew.
TEST(KernelBiquad, GainSweepEqualsFreshDesigns) {
    struct Step { float rate, frequency, q, gain; int flag; };
    // Each step changes exactly one argument of the step before, so a stale cached value can be
    // traced to that argument. The 30000 Hz corner comes only at 96000 Hz, where it is below half
    // the rate.
    const Step steps[] = {{44100.0f, 1000.0f, 0.7f, -12.0f, 0}, {44100.0f, 1000.0f, 0.7f, 3.0f, 0},
                          {44100.0f, 1000.0f, 0.7f, 9.5f, 0},   {44100.0f, 2000.0f, 0.7f, 9.5f, 0},
                          {44100.0f, 2000.0f, 1.3f, 9.5f, 0},   {96000.0f, 2000.0f, 1.3f, 9.5f, 0},
                          {96000.0f, 2000.0f, 1.3f, 9.5f, 1},   {96000.0f, 2000.0f, 1.3f, -4.0f, 1},
                          {96000.0f, 30000.0f, 1.3f, -4.0f, 1}, {96000.0f, 30000.0f, 1.3f, 6.0f, 1}};
    for (int type = Biquad::LowPass; type <= Biquad::HighShelf; ++type) {
        // Lives through all steps and so carries its cached values along, while fresh is built
        // anew at each step and has none from earlier steps.
        Biquad swept;
        for (const Step& s : steps) {
            swept.design(s.rate, type, s.frequency, s.q, s.gain, s.flag);
            Biquad fresh;
            fresh.design(s.rate, type, s.frequency, s.q, s.gain, s.flag);
            // alpha is compared besides the coefficients because it is one of the values kept
            // between designs.
            const double a[] = {swept.c0, swept.c1, swept.c2, swept.c3, swept.c4, swept.alpha};
            const double b[] = {fresh.c0, fresh.c1, fresh.c2, fresh.c3, fresh.c4, fresh.alpha};
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(a[k], b[k]) << "type " << type << " f " << s.frequency << " gain " << s.gain << " k " << k;
        }
    }
}
