// The engine with the init patch, measured on its output: pitch against the tuning, level
// against velocity, unison spread, silence after release, sanity across notes and filter
// settings, and identical output for identical input.
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

#include "SoundRig.h"
#include "core/ParameterTable.h"
#include "engine/filter/ModuleFilter.h"
#include "engine/midi/ModuleMidi.h"
#include "engine/mix/ModuleMixer.h"
#include "engine/osc/ModuleOscillator.h"
#include "engine/osc/Wavetables.h"
#include "support/SignalAnalysis.h"

using namespace zelvo::test;

namespace {

constexpr double kRate = 44100.0;

// Parameter indices used below.
enum : int {
    kVelocityDepth = P::velocity, kMixOsc1 = P::mix_osc1, kOsc1Oct = P::osc1_oct, kOsc1CtrlA = P::osc1_ctrlA,
    kOsc1CtrlB = P::osc1_ctrlB, kOsc1Detune = P::osc1_udet, kOsc1Width = P::osc1_uwid, kOsc1Count = P::osc1_ucnt,
    kOsc1Pan = P::osc1_pan, kOsc1Key = P::osc1_key, kOsc1Mute = P::osc1_mute, kFlt1Type = P::flt1_type,
    kFlt1Mode = P::flt1_mode, kFlt1Cut = P::flt1_cut, kFlt1Res = P::flt1_res, kFlt2Type = P::flt2_type,
    kFlt2Mode = P::flt2_mode, kFlt2Cut = P::flt2_cut, kRouting = P::flt_rout, kLink = P::flt_link,
    kBalance = P::flt_balance, kKeyTrack = P::flt_keytrack, kRelease = P::env1_rel, kBendUp = P::bend_up,
};

double heldPitch(SoundRig& rig, int note) {
    rig.noteOn(note);
    rig.render(8820);
    auto x = rig.take(22050);
    return frequencyByZeroCrossings(x, kRate);
}

}  // namespace

TEST(SoundEngine, HeldNotesPlayAtTheirEqualTemperedPitch) {
    struct Case {
        int note;
        double hz;
    };
    for (Case c : {Case{69, 440.0}, Case{60, 261.6256}, Case{45, 110.0}, Case{81, 880.0}}) {
        SoundRig rig;
        rig.dryOutput();
        rig.noDrift();
        EXPECT_NEAR(heldPitch(rig, c.note) / c.hz, 1.0, 2e-4) << c.note;
    }
}

TEST(SoundEngine, A4IndexBendOctaveAndKeyTrackingMoveThePitch) {
    {  // A4 index 0: 432 Hz
        SoundRig rig;
        rig.dryOutput();
        rig.noDrift();
        rig.engine().midi()->setA4FrequencyIndex(0);
        EXPECT_NEAR(heldPitch(rig, 69), 432.0, 0.2);
    }
    {  // a full bend up with a range of 12 semitones
        SoundRig rig;
        rig.dryOutput();
        rig.noDrift();
        rig.setOption(kBendUp, 12);
        rig.engine().controlChange(0, 0, 1.0f, nullptr, APlugin::kRowCodePitchBend);
        EXPECT_NEAR(heldPitch(rig, 69), 880.0, 0.5);
    }
    {  // oscillator octave +1
        SoundRig rig;
        rig.dryOutput();
        rig.noDrift();
        rig.set(kOsc1Oct, 5.5f / 8.99f);
        EXPECT_NEAR(heldPitch(rig, 57), 440.0, 0.2);
    }
    {  // key tracking off: every key plays note 48
        SoundRig rig;
        rig.dryOutput();
        rig.noDrift();
        rig.set(kOsc1Key, 0.0f);
        EXPECT_NEAR(heldPitch(rig, 90), 130.8128, 0.1);
    }
}

