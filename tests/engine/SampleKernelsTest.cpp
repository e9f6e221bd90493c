// The per-sample loops moved into SIMD lanes (the shaper filter's FIR and sine folder, the output shaper's tube
// curve and bit reduction, the chorus's LFO table reads, the step modulators' stretches, the
// ladders' coefficients, the voice mixer's four-input pass, the voice sum) against their per-sample definitions, bit for bit, on every instruction
// set this processor runs: lengths with partial vectors and, where the input is a signal, NaN,
// infinities, signed zeros and values past the curves' ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <hwy/targets.h>

#include "engine/filter/FilterRowKernels.h"
#include "engine/filter/LadderFilter.h"
#include "engine/BlockKernels.h"
#include "engine/fx/EffectSupport.h"
#include "engine/fx/FxKernels.h"
#include "engine/mix/MixKernels.h"
#include "engine/seq/StepKernels.h"
#include "support/EveryInstructionSet.h"
#include "engine/seq/StepShape.h"

namespace {

// Floats are compared as integers because == calls a NaN unequal to itself and takes -0.0 for 0.0.
// As bits, equal NaNs match and the zeros differ: 0x80000000 against 0.
std::vector<uint32_t> bits(const float* v, int n) {
    std::vector<uint32_t> b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) b[size_t(i)] = std::bit_cast<uint32_t>(v[i]);
    return b;
}

// A signal with the awkward values first.
std::vector<float> signal(int n, float scale) {
    // These ten values are not multiplied by scale. The wave that follows stays within plus or
    // minus scale, so a caller picks the ordinary range without losing the extremes.
    const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 10.5f, -10.5f, 1.0e30f, INFINITY, -INFINITY, NAN};
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[size_t(i)] = i < 10 ? specials[i] : scale * std::sin(0.37f * float(i)) * std::cos(0.05f * float(i));
    return x;
}

}  // namespace

// Float addition is not associative, so the kernel has to add the taps in the loop's order, from
// tap 0 up; summing in another order could change the last bits.
TEST(SampleKernels, FirSumsFromTheFirstTapAsTheLoopDoes) {
    constexpr int kTaps = 16;
    float h[kTaps];
    for (int j = 0; j < kTaps; ++j) h[j] = 0.11f * std::cos(0.3f * float(j)) - 0.01f * float(j);
    const std::vector<float> line = signal(kTaps + 300, 3.0f);
    // Sixteen samples of history lie before u, as output 0 reads back to u[-15]. The awkward
    // values sit in that history: the NaN at line[9] is u[-7], which outputs 0 to 8 reach through
    // tap t + 7.
    const float* u = line.data() + kTaps;
    onEveryInstructionSet([&] {
        for (int count : {1, 3, 4, 17, 64, 255, 256, 300}) {
            // Eight extra floats hold 7.0 in both buffers, so a kernel that stores a whole vector
            // past count shows up as a mismatch.
            std::vector<float> got(size_t(count) + 8, 7.0f), want(size_t(count) + 8, 7.0f);
            filterrowkernels::fir(h, kTaps, u, count, got.data());
            for (int t = 0; t < count; ++t) {
                float sum = 0.0f;
                for (int j = 0; j < kTaps; ++j) sum += h[j] * u[t - j];
                want[size_t(t)] = sum;
            }
            EXPECT_EQ(bits(got.data(), count + 8), bits(want.data(), count + 8)) << count << " sub-samples";
        }
    });
}

