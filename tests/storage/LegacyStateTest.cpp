// Binary session states of older versions: restored with their whole bank, exported once into the
// workspace's "Old Projects Presets" and indexed; the binary form is kept while the export fails.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>
#include <nlohmann/json.hpp>

#include "core/Config.h"
#include "core/ParameterIndexes.h"
#include "core/ParameterInfo.h"
#include "platform/kit/Base64.h"
#include "platform/kit/Deflate.h"
#include "storage/Bank.h"
#include "storage/Chunk.h"
#include "storage/LegacyFormat.h"
#include "storage/MetadataStorage.h"
#include "storage/MicrotuningState.h"
#include "storage/Preset.h"
#include "support/TempDir.h"
#include "WorkspaceTestUtil.h"

using zelvo::test::RawDb;
using zelvo::test::WorkspaceFolders;

namespace {

namespace fs = std::filesystem;

struct Instance {
    Bank bank;
    MicrotuningState tuning;
    Chunk chunk;
    Instance(Config& config, MetadataStorage& database) {
        bank.initPresets();
        chunk.setBank(&bank);
        chunk.setMicrotuning(&tuning);
        chunk.setConfig(&config);
        chunk.setMetadataStorage(&database);
        chunk.setHostName("ProTools");
    }
    int restore(const std::string& bytes) { return chunk.deserialize(bytes.data(), bytes.size()); }
};

class LegacyStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        config.load(true);
        config.workspaceDir = folders.workspace.string();
        ASSERT_TRUE(config.save());
        database = folders.open();
    }
    // A state as an old version wrote it, from an instance with named presets and settings.
    std::string oldState() {
        Instance a(config, *database);
        for (int i = 0; i < 128; ++i) a.bank.getWorkingPreset(i)->setNameString(i == 4 ? "Deep Bass" : "Old " + std::to_string(i));
        a.bank.selectPreset(4);
        a.chunk.setGuiScale(3);
        a.chunk.setThemeId(2);
        a.chunk.setSelectedBank("Legacy Bank");
        a.tuning.setReferenceNote(57);
        const char* out = nullptr;
        const size_t length = a.chunk.writeLegacyState(&out);
        return std::string(out, length);
    }
    fs::path exportFolder() {
        for (const auto& e : fs::directory_iterator(folders.workspace / "Old Projects Presets")) return e.path();
        return {};
    }

    zelvo::test::UserDataScope scope;
    WorkspaceFolders folders{false};
    Config config;
    std::unique_ptr<MetadataStorage> database;
};

TEST_F(LegacyStateTest, WrittenLayoutHasTheBarAtItsPlace) {
    const std::string state = oldState();
    ASSERT_GT(state.size(), 816226u);
    EXPECT_EQ(state.substr(0, 3), "zvk");
    EXPECT_EQ(legacy::getU32(reinterpret_cast<const unsigned char*>(state.data()) + 3), 725u);
    EXPECT_EQ(state[816224], '|');
    EXPECT_EQ(state.back(), '\0');
    const auto settings = nlohmann::ordered_json::parse(state.c_str() + 816225);
    EXPECT_EQ(settings["gui_scale"], 3);
    EXPECT_NE(std::string(state.c_str() + 816225).find("\r\n"), std::string::npos);
}

TEST_F(LegacyStateTest, RestoreExportsAndIndexesTheBankOnce) {
    const std::string state = oldState();
    Instance b(config, *database);
    ASSERT_EQ(b.restore(state), 1);
    EXPECT_FALSE(b.chunk.isLegacy());
    EXPECT_EQ(b.bank.getCurrentPresetIndex(), 4);
    EXPECT_EQ(std::string(b.bank.getWorkingPreset(4)->getName()), "Deep Bass");
    EXPECT_EQ(b.chunk.getGuiScale(), 3);
    EXPECT_EQ(b.chunk.getThemeId(), 2);
    EXPECT_EQ(b.chunk.getSelectedBank(), "Legacy Bank");
    EXPECT_EQ(b.tuning.getReferenceNote(), 57);

    const fs::path folder = exportFolder();
    const std::string name = folder.filename().string();
    ASSERT_EQ(name.size(), std::string("protools_").size() + 12) << name;
    EXPECT_EQ(name.rfind("protools_", 0), 0u);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 9), std::string::npos) << name;
    EXPECT_TRUE(fs::exists(folder / "1. Old 0.zvp2"));
    EXPECT_TRUE(fs::exists(folder / "128. Old 127.zvp2"));
    EXPECT_TRUE(fs::exists(folder / "5. Deep Bass.zvp2"));
    RawDb db(folders.database());
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM `aax_preset` p JOIN `aax_dir_tree` d ON d.`id`=p.`dir_id` WHERE d.`path`='Old Projects Presets/" + name + "'"), 128);
    // The category of the name is a tag; the current copy points at its file and row.
    const Preset& current = *b.bank.getCurrentWorkingPreset();
    EXPECT_EQ(current.getTags(), (std::vector<std::string>{"Bass"}));
    const auto location = nlohmann::ordered_json::parse(current.getLocationJson());
    EXPECT_EQ(location["filename"], "5. Deep Bass.zvp2");
    EXPECT_EQ(location["rel_path"], "/Old Projects Presets/" + name + "/");
    EXPECT_EQ(location["id"], db.integer("SELECT `id` FROM `aax_preset` WHERE `name`='5. Deep Bass'"));

    // Again: every file is there, nothing is written, and it still succeeds.
    const auto written = fs::last_write_time(folder / "5. Deep Bass.zvp2");
    Instance c(config, *database);
    EXPECT_EQ(c.restore(state), 1);
    EXPECT_EQ(fs::last_write_time(folder / "5. Deep Bass.zvp2"), written);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM `aax_preset`"), 128);
}

