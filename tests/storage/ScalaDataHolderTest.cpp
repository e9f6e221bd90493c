/*
 * Checks how Scala tuning text becomes a list of cents and ratio entries, and how such a list
 * reaches a tuning state. The parser tests call the static parse directly and compare whole entry
 * lists, while the holder tests go through loadData or loadFile and then look at the
 * MicrotuningState whose address the holder was given. That state must outlive the holder's calls,
 * so it is declared before the holder. A refused text has to leave an error message behind, with
 * an empty list from parse but an unchanged tuning state from the holder.
 */
#include "storage/MicrotuningState.h"
#include "storage/ScalaDataHolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ScaleEntry cents(double c) { return {ScaleEntry::kCents, 0, 0, c}; }
ScaleEntry ratio(int n, int d) { return {ScaleEntry::kRatio, n, d, 0.0}; }

TEST(ScalaParse, AcceptedTexts) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<ScaleEntry> entries;
    };
    // A decimal point is what makes a pitch cents: "150." is 150 cents, while "3" is the ratio
    // 3/1. The NUL case passes its length, 17, because a string built from a plain literal would
    // end at the NUL and the bytes after it would never reach parse.
    const Case cases[] = {
        {"comment, description, count, cents and ratio", "! comment\nMy scale\n2\n701.955\n2/1\n",
         {cents(701.955), ratio(2, 1)}},
        {"CR LF and lone CR line ends", "! c\r\nMy scale\r\n2\r701.955\r\n2/1", {cents(701.955), ratio(2, 1)}},
        {"indentation and trailing comments", "desc\n  3  ! notes\n 100.0 cents\n\t3/2 perfect fifth\n 2/1\n",
         {cents(100.0), ratio(3, 2), ratio(2, 1)}},
        {"comments and empty lines between pitches", "d\n2\n!x\n\n150.\n!y\n\n2/1\n", {cents(150.0), ratio(2, 1)}},
        {"count below the pitches keeps the first ones", "d\n3\n100.0\n200.0\n300.0\n400.0\n500.0\n",
         {cents(100), cents(200), cents(300)}},
        {"garbage after the counted pitches is not read", "d\n1\n100.0\nnot a pitch\n", {cents(100)}},
        {"count above the pitches keeps what is there", "d\n5\n100.0\n", {cents(100)}},
        {"negative and signed cents", "d\n2\n-5.5\n+1200.0\n", {cents(-5.5), cents(1200.0)}},
        {"a whole number is a ratio over 1", "d\n2\n3\n2\n", {ratio(3, 1), ratio(2, 1)}},
        {"an empty description line is still the description", "! name.scl\n!\n\n 2\n!\n 700.0\n 2/1\n",
         {cents(700.0), ratio(2, 1)}},
        {"zero notes", "d\n0\n", {}},
        {"byte-order mark before a comment", "\xEF\xBB\xBF! c\nd\n1\n2/1\n", {ratio(2, 1)}},
        {"text ends at a NUL byte", std::string("d\n1\n2/1\n\0garbage\x01", 17), {ratio(2, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ScaleEntry> entries;
        std::string error;
        EXPECT_TRUE(ScalaDataHolder::parse(c.text, entries, error)) << error;
        EXPECT_EQ(entries, c.entries);
    }
}

TEST(ScalaParse, RefusedTexts) {
    std::string many = "d\n65537\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"only comments", "! a\n! b\n"},
        {"description only", "My scale\n"},
        {"count not a number", "d\ntwelve\n100.0\n"},
        {"negative count", "d\n-3\n100.0\n"},
        {"more than 65536 notes", many},
        {"word instead of pitch", "d\n2\n100.0\nhello\n"},
        {"zero ratio", "d\n1\n0/1\n"},
        {"zero denominator", "d\n1\n3/0\n"},
        {"negative ratio", "d\n1\n-3/2\n"},
        {"ratio without numbers", "d\n1\n/\n"},
        {"infinite cents", "d\n1\ninf.0\n"},
        {"overflowing cents", "d\n1\n1e999.0\n"},
        {"zero as a whole-number ratio", "d\n1\n0\n"},
        {"binary", std::string("\x01\x02\x03\xff\xfe", 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The list starts with one entry so that the last check proves a refusal clears it rather
        // than merely adding nothing. That matters for the text whose second pitch is a word: its
        // first pitch, 100.0, must not be left in the list either.
        std::vector<ScaleEntry> entries{cents(1)};
        std::string error;
        EXPECT_FALSE(ScalaDataHolder::parse(c.text, entries, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(entries.empty());
    }
}

// Together with the refused count of 65537 this pins the limit from both sides. Pitches are really
// supplied for all 65536 notes, since a shorter list would be accepted too and give a smaller
// size.
TEST(ScalaParse, NoteCountLimitIsInclusive) {
    std::string text = "d\n65536\n";
    for (int i = 0; i < 65536; ++i) text += "100.0\n";
    std::vector<ScaleEntry> entries;
    std::string error;
    EXPECT_TRUE(ScalaDataHolder::parse(text, entries, error)) << error;
    EXPECT_EQ(entries.size(), 65536u);
}

TEST(ScalaDataHolder, LoadsIntoTheTuningStateAndRefusesWithoutChange) {
    MicrotuningState tuning;
    tuning.setSelectedFile("old.scl");
    tuning.setReferenceNote(60);
    ScalaDataHolder holder(&tuning);
    const std::string good = "! comment\nMy scale\n2\n701.955\n2/1\n";
    // The name passed here, x.scl, does not become the selected file: the checks below still
    // expect old.scl and reference note 60.
    ASSERT_TRUE(holder.loadData(good.data(), good.size(), 0, 1, "x.scl"));
    ASSERT_EQ(tuning.getEntryCount(), 2);
    const std::vector<float>& table = tuning.getPitchTable();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0], 0.0f);
    // Table values are semitones above the base note, with the unison at index 0. 701.955 cents
    // divided by 100 is 7.01955, and 2/1 gives 12 * log2(2) = 12.
    EXPECT_NEAR(table[1], 7.01955f, 1e-5f);
    EXPECT_NEAR(table[2], 12.0f, 1e-5f);
    EXPECT_EQ(tuning.getSelectedFile(), "old.scl");
    EXPECT_EQ(tuning.getReferenceNote(), 60);

    const std::string bad = "d\n65537\n";
    EXPECT_FALSE(holder.loadData(bad.data(), bad.size(), 0, 1, "y.scl"));
    EXPECT_NE(holder.lastError().find("65536"), std::string::npos);
    EXPECT_EQ(tuning.getEntryCount(), 2);
    EXPECT_NEAR(tuning.getPitchTable()[2], 12.0f, 1e-5f);
}

TEST(ScalaDataHolder, DescribesItsFileType) {
    zelvo::test::UserDataScope scope;
    MicrotuningState tuning;
    ScalaDataHolder holder(&tuning);
    EXPECT_EQ(holder.getCapabilities(), 18);
    EXPECT_EQ(holder.getFileExtension().description, "Scala File");
    EXPECT_EQ(holder.getFileExtension().extension, "scl");
    EXPECT_EQ(holder.getFileExtension().typeId, "scl");
    EXPECT_TRUE(holder.getFileExtension().mimeType.empty());
    EXPECT_EQ(holder.getSaveFileExtension().extension, "scl");
    EXPECT_EQ(holder.getExtraExtensionCount(), 0);
    EXPECT_TRUE(holder.allowsMultipleFiles());
    EXPECT_TRUE(holder.getOpenTitle().empty());
    EXPECT_TRUE(holder.getDefaultSaveName().empty());
    const std::string dir = holder.getInitialDirectory();
    // rfind with start position 0 can match only at the beginning, so a result of 0 means the
    // directory starts with the scope's application data path.
    EXPECT_EQ(dir.rfind(scope.appData().string(), 0), 0u) << dir;
    EXPECT_TRUE(dir.ends_with("/Banks/scl/")) << dir;
    // 99 is a value saveData must overwrite, so a length left unset cannot pass as 0.
    std::size_t length = 99;
    EXPECT_EQ(holder.saveData("a.scl", &length), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(ScalaDataHolder, ReadsTheFixtureFile) {
    MicrotuningState tuning;
    ScalaDataHolder holder(&tuning);
    ASSERT_TRUE(holder.loadFile(std::string(ZELVO_TEST_DATA) + "/storage/just5.scl", 0, 1)) << holder.lastError();
    EXPECT_EQ(tuning.getEntries(), (std::vector<ScaleEntry>{ratio(16, 15), ratio(9, 8), ratio(6, 5), ratio(5, 4),
                                                             ratio(4, 3), cents(590.224), ratio(3, 2), ratio(8, 5),
                                                             ratio(5, 3), ratio(9, 5), ratio(15, 8), ratio(2, 1)}));
}

}  // namespace
