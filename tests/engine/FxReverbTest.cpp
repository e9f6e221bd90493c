// The reverb: decay against its decay knob in every mode, the tail's end, stereo image, pre-delay,
// the skip rules, mode changes and panic, and rate independence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "OutputEffectRig.h"
#include "SoundRig.h"
#include "engine/EngineContext.h"
#include "engine/fx/reverb/ComponentRever.h"
#include "engine/fx/reverb/ReverbModeTable.h"
#include "engine/modules/ModuleFxRever.h"
#include "support/SignalAnalysis.h"

using namespace zelvo::test;

namespace {

enum : int {
    kMode = P::rev_mode, kSync = P::rev_sync, kPretime = P::rev_pretime, kPretimeNote = P::rev_pretimeS,
    kDamp = P::rev_damp, kWide = P::rev_wide, kDecay = P::rev_decay, kColor = P::rev_color, kWet = P::rev_wet,
    kMute = P::rev_mute,
};

// A reverb set to wet only (the dry signal vanishes at wet 1) in a mode, values reached at once.
struct ReverbRig {
    explicit ReverbRig(int mode, float rate = 44100.0f, int block = 256) : rig(rate, block) {
        rig.setOption(kMode, mode);
        setNow(kWet, 1.0f);
    }
    // Sets a smoothed parameter and skips its glide, so measurements start from the value.
    void setNow(int index, float value) {
        rig.set(index, value);
        ModuleFxRever& r = rig.reverb();
        for (int slot = ModuleFxRever::kPretime; slot <= ModuleFxRever::kWet; ++slot)
            if (r.registeredParameter(slot) == index)
                r.smoothers[slot - ModuleFxRever::kPretime].jumpTo(value);
    }
    void process(std::vector<float>& l, std::vector<float>& r) {
        rig.run(l, r, [this](int n, float* a, float* b) { rig.reverb().processStereo(n, a, b); });
    }
    // The wet response to a unit impulse on both channels, seconds long.
    void impulse(double seconds, std::vector<float>& l, std::vector<float>& r) {
        l.assign(static_cast<size_t>(seconds * rig.rate), 0.0f);
        l[0] = 1.0f;
        r = l;
        process(l, r);
    }
    OutputEffectRig rig;
};

// Reverberation time in seconds from the energy decay curve (backward integration of both
// channels): the -5 to -25 dB span, extrapolated to 60 dB.
double decayTime(const std::vector<float>& l, const std::vector<float>& r, double rate) {
    std::vector<double> edc(l.size() + 1, 0.0);
    for (size_t i = l.size(); i-- > 0;)
        edc[i] = edc[i + 1] + double(l[i]) * l[i] + double(r[i]) * r[i];
    if (edc[0] <= 0.0)
        return 0.0;
    auto when = [&](double db) {
        const double level = edc[0] * std::pow(10.0, db / 10.0);
        for (size_t i = 0; i < edc.size(); ++i)
            if (edc[i] < level)
                return double(i);
        return double(edc.size());
    };
    return 3.0 * (when(-25.0) - when(-5.0)) / rate;
}

double tailPeak(const std::vector<float>& x, double rate, double fromSeconds) {
    return peak(std::span<const float>(x).subspan(static_cast<size_t>(fromSeconds * rate)));
}

}  // namespace

