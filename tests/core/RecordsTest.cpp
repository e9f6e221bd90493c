/*
 * Pins down the values and text forms of the core record types: cleaned paths and their keys, a
 * limited weight, exact JSON text with its member order, tolerant reading of counters, table items
 * built from rows, and version comparison. Each test builds its own objects, so the tests can run
 * in any order. The one thing taken from outside is the theme lock, which its test releases again.
 */
#include "core/AIParams.h"
#include "core/AITokenInfo.h"
#include "core/PresetListItem.h"
#include "core/PresetRecord.h"
#include "core/ProgramConstants.h"
#include "core/TableItem.h"
#include "core/WorkspacePath.h"

#include "platform/kit/Base64.h"
#include "platform/kit/Json.h"
#include "platform/os/Mutex.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(WorkspacePath, StripsLeadingSlashesAndBuildsKeys) {
    EXPECT_EQ(WorkspacePath("//Basses/Soft", false).getRelativePath(), "Basses/Soft");
    // Only forward slashes are stripped; a leading backslash stays part of the path.
    EXPECT_EQ(WorkspacePath("\\Basses", false).getRelativePath(), "\\Basses");
    // The flag picks the prefix, :w: for false and :f: for true, so equal paths of the two kinds
    // get different keys.
    EXPECT_EQ(WorkspacePath("", false).getKey(), ":w:");
    EXPECT_EQ(WorkspacePath("Pads", true).getKey(), ":f:Pads");
    EXPECT_EQ(WorkspacePath("///", true).getRelativePath(), "");
}

TEST(AIParams, ValueConstructorLimitsTheWeight) {
    const struct {
        // NAN compares false with both bounds, so a clamp made only of comparisons could let it
        // through; it has to end at 0.
        double in, out;
    } cases[] = {{-5, 0}, {150, 100}, {NAN, 0}, {42.5, 42.5}, {0, 0}, {100, 100}};
    for (const auto& c : cases) {
        AIParams p(WorkspacePath("A", false), "n", "m", "c", 8, 1, 2, 3, 4, "timbre", "mode", c.in);
        EXPECT_EQ(p.weight, c.out) << c.in;
        EXPECT_EQ(p.timbre, "timbre");
        EXPECT_EQ(p.mode, "mode");
        EXPECT_EQ(p.version, "1.0");
        EXPECT_EQ(p.filename, "");
    }
}

TEST(AIParams, DefaultsAndSeeds) {
    AIParams a, b;
    EXPECT_EQ(a.presetCount, 16);
    EXPECT_EQ(a.weight, 50.0);
    EXPECT_EQ(a.version, "1.0");
    bool differ = false;
    // Two random sets of seeds may be equal by chance, so up to eight pairs are tried and the
    // first difference ends the loop.
    for (int i = 0; i < 8 && !differ; ++i) {
        AIParams x, y;
        for (int s : {x.seed0, x.seed1, x.seed2, x.seed3}) {
            EXPECT_GE(s, 0);
            EXPECT_LE(s, 255);
        }
        differ = x.seed0 != y.seed0 || x.seed1 != y.seed1 || x.seed2 != y.seed2 || x.seed3 != y.seed3;
    }
    EXPECT_TRUE(differ);
}

TEST(AIParams, RequestJsonMembersInOrder) {
    // The constructor takes the timbre before the mode, while the JSON text has the mode first.
    AIParams p(WorkspacePath("A", false), "net1", "model1", "corr", 4, 10, 20, 30, 40, "bright", "lead", 50.0);
    kit::JsonDocument json;
    p.toJson(json);
    // The hash is added after toJson, which is why it stands last in the text.
    json.updateString("workspace_hash", "w");
    EXPECT_EQ(json.emit(true),
              R"({"filename":"","version":"1.0","net":"net1","model":"model1","corrector":"corr","presetCount":4,)"
              R"("seed0":10,"seed1":20,"seed2":30,"seed3":40,"mode":"lead","timbre":"bright","weight":50,)"
              R"("workspace_hash":"w"})");
    // Six significant digits are kept, so 12.3456789 becomes 12.3457 and 50.0 is written as 50.
    p.weight = 12.3456789;
    kit::JsonDocument json2;
    p.toJson(json2);
    EXPECT_EQ(json2.stringOf("weight").value(), "12.3457");
}

