// One MIDI voice on its own: what its buffers and note stream hold around the samples of its events.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

#include "engine/EngineContext.h"
#include "engine/midi/VoiceMidi.h"

namespace {

constexpr int kBlock = 128;

struct MidiVoiceRig {
    EngineContext context;
    MidiShared shared;
    VoiceMidi voice{0, &shared};

    explicit MidiVoiceRig(bool anticlick) {
        context.playMode = 4;   // poly: a note jumps to its pitch
        context.anticlick = anticlick ? 1 : 0;
        shared.context = &context;
        shared.sampleRate = 44100.0f;
        voice.setBlockSize(kBlock);
    }
    void start(int at, int key, int velocity) {
        voice.addEvent(at, key, 0.0f, velocity, 0.0f, 0, -1.0f, 1, 1, 1);
    }
    void render(int frames = kBlock) {
        voice.render(frames, nullptr, 0.0f, 0.0f);
        voice.resetBlockEvents();
    }
    std::vector<float> bipolar() const { return {voice.randomBipolarBuffer.begin(), voice.randomBipolarBuffer.begin() + kBlock}; }
    std::vector<float> unipolar() const { return {voice.randomUnipolarBuffer.begin(), voice.randomUnipolarBuffer.begin() + kBlock}; }
};

// Samples of v in [from, to) that differ from value.
int differing(const std::vector<float>& v, int from, int to, float value) {
    int count = 0;
    for (int i = from; i < to; ++i) count += v[size_t(i)] != value;
    return count;
}

}  // namespace

TEST(MidiVoice, RandomValuesAndCodesChangeAtTheSamplesOfTheirNotes) {
    MidiVoiceRig r(false);
    r.start(10, 60, 100);
    r.start(70, 64, 100);
    r.render();
    const std::vector<float> bipolar = r.bipolar(), unipolar = r.unipolar();
    const float firstBipolar = bipolar[10], secondBipolar = bipolar[70];
    ASSERT_NE(firstBipolar, secondBipolar);
    EXPECT_EQ(differing(bipolar, 0, 10, 0.0f), 0);
    EXPECT_EQ(differing(bipolar, 10, 70, firstBipolar), 0);
    EXPECT_EQ(differing(bipolar, 70, kBlock, secondBipolar), 0);
    EXPECT_EQ(differing(unipolar, 0, 10, 0.0f), 0);
    EXPECT_EQ(differing(unipolar, 10, 70, unipolar[10]), 0);
    EXPECT_EQ(differing(unipolar, 70, kBlock, unipolar[70]), 0);
    EXPECT_GE(unipolar[10], 0.0f);
    EXPECT_GE(unipolar[70], 0.0f);
    int codedSamples = 0;
    for (int i = 0; i < kBlock; ++i) codedSamples += r.voice.events[size_t(i)].oscCode != 0;
    EXPECT_EQ(codedSamples, 2);
    EXPECT_EQ(r.voice.events[10].oscCode, 1);
    EXPECT_EQ(r.voice.events[70].envCode, 1);
    EXPECT_FLOAT_EQ(r.voice.events[69].pitch, 60.0f / 127.0f);
    EXPECT_FLOAT_EQ(r.voice.events[70].pitch, 64.0f / 127.0f);

    // The next block has no event: no code is left standing, the values hold.
    r.render();
    for (int i = 0; i < kBlock; ++i) {
        const NoteEvent& e = r.voice.events[size_t(i)];
        ASSERT_EQ(e.oscCode | e.envCode | e.lfoCode, 0) << "sample " << i;
    }
    EXPECT_EQ(differing(r.bipolar(), 0, kBlock, secondBipolar), 0);
    EXPECT_FALSE(r.voice.wroteCodes());
}

