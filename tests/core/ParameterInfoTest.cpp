/*
 * Tests how a parameter record limits, stores and prints its value, and how the encoding functions
 * turn word positions into floats and back. A record is first defined as continuous or with a word
 * list; setValue then limits the input and updates the record, and formatValue gives the text. A
 * word list is one string of space-separated words. A step count of 1000 places positions
 * kStepUnit apart, while 0 spreads the words over the range 0 to 1.
 */
#include "core/ParameterEncoding.h"
#include "core/ParameterInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr char kPlayModes[] = "mono_1 mono_2 mono_3 mono_4 poly_1 poly_2 ";
constexpr char kOffOn[] = "off on ";
// The two trailing dashes are positions without a mode, so this list has 6. A dash with a word
// somewhere after it, as in kWaves, is a separator and is not counted.
constexpr char kPerfectoModes[] = "LP4 BP4 HP4 Peak - - ";
constexpr char kSemitones[] = "-11 -10 -9 -8 -7 -6 -5 -4 -3 -2 -1 0 1 2 3 4 5 6 7 8 9 10 11 ";
constexpr char kWaves[] =
    "Sin Tri TriSine Para_1 Para_2 Para_3 Para_4 - Bass_1 Bass_2 Bass_3 Bass_4 - Piano_A1 Piano_A2 Piano_A3 "
    "Piano_A4 - Violin_1 Violin_2 Violin_3 Oboe Sitar Bayan_1 Bayan_2 - Guitar_1 Guitar_2 Guitar_3 - Organ_1 "
    "Organ_2 Organ_3 - Brass_1 Brass_2 - Vocal_1 Vocal_2 Vocal_3 Vocal_4 Vocal_5 Vocal_6 - Robo_1 Robo_2 Robo_3 - "
    "Synth_1 Synth_2 Synth_3 - Inter_1 Inter_2 - FM_1 FM_2 FM_3 - Alarm_1 Alarm_2 ";
// NaN fails every ordered comparison, so a bare pair of "below 0" and "above 1" tests would let it
// through; the tests want it stored as 0.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ParameterInfo, NewRecordIsUndefinedAndEmpty) {
    ParameterInfo p;
    EXPECT_STREQ(p.name, "undef");
    EXPECT_EQ(p.value, 0.0f);
    EXPECT_EQ(p.words, nullptr);
    EXPECT_STREQ(p.label, "");
    EXPECT_EQ(p.steps, 0);
    EXPECT_EQ(p.wordCount, 0);
    EXPECT_EQ(p.samples, nullptr);
    EXPECT_FALSE(p.smoothingPending);
}

TEST(ParameterInfo, ContinuousValuesAreLimitedToTheUnitRange) {
    struct Case { float in, stored; };
    const Case cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {kNaN, 0.0f}, {0.25f, 0.25f},
                          {1.0f, 1.0f}, {0.0f, 0.0f},  {-std::numeric_limits<float>::infinity(), 0.0f}};
    ParameterInfo p;
    p.defineContinuous(0.5f, "velocity", 0.0f);
    for (const auto& c : cases) {
        EXPECT_EQ(p.setValue(c.in), c.stored) << c.in;
        EXPECT_EQ(p.value, c.stored) << c.in;
    }
    // The record was defined with smoothing speed 0, so changing the value does not raise the
    // flag.
    EXPECT_FALSE(p.smoothingPending);
}

TEST(ParameterInfo, SteppedValuesDecodeAndLimitToTheirWords) {
    struct Case { const char* words; int steps; float in; int index; float stored; };
    // With two words and 0 steps, 0.3 decodes to position 0 and 0.6 to 1, yet both are stored as
    // given. A value is replaced only when it is NaN, leaves the unit range or points past the
    // last word.
    const Case cases[] = {
        {kPlayModes, 1000, 0.5f, 5, 5 * kStepUnit},          // k = 499 is beyond the six words
        {kPlayModes, 1000, 3 * kStepUnit, 3, 3 * kStepUnit},
        {kPlayModes, 1000, 0.0041f, 4, 0.0041f},              // kept, not snapped
        {kOffOn, 0, 1.5f, 1, 1.0f},
        {kOffOn, 0, 0.3f, 0, 0.3f},
        {kOffOn, 0, 0.6f, 1, 0.6f},
        {kOffOn, 0, 1.001f, 1, 1.0f},                         // above 1 is never stored
        {kOffOn, 0, -0.0004f, 0, 0.0f},                       // negative is never stored
        {kOffOn, 0, kNaN, 0, 0.0f},
        {kPlayModes, 1000, -3.0f, 0, 0.0f},
    };
    for (const auto& c : cases) {
        ParameterInfo p;
        p.define(0, "x", c.words, c.steps, 0.0f);
        EXPECT_EQ(p.setValue(c.in), c.stored) << c.words << " " << c.in;
        EXPECT_EQ(p.index, c.index) << c.words << " " << c.in;
    }
}

TEST(ParameterInfo, DefineGivesTheDefaultWord) {
    ParameterInfo mode;
    mode.define(4, "mode", kPlayModes, 1000, 0.0f);
    EXPECT_EQ(mode.value, 4 * kStepUnit);
    EXPECT_EQ(mode.index, 4);
    EXPECT_EQ(mode.wordCount, 6);
    EXPECT_STREQ(mode.formatValue(mode.value), "poly_1");

    ParameterInfo note;
    note.define(11, "osc1_note", kSemitones, 0, 6.0f);
    // The 23 words from -11 to 11 put "0" at position 11, and 11 / 22 gives 0.5.
    EXPECT_EQ(note.value, 0.5f);
    EXPECT_EQ(note.index, 11);
    EXPECT_EQ(note.wordCount, 23);
    EXPECT_TRUE(note.smoothingPending);
    EXPECT_STREQ(note.formatValue(note.value), "0");
}

