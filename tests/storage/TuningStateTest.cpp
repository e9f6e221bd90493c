/*
 * Checks the tuning state as a store of scale entries: its JSON text, the pitch table derived from
 * the entries, and the copying of a scale between states. setEntries, fromJson and assign each
 * replace the entries, and the table is then one longer than the list, because index 0 holds the
 * unison at 0.0. Reading JSON is tolerant and answers true even for text that is not JSON, so the
 * tests have to look at the resulting values.
 */
#include "storage/MicrotuningState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

ScaleEntry cents(double c) { return {ScaleEntry::kCents, 0, 0, c}; }
ScaleEntry ratio(int n, int d) { return {ScaleEntry::kRatio, n, d, 0.0}; }

TEST(TuningState, DefaultStateAndItsJson) {
    MicrotuningState state;
    EXPECT_EQ(state.getEntryCount(), 0);
    EXPECT_EQ(state.getPitchTable(), std::vector<float>{0.0f});
    EXPECT_EQ(state.getReferenceNote(), 69);
    EXPECT_EQ(state.getA4Index(), 4);
    EXPECT_EQ(state.getA4FrequencyHz(), 440);
    // a4_freq holds the index 4, not the 440 Hz it stands for. Lines end in CR LF, and an empty
    // scale and file name are still written out.
    EXPECT_EQ(state.toJson(),
              "{\r\n  \"microtuning\": [],\r\n  \"selected_file\": \"\",\r\n  \"ref_note\": 69,\r\n  \"a4_freq\": 4\r\n}");

    MicrotuningState back;
    // Values other than the defaults come first, so the checks prove that fromJson replaces them
    // instead of leaving them alone.
    back.setReferenceNote(1);
    back.setA4Index(1);
    back.setEntries({cents(5)});
    EXPECT_TRUE(back.fromJson(state.toJson()));
    EXPECT_EQ(back.getEntryCount(), 0);
    EXPECT_EQ(back.getReferenceNote(), 69);
    EXPECT_EQ(back.getA4Index(), 4);
}

TEST(TuningState, JsonRoundTripKeepsEveryField) {
    MicrotuningState state;
    state.setEntries({cents(701.955), ratio(3, 2), cents(-12.5), cents(1234567.0), ratio(2, 1)});
    // The quotes in the path test that toJson escapes them, since they would otherwise end the
    // JSON string early.
    state.setSelectedFile("/home/u/Banks/scl/my \"scale\".scl");
    state.setReferenceNote(60);
    state.setA4Index(7);
    const std::string json = state.toJson();
    EXPECT_NE(json.find("\"type\": 0,\r\n      \"rat\": 701.955"), std::string::npos) << json;
    EXPECT_NE(json.find("\"type\": 1,\r\n      \"num\": 3,\r\n      \"den\": 2"), std::string::npos) << json;
    EXPECT_EQ(json.find("\n\n"), std::string::npos);
    for (std::size_t i = json.find('\n'); i != std::string::npos; i = json.find('\n', i + 1)) ASSERT_EQ(json[i - 1], '\r');

    MicrotuningState back;
    EXPECT_TRUE(back.fromJson(json));
    // Cents keep six significant digits.
    EXPECT_EQ(back.getEntries(), (std::vector<ScaleEntry>{cents(701.955), ratio(3, 2), cents(-12.5), cents(1234570.0),
                                                          ratio(2, 1)}));
    EXPECT_EQ(back.getSelectedFile(), state.getSelectedFile());
    EXPECT_EQ(back.getReferenceNote(), 60);
    EXPECT_EQ(back.getA4Index(), 7);
    EXPECT_EQ(back.getPitchTable().size(), 6u);
    // The ratio 3/2 is nearly the same pitch as 701.955 cents: 12 * log2(1.5) = 7.01955 semitones.
    EXPECT_NEAR(back.getPitchTable()[2], 7.019550f, 1e-5f);
    EXPECT_NEAR(back.getPitchTable()[5], 12.0f, 1e-5f);
}

TEST(TuningState, FromJsonOfUnusualTexts) {
    struct Case {
        const char* what;
        const char* json;
        std::vector<ScaleEntry> entries;
        int refNote, a4;
        const char* file;
    };
    // Absent and null differ: when ref_note and a4_freq are left out both become 0, while null
    // gives the defaults 69 and 4. An entry of an unknown type is dropped and the ones after it
    // are still read.
    const Case cases[] = {
        {"not JSON", "garbage", {}, 0, 0, ""},
        {"absent integers give 0", R"({"microtuning":[{"type":0,"rat":100}]})", {cents(100)}, 0, 0, ""},
        {"null integers give the defaults", R"({"ref_note":null,"a4_freq":null})", {}, 69, 4, ""},
        {"unknown entry types are skipped", R"({"microtuning":[{"type":2},{"type":1,"num":5,"den":4},"x"]})",
         {ratio(5, 4)}, 0, 0, ""},
        {"out-of-range integers are kept in range", R"({"ref_note":500,"a4_freq":-3,"selected_file":"a"})", {}, 127, 0,
         "a"},
        {"numbers as text", R"({"microtuning":[{"type":"0","rat":"50.5"}],"ref_note":"61"})", {cents(50.5)}, 61, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MicrotuningState state;
        state.setEntries({cents(1), cents(2)});
        state.setSelectedFile("before.scl");
        EXPECT_TRUE(state.fromJson(c.json));
        EXPECT_EQ(state.getEntries(), c.entries);
        EXPECT_EQ(state.getPitchTable().size(), c.entries.size() + 1);
        EXPECT_EQ(state.getReferenceNote(), c.refNote);
        EXPECT_EQ(state.getA4Index(), c.a4);
        EXPECT_EQ(state.getSelectedFile(), c.file);
    }
}

TEST(TuningState, PitchTableIsAlwaysFinite) {
    MicrotuningState state;
    // Zero, a zero denominator, a negative ratio, infinity and NaN give no finite pitch by
    // themselves. Such entries keep their place in the table, so 1200 cents still sits at index 6.
    state.setEntries({ratio(0, 1), ratio(3, 0), ratio(-3, 2), cents(INFINITY), cents(NAN), cents(1200)});
    ASSERT_EQ(state.getPitchTable().size(), 7u);
    for (float v : state.getPitchTable()) EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(state.getPitchTable()[6], 12.0f);
}

TEST(TuningState, AssignTakesOnlyTheScale) {
    MicrotuningState a, b;
    a.setEntries({ratio(9, 8)});
    a.setReferenceNote(10);
    a.setSelectedFile("a.scl");
    b.setReferenceNote(20);
    b.setSelectedFile("b.scl");
    b.assign(a);
    EXPECT_EQ(b.getEntries(), a.getEntries());
    // The table follows the entries: 12 * log2(9/8) = 2.0391 semitones.
    EXPECT_NEAR(b.getPitchTable()[1], 2.03910f, 1e-5f);
    EXPECT_EQ(b.getReferenceNote(), 20);
    EXPECT_EQ(b.getSelectedFile(), "b.scl");
    // Assigning an empty scale removes the old one and leaves just the unison in the table.
    b.assign(MicrotuningState());
    EXPECT_EQ(b.getEntryCount(), 0);
    EXPECT_EQ(b.getPitchTable().size(), 1u);
}

}  // namespace
