/*
 * Exercises the life of a settings object against real files in a scratch user folder: reading,
 * limiting, saving, converting older files and the background sale check. Tests usually write a
 * file, call load(true) on a Config, then look at its public fields or parse what save() left on
 * disk. The parameter defaults provider, the sale service and the network switch are shared by the
 * whole process, so the fixture sets or clears them around each test. In the sale tests a fake
 * service must be installed before load(), because load() is what starts the check thread. That
 * thread can be held at a gate, waited for, or interrupted by destroying its Config.
 */
#include "core/Config.h"
#include "core/DataFolders.h"
#include "core/ParameterTable.h"
#include "core/SaleNoticeService.h"
#include "core/SalesCheckThread.h"

#include "platform/kit/Base64.h"
#include "platform/kit/Deflate.h"
#include "platform/kit/Files.h"
#include "platform/kit/Json.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include "platform/kit/HttpClient.h"
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>
#include <thread>

extern "C" void zelvo_refuse_next_thread_start();
extern "C" void zelvo_refuse_nothing();

namespace fs = std::filesystem;
using zelvo::test::readFile;
using zelvo::test::UserDataScope;
using zelvo::test::writeFile;

namespace {

// Every test runs in a scratch user folder with known parameter defaults and no online service.
class ConfigTest : public ::testing::Test {
protected:
    // The sale check's service is a fake here, so these tests may let the check start.
    void SetUp() override {
        // The provider is a plain function without an object, which is why defaults() is static.
        // It replaces the parameter table's own initial values until TearDown removes it.
        Config::setDefaultValuesProvider(&defaults);
        kit::setNetworkAccess(true);
    }
    void TearDown() override {
        Config::setDefaultValuesProvider(nullptr);
        // The fakes are locals of the test bodies and are already destroyed here, so the global
        // pointer must not outlive the test.
        setSaleNoticeService(nullptr);
        // Loading a file with "network_access": false switches the network off for the whole
        // process; without this reset later tests would inherit it.
        kit::setNetworkAccess(true);
    }
    static void defaults(float* values, int count) {
        // Each index gets its own value, so a shifted or misplaced preset value shows up. Index 0
        // gives 0.25 and index 724 gives 0.25 + 0.362 = 0.612.
        for (int k = 0; k < count; ++k) values[k] = 0.25f + 0.0005f * static_cast<float>(k);
    }
    // Repeats the formula of defaults() for the expectations; the two must be changed together.
    static float defaultOf(int k) { return 0.25f + 0.0005f * static_cast<float>(k); }

    fs::path folder() const { return scope.appData() / "TovlinDarir"; }
    fs::path configFile() const { return folder() / "zelvo_config.json"; }
    // Writes a configuration file that carries a recent check time (so no sale check starts) plus `body`.
    void writeConfig(const std::string& body) {
        // The folder does not exist in a fresh scratch area, and writing a file would not create
        // it.
        fs::create_directories(folder());
        const std::string recent = std::to_string(static_cast<long long>(std::time(nullptr)));
        // The comma is added only when there is a body, since a trailing comma would make the JSON
        // invalid.
        writeFile(configFile(), "{\"sale_check_time\":" + recent + (body.empty() ? "" : "," + body) + "}");
    }
    // Builds a "params" text in the stored form: the raw 4-byte floats, deflated, then base64. One
    // hundred floats become 400 bytes before compression, so a test can store fewer values than
    // the full 725.
    static std::string packedFloats(const std::vector<float>& values) {
        std::string bytes(values.size() * 4, '\0');
        std::memcpy(bytes.data(), values.data(), bytes.size());  // the test machine is little-endian
        return kit::base64Encode(kit::deflateRaw(bytes));
    }

