// Envelope stages on their output: timings, levels, curves, restarts and the anticlick attack.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/EngineContext.h"
#include "engine/EngineRates.h"
#include "engine/env/EnvelopeCurves.h"
#include "engine/env/ModuleEnvelope.h"
#include "engine/env/VoiceEnvelope.h"
#include "support/SignalAnalysis.h"

namespace {

// One envelope module on its own context, voice 0 driven by a hand-written note stream.
struct EnvelopeRig {
    static constexpr int kBlock = 256;
    EngineRates rates;
    EngineContext context;
    ModuleEnvelope env;
    std::vector<NoteEvent> stream = std::vector<NoteEvent>(kBlock, NoteEvent{0.5f, 0, 0, 0});
    std::vector<float> out;
    int pendingCode = 0;

    explicit EnvelopeRig(bool amplitude = true) {
        context.sampleRate = 44100.0f;
        context.blockSize = kBlock;
        context.allocateArena();
        env.init(&rates, &context, nullptr, "env1");
        env.create();
        env.setSampleRate(44100.0f);
        env.setBlockSize(kBlock);
        env.setAmplitude(amplitude);
        context.voiceActive = env.voiceActive;
        context.playMode = 4;
        for (int v = 0; v < 17; ++v) context.noteStreams[v] = stream.data();
        // Times 0 and sustain 1 unless a test says otherwise.
        for (int slot = 0; slot < 10; ++slot) env.setParameter(slot, 0.0f);
        env.setParameter(2, 1.0f);
    }
    // Times in seconds map to the time parameter through the curve only approximately; tests
    // use parameter values and the curve itself.
    void start() { pendingCode = 1; }
    void release() { pendingCode = 2; }
    void render(int frames) {
        while (frames > 0) {
            const int n = std::min(frames, kBlock);
            for (auto& e : stream) e.envCode = 0;
            if (pendingCode) {
                stream[0].envCode = pendingCode;
                if (pendingCode == 1 && *env.envelopeStage[0] == 0) *env.envelopeStage[0] = 1;  // as the allocator does
                pendingCode = 0;
            }
            for (int v = 0; v < 17; ++v) *context.voiceActive[v] = *env.envelopeStage[v] != 0;
            env.process(n, 1);
            out.insert(out.end(), env.outputs[0], env.outputs[0] + n);
            frames -= n;
        }
    }
    int stage() const { return *env.envelopeStage[0]; }
};

double stageSeconds(float t) { return envelope::lookupTimeCurve(t) * 44.0; }

}  // namespace

TEST(Envelope, TimeCurveReadsItsInputSafely) {
    EXPECT_EQ(envelope::lookupTimeCurve(NAN), 0.0f);
    EXPECT_EQ(envelope::lookupTimeCurve(INFINITY), 0.0f);
    EXPECT_EQ(envelope::lookupTimeCurve(-3.0f), 0.0f);
    EXPECT_EQ(envelope::lookupTimeCurve(2.0f), 1.0f);
    EXPECT_FLOAT_EQ(envelope::stageRate(1.0f, 44100.0f), 1.0f / (44.0f * 44100.0f + 1.0f));  // 44 s
    EXPECT_EQ(envelope::stageRate(0.0f, 44100.0f), 1.0f);                                    // one sample
}

TEST(Envelope, ZeroAttackAndDecayReachSustainInTheFirstSample) {
    EnvelopeRig r;
    r.env.setParameter(2, 0.7f);
    r.start();
    r.render(64);
    EXPECT_FLOAT_EQ(r.out[0], 0.7f);
    EXPECT_FLOAT_EQ(r.out[63], 0.7f);
    EXPECT_EQ(r.stage(), VoiceEnvelope::Sustain);
}