TEST(SoundEngine, LevelFollowsVelocityByTheVelocityDepth) {
    auto level = [](float depth, int velocity, float* velocityValue) {
        SoundRig rig;
        rig.dryOutput();
        rig.set(kVelocityDepth, depth);
        rig.noteOn(57, velocity);
        rig.render(8820);
        auto x = rig.take(8820);
        if (velocityValue) *velocityValue = rig.engine().midi()->velocityBuffers[0][0];
        return rms(x);
    };
    float v = 0.0f;
    const double neutral = level(0.5f, 64, nullptr);
    const double full = level(1.0f, 64, &v);
    const double inverse = level(0.0f, 64, nullptr);
    ASSERT_GT(v, 0.05f);
    ASSERT_LT(v, 0.95f);
    EXPECT_NEAR(full / neutral, v, 0.01);
    EXPECT_NEAR(inverse / neutral, 1.0 - v, 0.01);
    EXPECT_GT(level(1.0f, 127, nullptr), level(1.0f, 40, nullptr) * 1.5);
    EXPECT_NEAR(level(0.5f, 127, nullptr), level(0.5f, 20, nullptr), 1e-6);
}

TEST(SoundEngine, UnisonDetuneSpreadsThePartials) {
    auto render = [](float detune) {
        SoundRig rig;
        rig.dryOutput();
        rig.noDrift();
        rig.setOption(kOsc1Count, 8);  // 9 sub-voices
        rig.set(kOsc1Detune, detune);
        // Sub-voices share their start phase only within 1.5 s of the previous note-on; the
        // rig holds the engine clock, so the first note lies within that window.
        rig.noteOn(57);
        rig.render(4410);
        return rig.take(88200);
    };
    const auto tight = render(0.0f), wide = render(1.0f);
    const double f0 = 220.0;
    // Detune 0: nine sub-voices on the note's pitch (their start phases differ, so the sum's
    // level varies, but no other frequency appears). Detune 1 (density 0.5): spread over about
    // +-1.37 semitones, with the outermost sub-voices as strong partials of their own.
    for (double semis : {-1.37, 1.38}) {
        const double outer = f0 * std::pow(2.0, semis / 12.0);
        EXPECT_LT(amplitudeAt(tight, outer, kRate), 0.02 * rms(tight)) << semis;
        EXPECT_GT(amplitudeAt(wide, outer, kRate), 0.1 * rms(wide)) << semis;
    }
    EXPECT_NEAR(dominantFrequency(tight, kRate, 150, 300), f0, 0.05);
}

TEST(SoundEngine, SilentAfterReleaseAndItsTail) {
    SoundRig rig;
    rig.noteOn(60);
    rig.render(22050);
    rig.noteOff(60);
    rig.render(44100);  // release (0.07 of the time curve, well under a second) and more
    auto quiet = rig.take(88456 + 4096);
    EXPECT_LT(peak(std::span<const float>(quiet).subspan(0, 2048)), 1e-3);
    const auto last = std::span<const float>(quiet).subspan(quiet.size() - 4096);
    EXPECT_EQ(peak(last), 0.0);
    EXPECT_EQ(countSubnormals(quiet), 0u);
}

TEST(SoundEngine, FiniteOutputAtEveryNote) {
    SoundRig rig(44100.0f, 256);
    rig.set(kFlt1Res, 1.0f);
    for (int note = 0; note < 128; ++note) {
        rig.noteOn(note, 127);
        rig.render(256);
        if (note >= 8) rig.noteOff(note - 8);
    }
    rig.render(4410);
    EXPECT_TRUE(allFinite(rig.left));
    EXPECT_TRUE(allFinite(rig.right));
    EXPECT_LT(peak(rig.left), 4.0);
    EXPECT_GT(rms(rig.left), 0.01);
}

TEST(SoundEngine, FiniteOutputAtEveryFilterSetting) {
    SoundRig rig(44100.0f, 128);
    rig.dryOutput();
    rig.setOption(kOsc1Count, 2);
    for (int type : {0, 1, 2})
        for (int mode : {0, 1, 2, 3, 4})
            for (float cut : {0.0f, 0.5f, 1.0f})
                for (float res : {0.0f, 1.0f}) {
                    rig.setOption(kFlt1Type, type);
                    rig.setOption(kFlt1Mode, mode);
                    rig.setOption(kFlt2Type, type == 0 ? 2 : type);
                    rig.setOption(kFlt2Mode, (mode + 1) % 4);
                    rig.set(kFlt1Cut, cut);
                    rig.set(kFlt1Res, res);
                    rig.set(kFlt2Cut, 1.0f - cut);
                    rig.set(kKeyTrack, cut);
                    rig.set(kRouting, res);
                    rig.noteOn(24 + 12 * mode, 127);
                    rig.render(512);
                    rig.noteOff(24 + 12 * mode);
                }
    EXPECT_TRUE(allFinite(rig.left));
    EXPECT_TRUE(allFinite(rig.right));
    EXPECT_LT(peak(rig.left), 8.0);
    EXPECT_EQ(countSubnormals(rig.left), 0u);
}