    // As a fixture member it exists before SetUp and is destroyed after TearDown, so every test
    // starts with its own empty user folder.
    UserDataScope scope;
};

TEST_F(ConfigTest, NewUserGetsAFileWithEveryKeyInOrder) {
    Config config;
    // Checked before load(), because the cache folder has to exist as soon as the object does.
    EXPECT_TRUE(fs::is_directory(scope.localAppData() / "Caches/TovlinDarir/Zelvo")) << "made by the constructor";
    EXPECT_EQ(config.cacheFilePath, getCacheFolder() + "4F1A9C3E07B5D2861EC4A0B79F3D5E28.dat");
    ASSERT_TRUE(config.load(true));
    EXPECT_EQ(config.saleCheckThread, nullptr) << "no file was read, so no sale check starts";
    EXPECT_EQ(config.workspaceDir, getDefaultWorkspaceFolder());

    const std::string text = readFile(configFile());
    // The file is expected with bare line feeds and without a UTF-8 byte order mark, whose three
    // bytes the next line looks for.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
    // The ordered variant keeps the keys as they stand in the file. The plain json type sorts them
    // by name and would hide a change of order.
    const auto json = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"gui_scale_index", "show_perf_panel", "theme_id", "expand_factory",
                                              "workspace_dir", "default_author", "default_vendor",
                                              "confirm_saving_changes", "save_changes_wo_confirm",
                                              "apply_init_to_current", "convert_legacy_on_import", "sale_check_time",
                                              "sale_end_time", "default_preset", "ai"}));
    std::vector<std::string> aiKeys;
    for (auto it = json["ai"].begin(); it != json["ai"].end(); ++it) aiKeys.push_back(it.key());
    EXPECT_EQ(aiKeys, (std::vector<std::string>{"net", "model", "corrector", "presetCount", "s0", "s1", "s2", "s3",
                                                "mode", "timbre", "weight"}));
    EXPECT_EQ(json["gui_scale_index"], 1);
    EXPECT_EQ(json["show_perf_panel"], 1);
    EXPECT_EQ(json["theme_id"], 0);
    EXPECT_EQ(json["expand_factory"], -1);
    EXPECT_EQ(json["workspace_dir"], "") << "the default folder is not saved";
    EXPECT_EQ(json["confirm_saving_changes"], false);
    EXPECT_EQ(json["apply_init_to_current"], 1);
    EXPECT_EQ(json["convert_legacy_on_import"], 1);
    EXPECT_EQ(json["sale_check_time"], 0);
    EXPECT_EQ(json["sale_end_time"], "");
    EXPECT_EQ(json["default_preset"]["name"], "");
    EXPECT_EQ(json["ai"]["presetCount"], 16);
    EXPECT_EQ(json["ai"].dump(), json["ai"].dump());
    // This looks at the text because a JSON comparison treats 50 and 50.0 as equal. The line feed
    // right after the number also shows that no comma follows, so weight is the last key of its
    // object.
    EXPECT_NE(text.find("\"weight\": 50\n"), std::string::npos) << "weight written as the number 50";

    // The default preset is the 725 parameter defaults, deflated and in base64.
    const auto bytes = kit::inflateRaw(*kit::base64Decode(json["default_preset"]["params"].get<std::string>()));
    ASSERT_TRUE(bytes);
    // 725 parameters of 4 bytes each make 2900 bytes. The size must be asserted before the copy
    // below, which reads exactly that many.
    ASSERT_EQ(bytes->size(), 2900u);
    float v[725];
    std::memcpy(v, bytes->data(), 2900);
    EXPECT_FLOAT_EQ(v[0], defaultOf(0));
    EXPECT_FLOAT_EQ(v[724], defaultOf(724));
}

TEST_F(ConfigTest, SettingsRoundTripThroughTheFile) {
    {
        // The writing Config lives in its own scope, so the one created after it can get the
        // values only from the file.
        Config config;
        config.load(true);
        config.guiScaleIndex = 3;
        config.themeId = 4;
        config.showPerfPanel = 0;
        config.expandFactory = 1;
        config.workspaceDir = "/data/Bänke";
        config.defaultAuthor = "Åsa";
        config.saveChangesWithoutConfirm = true;
        config.applyInitToCurrent = 0;
        config.convertLegacyOnImport = 0;
        // A current time keeps the second load from finding the check due, which the last
        // expectation of this test relies on.
        config.saleCheckTime = std::time(nullptr);
        config.saleEndText = "1700000000|ab12";
        std::vector<float> values(725);
        // Spreads the values evenly from 0 to 1; index 362 becomes 362 / 724 = 0.5, the one
        // sampled after reloading.
        for (int k = 0; k < 725; ++k) values[k] = k / 724.0f;
        config.setDefaultPreset("My Default", values.data());
        // The constructor takes timbre before mode, whereas the file lists mode before timbre.
        // "warm" must therefore come back as the timbre and "pad" as the mode. The 255 is the top
        // of the seed range.
        AIParams ai(WorkspacePath("AI", false), "v2", "m", "c", 8, 1, 2, 3, 255, "warm", "pad", 37.5);
        config.setAiParams(ai);
        ASSERT_TRUE(config.save());
    }
    Config config;
    ASSERT_TRUE(config.load(true));
    EXPECT_EQ(config.guiScaleIndex, 3);
    EXPECT_EQ(config.themeId, 4);
    EXPECT_EQ(config.showPerfPanel, 0);
    EXPECT_EQ(config.expandFactory, 1);
    EXPECT_EQ(config.workspaceDir, "/data/Bänke");
    EXPECT_EQ(config.defaultAuthor, "Åsa");
    EXPECT_TRUE(config.saveChangesWithoutConfirm);
    EXPECT_EQ(config.applyInitToCurrent, 0);
    EXPECT_EQ(config.convertLegacyOnImport, 0);
    EXPECT_EQ(config.saleEndText, "1700000000|ab12");
    // The signed text is kept as it is, but the time is taken from it only after a service has
    // verified it. With no service installed it stays -1.
    EXPECT_EQ(config.saleEndTime, -1) << "no verifier installed";
    EXPECT_EQ(config.getDefaultPresetName(), "My Default");
    EXPECT_FLOAT_EQ(config.defaultPresetValues[362], 362 / 724.0f);
    const AIParams ai = config.getAiParams();
    EXPECT_EQ(ai.net, "v2");
    EXPECT_EQ(ai.timbre, "warm");
    EXPECT_EQ(ai.mode, "pad");
    EXPECT_EQ(ai.presetCount, 8);
    EXPECT_EQ(ai.seed3, 255);
    EXPECT_EQ(ai.weight, 37.5);
    EXPECT_EQ(config.saleCheckThread, nullptr);
}

