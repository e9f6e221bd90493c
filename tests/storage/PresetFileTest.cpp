/*
 * Checks how a Preset is turned into JSON text, written to disk and read back, and what the reader
 * does with text that is damaged, unusual or no preset at all. The tests use a fixture that gives
 * each of them a new Bank, which supplies parameter names and defaults, and a temporary folder for
 * the files. Hand-made text goes through one helper that writes it to disk first, so the reader is
 * always entered through a real path. Many expected values are compared with the Bank's defaults,
 * because a parameter that is missing or unusable falls back to those.
 */
#include "core/ParameterIndexes.h"
#include "core/ParameterTable.h"
#include "platform/kit/NumberText.h"
#include "storage/Bank.h"
#include "storage/Preset.h"
#include "storage/PresetFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using zelvo::test::TempDir;
namespace fs = std::filesystem;

class PresetFileTest : public ::testing::Test {
protected:
    // The Bank must have run initPresets before a test asks it for names or defaults.
    void SetUp() override {
        bank = std::make_unique<Bank>();
        bank->initPresets();
    }
    // Stores the text in the temporary folder and loads it, with the reader's message going to the
    // fixture's error member. Calls with the default file name overwrite the same file, so only
    // the last text exists on disk. The file name matters where the preset's name is checked,
    // since the reader derives it from there.
    std::unique_ptr<Preset> readText(const std::string& text, const std::string& fileName = "p.zvp2") {
        const fs::path p = dir / fileName;
        zelvo::test::writeFile(p, text);
        return readPresetFile(p.string(), *bank, &error);
    }
    float defaultOf(const char* name) { return bank->getDefaultValue(parameterIndex(name)); }

    TempDir dir;
    std::unique_ptr<Bank> bank;
    std::string error;
};

// A preset whose values differ from the defaults everywhere, with values that need all six digits.
Preset makeDistinctPreset() {
    Preset p;
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int i = 0; i < 725; ++i) p.setParameter(i, u(rng));
    // The next two values are the ends of the allowed range, which the reader must accept and not
    // treat as out of range.
    p.setParameter(P::osc1_ctrlB, 1.0f);
    p.setParameter(P::osc1_phase, 0.0f);
    p.setParameter(P::osc1_wave, 0.00001234f);  // written in exponent form
    // Quotes, a backslash, a line break and multi-byte UTF-8 text have to survive JSON escaping
    // and unescaping.
    p.setAuthor("Ann \"Quote\" \\ Author");
    p.setVendor("Vendor");
    p.setBank("Bank One");
    p.setNotes("line 1\nline 2 \xc3\xa9");
    p.setIcon("iVBORw0KGgo=");
    p.setTags({"bass", "dark", "\xe2\x9c\x93"});
    p.setFavorite(1);
    return p;
}

TEST_F(PresetFileTest, WriteThenReadKeepsValuesAndMetadataButNotTheWheelsAndGlobalOffsets) {
    const Preset original = makeDistinctPreset();
    const std::string path = (dir / "Warm Pad.zvp2").string();
    ASSERT_TRUE(writePresetFile(path, original, *bank));

    auto back = readPresetFile(path, *bank, &error);
    ASSERT_TRUE(back);
    EXPECT_TRUE(error.empty());
    EXPECT_STREQ(back->getName(), "Warm Pad");
    EXPECT_EQ(back->getAuthor(), original.getAuthor());
    EXPECT_EQ(back->getVendor(), original.getVendor());
    EXPECT_EQ(back->getBank(), original.getBank());
    EXPECT_EQ(back->getNotes(), original.getNotes());
    EXPECT_EQ(back->getIcon(), original.getIcon());
    EXPECT_EQ(back->getTags(), original.getTags());
    EXPECT_EQ(back->isFavorite(), 0) << "the plain writer leaves favourite out";
    EXPECT_EQ(back->getSourceType(), 0);
    EXPECT_EQ(back->getParameterCount(), 725);
    for (int i = 0; i < 725; ++i) {
        // These three parameters are not written to the file, so reading yields the bank's
        // defaults although the original held random values.
        if (i == 720 || i == 723 || i == 724) {
            EXPECT_EQ(back->getParameters()[i], bank->getDefaultValue(i)) << i;
        } else {
            // The expected value takes the writer's own route, through text with six significant
            // digits, and so can be compared exactly. For example 0.1234567 becomes "0.123457",
            // which is about 3e-7 away and within the 1e-6 allowed below.
            const float six = std::strtof(doubleToText(original.getParameters()[i]).c_str(), nullptr);
            ASSERT_EQ(back->getParameters()[i], six) << i;
            ASSERT_NEAR(back->getParameters()[i], original.getParameters()[i], 1e-6f) << i;
        }
    }

    // Writing to the same path again must replace the earlier file, and this writer does store the
    // favourite mark.
    ASSERT_TRUE(writePresetFileWithFavorite(path, original, *bank));
    back = readPresetFile(path, *bank, &error);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->isFavorite(), 1);
}

