// The host program's standard MIDI file reader and its tempo map.
#include <gtest/gtest.h>

#include <string>

#include "host/DemoPhrase.h"
#include "host/MidiSequence.h"

namespace {

std::string be(uint32_t v, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) s.push_back(char((v >> (8 * i)) & 0xFF));
    return s;
}

std::string track(const std::string& events) { return "MTrk" + be(uint32_t(events.size()), 4) + events; }

std::string header(int format, int tracks, int division) {
    return "MThd" + be(6, 4) + be(uint32_t(format), 2) + be(uint32_t(tracks), 2) + be(uint32_t(division), 2);
}

const std::string kEnd = std::string("\x00\xFF\x2F\x00", 4);

TEST(MidiSequence, Type0WithRunningStatusAndTempoChange) {
    // 480 ticks per quarter; tempo 120 at 0, note at 0, tempo 60 at quarter 1, note off at quarter 2.
    std::string events = std::string("\x00\xFF\x51\x03", 4) + be(500000, 3) + std::string("\x00\x90\x3C\x64", 4) +
                         std::string("\x83\x60\xFF\x51\x03", 5) + be(1000000, 3) +   // delta 480
                         std::string("\x83\x60\x3C\x00", 4) +                         // running status, delta 480
                         kEnd;
    MidiSequence seq;
    std::string error;
    ASSERT_TRUE(seq.readBytes(header(0, 1, 480) + track(events), 120.0, &error)) << error;
    ASSERT_EQ(seq.messages().size(), 2u);
    EXPECT_DOUBLE_EQ(seq.messages()[0].seconds, 0.0);
    EXPECT_DOUBLE_EQ(seq.messages()[1].seconds, 0.5 + 1.0);   // one quarter at 120, one at 60
    EXPECT_EQ(seq.messages()[1].bytes[0], 0x90);
    EXPECT_EQ(seq.messages()[1].bytes[2], 0);
    EXPECT_DOUBLE_EQ(seq.tempoAt(0.2), 120.0);
    EXPECT_DOUBLE_EQ(seq.tempoAt(0.6), 60.0);
    EXPECT_DOUBLE_EQ(seq.quartersAt(1.5), 2.0);
}

TEST(MidiSequence, Type1TracksShareTheTempoMapOfTheFirst) {
    std::string conductor = std::string("\x00\xFF\x51\x03", 4) + be(250000, 3) + kEnd;   // 240 BPM
    std::string notes = std::string("\x81\x70\x90\x40\x50", 5) + std::string("\x00\xB0\x01\x7F", 4) + kEnd;   // at tick 240
    MidiSequence seq;
    std::string error;
    ASSERT_TRUE(seq.readBytes(header(1, 2, 480) + track(conductor) + track(notes), 120.0, &error)) << error;
    ASSERT_EQ(seq.messages().size(), 2u);
    EXPECT_DOUBLE_EQ(seq.messages()[0].seconds, 0.125);   // half a quarter at 240 BPM
    EXPECT_EQ(seq.messages()[1].bytes[0], 0xB0);
}

TEST(MidiSequence, BadFilesAreRefusedWithAMessage) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not a MIDI file", "RIFF0000WAVE"},
        {"type 2", header(2, 1, 96) + track(kEnd)},
        {"track past the end", header(0, 1, 96) + "MTrk" + be(1000, 4) + kEnd},
        {"data byte without status", header(0, 1, 96) + track(std::string("\x00\x3C\x40", 3) + kEnd)},
        {"endless delta", header(0, 1, 96) + track(std::string("\xFF\xFF\xFF\xFF\xFF", 5))},
        {"missing track", header(1, 2, 96) + track(kEnd)},
    };
    for (const auto& c : cases) {
        MidiSequence seq;
        std::string error;
        EXPECT_FALSE(seq.readBytes(c.bytes, 120.0, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(MidiSequence, DemoPhraseIsOrderedAndBalanced) {
    MidiSequence demo = demoPhrase(120.0);
    int on = 0, off = 0;
    double last = 0;
    for (const TimedMidiMessage& m : demo.messages()) {
        EXPECT_GE(m.seconds, last);
        last = m.seconds;
        on += (m.bytes[0] & 0xF0) == 0x90;
        off += (m.bytes[0] & 0xF0) == 0x80;
    }
    EXPECT_GT(on, 0);
    EXPECT_EQ(on, off);
    EXPECT_NEAR(demo.lengthSeconds(), 8.0, 0.1);   // four bars at 120 BPM
}

// A message whose time is a frame's within rounding plays on that frame, not the one before:
// the host and the benchmarks that count which block holds a chord's onset agree on it.
TEST(MidiSequence, MessagesPlayOnTheFrameTheirTimeNames) {
    MidiSequence s(120.0);
    double q = 0.0;
    for (int k = 0; k < 10; ++k) q += 0.8;   // 7.999999999999999: 3.9999999999999996 s
    s.addAtQuarter(q, {0x90, 60, 100});
    s.addAtQuarter(10.0, {0x80, 60, 0});
    const struct {
        double rate;
        int64_t on, off;
    } cases[] = {{48000, 192000, 240000}, {44100, 176400, 220500}, {96000, 384000, 480000}};
    for (const auto& c : cases) {
        EXPECT_EQ(MidiSequence::frameAt(s.messages()[0].seconds, c.rate), c.on) << c.rate;
        EXPECT_EQ(MidiSequence::frameAt(s.messages()[1].seconds, c.rate), c.off) << c.rate;
    }
    // Between frames, the frame before.
    EXPECT_EQ(MidiSequence::frameAt(1.5 / 48000.0, 48000), 1);
}

}  // namespace