TEST(MidiVoice, VelocityGlidesToANewNoteAndHoldsForTheSameOne) {
    MidiVoiceRig r(true);   // the anticlick smoothing takes a few hundred samples
    // A note from silence takes its velocity at once.
    float level = 0.0f;
    float* levels[EngineContext::kVoices] = {&level};
    r.context.envelopeStateB = levels;
    r.start(0, 60, 100);
    r.render();
    const float held = r.voice.velocityTarget;
    ASSERT_GT(held, 0.0f);
    auto velocity = [&] { return std::vector<float>(r.voice.velocity.begin(), r.voice.velocity.begin() + kBlock); };
    EXPECT_EQ(differing(velocity(), 0, kBlock, held), 0);

    // Sounding now: a restart at the same velocity leaves the level exactly where it is.
    level = 0.5f;
    r.start(50, 62, 100);
    r.render();
    EXPECT_EQ(differing(velocity(), 0, kBlock, held), 0);

    // A louder one: unchanged up to its sample, then rising without overshoot.
    r.start(50, 64, 127);
    r.render();
    const std::vector<float> v = velocity();
    EXPECT_EQ(differing(v, 0, 50, held), 0);
    EXPECT_GT(v[50], held);
    for (int i = 51; i < kBlock; ++i) {
        EXPECT_GE(v[size_t(i)], v[size_t(i - 1)]) << "sample " << i;
        EXPECT_LE(v[size_t(i)], 1.0f) << "sample " << i;
    }
    EXPECT_LT(v[kBlock - 1], r.voice.velocityTarget);   // still on its way
    for (int i = 0; i < kBlock; ++i) EXPECT_EQ(r.voice.inverseVelocity[size_t(i)], 1.0f - v[size_t(i)]);
}

// A host may hand over blocks of any length up to the prepared one: a held note's values stay as
// they are when the length changes.
TEST(MidiVoice, AHeldNoteKeepsItsValuesWhenTheBlockLengthChanges) {
    MidiVoiceRig r(false);
    r.start(5, 67, 90);
    for (int b = 0; b < 8; ++b) r.render();
    const float bipolar = r.voice.randomBipolarBuffer[0], unipolar = r.voice.randomUnipolarBuffer[0];
    const float pitch = r.voice.pitch[0], velocity = r.voice.velocity[0];
    ASSERT_NE(bipolar, 0.0f);
    for (int frames : {100, 128, 37, 128}) {
        r.render(frames);
        for (int i = 0; i < frames; ++i) {
            ASSERT_EQ(r.voice.randomBipolarBuffer[size_t(i)], bipolar) << frames << " frames, sample " << i;
            ASSERT_EQ(r.voice.randomUnipolarBuffer[size_t(i)], unipolar) << frames << " frames, sample " << i;
            ASSERT_EQ(r.voice.pitch[size_t(i)], pitch) << frames << " frames, sample " << i;
            ASSERT_EQ(r.voice.velocity[size_t(i)], velocity) << frames << " frames, sample " << i;
            ASSERT_EQ(r.voice.events[size_t(i)].oscCode, 0) << frames << " frames, sample " << i;
        }
    }
    // An event in a long block followed by shorter ones leaves no code behind for a later long one.
    r.start(100, 70, 90);
    r.render();
    EXPECT_EQ(r.voice.events[100].oscCode, 1);
    r.render(50);
    r.render(50);
    r.render();
    for (int i = 0; i < kBlock; ++i) ASSERT_EQ(r.voice.events[size_t(i)].oscCode, 0) << "sample " << i;
}

// The kernels read these buffers a whole 64-byte vector at a time every block: each starts on a
// cache line, whatever the block length, so that no load splits across two lines.
TEST(MidiVoice, BuffersStartOnACacheLineForEveryBlockLength) {
    MidiVoiceRig rig(false);
    const auto onLine = [](const void* p) { return reinterpret_cast<uintptr_t>(p) % 64 == 0; };
    for (int frames : {1, 33, 128, 512, 4096}) {
        rig.voice.setBlockSize(frames);
        const VoiceMidi& v = rig.voice;
        const void* buffers[] = {v.velocity.data(),         v.inverseVelocity.data(),      v.pitch.data(),
                                 v.keyFollow.data(),        v.randomBipolarBuffer.data(), v.randomUnipolarBuffer.data(),
                                 v.eventMask.data(),        v.events.data()};
        for (size_t i = 0; i < std::size(buffers); ++i)
            EXPECT_TRUE(onLine(buffers[i])) << "buffer " << i << " at " << frames << " frames";
    }
}