TEST(Envelope, StageTimingsFollowTheTimeCurve) {
    struct Case {
        int slot;      // 0 attack, 1 decay, 5 release
        float value;
    };
    for (Case c : {Case{0, 0.5f}, Case{0, 0.3f}, Case{1, 0.45f}, Case{5, 0.4f}}) {
        EnvelopeRig r;
        r.env.setParameter(2, 0.25f);
        r.env.setParameter(c.slot, c.value);
        const double expected = stageSeconds(c.value) * 44100.0;
        r.start();
        if (c.slot == 5) {
            r.render(100);
            r.out.clear();
            r.release();
        }
        r.render(int(expected) + 2000);
        long reached;
        if (c.slot == 0) {  // the attack ends at the peak
            reached = long(std::max_element(r.out.begin(), r.out.end()) - r.out.begin());
        } else if (c.slot == 1) {  // the decay ends where the sustain level starts
            reached = long(std::find(r.out.begin(), r.out.end(), 0.25f) - r.out.begin());
        } else {  // the release ends at silence
            reached = long(std::find(r.out.begin(), r.out.end(), 0.0f) - r.out.begin());
        }
        // Single-precision phase steps drift by a few hundredths of a percent over a long stage.
        EXPECT_NEAR(double(reached), expected, 2.0 + expected * 0.001) << "slot " << c.slot << " value " << c.value;
    }
}

// A stage's time changed while the stage runs sets its pace from the next block on, and back.
TEST(Envelope, TimeChangedMidStageTakesEffectAtTheNextBlock) {
    EnvelopeRig r;
    r.env.setParameter(4, 0.0f);   // the slope falls from the sustain level 1 to 0, linearly
    const float times[] = {0.5f, 0.3f, 0.5f};
    r.env.setParameter(3, times[0]);
    r.start();
    for (int b = 0; b < 3; ++b) {
        r.env.setParameter(3, times[b]);
        r.render(EnvelopeRig::kBlock);
        ASSERT_EQ(r.stage(), VoiceEnvelope::Slope) << b;
        const size_t i = size_t(b * EnvelopeRig::kBlock + 100);
        EXPECT_NEAR(r.out[i - 1] - r.out[i], envelope::stageRate(times[b], 44100.0f), 2e-7f) << "block " << b;
    }
}

TEST(Envelope, SlopeFallsToItsLevelAndHolds) {
    EnvelopeRig r;
    r.env.setParameter(2, 0.8f);   // sustain
    r.env.setParameter(3, 0.3f);   // slope time
    r.env.setParameter(4, 0.0f);   // slope level
    r.start();
    const int slope = int(stageSeconds(0.3f) * 44100.0);
    r.render(slope + 1000);
    EXPECT_NEAR(r.out[0], 0.8f, 1e-3f);
    EXPECT_NEAR(r.out[size_t(slope / 2)], 0.4f, 0.01f);  // "Lin" slope
    EXPECT_FLOAT_EQ(r.out.back(), 0.0f);
    EXPECT_EQ(r.stage(), VoiceEnvelope::Sustain);
}

TEST(Envelope, CurvesShapeTheStages) {
    // Attack "Exp" is slower than "Lin" at mid-stage, "Pow" faster.
    double mid[3];
    for (int curve = 0; curve < 3; ++curve) {
        EnvelopeRig r;
        r.env.setParameter(0, 0.3f);
        r.env.setParameter(6, curve / 2.0f);
        r.start();
        const int attack = int(stageSeconds(0.3f) * 44100.0);
        r.render(attack);
        mid[curve] = r.out[size_t(attack / 2)];
    }
    EXPECT_NEAR(mid[0], 0.5, 0.01);
    EXPECT_LT(mid[1], 0.45);
    EXPECT_GT(mid[2], 0.6);
}

TEST(Envelope, DecayExp1StartsAtFullLevelAndEndsAtSustain) {
    EnvelopeRig r;
    r.env.setParameter(1, 0.4f);
    r.env.setParameter(2, 0.3f);
    r.env.setParameter(7, 1.0f);  // "Exp1"
    r.start();
    const int decay = int(stageSeconds(0.4f) * 44100.0);
    r.render(decay + 200);
    EXPECT_NEAR(r.out[0], 1.0f, 0.01f);
    for (size_t i = 1; i < r.out.size(); ++i) ASSERT_LE(r.out[i], r.out[i - 1] + 1e-6f) << i;
    EXPECT_FLOAT_EQ(r.out.back(), 0.3f);
}

TEST(Envelope, ReleaseDuringAttackStartsFromTheCurrentLevel) {
    EnvelopeRig r;
    r.env.setParameter(0, 0.5f);
    r.env.setParameter(5, 0.5f);
    r.start();
    r.render(5000);
    const float level = r.out.back();
    ASSERT_GT(level, 0.01f);
    r.release();
    r.render(1);
    EXPECT_NEAR(r.out.back(), level, 0.01f);
    EXPECT_EQ(r.stage(), VoiceEnvelope::Release);
}