TEST_F(LegacyStateTest, FailedExportKeepsTheBinaryFormForTheInstancesLife) {
    const std::string state = oldState();
    zelvo::test::writeFile(folders.dir / "a-file", "x");
    config.workspaceDir = (folders.dir / "a-file").string();  // no folder can be made below a file
    ASSERT_TRUE(config.save());
    Instance b(config, *database);
    EXPECT_EQ(b.restore(state), 0);
    EXPECT_TRUE(b.chunk.hasExportFailed());
    EXPECT_EQ(std::string(b.bank.getWorkingPreset(4)->getName()), "Deep Bass");  // the bank stays restored

    const char* out = nullptr;
    const size_t length = b.chunk.serialize(&out);
    ASSERT_GT(length, 816226u);
    EXPECT_EQ(std::string(out, 3), "zvk");
    EXPECT_EQ(out[816224], '|');

    // Even a current-form state now goes to the binary reader, which cannot use it.
    std::string json = kit::base64Encode(kit::deflateRaw("{\"gui_scale\":2}"));
    json.push_back('\0');
    EXPECT_EQ(b.restore(json), 0);
    EXPECT_EQ(b.chunk.getGuiScale(), 3);
}

TEST_F(LegacyStateTest, OldestFormAndShortOrImplausibleDataAreHandled) {
    // No magic: 438 values per preset.
    const int n = 438;
    const size_t record = legacy::recordBytes(n);
    std::string bytes(4 * n + 4 + 256 * record, '\0');
    auto* p = reinterpret_cast<unsigned char*>(bytes.data());
    for (int i = 0; i < n; ++i) legacy::putFloat(p + 4 * i, 0.5f);
    for (int r = 0; r < 256; ++r) {
        unsigned char* at = p + 4 * n + 4 + size_t(r) * record;
        std::memcpy(at, "Ancient", 7);
        // A sound, as every version wrote one: its parameters are not all one value.
        for (int i = 0; i < n; ++i) legacy::putFloat(at + legacy::kParametersOffset + 4 * i, i % 3 ? 0.25f : 0.75f);
    }
    Instance b(config, *database);
    b.bank.getWorkingPreset(9)->setParameter(P::stp2_crvY7, 0.75f);
    EXPECT_EQ(b.restore(bytes), 1);
    Preset zero;
    std::vector<float> zeros(725, 0.0f);
    zero.setAllParameters(zeros.data());
    zero.clampToParameterRanges(b.bank);
    const Preset& w = *b.bank.getWorkingPreset(9);
    EXPECT_EQ(std::string(w.getName()), "Ancient");
    for (int i = n; i < 725; ++i) ASSERT_EQ(w.getParameters()[i], zero.getParameters()[i]) << i;

    // Too short, or values that are no parameter values: nothing changes.
    Instance c(config, *database);
    c.chunk.setGuiScale(2);
    const std::string before = std::string(c.bank.getWorkingPreset(0)->getName());
    std::string shortState = oldState().substr(0, 32767);
    EXPECT_EQ(c.restore(shortState), 0);
    std::string junk(40000, '\x7f');
    EXPECT_EQ(c.restore(junk), 0);
    EXPECT_EQ(c.chunk.getGuiScale(), 2);
    EXPECT_EQ(std::string(c.bank.getWorkingPreset(0)->getName()), before);
    EXPECT_FALSE(c.chunk.isLegacy());
}