TEST(FxReverbModes, RecordsHoldTheTableRows) {
    const int earlyCounts[kReverbModes] = {6, 6, 6, 6, 3, 6, 3};
    const int diffuserCounts[kReverbModes] = {4, 4, 6, 3, 3, 5, 4};
    const int flags[kReverbModes][4] = {{1, 1, 1, 0}, {0, 1, 1, 1}, {1, 1, 1, 1}, {0, 1, 1, 0},
                                        {1, 1, 1, 1}, {1, 0, 1, 1}, {0, 0, 1, 1}};
    for (int i = 0; i < kReverbModes; ++i) {
        const ReverbMode& m = reverbMode(i);
        EXPECT_EQ(m.dlyMTCount, earlyCounts[i]) << i;
        EXPECT_EQ(m.dlyDFCount, diffuserCounts[i]) << i;
        EXPECT_EQ(m.dlyCL_LCount, 7) << i;
        EXPECT_EQ(m.notchCount, 2) << i;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(m.useMtDfTlPd[k], flags[i][k]) << i << " flag " << k;
    }
    // Entries written with two values get a third of 0.
    EXPECT_EQ(reverbMode(1).dlyWG_L[0][2], 0.0f);
    EXPECT_EQ(reverbMode(1).dlyWG_R[1][1], 20.0f);
    EXPECT_EQ(reverbMode(1).dlyWG_R[1][2], 0.0f);
    EXPECT_EQ(reverbMode(0).dlyWG_L[1][2], 50.0f);
    // Sparkles: six silent early taps and an all-zero tap set.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(reverbMode(3).dlyMT[k][1], 0.0f);
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(reverbMode(3).dlyCL_R[k][2], 0.0f);
    // A few values from the corners of the table.
    EXPECT_EQ(reverbMode(2).dlyDF[5][0], 238.0f);
    EXPECT_EQ(reverbMode(2).dlyInside[1], 4.3f);
    EXPECT_EQ(reverbMode(5).rngDecTail[1], 0.08f);
    EXPECT_EQ(reverbMode(5).dlyDF[4][0], 29.9f);
    EXPECT_EQ(reverbMode(6).notch[1][0], 20.0f);
    EXPECT_EQ(reverbMode(6).notch[1][2], -16.0f);
    EXPECT_EQ(reverbMode(4).dlyCL_R[0][2], -0.74f);
    EXPECT_EQ(reverbMode(6).lfoDelta[3], 3.0f);
    // Indices beyond the list are held to its ends.
    EXPECT_EQ(&reverbMode(99), &reverbMode(6));
    EXPECT_EQ(&reverbMode(-1), &reverbMode(0));
}

TEST(FxReverb, DecayTimeGrowsWithTheDecayKnobInEveryMode) {
    for (int mode = 0; mode < kReverbModes; ++mode) {
        double previous = 0.0;
        for (float decay : {0.0f, 0.25f, 0.5f}) {
            ReverbRig rr(mode);
            rr.setNow(kDecay, decay);
            std::vector<float> l, r;
            rr.impulse(5.0, l, r);
            const double rt = decayTime(l, r, rr.rig.rate);
            EXPECT_GT(rt, previous * 1.1) << "mode " << mode << " decay " << decay;
            EXPECT_GT(rt, 0.02) << "mode " << mode << " decay " << decay;
            previous = rt;
        }
    }
}

TEST(FxReverb, TailDiesAwayAfterTheInputStops) {
    for (int mode = 0; mode < kReverbModes; ++mode) {
        ReverbRig rr(mode);
        rr.setNow(kDecay, 0.3f);
        auto l = whiteNoise(int(0.2 * rr.rig.rate), 0.5);
        l.resize(size_t(6.5 * rr.rig.rate), 0.0f);
        auto r = l;
        rr.process(l, r);
        const double loud = peak(l);
        EXPECT_GT(loud, 0.01) << mode;
        EXPECT_LT(tailPeak(l, rr.rig.rate, 6.0), 1e-3 * loud) << mode;
        EXPECT_LT(tailPeak(r, rr.rig.rate, 6.0), 1e-3 * loud) << mode;
        // Second by second the tail only falls.
        double last = loud;
        for (int s = 1; s < 6; ++s) {
            const double p = peak(std::span<const float>(l).subspan(size_t(s * rr.rig.rate), size_t(rr.rig.rate)));
            EXPECT_TRUE(p < last || p == 0.0) << "mode " << mode << " second " << s << ": " << p;
            last = p;
        }
        EXPECT_EQ(countSubnormals(l), 0u);
        EXPECT_TRUE(allFinite(l) && allFinite(r));
    }
    // A short tail ends in exact zeros.
    ReverbRig rr(5);
    rr.setNow(kDecay, 0.0f);
    std::vector<float> l, r;
    rr.impulse(3.0, l, r);
    EXPECT_EQ(tailPeak(l, rr.rig.rate, 2.5), 0.0);
    EXPECT_EQ(tailPeak(r, rr.rig.rate, 2.5), 0.0);
}