// The sine folder against the C library's sine: awkward values, a driven signal whose loudest
// parts pass the polynomials' range, and a sweep over the float patterns of the normal numbers up
// to 40 (a subnormal input is left alone, or read as 0 where the thread flushes them).
TEST(SampleKernels, FoldbackSineAsTheLibrarys) {
    std::vector<float> x = signal(3000, 40.0f);
    // For positive floats the bit patterns rise with the value, so equal integer steps spread the
    // inputs evenly within every power of two. A stride of 997 gives about 1.1 million values with
    // varied low bits.
    for (uint32_t u = std::bit_cast<uint32_t>(FLT_MIN); u <= std::bit_cast<uint32_t>(40.0f); u += 997)
        x.push_back(std::bit_cast<float>(u));
    const int n = int(x.size());
    std::vector<float> want(x.size());
    // Positive input goes through the sine, -1 to 0 passes unchanged and anything lower becomes
    // -1: 1.0 gives about -0.648, -10.5 gives -1. NaN fails both comparisons and passes through,
    // while -0.0 keeps its sign.
    for (size_t i = 0; i < x.size(); ++i) {
        const float y = x[i];
        want[i] = y > 0.0f ? std::sin(3.846f * y) : (y < -1.0f ? -1.0f : y);
    }
    onEveryInstructionSet([&] {
        for (int count : {n, 7, 1}) {
            // The kernel works in place, so the expected buffer keeps the input beyond count, and
            // a change to any later element is caught.
            std::vector<float> got = x, expected = x;
            std::copy(want.begin(), want.begin() + count, expected.begin());
            filterrowkernels::foldback(got.data(), count);
            EXPECT_EQ(bits(got.data(), n), bits(expected.data(), n)) << count << " sub-samples";
        }
    });
}

TEST(SampleKernels, TubeCurveReadsAsThePerSampleLoop) {
    std::vector<float> clip(1024), negative(1024);
    // The clip curve runs straight from -0.9 to 0.9, the other from about -0.995 up to zero at its
    // last point. Silence reads the first at 0.5 and the second at 1.0, so both give about 0.
    for (int i = 0; i < 1024; ++i) {
        clip[size_t(i)] = -0.9f + 1.8f * float(i) / 1023.0f;
        negative[size_t(i)] = -std::tanh(3.0f * (1.0f - float(i) / 1023.0f));
    }
    // Linear interpolation with the position held to 0..1. The test is written as !(x > 0) so that
    // NaN also goes to point 0, and the last point returns early because j + 1 would lie past the
    // table.
    auto curveAt = [](const std::vector<float>& c, float x) {
        if (!(x > 0.0f)) x = 0.0f;
        if (x > 1.0f) x = 1.0f;
        const int size = int(c.size());
        const float p = x * static_cast<float>(size - 1);
        const int j = static_cast<int>(p);
        if (j >= size - 1) return c[size_t(size - 1)];
        return c[size_t(j)] + (c[size_t(j + 1)] - c[size_t(j)]) * (p - static_cast<float>(j));
    };
    const int n = 203;
    const std::vector<float> y = signal(n, 0.2f);
    std::vector<float> driveCurve(n), drive(n);
    for (int i = 0; i < n; ++i) {
        drive[size_t(i)] = 0.5f + 0.5f * std::sin(0.01f * float(i));
        driveCurve[size_t(i)] = drive[size_t(i)] * drive[size_t(i)];
    }
    std::vector<float> want = y;
    for (int i = 0; i < n; ++i) {
        // Gain runs from 1 to 181 with the drive curve. Positive input moves the first read up
        // from 0.5, negative input moves the second down from 1.0 at a quarter of the gain. At
        // gain 1, a sample of 0.2 reads the clip curve at 0.7 and leaves the second at its last
        // point.
        const float g = 180.0f * driveCurve[size_t(i)] + 1.0f;
        const float v = curveAt(clip, std::clamp(y[size_t(i)], 0.0f, 10.0f) * g + 0.5f) +
                        curveAt(negative, std::clamp(y[size_t(i)], -10.0f, 0.0f) * g * 0.25f + 1.0f);
        want[size_t(i)] = v * 0.42f / (1.0f + drive[size_t(i)]);
    }
    onEveryInstructionSet([&] {
        for (int count : {1, 7, n}) {
            std::vector<float> got = y;
            fxkernels::tubeShape(count, driveCurve.data(), drive.data(), {clip.data(), 1024}, {negative.data(), 1024},
                                 got.data());
            std::vector<float> expected = y;
            std::copy(want.begin(), want.begin() + count, expected.begin());
            EXPECT_EQ(bits(got.data(), n), bits(expected.data(), n)) << count << " samples";
        }
    });
}