TEST(ParameterInfo, ContinuousTextIsThousandthsRoundedAwayFromZero) {
    struct Case { float value; const char* text; };
    // 0.0005 is half a thousandth and goes up to 1, while 0.0004 goes down to 0. Input is limited
    // before it is printed, so 1.7 gives 1000.
    const Case cases[] = {{0.5f, "500"},  {0.0004f, "0"},  {0.0005f, "1"}, {1.7f, "1000"},
                          {0.9995f, "1000"}, {-0.3f, "0"}, {kNaN, "0"},    {0.123f, "123"}};
    ParameterInfo p;
    p.defineContinuous(0.0f, "glide", 0.0f);
    for (const auto& c : cases) EXPECT_STREQ(p.formatValue(c.value), c.text) << c.value;
}

TEST(ParameterInfo, SeparatorsTakeNoPositionButTrailingPlaceholdersDo) {
    ParameterInfo wave;
    wave.define(0, "osc1_wave", kWaves, 1000, 0.0f);
    EXPECT_EQ(wave.wordCount, 49);
    // The dash after Para_4 takes no position: Para_4 is 6 and Bass_1 follows directly at 7.
    EXPECT_STREQ(wave.formatValue(7 * kStepUnit), "Bass_1");
    EXPECT_STREQ(wave.formatValue(6 * kStepUnit), "Para_4");
    EXPECT_STREQ(wave.formatValue(48 * kStepUnit), "Alarm_2");

    ParameterInfo mode;
    mode.define(0, "flt1_mode", kPerfectoModes, 1000, 0.0f);
    EXPECT_EQ(mode.wordCount, 6);
    EXPECT_STREQ(mode.formatValue(3 * kStepUnit), "Peak");
    EXPECT_STREQ(mode.formatValue(4 * kStepUnit), "-");
    // Out of the list: an empty text, never stale or overflowing.
    EXPECT_STREQ(mode.formatValue(-0.5f), "");
    EXPECT_STREQ(mode.formatValue(kNaN), "");
}

TEST(ParameterInfo, CompactStateListDropsSeparatorsOnly) {
    struct Case { const char* words; const char* compact; int count; };
    // The third list loses both dashes and keeps 4 words, because words follow them. Trailing
    // dashes stay, even in a list made of nothing else, and the tabs of the last list are kept
    // without adding a position.
    const Case cases[] = {
        {kPerfectoModes, kPerfectoModes, 6},
        {"- - - - - - ", "- - - - - - ", 6},
        {"off - Osc1 Osc2 - Env1 ", "off Osc1 Osc2 Env1 ", 4},
        {"a b\t\t c ", "a b\t\t c ", 3},
    };
    for (const auto& c : cases) {
        ParameterInfo p;
        p.define(0, "x", c.words, 1000, 0.0f);
        std::string out;
        p.compactStateList(out);
        EXPECT_EQ(out, c.compact);
        EXPECT_EQ(p.wordCount, c.count) << c.words;
        EXPECT_EQ(countValuePositions(c.words), c.count);
    }
}

TEST(ParameterInfo, LongListsCountAtRunTime) {
    std::string words;
    // Every tenth word gets a dash in front: 300 separators that must not be counted, hence 3000
    // and not 3300.
    for (int i = 0; i < 3000; ++i) words += (i % 10 == 5 ? "- w" : "w") + std::to_string(i) + " ";
    EXPECT_GT(words.size(), 4096u);
    EXPECT_EQ(countValuePositions(words.c_str()), 3000);
}

TEST(ParameterInfo, FormatValueMapsItemNumbersToPositions) {
    // The key is the item number carried by the value, the mapped number is the word position:
    // item 5 prints position 3, "mono_4". Item 1 is not in the map and serves as the position
    // itself.
    const std::map<int, int> itemToPosition = {{5, 3}, {3, 5}};
    ParameterInfo mode;
    mode.define(0, "m", kPlayModes, 1000, 0.0f);
    EXPECT_STREQ(mode.formatValue(5 * kStepUnit, &itemToPosition), "mono_4");
    EXPECT_STREQ(mode.formatValue(3 * kStepUnit, &itemToPosition), "poly_2");
    EXPECT_STREQ(mode.formatValue(1 * kStepUnit, &itemToPosition), "mono_2");
}

TEST(ParameterEncoding, EveryPositionRoundTripsInBothEncodings) {
    for (int words = 2; words <= 230; ++words) {
        for (int steps : {0, 1000}) {
            for (int k = 0; k < words; ++k) {
                const float v = encodeStepIndex(k, steps, words);
                ASSERT_EQ(decodeStepIndex(v, steps, words), k) << words << " " << steps;
                // -1 is no valid position, so a call that does not write the index is noticed.
                int index = -1;
                // Exact equality is intended: a value that already encodes a position must come
                // back unchanged.
                ASSERT_EQ(limitSteppedValue(v, steps, words, &index), v);
                ASSERT_EQ(index, k);
            }
        }
    }
}

}  // namespace