TEST(FxReverb, WideKeepsTheSidesApartAndZeroMakesMono) {
    for (int mode = 0; mode < kReverbModes; ++mode) {
        ReverbRig rr(mode);
        rr.setNow(kDecay, 0.4f);
        std::vector<float> l, r;
        rr.impulse(1.0, l, r);   // the same signal on both inputs
        EXPECT_LT(std::fabs(correlation(l, r, size_t(0.05 * rr.rig.rate))), 0.3) << mode;
        EXPECT_GT(rms(l), 1e-4) << mode;
        EXPECT_NEAR(rms(l) / rms(r), 1.0, 0.5) << mode;
    }
    ReverbRig mono(0);
    mono.setNow(kWide, 0.0f);
    auto l = whiteNoise(22050, 0.5, 7), r = whiteNoise(22050, 0.3, 8);
    mono.process(l, r);
    EXPECT_TRUE(std::equal(l.begin(), l.end(), r.begin()));
    EXPECT_GT(rms(l), 1e-3);
}

TEST(FxReverb, PreDelayFreeOrSynchronisedToTheTempo) {
    struct Case {
        bool sync;
        float pretime;   // seconds, with sync off
        int note;        // note value index, with sync on
        float tempo;     // beats per minute
        double seconds;  // expected extra delay
    };
    auto onset = [](const Case& c) {
        ReverbRig rr(1);
        rr.rig.engine().context.tempo = c.tempo;
        rr.rig.set(kSync, c.sync ? 1.0f : 0.0f);
        rr.rig.setOption(kPretimeNote, c.note);
        rr.setNow(kPretime, c.pretime);
        std::vector<float> l, r;
        rr.impulse(1.5, l, r);
        EXPECT_TRUE(allFinite(l));
        return firstAbove(l, 1e-4f);
    };
    const long direct = onset({false, 0.0f, 7, 120.0f, 0.0});
    ASSERT_GT(direct, 0);
    for (Case c : {Case{false, 0.1f, 7, 120.0f, 0.1}, Case{false, 0.25f, 0, 120.0f, 0.25},
                   Case{true, 0.0f, 10, 120.0f, 0.5}, Case{true, 0.7f, 7, 120.0f, 0.25},
                   Case{true, 0.0f, 7, 60.0f, 0.5}}) {
        const long at = onset(c);
        EXPECT_NEAR(double(at - direct), c.seconds * 44100.0, 2.0) << c.sync << " " << c.pretime << " " << c.note;
    }
    // 16/1 at 20 beats per minute asks for 192 s: held inside the 32 s line, nothing breaks.
    EXPECT_EQ(onset({true, 0.0f, 20, 20.0f, 0.0}), -1);
}

TEST(FxReverb, SkipsUntouchedAndHoldsItsState) {
    const auto input = whiteNoise(4096, 0.5, 3);
    // Wet 0 without a route, or muted at full wet: the block passes bit for bit.
    for (bool muted : {false, true}) {
        ReverbRig rr(2);
        if (muted)
            rr.rig.set(kMute, 1.0f);
        else
            rr.setNow(kWet, 0.0f);
        auto l = input, r = input;
        rr.process(l, r);
        EXPECT_EQ(l, input) << muted;
        EXPECT_EQ(r, input) << muted;
    }
    // A route to the wet amount starts it even with the knob at 0.
    {
        ReverbRig rr(2);
        rr.setNow(kWet, 0.0f);
        rr.rig.routeConstantTo(kWet);
        auto l = input, r = input;
        rr.process(l, r);
        EXPECT_NE(l, input);
    }
    // A muted stretch leaves the tail where it was: afterwards it continues exactly as in a
    // reverb that never saw the muted blocks.
    auto tailAfter = [&](bool withMutedStretch) {
        ReverbRig rr(0);
        std::vector<float> l(512, 0.0f), r;
        l[0] = 1.0f;
        r = l;
        rr.process(l, r);
        if (withMutedStretch) {
            rr.rig.set(kMute, 1.0f);
            auto ml = input, mr = input;
            rr.process(ml, mr);
            EXPECT_EQ(ml, input);
            rr.rig.set(kMute, 0.0f);
        }
        std::vector<float> tl(8192, 0.0f), tr(8192, 0.0f);
        rr.process(tl, tr);
        return tl;
    };
    const auto held = tailAfter(true), plain = tailAfter(false);
    EXPECT_EQ(held, plain);
    EXPECT_GT(rms(plain), 1e-4);
}