// An export that fails part-way (here: a folder stands where one file must go, as a full disk would
// stop any write) removes only what it wrote itself. Files of an earlier export, edited by the user
// since, stay; the database gains no row for a file that is not there; the bank stays restored.
TEST_F(LegacyStateTest, FailedExportKeepsTheUsersFilesAndAddsNoRows) {
    const std::string state = oldState();
    {
        Instance first(config, *database);
        ASSERT_EQ(first.restore(state), 1);
    }
    const fs::path folder = exportFolder();
    zelvo::test::writeFile(folder / "100. Old 99.zvp2", "edited by the user");
    for (int i = 1; i <= 60; ++i)
        fs::remove(folder / (std::to_string(i) + ". " + (i == 5 ? std::string("Deep Bass") : "Old " + std::to_string(i - 1)) + ".zvp2"));
    fs::create_directories(folder / "50. Old 49.zvp2" / "in the way");
    const std::string rows = "SELECT group_concat(id) FROM (SELECT id FROM aax_preset ORDER BY id)";
    std::string rowsBefore;
    {
        RawDb db(folders.database());
        rowsBefore = db.text(rows);
    }

    Instance b(config, *database);
    EXPECT_EQ(b.restore(state), 0);
    EXPECT_TRUE(b.chunk.hasExportFailed());
    EXPECT_TRUE(b.chunk.wasRestoreApplied());
    EXPECT_FALSE(b.chunk.getExportFailure().message.empty());
    EXPECT_EQ(std::string(b.bank.getWorkingPreset(4)->getName()), "Deep Bass");

    EXPECT_EQ(zelvo::test::readFile(folder / "100. Old 99.zvp2"), "edited by the user");
    EXPECT_TRUE(fs::exists(folder / "61. Old 60.zvp2"));
    EXPECT_TRUE(fs::exists(folder / "128. Old 127.zvp2"));
    EXPECT_TRUE(fs::is_directory(folder / "50. Old 49.zvp2" / "in the way"));
    for (int i = 1; i <= 60; ++i) {
        const std::string name = std::to_string(i) + ". " + (i == 5 ? std::string("Deep Bass") : "Old " + std::to_string(i - 1)) + ".zvp2";
        if (i != 50) { EXPECT_FALSE(fs::exists(folder / name)) << name; }
    }
    // Nothing else was left behind in the workspace: no scratch folder.
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(folders.workspace / "Old Projects Presets")) entries.push_back(e.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{folder.filename().string()});
    RawDb db(folders.database());
    EXPECT_EQ(db.text(rows), rowsBefore);

    // The next restore of a restored-but-not-exported state is still no refusal.
    EXPECT_EQ(b.restore(state), 0);
    EXPECT_TRUE(b.chunk.wasRestoreApplied());
    EXPECT_TRUE(b.chunk.getExportFailure().message.empty());  // not tried again, not reported again
    EXPECT_EQ(b.restore(std::string(40000, '\x7f')), 0);
    EXPECT_FALSE(b.chunk.wasRestoreApplied());
}

// Bytes that do not have the layout of an old state are refused before anything changes: no
// preset, setting or flag of the instance, and no file in the workspace.
TEST_F(LegacyStateTest, OnlyAWholeWellFormedLayoutIsAccepted) {
    const std::string good = oldState();
    const size_t recordsAt = 7 + 4 * 725 + 4, record = legacy::recordBytes(725);
    const size_t barAt = recordsAt + 256 * record + 1;
    auto with = [&](size_t at, const std::string& bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    auto count = [](uint32_t n) {
        std::string s(4, '\0');
        legacy::putU32(reinterpret_cast<unsigned char*>(s.data()), n);
        return s;
    };
    auto value = [](float x) {
        std::string s(4, '\0');
        legacy::putFloat(reinterpret_cast<unsigned char*>(s.data()), x);
        return s;
    };
    const std::string oldestSize(4 * 438 + 4 + 256 * legacy::recordBytes(438), '\0');
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"32 KB of zeros", std::string(32768, '\0')},
        {"zeros of the oldest form's whole size", oldestSize},
        {"1 MB of zeros", std::string(1 << 20, '\0')},
        {"a parameter count above today's", with(3, count(726))},
        {"a parameter count below the oldest", with(3, count(100))},
        {"records cut off", good.substr(0, recordsAt + 200 * record)},
        {"a current value far out of range", with(7 + 4 * 9, value(7.5f))},
        {"a negative current value", with(7, value(-0.5f))},
        {"a record value that is no number", with(recordsAt + 3 * record + legacy::kParametersOffset, value(NAN))},
        {"settings that are no JSON object", with(barAt + 1, std::string("[1,2]") + std::string(1, '\0'))},
        {"a settings version that is no text", with(barAt + 1, std::string("{\"version\":5}") + std::string(1, '\0'))},
        {"other bytes where the bar belongs", with(barAt, "#")},
    };
    for (const Case& c : cases) {
        Instance b(config, *database);
        b.chunk.setGuiScale(2);
        b.bank.getWorkingPreset(0)->setNameString("Mine");
        b.bank.getParameterInfo(P::volume)->setValue(0.3f);
        EXPECT_EQ(b.restore(c.bytes), 0) << c.what;
        EXPECT_EQ(std::string(b.bank.getWorkingPreset(0)->getName()), "Mine") << c.what;
        EXPECT_FLOAT_EQ(b.bank.getParameterInfo(P::volume)->value, 0.3f) << c.what;
        EXPECT_EQ(b.chunk.getGuiScale(), 2) << c.what;
        EXPECT_FALSE(b.chunk.isLegacy()) << c.what;
        EXPECT_FALSE(b.chunk.hasExportFailed()) << c.what;
        EXPECT_FALSE(fs::exists(folders.workspace / "Old Projects Presets")) << c.what;
    }
    // The unchanged state, and one whose host buffer left zero padding behind it, are accepted.
    Instance b(config, *database);
    EXPECT_EQ(b.restore(good + std::string(4096, '\0')), 1);
    EXPECT_EQ(b.chunk.getGuiScale(), 3);
}

}  // namespace