TEST(SampleKernels, StepStretchesReadAsTheShapePerSample) {
    struct Case {
        float start, end, curveX, curveY;
        int pulse, repeat;
    };
    const Case shapes[] = {{0.1f, 0.9f, 0.3f, 0.8f, 0, 1}, {0.7f, 0.2f, 0.5f, 0.5f, 0, 3}, {0.4f, 0.4f, 0.5f, 0.1f, 0, 1},
                           {0.0f, 1.0f, 0.25f, 0.5f, 1, 2}};
    // Phase is fixed point with 48 fraction bits, so one whole step is 2^48 and adding the
    // increment repeatedly gathers no rounding error.
    constexpr uint64_t kOne = uint64_t{1} << 48;
    // Increments of a step of 6000 samples (exact), of a few samples, and of an irregular length;
    // the stretch stays below phase 1.
    const uint64_t increments[] = {kOne / 6000, kOne / 5 + 3, 46912496118443ull / 1000};
    onEveryInstructionSet([&] {
        for (const Case& c : shapes) {
            StepShape s;
            s.start = c.start, s.end = c.end, s.curveX = c.curveX, s.curveY = c.curveY, s.pulse = c.pulse,
            s.repeat = c.repeat;
            s.build();
            for (uint64_t inc : increments) {
                const uint64_t phase = inc / 3 + 12345;
                // The number of samples whose phase stays below kOne, capped at 517. With an
                // increment of about a fifth and a start at a third of that, samples fall near
                // 0.07, 0.27, 0.47, 0.67 and 0.87, so the count is 5.
                const int count = int(std::min<uint64_t>((kOne - 1 - phase) / inc + 1, 517));
                std::vector<float> got(static_cast<size_t>(count)), want(static_cast<size_t>(count));
                stepkernels::readStretch(s.table, s.smooth(), phase, inc, count, got.data());
                // Each phase is computed from the start as an integer. Below 2^48 it fits a double
                // exactly and dividing by a power of two is exact as well, so the only rounding is
                // the conversion to float.
                for (int k = 0; k < count; ++k)
                    want[size_t(k)] =
                        s.read(static_cast<float>(static_cast<double>(phase + uint64_t(k) * inc) / double(kOne)));
                EXPECT_EQ(bits(got.data(), count), bits(want.data(), count)) << count << " samples";
            }
        }
    });
}

TEST(SampleKernels, WrappedTableReadsAndChorusPositionsAsPerSample) {
    const int n = 77;
    std::vector<float> x(static_cast<size_t>(n)), depth(static_cast<size_t>(n)), delay(static_cast<size_t>(n));
    // Both ends, just below 0 (interpolates below point 0), beyond 1 (past the last point) and far below.
    const float edges[] = {0.0f, -0.0f, 1.0f, 0.99999994f, -0.001f, 1.3f, -2.0f, 0.5f};
    for (int i = 0; i < n; ++i) {
        x[size_t(i)] = i < 8 ? edges[i] : 0.5f + 0.5f * std::sin(0.61f * float(i));
        depth[size_t(i)] = 0.24f * (0.5f + 0.5f * std::cos(0.2f * float(i)));
        // A delay of 1.5 at every eleventh sample, starting with the first, is there to push the
        // position into the upper clamp at 1.0.
        delay[size_t(i)] = i % 11 == 0 ? 1.5f : 0.7f * std::fabs(std::sin(0.13f * float(i)));
    }
    onEveryInstructionSet([&] {
        for (const auto& table : {std::vector<float>(lfoRateTable.begin(), lfoRateTable.end()),
                                  std::vector<float>(raisedCosineTable.begin(), raisedCosineTable.end()),
                                  std::vector<float>(cutoffFrequencyTable.begin(), cutoffFrequencyTable.end())}) {
            const int size = int(table.size());
            // Scaled as the chorus reads its rates, and plain as the table reads it stands for.
            for (auto [scale, after] : {std::pair{0.75f, 1.0f / 44100.0f}, std::pair{1.0f, 1.0f}}) {
                std::vector<float> got(static_cast<size_t>(n)), want(static_cast<size_t>(n));
                // The scale applies to the position before the read and the other factor to the
                // value read, so the kernel must keep the two multiplications apart and in this
                // order.
                fxkernels::readWrapped(n, table.data(), size, x.data(), scale, after, got.data());
                for (int i = 0; i < n; ++i)
                    want[size_t(i)] = readWrappedTable(table.data(), size, x[size_t(i)] * scale) * after;
                EXPECT_EQ(bits(got.data(), n), bits(want.data(), n)) << "table of " << size << " scale " << scale;
            }
        }
        // The same buffer is passed as input and output, so the kernel must read each position
        // before it overwrites it.
        std::vector<float> got = x, want(static_cast<size_t>(n));
        fxkernels::chorusPositions(n, got.data(), depth.data(), delay.data(), got.data());
        for (int i = 0; i < n; ++i)
            want[size_t(i)] =
                std::clamp(fx::raisedCosine(x[size_t(i)]) * depth[size_t(i)] + delay[size_t(i)] + 0.01f, 0.01f, 1.0f);
        EXPECT_EQ(bits(got.data(), n), bits(want.data(), n));
    });
}