TEST(FxReverb, ModeChangeKeepsTheTailAndPanicSilencesIt) {
    auto ringing = [](ReverbRig& rr) {
        auto l = whiteNoise(8820, 0.5, 5), r = l;
        rr.process(l, r);
    };
    auto nextBlock = [](ReverbRig& rr) {
        std::vector<float> l(2048, 0.0f), r(2048, 0.0f);
        rr.process(l, r);
        return std::max(peak(l), peak(r));
    };
    ReverbRig rr(0);
    ringing(rr);
    rr.rig.setOption(kMode, 2);   // hall, through the same lines
    EXPECT_GT(nextBlock(rr), 1e-3);
    EXPECT_EQ(rr.rig.reverb().component().appliedMode, 2);

    ReverbRig cleared(0);
    ringing(cleared);
    cleared.rig.engine().panic();
    EXPECT_LT(nextBlock(cleared), 1e-6);
}

// A panic zeroes only what the lines were written with since the last one; every line, the
// pre-delay's among them, is all zero after it, whatever ran before.
TEST(FxReverb, PanicLeavesEveryLineSampleZero) {
    ReverbRig rr(2, 8000.0f, 256);
    rr.setNow(kDecay, 0.8f);
    rr.setNow(kPretime, 0.6f);
    const ComponentRever& c = rr.rig.reverb().component();
    auto allZero = [&] {
        for (int i = 0; i < ComponentRever::kLines; ++i)
            for (int32_t j = 0; j < c.delayLine(i).length; ++j)
                if (c.lines[i][j] != 0.0f) return false;
        return true;
    };
    // The pre-delay line runs over 256,000 samples here: the 200,000 frames cross its end.
    for (int frames : {3000, 9000, 70000, 256, 0, 200000, 300000, 1000}) {
        if (frames > 0) {
            auto l = whiteNoise(frames, 0.5, frames), r = l;
            rr.process(l, r);
        }
        rr.rig.engine().panic();
        ASSERT_TRUE(allZero()) << "after " << frames << " frames";
    }
}

TEST(FxReverb, RatesBehaveAlike) {
    for (int mode : {0, 2, 4, 6}) {
        double rt[2], level[2];
        int k = 0;
        for (float rate : {44100.0f, 96000.0f}) {
            ReverbRig rr(mode, rate, 512);
            rr.setNow(kDecay, 0.3f);
            // A band-limited burst: white noise would carry more energy above the reverb's
            // input low-pass at the higher rate.
            auto l = sineWave(500.0, rate, int(0.1 * rate), 0.5);
            l.resize(size_t(4.0 * rate), 0.0f);
            auto r = l;
            rr.process(l, r);
            rt[k] = decayTime(l, r, rate);
            level[k] = rms(std::span<const float>(l).subspan(0, size_t(0.5 * rate)));
            ++k;
        }
        EXPECT_NEAR(rt[1] / rt[0], 1.0, 0.1) << mode;
        EXPECT_NEAR(ratioDb(level[1], level[0]), 0.0, 1.5) << mode;
    }
}