TEST(Envelope, AmplitudeRetriggerWithAnticlickTakesAtLeast31Samples) {
    for (int anticlick : {0, 1}) {
        EnvelopeRig r;
        r.context.anticlick = anticlick;
        r.env.setParameter(1, 0.3f);  // decay
        r.env.setParameter(2, 0.5f);
        r.start();
        r.render(40000);
        ASSERT_EQ(r.stage(), VoiceEnvelope::Sustain);
        r.start();  // retrigger while sustaining, attack time 0
        r.out.clear();
        r.render(64);
        const long top = long(std::max_element(r.out.begin(), r.out.end()) - r.out.begin());
        if (anticlick)
            EXPECT_GE(top, 30);
        else
            EXPECT_EQ(top, 0);
    }
}

TEST(Envelope, IdleAmplitudeVoicesStayIdleAndRestartFromTheirLevel) {
    EnvelopeRig r;
    r.render(300);
    EXPECT_EQ(*r.env.voiceActive[0], 0);
    EXPECT_EQ(zelvo::test::peak(r.out), 0.0);
    r.env.setParameter(5, 0.5f);  // long release
    r.env.setParameter(0, 0.5f);  // and attack, so the restart is seen at its first sample
    r.start();
    r.render(60000);
    EXPECT_EQ(*r.env.envelopeStateC[0], 1);  // fresh start
    r.release();
    r.render(2000);
    const float level = r.out.back();
    r.start();  // env1 restarts from where the release got to
    r.out.clear();
    r.render(1);
    EXPECT_EQ(*r.env.envelopeStateC[0], 0);
    EXPECT_NEAR(*r.env.envelopeStateB[0], level, 0.01f);
    EXPECT_NEAR(r.out[0], level, 0.02f);
}

TEST(Envelope, ModulationEnvelopeRestartsFromZeroAfterAQuarterSecond) {
    EnvelopeRig r(false);
    *r.context.voiceActive[0] = 1;
    r.env.setParameter(5, 0.6f);
    r.start();
    r.render(100);
    r.release();
    r.render(100);
    // The first restart during a release, long after the clock started (or, as here, more
    // than 0.25 s since the last restart) starts from 0.
    r.start();
    r.out.clear();
    r.render(1);
    r.release();
    r.render(100);
    r.start();  // a second restart within 0.25 s continues from the current level
    r.out.clear();
    r.render(1);
    EXPECT_GT(r.out[0], 0.5f);
}

TEST(Envelope, SustainPhaseCreepsOnExactlyAsSampleBySampleAdditions) {
    // The voice allocator compares these phases, so the shortcut must match bit for bit, across
    // binade boundaries (2, 4, 128, 256) and where the step stops moving the phase.
    const float starts[] = {0.0f,        0.3f,     1.0f,        1.0000001f, 1.99999f, 1.9999999f, 2.0f,
                            3.99995f,    7.3f,     127.99f,     128.0f,     255.9999f, 256.0f, 1000.5f,
                            65536.0f,    1.0e20f,  -0.5f};
    for (float start : starts)
        for (int n : {0, 1, 2, 7, 512, 8192, 300000}) {
            float expected = start;
            for (int i = 0; i < n; ++i) expected += envelope::kSustainStep;
            EXPECT_EQ(envelope::sustainPhaseAfter(start, n), expected) << "start " << start << ", " << n << " steps";
        }
}

TEST(Envelope, RememberedSustainCreepMatchesSampleBySampleAdditionsBlockAfterBlock) {
    // An envelope's phase, advanced block by block through the remembered creep, stays bit for
    // bit where one addition per sample takes it: up to and across binade tops (2, 4, 8), where
    // the step stops moving it (256), and when the phase is set elsewhere between blocks.
    struct Case {
        float start;
        int blocks;
    };
    const Case cases[] = {{1.0f, 400}, {1.9990f, 200}, {1.99999f, 50}, {3.9985f, 300}, {7.99f, 300},
                          {255.99f, 50}, {256.0f, 20}, {0.999f, 300}};
    const int sizes[] = {32, 1, 128, 7, 512, 0, 100};
    for (const Case& c : cases) {
        envelope::SustainCreep creep;
        float phase = c.start, expected = c.start;
        for (int b = 0; b < c.blocks; ++b) {
            const int n = sizes[b % 7];
            for (int i = 0; i < n; ++i) expected += envelope::kSustainStep;
            phase = creep.advance(phase, n);
            ASSERT_EQ(phase, expected) << "start " << c.start << ", block " << b;
        }
        // A phase the creep did not leave (a new note's) is taken from scratch.
        phase = expected = 1.5f;
        for (int i = 0; i < 64; ++i) expected += envelope::kSustainStep;
        EXPECT_EQ(creep.advance(phase, 64), expected) << "start " << c.start << ", restarted";
    }
}