TEST_F(ConfigTest, ValuesAreLimitedWhenRead) {
    // Each row gives a JSON body and the four values expected after reading. An out-of-range
    // number is not moved to the nearest limit but replaced by a fixed fallback: scale 7 and scale
    // -1 both become 0, panel 2 becomes 1, theme 5 becomes 0 and expansion 2 becomes -1. The last
    // row has a number too large for an int, a number given as text, which is accepted as 3, and
    // two missing keys, which read as 0.
    struct Case {
        const char* body;
        int scale, panel, theme, expand;
    } cases[] = {
        {R"("gui_scale_index":7,"show_perf_panel":-1,"theme_id":5,"expand_factory":2)", 0, 1, 0, -1},
        {R"("gui_scale_index":-1,"show_perf_panel":2,"theme_id":-3,"expand_factory":-2)", 0, 1, 0, -1},
        {R"("gui_scale_index":5,"show_perf_panel":0,"theme_id":4,"expand_factory":-1)", 5, 0, 4, -1},
        {R"("gui_scale_index":99999999999,"theme_id":"3")", 0, 0, 3, 0},
    };
    for (const auto& c : cases) {
        // Each row replaces the file and uses a new Config, so no value can carry over from the
        // row before.
        writeConfig(c.body);
        Config config;
        config.load(true);
        EXPECT_EQ(config.guiScaleIndex, c.scale) << c.body;
        EXPECT_EQ(config.showPerfPanel, c.panel) << c.body;
        EXPECT_EQ(config.themeId, c.theme) << c.body;
        EXPECT_EQ(config.expandFactory, c.expand) << c.body;
    }
}

TEST_F(ConfigTest, FlagsAndAiSettingsFollowTheReadingRules) {
    writeConfig(R"("confirm_saving_changes":true,"save_changes_wo_confirm":true,"ai":{"s0":300,"s1":-4,"s2":7})");
    Config config;
    config.load(true);
    // Both flags are true in the file, and saving without confirmation wins: the confirm flag is
    // dropped on reading.
    EXPECT_FALSE(config.confirmSavingChanges);
    EXPECT_TRUE(config.saveChangesWithoutConfirm);
    EXPECT_EQ(config.applyInitToCurrent, 1) << "missing reads as 1";
    EXPECT_EQ(config.convertLegacyOnImport, 1) << "missing reads as 1";
    // Seeds, unlike the scale or theme, move to the nearest limit of 0 to 255: 300 becomes 255 and
    // -4 becomes 0.
    EXPECT_EQ(config.aiParams.seed0, 255);
    EXPECT_EQ(config.aiParams.seed1, 0);
    EXPECT_EQ(config.aiParams.seed2, 7);
    EXPECT_EQ(config.aiParams.seed3, 0);
    EXPECT_EQ(config.aiParams.presetCount, 0) << "missing integer reads as 0";
    EXPECT_EQ(config.aiParams.weight, 50.0) << "missing weight";

    // Weights are held within 0 to 100 and may be fractions or numeric text. Text without a number
    // gives 0, which differs from a missing weight, read as 50.
    const std::pair<const char*, double> weights[] = {{"250", 100}, {"-3", 0}, {"\"\"", 0}, {"\"abc\"", 0},
                                                     {"12.5", 12.5}, {"\"33\"", 33}};
    for (auto [text, expected] : weights) {
        writeConfig(std::string(R"("apply_init_to_current":5,"convert_legacy_on_import":0,"ai":{"weight":)") + text + "}");
        Config c;
        c.load(true);
        EXPECT_EQ(c.aiParams.weight, expected) << text;
        // The stored 5 counts as set and is normalised to 1, so code that compares with 1 keeps
        // working.
        EXPECT_EQ(c.applyInitToCurrent, 1);
        EXPECT_EQ(c.convertLegacyOnImport, 0);
    }
}