TEST(SoundEngine, IdenticalInputGivesIdenticalOutput) {
    auto run = [] {
        SoundRig rig;
        rig.setOption(kOsc1Count, 4);
        rig.set(kOsc1CtrlA, 0.7f);
        rig.set(kFlt1Res, 0.6f);
        for (int n : {48, 55, 60, 64}) rig.noteOn(n, 90);
        rig.render(11025);
        rig.noteOff(55);
        rig.noteOn(67, 70, 100);
        rig.render(11025);
        return rig.left;
    };
    const auto a = run(), b = run();
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin()));
    EXPECT_GT(rms(a), 0.01);
}

TEST(SoundFilter, CutoffMovesEnergyAndKeyTrackingFollowsTheKey) {
    auto brightness = [](float cutoff) {
        SoundRig rig;
        rig.dryOutput();
        rig.set(kFlt1Cut, cutoff);
        rig.noteOn(45);
        rig.render(4410);
        auto x = rig.take(8192);
        double high = 0.0;
        for (int h = 20; h <= 40; ++h) high += amplitudeAt(x, 110.0 * h, kRate);
        return high / amplitudeAt(x, 110.0, kRate);
    };
    EXPECT_GT(brightness(0.9f), 20.0 * brightness(0.4f));

    SoundRig rig;
    rig.set(kKeyTrack, 1.0f);
    rig.set(kFlt1Cut, 0.5f);
    rig.render(44100);  // let the cutoff smoother settle
    rig.noteOn(72);
    rig.render(512);
    auto* filter = static_cast<ModuleFilter*>(rig.engine().module(APlugin::kFilter));
    auto* voice = static_cast<VoiceFilter*>(filter->getVoice(0));
    EXPECT_NEAR(voice->keyCut[100], 0.5f + 12.0f * 1.0666670f / 127.0f, 1e-3f);
}

TEST(SoundFilter, BalanceLinkAndBypass) {
    SoundRig rig;
    rig.noShortcutModulation();
    auto* filter = static_cast<ModuleFilter*>(rig.engine().module(APlugin::kFilter));
    // Link on with cutoff 2 at 0.5: filter 2 gets exactly cutoff 1.
    rig.set(kLink, 1.0f);
    rig.set(kFlt2Cut, 0.5f);
    rig.set(kFlt1Cut, 0.3f);
    rig.render(88200);
    rig.noteOn(60);
    rig.render(512);
    auto* voice = static_cast<VoiceFilter*>(filter->getVoice(0));
    EXPECT_NEAR(voice->linkCut[10], 0.3f, 1e-4f);

    // Filter 1 "-" (mode 4) passes its input; balance 0 outputs filter 1 alone.
    SoundRig pass;
    pass.dryOutput();
    pass.setOption(kFlt1Mode, 4);
    pass.set(kBalance, 0.0f);
    pass.set(kFlt1Cut, 0.0f);
    pass.noteOn(57);
    pass.render(4410);
    auto open = pass.take(4410);
    SoundRig closed;
    closed.dryOutput();
    closed.set(kBalance, 0.0f);
    closed.set(kFlt1Cut, 0.0f);
    closed.noteOn(57);
    closed.render(4410);
    auto shut = closed.take(4410);
    EXPECT_GT(rms(open), 10.0 * rms(shut));
}