TEST(SampleKernels, LadderCoefficientsAsTheScalarPasses) {
    // Special values, a wave over the clamps at both ends, then a sweep through every segment of the tables.
    const int n = 45 + 260;
    std::vector<float> cut = signal(n, 0.6f), res(static_cast<size_t>(n));
    // Samples 10 to 44 swing within 0.6 of zero, so adding 0.5 moves them to between -0.1 and 1.1,
    // over both clamps. The sweep after them goes from 0 to 259/256 in steps of 1/256, about eight
    // reads for each segment of a 32-point table.
    for (int i = 10; i < 45; ++i) cut[size_t(i)] += 0.5f;
    for (int i = 45; i < n; ++i) cut[size_t(i)] = float(i - 45) / 256.0f;
    for (int i = 0; i < n; ++i) res[size_t(i)] = 0.5f + 0.5f * std::sin(0.3f * float(i));
    // NaN fails x > 0 and reads point 0. The two points are weighted by 1 - f and f, which rounds
    // differently from the a + (b - a) * f form of the tube curve's read, so the two helpers
    // cannot stand in for each other.
    auto lookup = [](const float* table, int size, float x) {
        const float u = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
        const float p = u * float(size - 1);
        const int j = int(p);
        if (j >= size - 1) return table[size - 1];
        const float f = p - float(j);
        return table[j] * (1.0f - f) + table[j + 1] * f;
    };
    // Acido; Perfecto LP4, BP4 and the modes without a level curve; a resonance table with no padded form.
    const filterrowkernels::LadderShape shapes[] = {
        {ladder::kAcidoResonance, 0.955f, nullptr, 1.0f, 0.3f},
        {ladder::kPerfectoResonance, 1.0f, ladder::kLp4Level, 0.85f, 0.75f},
        {ladder::kPerfectoResonance, 1.0f, ladder::kBp4Level, 1.0f, 0.75f},
        {ladder::kPerfectoResonance, 1.0f, nullptr, 1.0f, 0.75f},
        {ladder::kLp4Level, 0.5f, nullptr, 1.0f, 0.75f},
    };
    onEveryInstructionSet([&] {
        for (const filterrowkernels::LadderShape& shape : shapes)
            for (int rate : {44100, 22050, 96000}) {
                std::vector<float> p(static_cast<size_t>(n)), k(static_cast<size_t>(n)), r(static_cast<size_t>(n)), g(static_cast<size_t>(n));
                filterrowkernels::ladderCoefficients(n, cut.data(), res.data(), rate, shape, p.data(), k.data(), r.data(),
                                               g.data());
                std::vector<float> wp(static_cast<size_t>(n)), wk(static_cast<size_t>(n)), wr(static_cast<size_t>(n)), wg(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i) {
                    const float c = cut[size_t(i)], q = res[size_t(i)];
                    float f = lookup(ladder::kCutoffTable, ladder::kCutoffPoints, c);
                    // The cutoff table is taken at 44100 and rescaled for other rates, capped at
                    // 1: an entry of 0.6 becomes 1.2 and is held at 1 for 22050, and is about
                    // 0.276 for 96000.
                    if (rate != 44100) f = std::min(f * (44100.0f / float(rate)), 1.0f);
                    const float pp = f * (1.8f - 0.8f * f);
                    // With u, this forms the rational approximation of e^t used in the resonance
                    // below, (12 + 6t + t^2) / (12 - 6t + t^2). At pp = 1, t is 0 and the factor
                    // is 1; at pp = 0, t is 1.386249 and the factor is about 3.97.
                    const float t = (1.0f - pp) * 1.386249f;
                    const float u = 12.0f + t * t;
                    wp[size_t(i)] = pp;
                    wk[size_t(i)] = 2.0f * pp - 1.0f;
                    wr[size_t(i)] = lookup(shape.resonanceScale, 32, c) * q * shape.resonanceFactor * (u + 6.0f * t) /
                                    (u - 6.0f * t);
                    // A shape with a level curve blends from 1 towards the curve as resonance q
                    // rises, then scales by 1 - 0.75q. One without it falls in a straight line by
                    // gainSlope. Both give a gain of 1 at q = 0.
                    wg[size_t(i)] = shape.level ? (lookup(shape.level, 32, c * shape.levelScale) * q + 1.0f - q) *
                                                      (1.0f - 0.75f * q)
                                                : 1.0f - shape.gainSlope * q;
                }
                EXPECT_EQ(bits(p.data(), n), bits(wp.data(), n)) << rate;
                EXPECT_EQ(bits(k.data(), n), bits(wk.data(), n)) << rate;
                EXPECT_EQ(bits(r.data(), n), bits(wr.data(), n)) << rate;
                EXPECT_EQ(bits(g.data(), n), bits(wg.data(), n)) << rate << " gain slope " << shape.gainSlope;
                // Without a k row the others are the same.
                std::vector<float> p2(static_cast<size_t>(n)), r2(static_cast<size_t>(n)), g2(static_cast<size_t>(n));
                filterrowkernels::ladderCoefficients(n, cut.data(), res.data(), rate, shape, p2.data(), nullptr, r2.data(),
                                               g2.data());
                EXPECT_EQ(bits(p2.data(), n), bits(wp.data(), n));
                EXPECT_EQ(bits(r2.data(), n), bits(wr.data(), n));
                EXPECT_EQ(bits(g2.data(), n), bits(wg.data(), n));
            }
    });
}