TEST_F(ConfigTest, DefaultPresetIsReadPartiallyAndFilledFromParameterDefaults) {
    std::vector<float> hundred(100, 0.75f);
    // Index 50 lies inside the stored range, so it tests the handling of a single bad value and
    // not that of a short list.
    hundred[50] = NAN;
    writeConfig(R"("default_preset":{"name":"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123","params":")" + packedFloats(hundred) + "\"}");
    Config config;
    // A marker that differs from both the stored 0.75 and the defaults, so the source of each
    // value can be told afterwards.
    config.defaultPresetValues.fill(0.125f);
    config.load(true);
    EXPECT_EQ(config.getDefaultPresetName(), "ABCDEFGHIJKLMNOPQRSTUVWX") << "cut to 24 characters";
    EXPECT_EQ(config.defaultPresetValues[0], 0.75f);
    EXPECT_EQ(config.defaultPresetValues[99], 0.75f);
    // The bad value is replaced by the default for its own index, 0.25 + 0.0005 * 50 = 0.275, and
    // not by the 0.125 held before the load.
    EXPECT_EQ(config.defaultPresetValues[50], defaultOf(50)) << "a value that is not a number is not taken";
    EXPECT_EQ(config.defaultPresetValues[100], 0.125f) << "values beyond the stored ones keep what they held";

    // A multi-byte name is cut by characters, never inside one.
    writeConfig(R"("default_preset":{"name":"ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ","params":")" + packedFloats({0.5f}) + "\"}");
    // Each letter here takes two bytes in UTF-8, so a limit of 24 bytes would leave only 12 of
    // them.
    config.load(true);
    EXPECT_EQ(config.getDefaultPresetName(), "ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ");

    // Four ways for the stored preset to be unusable as a whole. All are treated alike: every
    // value falls back to its parameter default, while the name already held stays.
    const char* broken[] = {
        R"("default_preset":{"name":"X","params":"not base64!"})",
        R"("default_preset":{"name":"X","params":"AAAA"})",  // base64, but not deflate
        R"("default_preset":{"name":"X"})",                  // no params
        R"("default_preset":{"params":"AAAA"})",             // no name
    };
    for (const char* body : broken) {
        writeConfig(body);
        Config c;
        // Marker contents set before the load show the two outcomes apart: 0.9 must vanish from
        // the values and "kept" must survive as the name.
        c.defaultPresetValues.fill(0.9f);
        c.defaultPresetName = "kept";
        c.load(true);
        for (int k : {0, 300, 724}) EXPECT_EQ(c.defaultPresetValues[k], defaultOf(k)) << body;
        EXPECT_EQ(c.getDefaultPresetName(), "kept") << body;
    }
}

TEST_F(ConfigTest, WithoutAProviderTheDefaultsAreTheParameterTablesInitialValues) {
    // Undoes what SetUp installed, so the fallback has to come from the parameter table itself.
    Config::setDefaultValuesProvider(nullptr);
    writeConfig(R"("default_preset":{"name":"X","params":"corrupt"})");
    Config config;
    config.load(true);
    int nonZero = 0;
    for (int k = 0; k < Config::kParameterCount; ++k) {
        EXPECT_EQ(config.defaultPresetValues[k], parameterDefinition(k).initialValue()) << k;
        // Counts the values other than zero, because the comparison above would also pass if the
        // table and the preset were both all zeros.
        nonZero += config.defaultPresetValues[k] != 0.0f;
    }
    EXPECT_GT(nonZero, 0) << "a corrupt default preset does not come back as zeros";
}

TEST_F(ConfigTest, UnchangedFileIsNotReadAgainButAnotherWriterIsSeen) {
    writeConfig(R"("theme_id":1)");
    // Two objects on one file stand for two running instances of the program.
    Config mine, theirs;
    ASSERT_TRUE(mine.load(true));
    // load(true) reads regardless, while load(false) reads only if the file differs from what this
    // object last read or wrote. Its result tells whether a read took place.
    EXPECT_FALSE(mine.load(false));
    mine.themeId = 3;  // an unsaved change survives a skipped load
    EXPECT_FALSE(mine.load(false));
    EXPECT_EQ(mine.themeId, 3);

    // Another instance saves within the same second: the change must still be noticed.
    theirs.load(true);
    theirs.themeId = 2;
    theirs.defaultAuthor = "other";
    ASSERT_TRUE(theirs.save());
    // The re-read takes the other instance's settings whole, so the unsaved themeId of 3 gives way
    // to the 2 on disk.
    EXPECT_TRUE(mine.load(false));
    EXPECT_EQ(mine.themeId, 2);
    EXPECT_EQ(mine.defaultAuthor, "other");
    EXPECT_FALSE(mine.load(false));
    // Our own save does not count as a change to re-read.
    mine.save();
    // Saving has to record the state of the file just written; otherwise each save would be
    // followed by a needless reload.
    EXPECT_FALSE(mine.load(false));
}