TEST(AITokenInfo, ParsesCountersAndDefaults) {
    kit::JsonDocument json;
    ASSERT_TRUE(json.load(R"({"status":"active","presets_left":"12","presets_left_today":""})"));
    AITokenInfo info;
    info.parseJson(json);
    EXPECT_EQ(info.status, "active");
    // A counter may come as a string or a number: "12" gives 12, an empty string 0, and a missing
    // member leaves -1.
    EXPECT_EQ(info.presets_left, 12);
    EXPECT_EQ(info.presets_left_today, 0);
    EXPECT_EQ(info.pause_until_generation, -1);
    EXPECT_EQ(info.expiration_date, "");
    EXPECT_EQ(info.info_main_page, "");
    EXPECT_EQ(info.raw, R"({"status":"active","presets_left":"12","presets_left_today":""})");

    ASSERT_TRUE(json.load(R"({"status":null,"presets_left":7,"pause_until_generation":" 30s"})"));
    info.parseJson(json);
    EXPECT_EQ(info.status, "Not available");
    EXPECT_EQ(info.presets_left, 7);
    // The leading space and the trailing unit are skipped, so " 30s" reads as 30.
    EXPECT_EQ(info.pause_until_generation, 30);
    EXPECT_EQ(AITokenInfo().status, "Not available");
}

TEST(PresetLocation, JsonMembersInOrder) {
    PresetLocation none;
    EXPECT_EQ(none.toJson(), R"({"name":"","type":0,"index":0,"rel_path":"","filename":"","factory":false,"id":-1})");
    PresetLocation loc;
    loc.id = 5;
    loc.name = "Bass";
    loc.type = 2;
    loc.bankIndex = 3;
    loc.folderPath = "Old/Banks";
    loc.fileName = "a.zvk";
    loc.isFactory = true;
    // The favorite flag and dirId are set to show that they stay out of the JSON text.
    loc.isFavorite = true;
    loc.dirId = 9;
    EXPECT_EQ(loc.toJson(),
              R"({"name":"Bass","type":2,"index":3,"rel_path":"Old/Banks","filename":"a.zvk","factory":true,"id":5})");
}

TEST(TableItem, BuildersCopyTheRowAndTheCurrentFlag) {
    PresetListItem row;
    row.id = 3;
    row.name = "Keys";
    row.type = 1;
    row.isFavorite = true;
    row.isFactory = true;
    const TableItem a = TableItem::fromPresetListItem(row, 12, true);
    EXPECT_EQ(a.id, 3);
    EXPECT_EQ(a.name, "Keys");
    EXPECT_EQ(a.type, 1);
    // The last argument, true here, sets both isSelected and isLoaded.
    EXPECT_TRUE(a.isFavorite && a.isFactory && a.isSelected && a.isLoaded);
    EXPECT_EQ(a.dirId, 12);
    PresetRecord record;
    record.id = 4;
    record.dirId = 99;
    const TableItem b = TableItem::fromPresetRecord(record, 7, false);
    EXPECT_EQ(b.dirId, 7) << "the folder id comes from the argument";
    EXPECT_FALSE(b.isSelected || b.isLoaded);
}

TEST(ProgramConstants, VersionsAndIcon) {
    EXPECT_STREQ(versionWithBuild(), "1.5.21-5399");
    EXPECT_EQ(std::string(aiTokenBase), std::string(aiApiBase) + "token/");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(aiApiBase).rfind("https://", 0), 0u);
    EXPECT_EQ(std::string(aiApiBase).substr(std::string(aiApiBase).size() - 8), "/api/v1/");
    EXPECT_LT(compareVersions("1.5.10", reindexBelowVersion), 0);
    EXPECT_EQ(compareVersions("1.5.11", reindexBelowVersion), 0);
    EXPECT_GT(compareVersions(programVersion, reindexBelowVersion), 0);
    // Parts compare as numbers, 10 above 9; as text "1.10" would sort below "1.9".
    EXPECT_GT(compareVersions("1.10", "1.9"), 0);
    EXPECT_EQ(compareVersions("1.5", "1.5.0"), 0);
    const auto png = kit::base64Decode(placeholderIconPng);
    ASSERT_TRUE(png);
    // The 8 signature bytes and the 25 bytes of the IHDR chunk make 33, which keeps the reads at
    // offsets 16 to 25 in range.
    ASSERT_GE(png->size(), 33u);
    EXPECT_EQ(png->substr(1, 3), "PNG");
    // PNG stores its sizes with the high byte first; the uint8_t casts stop bytes above 127 from
    // being sign-extended.
    auto be32 = [&](size_t at) {
        return (uint8_t((*png)[at]) << 24) | (uint8_t((*png)[at + 1]) << 16) | (uint8_t((*png)[at + 2]) << 8) |
               uint8_t((*png)[at + 3]);
    };
    EXPECT_EQ(be32(16), 100u);  // width
    EXPECT_EQ(be32(20), 100u);  // height
    EXPECT_EQ((*png)[24], 8);   // bit depth
    EXPECT_EQ((*png)[25], 4);   // grey with alpha
    EXPECT_TRUE(themeLoadLock().tryLock());
    themeLoadLock().unlock();
}

}  // namespace