TEST(SoundMixer, PanLevelSendAndMute) {
    auto render = [](auto setup) {
        SoundRig rig;
        rig.dryOutput();
        rig.setOption(kFlt1Type, 0);  // a linear path from the mixer to the output
        setup(rig);
        rig.noteOn(57);
        rig.render(44100);
        return rig.take(4410);
    };
    // Level 1 has gain 0.97, level 0.53 gain 0.5.
    const double full = rms(render([](SoundRig& r) { r.set(kMixOsc1, 1.0f); }));
    const double half = rms(render([](SoundRig& r) { r.set(kMixOsc1, 0.53f); }));
    EXPECT_NEAR(full / half, 0.97 / 0.5, 0.01);
    // Muted: nothing at all.
    EXPECT_EQ(rms(render([](SoundRig& r) { r.set(kOsc1Mute, 1.0f); })), 0.0);

    // Pan 0: the right side of the voice's buses is silent; send 0.5 feeds both filters fully.
    SoundRig rig;
    rig.set(kOsc1Pan, 0.0f);
    rig.set(P::osc1_mixto, 0.5f);
    rig.set(kRouting, 1.0f);  // parallel: the filter leaves the second bus as the mixer wrote it
    rig.noteOn(57);
    rig.render(44100);
    auto* mixer = static_cast<ModuleMixer*>(rig.engine().module(APlugin::kMix));
    const BufferPair bus1 = mixer->getBusOutputs(0)[0], bus2 = mixer->getBusOutputs(1)[0];
    EXPECT_GT(peak(std::span<const float>(bus1.left, 512)), 0.05);
    EXPECT_EQ(peak(std::span<const float>(bus1.right, 512)), 0.0);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(bus1.left[i], bus2.left[i]) << i;
}

TEST(SoundMixer, EachBusHoldsExactlyWhatIsSentToIt) {
    // Two oscillators; after both buses carried sound, the sends move and settle. A bus nothing
    // is sent to must then be exactly silent (no earlier block left in it), and a bus holds
    // exactly the oscillators sent to it.
    const int send1 = parameterIndex("osc1_mixto"), send2 = parameterIndex("osc2_mixto");
    struct Buses {
        std::vector<float> one, two;  // left then right
    };
    auto render = [&](float to1, float to2, bool mute2) {
        SoundRig rig;
        rig.set(kRouting, 1.0f);  // parallel: the filter leaves the buses as the mixer wrote them
        rig.set(parameterIndex("mix_osc2"), 1.0f);
        rig.set(send1, 0.5f);
        rig.set(send2, 0.5f);
        if (mute2) rig.set(parameterIndex("osc2_mute"), 1.0f);
        rig.noteOn(57);
        rig.render(4096);
        rig.set(send1, to1);
        rig.set(send2, to2);
        rig.render(44100);
        auto* mixer = static_cast<ModuleMixer*>(rig.engine().module(APlugin::kMix));
        const BufferPair a = mixer->getBusOutputs(0)[0], b = mixer->getBusOutputs(1)[0];
        Buses out;
        out.one.assign(a.left, a.left + 512);
        out.one.insert(out.one.end(), a.right, a.right + 512);
        out.two.assign(b.left, b.left + 512);
        out.two.insert(out.two.end(), b.right, b.right + 512);
        return out;
    };
    auto silent = [](const std::vector<float>& x) { return peak(std::span<const float>(x)) == 0.0; };

    const Buses toFirst = render(0.0f, 0.0f, false), toSecond = render(1.0f, 1.0f, false);
    EXPECT_FALSE(silent(toFirst.one));
    EXPECT_TRUE(silent(toFirst.two));
    EXPECT_TRUE(silent(toSecond.one));
    EXPECT_FALSE(silent(toSecond.two));
    const Buses both = render(0.5f, 0.5f, false);
    EXPECT_EQ(both.one, both.two);  // both sends at full gain
    EXPECT_EQ(both.one, toFirst.one);
    // Split: osc1 alone on the first bus, osc2 alone on the second.
    const Buses split = render(0.0f, 1.0f, false), firstAlone = render(0.0f, 1.0f, true);
    EXPECT_EQ(split.one, firstAlone.one);
    EXPECT_TRUE(silent(firstAlone.two));
    EXPECT_FALSE(silent(split.two));
}