TEST_F(ConfigTest, CorruptFileKeepsSettingsAndIsNotLostSilently) {
    const std::string corrupt = "{\"theme_id\": 3, \"gui_scale_index\": ";
    fs::create_directories(folder());
    writeFile(configFile(), corrupt);
    Config config;
    // The result is true although nothing usable was read. Callers learn of the damage from
    // lastError, and the fields keep their starting values.
    EXPECT_TRUE(config.load(true));
    EXPECT_EQ(config.themeId, 0);
    EXPECT_EQ(config.guiScaleIndex, 1);
    EXPECT_EQ(config.workspaceDir, getDefaultWorkspaceFolder());
    EXPECT_NE(config.lastError.find("not valid JSON"), std::string::npos) << config.lastError;
    EXPECT_EQ(readFile(configFile()), corrupt) << "loading never rewrites the user's file";
    // The damaged text is copied aside before any save can overwrite it, so the user can still
    // recover settings by hand.
    EXPECT_EQ(readFile(folder() / "zelvo_config.json.corrupt"), corrupt);

    // A JSON text that is not an object is as unusable.
    writeFile(configFile(), "[1,2,3]");
    Config other;
    // This load sets its own bad text aside under the same name, replacing the earlier copy. That
    // is why the final expectation finds "[1,2,3]" there.
    other.load(true);
    EXPECT_FALSE(other.lastError.empty());
    EXPECT_EQ(other.themeId, 0);

    // The next save replaces the file with a valid one; the copy stays.
    config.themeId = 2;
    ASSERT_TRUE(config.save());
    EXPECT_TRUE(nlohmann::json::accept(readFile(configFile())));
    EXPECT_EQ(readFile(folder() / "zelvo_config.json.corrupt"), "[1,2,3]");
}

TEST_F(ConfigTest, UnwritableFolderGivesAClearResult) {
    // A file where the user data folder should be: nothing can be created or written below it.
    writeFile(folder(), "in the way");
    Config config;
    EXPECT_TRUE(config.load(true));
    EXPECT_FALSE(config.lastError.empty());
    EXPECT_FALSE(config.save());
    EXPECT_FALSE(config.lastError.empty());
    EXPECT_EQ(readFile(folder()), "in the way");
    // Even when nothing can be stored, the object must be left with a usable workspace path.
    EXPECT_EQ(config.workspaceDir, getDefaultWorkspaceFolder());

    // Saving has to report the failure also when no load() came before it.
    Config neverLoaded;
    EXPECT_FALSE(neverLoaded.save());
}

// Layout of the legacy settings files: int32 version, scale, panel, theme, expansion, then the path.
std::string legacy(int version, int scale, int panel, int theme, int expand, const std::string& path) {
    // Five 4-byte integers fill the 20-byte header, and the path begins at offset 20.
    std::string bytes(20, '\0');
    const int words[] = {version, scale, panel, theme, expand};
    std::memcpy(bytes.data(), words, 20);
    // The NUL is added as a string of its own, because a literal that starts with one would be
    // taken as empty. The bytes after it check that the path ends at the NUL and not at the end of
    // the file.
    return bytes + path + std::string(1, '\0') + "garbage after the NUL";
}

TEST_F(ConfigTest, LegacyFilesAreConvertedOnce) {
    fs::create_directories(folder());
    writeFile(folder() / "zelvo.cfg", legacy(2, 3, 0, 2, 1, "C:\\Presets\\Old"));
    writeFile(folder() / "zelvo3.cfg", legacy(2, 9, 1, 3, 0, "D:\\Newer"));  // later file wins; scale 9 limited to 0
    {
        Config config;
        // With no JSON file present, load() reads the old files and writes the result as JSON at
        // once, without a call to save().
        ASSERT_TRUE(config.load(true));
        EXPECT_EQ(config.guiScaleIndex, 0);
        EXPECT_EQ(config.showPerfPanel, 1);
        EXPECT_EQ(config.themeId, 3);
        EXPECT_EQ(config.expandFactory, 0);
        EXPECT_EQ(config.workspaceDir, "D:\\Newer");
    }
    // JSON escapes each backslash, so the single one in the path appears doubled in the file. The
    // C++ literal doubles both again.
    EXPECT_NE(readFile(configFile()).find("\"workspace_dir\": \"D:\\\\Newer\""), std::string::npos);

    // With the JSON file in place the old files are not read again.
    writeFile(folder() / "zelvo3.cfg", legacy(2, 2, 0, 1, 1, "E:\\Ignored"));
    Config again;
    again.load(true);
    EXPECT_EQ(again.workspaceDir, "D:\\Newer");
    EXPECT_EQ(again.themeId, 3);
}