// There is no scalar reference here: the first instruction set to run supplies the expected rows
// and the rest are held to it. This shows that the sets agree with one another, not that the
// coefficients have particular values.
TEST(SampleKernels, ScorpioCoefficientsAlikeOnEveryInstructionSet) {
    // Special values, then a sweep through every segment of the cutoff and top-of-range tables.
    const int n = 10 + 260;
    std::vector<float> cut = signal(n, 0.6f), res(static_cast<size_t>(n));
    for (int i = 10; i < n; ++i) cut[size_t(i)] = float(i - 10) / 256.0f;
    for (int i = 0; i < n; ++i) res[size_t(i)] = 0.5f + 0.5f * std::sin(0.3f * float(i));
    for (int mode = 0; mode < 7; ++mode) {
        std::vector<uint32_t> first[4];
        onEveryInstructionSet([&] {
            std::vector<float> rows[4];
            // Zeroed for each run, so a row that a mode might leave unwritten compares equal and
            // does not depend on old memory.
            for (auto& row : rows) row.assign(static_cast<size_t>(n), 0.0f);
            filterrowkernels::scorpioCoefficients(mode, n, cut.data(), res.data(), 0.9f, rows[0].data(), rows[1].data(),
                                            rows[2].data(), rows[3].data());
            for (int r = 0; r < 4; ++r) {
                // The baseline lives outside the lambda and so lasts from one instruction set to
                // the next, but starts afresh for each mode. Being empty marks the first run,
                // whose comparison is with itself.
                if (first[r].empty()) first[r] = bits(rows[r].data(), n);
                EXPECT_EQ(bits(rows[r].data(), n), first[r]) << "mode " << mode << " row " << r;
            }
        });
    }
}