// A moving stage's every sample is its curve read at the phase its per-sample steps have reached:
// the rate added once a sample from 0, output = start + range x curve(phase), bit for bit, in the
// block of the event that starts the stage and in the blocks after it.
TEST(Envelope, EverySampleOfAStageReadsItsCurveAtTheSteppedPhase) {
    constexpr float kTime = 0.3f, kSustain = 0.4f;
    struct Case {
        const char* name;
        int stage;  // VoiceEnvelope::Attack, Decay or Release
        int curve;  // the selection, 0-2
    };
    const Case cases[] = {
        {"attack Lin", VoiceEnvelope::Attack, 0},  {"attack Exp", VoiceEnvelope::Attack, 1},
        {"attack Pow", VoiceEnvelope::Attack, 2},  {"decay Exp2", VoiceEnvelope::Decay, 0},
        {"decay Pow", VoiceEnvelope::Decay, 1},    {"decay Exp1", VoiceEnvelope::Decay, 2},
        {"release Exp2", VoiceEnvelope::Release, 0},
        {"release Pow", VoiceEnvelope::Release, 1}, {"release Exp1", VoiceEnvelope::Release, 2},
    };
    for (const Case& k : cases) {
        EnvelopeRig r;
        // Only the stage under test takes time; it starts on a block's first sample.
        const int slot = k.stage == VoiceEnvelope::Attack ? 0 : k.stage == VoiceEnvelope::Decay ? 1 : 5;
        r.env.setParameter(slot, kTime);
        r.env.setParameter(2, kSustain);
        r.env.setParameter(slot == 0 ? 6 : slot == 1 ? 7 : 9, float(k.curve) / 2.0f);
        r.start();
        if (k.stage == VoiceEnvelope::Release) {
            r.render(EnvelopeRig::kBlock);
            r.release();
            r.out.clear();
        }
        const float* shape = k.stage == VoiceEnvelope::Attack  ? envelope::attackCurve(k.curve)
                             : k.stage == VoiceEnvelope::Decay ? envelope::decayCurve(k.curve)
                                                               : envelope::releaseCurve(k.curve);
        const float start = k.stage == VoiceEnvelope::Attack ? 0.0f : k.stage == VoiceEnvelope::Decay ? 1.0f : kSustain;
        // With no decay time the attack rises to the sustain level.
        const float range = k.stage == VoiceEnvelope::Attack ? kSustain : k.stage == VoiceEnvelope::Decay ? kSustain - 1.0f : -kSustain;
        const float rate = envelope::stageRate(kTime, 44100.0f);
        const int samples = int(1.0f / rate) - 2;  // the stage's samples, short of its end
        r.render(samples);
        // Decay "Exp1" adds its falling ramp, whose position moves on 512 samples at 44.1 kHz
        // (0 at the stage's first sample).
        const bool composite = k.stage == VoiceEnvelope::Decay && k.curve == 2;
        const float rampStep = 44100.0f / (512.0f * 44100.0f);
        float phase = 0.0f, ramp = 0.0f;
        size_t differ = 0;
        for (int s = 0; s < samples; ++s) {
            phase += rate;
            float expected = start + range * (shape ? envelope::readShape(shape, phase) : phase);
            if (composite) {
                const float rampValue = ramp <= 1.0f ? envelope::readShape(envelope::kDecayExp1Ramp, ramp) : 0.0f;
                expected = start + range * (0.8f * envelope::readShape(shape, phase) + 0.2f) - 0.2f * range * rampValue;
                if (ramp <= 1.0f) ramp += rampStep;
            }
            differ += std::bit_cast<uint32_t>(expected) != std::bit_cast<uint32_t>(r.out[size_t(s)]);
        }
        EXPECT_EQ(differ, 0u) << k.name << " over " << samples << " samples";
        EXPECT_EQ(r.stage(), k.stage) << k.name;
    }
}