TEST_F(ConfigTest, TruncatedAndForeignLegacyFiles) {
    // Fields are taken one by one as far as the bytes reach. Twelve bytes hold version, scale and
    // panel, so scale 2 and panel 0 are used while theme and expansion keep their defaults. Three
    // bytes do not even hold the version. In the last row the cut at 20 + 1500 = 1520 bytes
    // removes the NUL, and the path is limited to 1023 characters.
    struct Case {
        const char* name;
        std::string bytes;
        int scale, panel, theme, expand;
        std::string workspace;  // empty: the default workspace folder
    } cases[] = {
        {"twelve bytes", legacy(2, 2, 0, 4, 1, "X").substr(0, 12), 2, 0, 0, -1, ""},
        {"three bytes", std::string("\x02\x00\x00", 3), 1, 1, 0, -1, ""},
        {"empty", std::string(), 1, 1, 0, -1, ""},
        {"version 1 takes only the path", legacy(1, 2, 0, 4, 1, "P:\\Path"), 1, 1, 0, -1, "P:\\Path"},
        {"limited", legacy(2, -1, 7, 9, -5, ""), 0, 1, 0, -1, ""},
        {"path without NUL", legacy(2, 2, 1, 1, 0, std::string(1500, 'p')).substr(0, 1520), 2, 1, 1, 0,
         std::string(1023, 'p')},
    };
    for (const auto& c : cases) {
        // A separate user folder for each row, since the JSON file written by one conversion would
        // keep the next old file from being read.
        UserDataScope own;
        const fs::path dir = own.appData() / "TovlinDarir";
        fs::create_directories(dir);
        writeFile(dir / "zelvo.cfg", c.bytes);
        Config config;
        ASSERT_TRUE(config.load(true)) << c.name;
        EXPECT_EQ(config.guiScaleIndex, c.scale) << c.name;
        EXPECT_EQ(config.showPerfPanel, c.panel) << c.name;
        EXPECT_EQ(config.themeId, c.theme) << c.name;
        EXPECT_EQ(config.expandFactory, c.expand) << c.name;
        EXPECT_EQ(config.workspaceDir, c.workspace.empty() ? getDefaultWorkspaceFolder() : c.workspace) << c.name;
        EXPECT_TRUE(fs::exists(dir / "zelvo_config.json")) << c.name;
    }
}