TEST_F(PresetFileTest, TextHasTheFileFormsMemberOrderIndentationAndLineEnds) {
    Preset p;
    p.setAuthor("me");
    p.setParameter(P::mode, 0.5f);
    const std::string text = presetFileText(p, *bank, true);
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // that the text begins with exactly these lines.
    EXPECT_EQ(text.rfind("{\n  \"author\": \"me\",\n  \"vendor\": \"\",\n  \"bank\": \"\",\n  \"notes\": \"\",\n"
                         "  \"icon\": \"\",\n  \"favorite\": \"no\",\n  \"tags\": [],\n  \"parameters\": {\n"
                         "    \"mode\": 0.5,\n",
                         0),
              0u)
        << text.substr(0, 300);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(presetFileText(p, *bank, false).find("favorite"), std::string::npos);

    // 722 parameter members, in index order, without the pitch-bend wheel and the global offsets.
    std::size_t members = 0, last = 0;
    for (int i = 0; i < 725; ++i) {
        // The line break, indentation, both quotes and the colon are part of the search text, so a
        // name that is only the beginning of another name cannot match by mistake.
        const std::size_t at = text.find("\n    \"" + bank->getParameterName(i) + "\": ");
        if (i == 720 || i == 723 || i == 724) {
            EXPECT_EQ(at, std::string::npos) << i;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << i;
        // Each member must stand after the one before it, which proves index order without
        // comparing the whole text.
        EXPECT_GT(at, last) << i;
        last = at;
        ++members;
    }
    EXPECT_EQ(members, 722u);
}

TEST_F(PresetFileTest, ReadingRulesForDamagedOrUnusualMembers) {
    struct Case {
        const char* what;
        const char* json;
        // No valid parameter value lies below 0, so -2 is free to mean "the default", which is
        // only known once the bank exists.
        float osc1Type;    // expected value of osc1_type; < -1 means its default
        int favorite;
        std::size_t tags;
    };
    // Values outside 0..1 are not clamped: 1.5 gives the default, not 1, while exactly 1 is kept.
    // A number in quotes is converted, and text without a number counts as 0, unlike null, which
    // gives the default. Only the exact lower-case "yes" marks a favourite.
    const Case cases[] = {
        {"no parameters", R"({"author":"a"})", -2, 0, 0},
        {"value above 1", R"({"parameters":{"osc1_type":1.5}})", -2, 0, 0},
        {"negative value", R"({"parameters":{"osc1_type":-0.1}})", -2, 0, 0},
        {"exactly 1", R"({"parameters":{"osc1_type":1}})", 1.0f, 0, 0},
        {"number as text", R"({"parameters":{"osc1_type":"0.25"}})", 0.25f, 0, 0},
        {"unreadable text gives 0", R"({"parameters":{"osc1_type":"abc"}})", 0.0f, 0, 0},
        {"null value", R"({"parameters":{"osc1_type":null}})", -2, 0, 0},
        {"parameters not an object", R"({"parameters":[1,2,3]})", -2, 0, 0},
        {"capital Yes", R"({"favorite":"Yes"})", -2, 0, 0},
        {"yes", R"({"favorite":"yes"})", -2, 1, 0},
        {"eight tags keep five", R"({"tags":["a","b","c","d","e","f","g","h"]})", -2, 0, 5},
        {"tags not an array", R"({"tags":"bass"})", -2, 0, 0},
        {"unknown members ignored", R"({"zzz":{"x":1},"tags":["a","b"]})", -2, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = readText(c.json);
        ASSERT_TRUE(p);
        const float want = c.osc1Type < -1 ? defaultOf("osc1_type") : c.osc1Type;
        EXPECT_EQ(p->getParameters()[parameterIndex("osc1_type")], want);
        EXPECT_EQ(p->isFavorite(), c.favorite);
        EXPECT_EQ(p->getTags().size(), c.tags);
        // No case gives a value for mode, so damage in one member must not reach another
        // parameter.
        EXPECT_EQ(p->getParameters()[P::mode], bank->getDefaultValue(P::mode));
    }
    // Only texts are tags: numbers, objects, lists and nulls in the list are passed over, and do not
    // count towards the five.
    auto p = readText(R"({"tags":["a",2,{"k":true},null,[1],false,"b","c","d","e","f"]})");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->getTags(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST_F(PresetFileTest, ParametersInAnyOrderRepeatedOrUnknownReadAsAWrittenFile) {
    const Preset original = makeDistinctPreset();
    const std::string text = presetFileText(original, *bank, false);
    auto inOrder = readText(text);
    ASSERT_TRUE(inOrder);

    // The same members backwards, with unknown names and names the writer leaves out mixed in.
    const std::size_t open = text.find("\"parameters\": {") + 15;
    // The last closing brace ends the document, and the one before it ends the parameters object.
    // The 15 added above is the length of the search text, so open lies just behind the opening
    // brace.
    const std::size_t close = text.rfind('}', text.rfind('}') - 1);
    std::vector<std::string> members;
    // Cuts the object into members of the form "name": value, each from its opening quote to the
    // comma, line break or brace after its value. Behind the last member no quote is left, which
    // ends the loop.
    for (std::size_t at = open; at < close;) {
        const std::size_t start = text.find('"', at);
        if (start == std::string::npos || start > close) break;
        const std::size_t end = text.find_first_of(",\n}", text.find(':', start));
        members.push_back(text.substr(start, end - start));
        at = end + 1;
    }
    ASSERT_EQ(members.size(), 722u);
    // Starting with an unknown name lets each real member be added with a comma in front.
    std::string reversed = "{\"parameters\":{\"not_a_parameter\":0.5";
    // A second unknown name goes in after the 101st member, so that the reader has to pass over
    // one in the middle as well.
    for (auto it = members.rbegin(); it != members.rend(); ++it) reversed += "," + *it + (it == members.rbegin() + 100 ? ",\"unknown\":1" : "");
    auto backwards = readText(reversed + "}}");
    ASSERT_TRUE(backwards);
    for (int i = 0; i < 725; ++i) ASSERT_EQ(backwards->getParameters()[i], inOrder->getParameters()[i]) << i;

    // A repeated name: its last value counts, also when that value is null or outside 0..1.
    const int osc = parameterIndex("osc1_type");
    // An unusable last value does not bring back the earlier one: 0.25 followed by null or 7 gives
    // the default, not 0.25.
    const struct {
        const char* members;
        float want;   // < -1: the default
    } repeats[] = {
        {R"("osc1_type":0.25,"mode":0.5,"osc1_type":0.75)", 0.75f},
        {R"("osc1_type":0.25,"osc1_type":null)", -2},
        {R"("osc1_type":0.25,"osc1_type":7)", -2},
        {R"("osc1_type":0.25,"osc1_type":"0.5")", 0.5f},
    };
    for (const auto& r : repeats) {
        auto p = readText(std::string("{\"parameters\":{") + r.members + "}}");
        ASSERT_TRUE(p) << r.members;
        EXPECT_EQ(p->getParameters()[osc], r.want < -1 ? defaultOf("osc1_type") : r.want) << r.members;
    }
}

TEST_F(PresetFileTest, NumbersReadAsTheFloatOfTheirShortestText) {
    // The reader takes the float of a number's shortest decimal text. For a number exactly half-way
    // between two floats that text is not the number itself, and rounding the number directly would
    // pick the even neighbour instead.
    const struct {
        const char* text;
        float want;
    } cases[] = {
        {"0.1", 0.1f},
        {"0.123457", 0.123457f},
        {"1e-05", 1e-05f},
        {"0.50000002980232238769531250", std::nextafter(0.5f, 1.0f)},   // 0.5 + 2^-25, text 0.5000000298023224
        {"1e-50", 0.0f},
        {"-0.0", -0.0f},
        {"1", 1.0f},
    };
    const int osc = parameterIndex("osc1_type");
    // Floats just above 0.5 are 2^-24 apart, so 0.5 + 2^-25 is a tie that direct rounding would
    // settle as 0.5. Its shortest text, 0.5000000298023224, lies slightly above the tie and
    // therefore gives the next float up. The value 1e-50 is too small for a float and becomes 0.
    for (const auto& c : cases) {
        auto p = readText(std::string("{\"parameters\":{\"osc1_type\":") + c.text + "}}");
        ASSERT_TRUE(p) << c.text;
        EXPECT_EQ(p->getParameters()[osc], c.want) << c.text;
    }
}

TEST_F(PresetFileTest, MetadataOnlyReadingAcceptsTheSameFilesAndLeavesParametersAtDefaults) {
    const std::string written = presetFileText(makeDistinctPreset(), *bank, true);
    // Replaces the first character of mode's value, 8 characters behind the start of its name, so
    // that the text is no longer valid JSON. It works on a copy, as the intact text is needed too.
    const std::string brokenParameter = std::string(written).replace(written.find("\"mode\": ") + 8, 1, "x");
    const std::string texts[] = {
        written,
        brokenParameter,
        R"({"author":"a","parameters":{"mode":[1,{"x":2}]},"tags":["t"],"favorite":"yes"})",
        R"({"parameters":"not an object","author":"b"})",
        R"({"author":"c","parameters":{"mode":0.5},"parameters":{"mode":)",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 60));
        const fs::path path = dir / "p.zvp2";
        zelvo::test::writeFile(path, text);
        std::string fullError, metadataError;
        auto full = readPresetFile(path.string(), *bank, &fullError);
        auto metadata = readPresetFile(path.string(), *bank, &metadataError, PresetFileParts::metadataOnly);
        // Skipping the parameters must not make the reader more lenient: both ways accept or
        // refuse the same file, with the same message.
        ASSERT_EQ(bool(full), bool(metadata));
        EXPECT_EQ(fullError, metadataError);
        if (!full) continue;
        EXPECT_EQ(metadata->getAuthor(), full->getAuthor());
        EXPECT_EQ(metadata->getTags(), full->getTags());
        EXPECT_EQ(metadata->isFavorite(), full->isFavorite());
        EXPECT_EQ(metadata->getNotes(), full->getNotes());
        // Even where the file holds other values, metadata-only reading leaves the bank's defaults
        // in place.
        for (int i = 0; i < 725; ++i) ASSERT_EQ(metadata->getParameters()[i], bank->getDefaultValue(i)) << i;
    }
}

TEST_F(PresetFileTest, NameComesFromTheFileNameCutTo24Bytes) {
    auto p = readText("{}", "abcdefghijklmnopqrstuvwxyz0123.zvp2");
    ASSERT_TRUE(p);
    EXPECT_STREQ(p->getName(), "abcdefghijklmnopqrstuvwx");
    // Only the last extension is removed, so a dot inside the name stays.
    p = readText("{}", "Lead.v2.zvp2");
    ASSERT_TRUE(p);
    EXPECT_STREQ(p->getName(), "Lead.v2");
}

TEST_F(PresetFileTest, FilesThatAreNoPresetAreRefusedWithTheErrorText) {
    const Preset original = makeDistinctPreset();
    const std::string good = presetFileText(original, *bank, false);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The binary case passes its length of 6, because its first byte is zero and would otherwise
    // end the string. The oversized case is well-formed JSON and exceeds the limit by the 12
    // characters around its text, so only its size can be the reason for refusing it.
    const Case cases[] = {
        {"empty file", ""},
        {"not JSON", "this is not json"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"JSON array", "[1,2]"},
        {"JSON string", "\"text\""},
        {"binary", std::string("\0\x01\x02zvk", 6)},
        {"larger than 4 MiB", "{\"notes\":\"" + std::string(kMaxPresetFileBytes, 'x') + "\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reader appends to the message, so text left from the previous case would break the
        // comparison.
        error.clear();
        EXPECT_FALSE(readText(c.bytes));
        EXPECT_EQ(error, "Error loading preset");
    }
    error = "earlier. ";
    EXPECT_FALSE(readPresetFile((dir / "missing.zvp2").string(), *bank, &error));
    EXPECT_EQ(error, "earlier. Error loading preset");
}

TEST_F(PresetFileTest, HandWrittenFixtureLoads) {
    auto p = readPresetFile(std::string(ZELVO_TEST_DATA) + "/storage/Glass Keys.zvp2", *bank, &error);
    ASSERT_TRUE(p);
    EXPECT_STREQ(p->getName(), "Glass Keys");
    EXPECT_EQ(p->getAuthor(), "Test Author");
    EXPECT_EQ(p->getTags(), (std::vector<std::string>{"keys", "bright"}));
    EXPECT_EQ(p->isFavorite(), 1);
    EXPECT_EQ(p->getParameters()[parameterIndex("osc1_type")], 0.5f);
    EXPECT_EQ(p->getParameters()[parameterIndex("osc2_type")], defaultOf("osc2_type")) << "out of range";
    EXPECT_EQ(p->getParameters()[parameterIndex("mode")], defaultOf("mode")) << "missing";
}

TEST_F(PresetFileTest, AFailedWriteLeavesNoFileAndTheOldFileWhole) {
    const Preset original = makeDistinctPreset();
    // The writer reports failure for a missing parent folder and does not create it.
    EXPECT_FALSE(writePresetFile((dir / "no such folder" / "a.zvp2").string(), original, *bank));
    EXPECT_FALSE(fs::exists(dir / "no such folder"));

    const fs::path target = dir / "keep.zvp2";
    zelvo::test::writeFile(target, "old");
    // A folder where the file should go cannot be replaced by a file.
    fs::create_directory(dir / "taken.zvp2");
    EXPECT_FALSE(writePresetFile((dir / "taken.zvp2").string(), original, *bank));
    EXPECT_TRUE(fs::is_directory(dir / "taken.zvp2"));
    EXPECT_EQ(zelvo::test::readFile(target), "old");
    // Any other entry, such as a partly written temporary file, would mean that a failed write did
    // not clean up.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_TRUE(entry.path().filename() == "keep.zvp2" || entry.path().filename() == "taken.zvp2")
            << "left behind: " << entry.path();
}

}  // namespace