TEST(SoundOscillator, WaveModulationRaisesTheWaveIndexUpToTheLast) {
    struct Case {
        int wave;
        int sources;  // Constant_50% routes at full amount: 0.5 each
        int expected;
    };
    for (Case c : {Case{0, 0, 0}, Case{0, 1, 24}, Case{40, 2, 48}, Case{30, 1, 48}}) {
        SoundRig rig;
        rig.setOption(32, c.wave);  // "osc1_wave"
        if (c.sources > 0) {
            rig.set(P::slot1_Src1, 32.0f / 999.0f);                       // slot 1 source 1: Constant_50%
            rig.set(P::slot1_Src2, c.sources > 1 ? 32.0f / 999.0f : 0.0f);  // source 2
            rig.set(P::slot1_Amt1, 1.0f);                                 // amount 1: full
            rig.set(P::slot1_Trg1, 224.0f / 999.0f);                      // target Osc1_Wave
        }
        rig.engine().rebuildMatrixNow();
        rig.noteOn(60);
        rig.render(1024);
        auto* osc = static_cast<ModuleOscillator*>(rig.engine().module(APlugin::kOsc1));
        auto* voice = static_cast<VoiceOscillator*>(osc->getVoice(0));
        EXPECT_EQ(voice->currentWave, c.expected) << c.wave << " + " << c.sources;
        EXPECT_EQ(voice->currentWaveSet, Wavetables::get().waveSet(c.expected));
    }
}

TEST(SoundMixer, LowLevelsGlideToSilenceAndZeroSkipsTheOscillator) {
    SoundRig rig;
    rig.dryOutput();
    rig.noteOn(57);
    rig.render(22050);
    auto* mixer = static_cast<ModuleMixer*>(rig.engine().module(APlugin::kMix));
    EXPECT_GT(rms(rig.take(2048)), 0.02);
    rig.set(kMixOsc1, 0.02f);
    EXPECT_TRUE(mixer->isOscillatorAudible(0));
    rig.render(44100);
    EXPECT_LT(rms(rig.take(2048)), 1e-4);
    rig.set(kMixOsc1, 0.0f);
    EXPECT_FALSE(mixer->isOscillatorAudible(0));
    rig.set(kMixOsc1, 1.0f);
    rig.set(kOsc1Mute, 1.0f);
    EXPECT_FALSE(mixer->isOscillatorAudible(0));
}

TEST(SoundEngine, PitchAndSanityAtOtherSampleRates) {
    for (float rate : {22050.0f, 48000.0f, 96000.0f}) {
        SoundRig rig(rate, 512);
        rig.dryOutput();
        rig.noDrift();
        rig.set(kFlt1Res, 0.8f);
        rig.noteOn(69);
        rig.render(int(rate / 5));
        auto x = rig.take(int(rate / 2));
        // The tables are band-limited for 44100 Hz, so at 22050 Hz the upper partials fold
        // back; the fundamental still leads.
        EXPECT_NEAR(dominantFrequency(x, rate, 200.0, 1000.0), 440.0, 0.5) << rate;
        EXPECT_TRUE(allFinite(x)) << rate;
        EXPECT_GT(rms(x), 0.02) << rate;
    }
}

// A host may change the rate between blocks (the engine is prepared again): the same note played
// next sounds at its pitch at the new rate, one sub-voice on its own reader or several side by side.
TEST(SoundEngine, TheSameNoteKeepsItsPitchAcrossARateChange) {
    for (int unison : {1, 3}) {
        SoundRig rig(44100.0f, 512);
        rig.dryOutput();
        rig.noDrift();
        rig.set(kOsc1Count, float(unison - 1) / 8.0f);
        rig.set(kOsc1Detune, 0.0f);
        rig.noteOn(69);
        rig.render(22050);
        rig.engine().setSampleRateAndBlockSize(48000.0f, 512);
        ASSERT_TRUE(rig.engine().prepare());
        rig.noteOff(69);
        rig.render(4800);
        rig.noteOn(69);
        rig.render(4800);
        auto x = rig.take(24000);
        EXPECT_NEAR(dominantFrequency(x, 48000.0, 200.0, 1000.0), 440.0, 0.5) << unison << " sub-voices";
        EXPECT_GT(rms(x), 0.02) << unison << " sub-voices";
    }
}

TEST(SoundEngine, AnyBlockSizePlaysTheSameNote) {
    for (int block : {1, 7, 8192}) {
        SoundRig rig(44100.0f, block);
        rig.dryOutput();
        rig.noDrift();
        rig.noteOn(69);
        rig.render(8192);
        auto x = rig.take(16384);
        EXPECT_NEAR(frequencyByZeroCrossings(x, kRate), 440.0, 0.2) << block;
        EXPECT_TRUE(allFinite(x)) << block;
        EXPECT_GT(rms(x), 0.05) << block;
    }
}