// A stand-in for the online services: a controllable download and a signature check that accepts a text
// whose signature part is "good".
class FakeSaleService : public SaleNoticeService {
public:
    // Runs on the check thread. The count goes up before any blocking, so a test can wait for it
    // to know that the download has begun. After a cancellation it still returns the served text
    // and result, leaving it to the caller to discard them.
    bool downloadSaleNotice(std::string& body, const std::function<bool()>& cancelled) override {
        ++downloads;
        if (blockUntilCancelled)
            while (!cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        body = served;
        return ok;
    }
    bool verifySaleNotice(const std::string& text, std::string& payload) override { return check(text, payload); }
    bool verifyConfigValue(const std::string& text, std::string& payload) override { return check(text, payload); }
    // Waiting here holds the check before its first step, which gives a test time to change the
    // Config or the file at a known point.
    std::chrono::milliseconds initialDelay(int) override {
        if (gate) gate->wait();
        return delay;
    }

    // Splits at the first bar and accepts only the signature "good": "1900000000|good" adds
    // "1900000000" to the payload. On failure the payload is left as it was.
    static bool check(const std::string& text, std::string& payload) {
        const auto bar = text.find('|');
        if (bar == std::string::npos || text.substr(bar + 1) != "good") return false;
        payload += text.substr(0, bar);
        return true;
    }
    // Atomic because the check thread increments it while the test thread may be reading it. The
    // plain fields below have to be set before load() starts that thread.
    std::atomic<int> downloads{0};
    std::string served;
    bool ok = true;
    bool blockUntilCancelled = false;
    std::chrono::milliseconds delay{0};
    // Not owned: the future it points to has to live until the check has passed the gate.
    std::shared_future<void>* gate = nullptr;  // when set, the check waits for it before its delay
};

TEST_F(ConfigTest, StoredSaleTextIsVerified) {
    FakeSaleService service;
    setSaleNoticeService(&service);
    writeConfig(R"("sale_end_time":"1800000000|good")");
    Config config;
    config.load(true);
    EXPECT_EQ(config.saleEndTime, 1800000000);
    writeConfig(R"("sale_end_time":"1800000000|forged")");
    config.load(true);
    // A failed signature resets the time from the earlier load to -1 instead of leaving the old,
    // verified one in place.
    EXPECT_EQ(config.saleEndTime, -1);
    EXPECT_EQ(config.saleEndText, "1800000000|forged");
}

TEST_F(ConfigTest, SaleCheckStartsOncePerConfigurationWhenDue) {
    FakeSaleService service;
    service.delay = std::chrono::hours(1);  // stays in its delay: destruction must interrupt it
    setSaleNoticeService(&service);
    const long long now = std::time(nullptr);
    fs::create_directories(folder());
    // A check is due once the last one is 86000 seconds old. This one is 85940 seconds old, so it
    // is not due; the file written further down is 86060 seconds old and is. The 60 seconds on
    // either side absorb a slow test run.
    writeFile(configFile(), "{\"sale_check_time\":" + std::to_string(now - 86000 + 60) + "}");
    {
        Config notDue;
        notDue.load(true);
        EXPECT_EQ(notDue.saleCheckThread, nullptr);
    }
    writeFile(configFile(), "{\"sale_check_time\":" + std::to_string(now - 86000 - 60) + "}");
    {
        Config due;
        due.load(true);
        // Keeping the pointer shows that later loads leave the running check alone, even though
        // the file still says it is due.
        SalesCheckThread* thread = due.saleCheckThread;
        ASSERT_NE(thread, nullptr);
        due.load(true);
        due.load(true);
        EXPECT_EQ(due.saleCheckThread, thread);
    }  // must return promptly, not after an hour
    EXPECT_EQ(service.downloads, 0);

    // The largest 64-bit value. Adding the interval to it would overflow, and a wrapped sum would
    // make the check look due.
    writeFile(configFile(), "{\"sale_check_time\":9223372036854775807}");  // no overflow on a huge time
    Config future;
    future.load(true);
    EXPECT_EQ(future.saleCheckThread, nullptr);
}

// At the user's limit of threads the check cannot start. It is no work of whoever loads the settings: the
// load goes on, and one line says what was missed, once for the configuration.
TEST_F(ConfigTest, ASaleCheckWhoseThreadCannotStartIsOneLineAndTheLoadGoesOn) {
    FakeSaleService service;
    service.delay = std::chrono::hours(1);
    setSaleNoticeService(&service);
    fs::create_directories(folder());
    writeFile(configFile(), "{\"sale_check_time\":0,\"default_author\":\"Ann\"}");
    Config config;
    testing::internal::CaptureStderr();
    // Armed after the capture begins and directly before the load, so that the thread refused is
    // the one for the sale check.
    zelvo_refuse_next_thread_start();
    config.load(true);
    // The check is still due in the file, so a second attempt would print a second line and fail
    // the exact comparison below.
    config.load(true);
    const std::string said = testing::internal::GetCapturedStderr();
    zelvo_refuse_nothing();
    EXPECT_EQ(said, "The sale notice was not checked: cannot start a thread: Resource temporarily unavailable\n");
    EXPECT_EQ(config.defaultAuthor, "Ann");
    EXPECT_EQ(service.downloads, 0);
}

// The user's "network_access": false keeps the program offline: no check starts, requests open nothing,
// and the choice survives a save.
TEST_F(ConfigTest, NetworkAccessOffStartsNoCheckAndIsKept) {
    FakeSaleService service;
    setSaleNoticeService(&service);
    fs::create_directories(folder());
    // A check time of 0 is long overdue, so only the network setting can be what prevents the
    // check.
    writeFile(configFile(), "{\"sale_check_time\":0,\"network_access\":false}");
    Config config;
    config.load(true);
    EXPECT_FALSE(config.networkAccess);
    // load() passes the setting on to the process-wide switch, so requests made without this
    // Config are covered too.
    EXPECT_FALSE(kit::networkAccessEnabled());
    EXPECT_EQ(config.saleCheckThread, nullptr);
    ASSERT_TRUE(config.save());
    // The key is not among those written for a new user, so it needs its own proof that save()
    // keeps it when it is false.
    Config again;
    again.load(true);
    EXPECT_FALSE(again.networkAccess);
    EXPECT_EQ(service.downloads, 0);
}

// Only the first row has both a successful download and a good signature, and only it stores a
// text. The check time advances in all rows, so a failing server is not asked again at every load.
TEST_F(ConfigTest, SaleCheckStoresAValidNoticeAndAlwaysTheCheckTime) {
    const struct {
        const char* served;
        bool ok;
        const char* storedText;
        long long storedEnd;
    } cases[] = {
        {"1900000000|good", true, "1900000000|good", 1900000000},
        {"1900000000|bad", true, "", -1},   // bad signature: not stored
        {"no separator", true, "", -1},     // not a signed text
        {"1900000000|good", false, "", -1}  // download failed
    };
    fs::create_directories(folder());
    for (const auto& c : cases) {
        // Declared before the Config so that it is destroyed after it; the check thread must not
        // use a service that is gone.
        FakeSaleService service;
        service.served = c.served;
        service.ok = c.ok;
        setSaleNoticeService(&service);
        writeFile(configFile(), "{\"sale_check_time\":0}");
        const long long before = std::time(nullptr);
        Config config;
        config.load(true);
        ASSERT_NE(config.saleCheckThread, nullptr);
        // The file and saleEndTime can be compared only after the thread has finished with both.
        config.saleCheckThread->wait();
        EXPECT_EQ(service.downloads, 1) << c.served;
        kit::JsonDocument saved;
        ASSERT_TRUE(saved.loadFile(configFile().string()));
        EXPECT_GE(saved.intOf("sale_check_time"), before) << c.served;
        EXPECT_EQ(saved.stringOf("sale_end_time").value(), c.storedText) << c.served;
        EXPECT_EQ(config.saleEndTime, c.storedEnd) << c.served;
        setSaleNoticeService(nullptr);
    }
}

TEST_F(ConfigTest, SaleCheckLeavesOtherSettingsAloneAndSeesAnotherInstancesCheck) {
    FakeSaleService service;
    service.served = "1900000000|good";
    std::promise<void> release;
    // A shared future can be waited on through the pointer given to the fake, and the promise
    // opens the gate exactly when the test chooses.
    std::shared_future<void> gate = release.get_future().share();
    service.gate = &gate;
    setSaleNoticeService(&service);
    fs::create_directories(folder());
    writeFile(configFile(), R"({"theme_id":3,"sale_check_time":0,"default_author":"disk"})");

    Config config;
    config.load(true);
    ASSERT_NE(config.saleCheckThread, nullptr);
    // The gate is still closed, so this change is certain to come before the check writes its
    // result. Memory then holds 2 and the file 3, and neither may overwrite the other.
    config.themeId = 2;  // an unsaved change on the GUI thread
    release.set_value();
    config.saleCheckThread->wait();
    EXPECT_EQ(config.themeId, 2) << "the check does not reload the settings";
    EXPECT_EQ(config.saleEndTime, 1900000000);
    kit::JsonDocument saved;
    ASSERT_TRUE(saved.loadFile(configFile().string()));
    EXPECT_EQ(saved.intOf("theme_id"), 3) << "nor write them";
    EXPECT_EQ(saved.stringOf("default_author").value(), "disk");
    EXPECT_EQ(saved.stringOf("sale_end_time").value(), "1900000000|good");
    EXPECT_FALSE(config.load(false)) << "the check's own write needs no reload";

    // Another instance checked after this configuration read the file: no second download.
    FakeSaleService second;
    std::promise<void> release2;
    std::shared_future<void> gate2 = release2.get_future().share();
    second.gate = &gate2;
    setSaleNoticeService(&second);
    writeFile(configFile(), R"({"sale_check_time":0})");
    Config late;
    late.load(true);
    ASSERT_NE(late.saleCheckThread, nullptr);
    // Written while the check waits at its gate. The check has to look at the file again before
    // downloading, find the new time and stop, although its own Config still holds 0.
    writeFile(configFile(), "{\"sale_check_time\":" + std::to_string(static_cast<long long>(std::time(nullptr))) + "}");
    release2.set_value();
    late.saleCheckThread->wait();
    EXPECT_EQ(second.downloads, 0);
}

TEST_F(ConfigTest, DestructionCancelsADownloadInProgress) {
    FakeSaleService service;
    // The download now returns only after a cancellation, so the test would hang if destroying the
    // Config did not request one.
    service.blockUntilCancelled = true;
    service.served = "1900000000|good";
    setSaleNoticeService(&service);
    fs::create_directories(folder());
    writeFile(configFile(), "{\"sale_check_time\":0}");
    {
        Config config;
        config.load(true);
        while (service.downloads == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The fake hands back a valid notice even when cancelled, so an unchanged time shows that the
    // result was dropped after the cancellation.
    kit::JsonDocument saved;
    ASSERT_TRUE(saved.loadFile(configFile().string()));
    EXPECT_EQ(saved.intOf("sale_check_time"), 0) << "a cancelled check records nothing";
}

}  // namespace