TEST(SampleKernels, SteadyRowsOnlyWhenNoFrameMoves) {
    const int n = 70;
    const std::vector<float> flat(static_cast<size_t>(n), 0.25f);
    struct Case {
        int n, at;   // rows of n frames, row a moved at frame `at` (-1: none)
        float to;
        bool steady;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Rows of one or no frames count as steady. Frame 69 of 70 falls in the partial vector at the
    // end, and its change to -0.25 differs in sign alone. A NaN counts as movement. A change at
    // index 40 of a 40-frame row lies past the end and must be ignored, while one at frame 0 makes
    // the later frames differ from it.
    const Case cases[] = {{n, -1, 0, true}, {1, -1, 0, true}, {0, -1, 0, true}, {n, 1, 0.3f, false},
                          {n, 17, 0.3f, false}, {n, n - 1, -0.25f, false}, {n, 40, nan, false}, {40, 40, 0.3f, true},
                          {n, 0, 0.5f, false}};
    onEveryInstructionSet([&] {
        for (const Case& c : cases)
            for (int row = 0; row < 2; ++row) {
                // The moved row is passed once as each argument, since movement in either must be
                // enough to give false.
                std::vector<float> moved = flat;
                if (c.at >= 0) moved[size_t(c.at)] = c.to;
                const bool got = row == 0 ? filterrowkernels::steadyRows(c.n, moved.data(), flat.data())
                                          : filterrowkernels::steadyRows(c.n, flat.data(), moved.data());
                EXPECT_EQ(got, c.steady) << c.n << " frames, moved at " << c.at << ", row " << row;
            }
    });
}

TEST(SampleKernels, QuantiseAsTheIntegerHalving) {
    const int n = 61;
    std::vector<float> y = signal(n, 1.5f), levels(static_cast<size_t>(n));
    y[7] = 3.0e14f, y[8] = -3.0e14f, y[9] = 0.25f;  // past the clamp, and no NaN: its integer is undefined
    for (int i = 0; i < n; ++i) levels[size_t(i)] = i % 3 == 0 ? 65536.0f : (i % 3 == 1 ? 7.0f : 1.0e9f);
    std::vector<float> want(static_cast<size_t>(n));
    // Doubles hold integers up to the 1e15 clamp exactly, which floats cannot. At 65536 levels,
    // 0.25 gives 32768.5, cut to 32768, halved to 16384 and divided back to 0.25. For -1, the
    // value -131071.5 is cut towards zero to -131071, and the shift rounds down to -65536, giving
    // -1 again.
    for (int i = 0; i < n; ++i) {
        const double q = levels[size_t(i)];
        const double v = std::clamp(2.0 * q * double(y[size_t(i)]) + 0.5, -1.0e15, 1.0e15);
        want[size_t(i)] = static_cast<float>(static_cast<double>(static_cast<int64_t>(v) >> 1) / q);
    }
    onEveryInstructionSet([&] {
        for (int count : {1, 5, n}) {
            std::vector<float> got = y, expected = y;
            fxkernels::quantise(count, levels.data(), got.data());
            std::copy(want.begin(), want.begin() + count, expected.begin());
            EXPECT_EQ(bits(got.data(), n), bits(expected.data(), n)) << count << " samples";
        }
    });
}

TEST(SampleKernels, FourInputMixAsThePerSampleSums) {
    constexpr int kMax = 517;
    std::vector<float> left[4], right[4], level[4];
    for (int k = 0; k < 4; ++k) {
        left[k] = signal(kMax, 0.9f + 0.1f * float(k));
        right[k] = signal(kMax, -0.7f + 0.2f * float(k));
        // Shifts the right channel's awkward values away from the left's, by a different distance
        // for each input. With k = 3 all ten land in the last ten of the 517 samples, where the
        // longest run has its partial vector.
        std::rotate(right[k].begin(), right[k].begin() + 3 * k + 1, right[k].end());
        level[k].resize(kMax);
        for (int i = 0; i < kMax; ++i) level[k][size_t(i)] = 0.5f + 0.4f * std::sin(0.01f * float(i * (k + 1)));
    }
    // One row for each input, one column for each bus channel. The zero gains must still be
    // multiplied in: an infinite sample times 0 is NaN, so a kernel that skipped such an input
    // would give other bits.
    const float gains[4][4] = {{0.7f, 0.3f, 0.21f, 0.09f}, {1.0f, 1.0f, 0.5f, 0.5f}, {0.0f, 0.8f, 0.0f, 0.4f},
                               {0.33f, 0.66f, 0.99f, 0.12f}};
    onEveryInstructionSet([&] {
        for (int n : {1, 5, 16, 37, 512, kMax}) {
            std::vector<float> got[4], want[4];
            mixkernels::FourInputs m;
            for (int k = 0; k < 4; ++k) {
                m.left[k] = left[k].data(), m.right[k] = right[k].data(), m.level[k] = level[k].data();
                for (int c = 0; c < 4; ++c) m.gain[k][c] = gains[k][c];
                // One sample past the end shows a write beyond the samples asked for.
                got[k].assign(size_t(n) + 1, 42.0f);
                want[k].assign(size_t(n) + 1, 42.0f);
                m.out[k] = got[k].data();
            }
            m.samples = n;
            mixkernels::mixFour(m);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 4; ++c) {
                    // Even bus channels take the left input and odd ones the right. The sum starts
                    // at +0.0 and adds inputs 0 to 3 in order, after level and then gain; at
                    // sample 1, where every left input is -0.0, that start makes channel 0 come
                    // out as +0.0.
                    float sum = 0.0f;
                    for (int k = 0; k < 4; ++k) {
                        const float x = ((c & 1) ? right[k] : left[k])[size_t(i)] * level[k][size_t(i)];
                        sum = sum + x * gains[k][c];
                    }
                    want[c][size_t(i)] = sum;
                }
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(bits(got[c].data(), n + 1), bits(want[c].data(), n + 1)) << n << " samples, bus channel " << c;
        }
    });
}