TEST(FxReverb, IdenticalOutputAndFiniteAtEveryExtreme) {
    auto run = [](int mode, float decay, float damp, float color, float wide, float pretime) {
        ReverbRig rr(mode, 44100.0f, 100);
        rr.setNow(kDecay, decay);
        rr.setNow(kDamp, damp);
        rr.setNow(kColor, color);
        rr.setNow(kWide, wide);
        rr.setNow(kPretime, pretime);
        auto l = whiteNoise(44100, 1.0, 21), r = whiteNoise(44100, 1.0, 22);
        rr.process(l, r);
        // Parameters moving while it rings.
        rr.rig.set(kDecay, 1.0f - decay);
        rr.rig.set(kColor, 1.0f - color);
        rr.rig.set(kPretime, 0.0f);
        std::vector<float> tl(44100, 0.0f), tr(44100, 0.0f);
        rr.process(tl, tr);
        l.insert(l.end(), tl.begin(), tl.end());
        r.insert(r.end(), tr.begin(), tr.end());
        return std::make_pair(l, r);
    };
    for (int mode = 0; mode < kReverbModes; ++mode) {
        for (float extreme : {0.0f, 1.0f}) {
            const auto [l, r] = run(mode, extreme, extreme, 1.0f - extreme, extreme, extreme);
            EXPECT_TRUE(allFinite(l) && allFinite(r)) << mode << " " << extreme;
            EXPECT_EQ(countSubnormals(l) + countSubnormals(r), 0u);
            EXPECT_LT(std::max(peak(l), peak(r)), 50.0) << mode << " " << extreme;
        }
    }
    const auto a = run(2, 0.7f, 0.3f, 0.6f, 0.8f, 0.05f), b = run(2, 0.7f, 0.3f, 0.6f, 0.8f, 0.05f);
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.second, b.second);
}

TEST(FxReverb, RingsOnInTheEngineAfterTheNoteEnds) {
    auto afterRelease = [](float wet) {
        SoundRig rig;
        rig.set(kWet, wet);
        rig.set(kDecay, 0.3f);
        rig.noteOn(60);
        rig.render(8820);
        rig.noteOff(60);
        rig.render(22050);   // the note's release is well under half a second
        return rig.take(4410);
    };
    EXPECT_LT(peak(afterRelease(0.0f)), 1e-4);
    const auto tail = afterRelease(0.6f);
    EXPECT_GT(peak(tail), 1e-3);
    EXPECT_TRUE(allFinite(tail));
}

// The lines are run a block at a time, the tank sample by sample: any block size gives the same
// samples as one sample per block, in every mode, with the decay (the line spacings), damping
// and colour moving every sample, delays both shorter and longer than the block, and the
// pre-delay on.
TEST(FxReverb, AnyBlockSizeEqualsSampleBySample) {
    constexpr int kFrames = 12000;
    std::vector<float> decay(kFrames), damp(kFrames), colour(kFrames), pretime(kFrames, 0.01f), wide(kFrames, 0.8f),
        wet(kFrames, 0.9f);
    for (int i = 0; i < kFrames; ++i) {
        const float t = float(i) / kFrames;
        decay[size_t(i)] = i < 3000 ? 0.1f : (i < 6000 ? 0.1f + 0.8f * t : 0.9f);   // held, gliding, held
        damp[size_t(i)] = 0.2f + 0.6f * t;
        colour[size_t(i)] = 0.8f - 0.6f * t;
    }
    const auto inL = whiteNoise(kFrames, 1.0, 31), inR = whiteNoise(kFrames, 1.0, 32);
    auto run = [&](int mode, int block) {
        EngineContext context;
        context.sampleRate = 44100.0f;
        context.blockSize = 512;
        context.allocateArena();
        ComponentRever reverb;
        reverb.context = &context;
        reverb.setBlockSize(512);
        reverb.resize(44100.0f);
        std::vector<float> l = inL, r = inR;
        for (int at = 0; at < kFrames; at += block) {
            const int n = std::min(block, kFrames - at);
            const size_t o = size_t(at);
            const ReverbControls c{pretime.data() + o, damp.data() + o, wide.data() + o,
                                   decay.data() + o, colour.data() + o, wet.data() + o};
            reverb.process(n, 44100.0f, 120.0f, mode, false, 0, c, l.data() + o, r.data() + o);
        }
        return std::make_pair(l, r);
    };
    for (int mode = 0; mode < kReverbModes; ++mode) {
        const auto one = run(mode, 1);
        EXPECT_GT(peak(one.first), 0.01) << mode;
        for (int block : {7, 512}) {
            const auto many = run(mode, block);
            EXPECT_EQ(one.first, many.first) << "mode " << mode << " block " << block;
            EXPECT_EQ(one.second, many.second) << "mode " << mode << " block " << block;
        }
    }
}