TEST(SampleKernels, VoiceSumAsThePerSampleSteps) {
    constexpr int kMax = 517;
    const std::vector<float> left = signal(kMax, 0.8f), right = signal(kMax, -1.3f);
    // The sums start one sample longer than the longest run: its last sample is the guard.
    std::vector<float> envelope(kMax), velocity(kMax), start(kMax + 1);
    for (int i = 0; i < kMax; ++i) {
        envelope[size_t(i)] = 0.5f + 0.5f * std::sin(0.013f * float(i));
        velocity[size_t(i)] = 0.3f + 0.001f * float(i);
    }
    for (int i = 0; i <= kMax; ++i) start[size_t(i)] = 0.1f * std::cos(0.2f * float(i));
    onEveryInstructionSet([&] {
        for (int n : {1, 6, 16, 37, 512, kMax})
            for (const float* gain : {static_cast<const float*>(nullptr), static_cast<const float*>(velocity.data())}) {
                // Velocity is blended with a constant part, so a velocity of 0.3 gives 0.3 * 0.7 +
                // 0.3, about 0.51. A null gain row skips this stage altogether, whatever the
                // amount.
                const float amount = 0.7f, rest = 1.0f - amount;
                // One sample past the end shows a write beyond the samples asked for.
                std::vector<float> gotL(start.begin(), start.begin() + n + 1), gotR = gotL;
                std::vector<float> wantL = gotL, wantR = gotL;
                mixkernels::addVoice(gotL.data(), gotR.data(), left.data(), right.data(), envelope.data(), gain, amount, n);
                for (int i = 0; i < n; ++i) {
                    // The envelope is multiplied in before the velocity gain. Folding the two into
                    // one factor first would round differently.
                    float l = left[size_t(i)] * envelope[size_t(i)], r = right[size_t(i)] * envelope[size_t(i)];
                    if (gain) {
                        const float g = gain[i] * amount + rest;
                        l = l * g, r = r * g;
                    }
                    // The voice is added to what the sums already hold, so the non-zero start
                    // values would expose a kernel that overwrites them.
                    wantL[size_t(i)] = wantL[size_t(i)] + l;
                    wantR[size_t(i)] = wantR[size_t(i)] + r;
                }
                EXPECT_EQ(bits(gotL.data(), n + 1), bits(wantL.data(), n + 1)) << n << (gain ? " with" : " without") << " gain";
                EXPECT_EQ(bits(gotR.data(), n + 1), bits(wantR.data(), n + 1)) << n;
            }
    });
}
