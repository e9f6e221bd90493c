// The session state as the host stores it: every member survives a save into a fresh instance and saves
// again to the same bytes; the location and browser state are taken only within the same workspace; data
// that is not a state changes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>
#include <random>

#include "core/Config.h"
#include "platform/kit/Base64.h"
#include "platform/kit/Deflate.h"
#include "storage/Bank.h"
#include "storage/Chunk.h"
#include "storage/MetadataStorage.h"
#include "storage/MicrotuningState.h"
#include "storage/Preset.h"
#include "support/TempDir.h"
#include "WorkspaceTestUtil.h"

using zelvo::test::RawDb;
using zelvo::test::WorkspaceFolders;

namespace {

class FakeBrowser : public ChunkBrowserState {
public:
    std::string saveState() override { return state; }
    StorageResult restoreState(const std::string& objectJson) override {
        state = objectJson;
        ++restores;
        return StorageResult();
    }
    std::string state = "{}";
    int restores = 0;
};

// One instance's worth of state, wired as the instance core wires it.
struct Instance {
    Bank bank;
    MicrotuningState tuning;
    FakeBrowser browser;
    std::vector<float> controllers = std::vector<float>(4, 0.0f);
    Chunk chunk;

    Instance(Config& config, MetadataStorage& database) {
        bank.initPresets();
        chunk.setBank(&bank);
        chunk.setMicrotuning(&tuning);
        chunk.setConfig(&config);
        chunk.setMetadataStorage(&database);
        chunk.setPresetManagerModel(&browser);
        chunk.setControllerValues(controllers.data(), int(controllers.size()));
    }
    std::string save() {
        const char* text = nullptr;
        const size_t length = chunk.serialize(&text);
        return length ? std::string(text, length) : std::string();
    }
    int restore(const std::string& bytes) { return chunk.deserialize(bytes.data(), bytes.size()); }
};

nlohmann::ordered_json decode(const std::string& bytes) {
    auto compressed = kit::base64Decode(std::string(bytes.c_str()));
    auto text = kit::inflateRaw(compressed.value_or(""), 1 << 24);
    return nlohmann::ordered_json::parse(text.value_or(""), nullptr, false);
}

class ChunkStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        config.load(true);
        config.workspaceDir = folders.workspace.string();
        ASSERT_TRUE(config.save());
        database = folders.open();
        ASSERT_FALSE(database->getWorkspaceUuid().empty());
    }
    // Fills every member of the state with something other than its initial value.
    void fill(Instance& a) {
        Preset& p = *a.bank.getCurrentWorkingPreset();
        for (int i = 0; i < Preset::kMaxParameters; ++i) p.setParameter(i, float((i * 37) % 100) / 100.0f);
        a.bank.applyCurrentPreset();
        p.setNameString("Round Trip");
        p.setAuthor("Ann");
        p.setVendor("Vend");
        p.setBank("Bank B");
        p.setNotes("some notes");
        p.setIcon("aWNvbg==");
        p.setTags({"Lead", "Bright"});
        PresetRecord record;
        ASSERT_EQ(database->getPresetById(presetId, record).code, 100);
        p.setLocationJson(record.toJson());
        p.setDatabaseId(presetId);
        a.tuning.setEntries({ScaleEntry{ScaleEntry::kCents, 0, 0, 150.0}, ScaleEntry{ScaleEntry::kRatio, 2, 1, 0.0}});
        a.tuning.setSelectedFile("odd.scl");
        a.tuning.setReferenceNote(60);
        a.tuning.setA4Index(2);
        a.browser.state = R"({"selected":":w:Leads","expanded":[":w:",":w:Leads"]})";
        a.controllers = {0.5f, 0.25f, 1.0f, 0.0001f};
        a.chunk.setGuiScale(2);
        a.chunk.setThemeId(3);
        a.chunk.setPerfPanelShown(0);
        a.chunk.setFactoryExpanded(0);
        a.chunk.setSelectedBank("My Bank");
    }

    zelvo::test::UserDataScope scope;
    WorkspaceFolders folders{true};
    Config config;
    std::unique_ptr<MetadataStorage> database;
    const int presetId = 3;  // "Soft Lead" in Leads
};

TEST_F(ChunkStateTest, SaveRestoreSaveGivesTheSameBytesWithEveryMember) {
    Instance a(config, *database);
    fill(a);
    const std::string first = a.save();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), '\0');

    const auto json = decode(first);
    ASSERT_TRUE(json.is_object());
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"preset", "ctrl", "plug_uuid", "selected_bank", "gui_scale", "aax_perf_panel_show",
                                              "theme_id", "version", "scala", "uuid", "preset_path_obj", "factory_expanded",
                                              "preset_meta", "preset_manager"}));
    EXPECT_EQ(json["uuid"], database->getWorkspaceUuid());
    EXPECT_EQ(json["version"], "1.5.21-5399");
    EXPECT_EQ(json["preset"]["params"].size(), 725u);

    Instance b(config, *database);
    ASSERT_NE(b.chunk.getPlugUuid(), a.chunk.getPlugUuid());
    ASSERT_EQ(b.restore(first), 1);
    EXPECT_EQ(b.save(), first);

    EXPECT_EQ(b.chunk.getPlugUuid(), a.chunk.getPlugUuid());
    EXPECT_EQ(b.chunk.getGuiScale(), 2);
    EXPECT_EQ(b.chunk.getThemeId(), 3);
    EXPECT_EQ(b.chunk.isPerfPanelShown(), 0);
    EXPECT_EQ(b.chunk.getFactoryExpanded(), 0);
    EXPECT_EQ(b.chunk.getSelectedBank(), "My Bank");
    EXPECT_EQ(b.tuning.getEntries(), a.tuning.getEntries());
    EXPECT_EQ(b.tuning.getSelectedFile(), "odd.scl");
    EXPECT_EQ(b.tuning.getReferenceNote(), 60);
    EXPECT_EQ(b.controllers, a.controllers);
    EXPECT_EQ(b.browser.restores, 1);
    EXPECT_EQ(b.browser.state, a.browser.state);
    const Preset& p = *b.bank.getCurrentWorkingPreset();
    EXPECT_EQ(p.getDatabaseId(), presetId);
    EXPECT_EQ(p.getFilePath(), (folders.workspace / "Leads" / "Soft Lead.zvp2").string());
    // The values as written (six significant digits), close to the live ones.
    for (int i = 0; i < 725; ++i) {
        EXPECT_EQ(p.getParameters()[i], json["preset"]["params"][size_t(i)].get<float>()) << i;
        EXPECT_NEAR(p.getParameters()[i], a.bank.getCurrentWorkingPreset()->getParameters()[i], 1e-5) << i;
    }
}

TEST_F(ChunkStateTest, AnotherWorkspaceKeepsItsOwnLocationAndBrowserState) {
    Instance a(config, *database);
    fill(a);
    const std::string saved = a.save();

    WorkspaceFolders otherFolders(false);
    auto otherDatabase = otherFolders.open();
    ASSERT_NE(otherDatabase->getWorkspaceUuid(), database->getWorkspaceUuid());
    Instance c(config, *otherDatabase);
    c.browser.state = R"({"mine":1})";
    ASSERT_EQ(c.restore(saved), 1);
    const Preset& p = *c.bank.getCurrentWorkingPreset();
    EXPECT_EQ(p.getLocationJson(), "");
    EXPECT_EQ(p.getFilePath(), "");
    EXPECT_NE(p.getDatabaseId(), presetId);
    EXPECT_EQ(c.browser.restores, 0);
    // Everything else is taken.
    EXPECT_EQ(std::string(p.getName()), "Round Trip");
    EXPECT_EQ(p.getTags(), (std::vector<std::string>{"Lead", "Bright"}));
    EXPECT_EQ(c.tuning.getEntries(), a.tuning.getEntries());
    EXPECT_EQ(c.chunk.getGuiScale(), 2);
    EXPECT_EQ(p.getParameters()[7], a.bank.getCurrentWorkingPreset()->getParameters()[7]);
}

TEST_F(ChunkStateTest, LocationOfAPresetTheIndexNoLongerHasSetsNoFilePath) {
    Instance a(config, *database);
    fill(a);
    nlohmann::ordered_json state = decode(a.save());
    state["preset_path_obj"]["id"] = 4242;
    std::string bytes = kit::base64Encode(kit::deflateRaw(state.dump()));
    bytes.push_back('\0');
    Instance b(config, *database);
    ASSERT_EQ(b.restore(bytes), 1);
    EXPECT_EQ(b.bank.getCurrentWorkingPreset()->getDatabaseId(), 4242);
    EXPECT_EQ(b.bank.getCurrentWorkingPreset()->getFilePath(), "");

    // Older versions kept the location under "preset_path"; a factory preset's file is in the factory folder.
    state.erase("preset_path_obj");
    PresetRecord factory;
    ASSERT_EQ(database->getPresetById(5, factory).code, 100);
    ASSERT_TRUE(factory.isFactory);
    state["preset_path"] = nlohmann::ordered_json::parse(factory.toJson());
    bytes = kit::base64Encode(kit::deflateRaw(state.dump()));
    bytes.push_back('\0');
    Instance c(config, *database);
    ASSERT_EQ(c.restore(bytes), 1);
    EXPECT_EQ(c.bank.getCurrentWorkingPreset()->getDatabaseId(), 5);
    EXPECT_EQ(c.bank.getCurrentWorkingPreset()->getFilePath(), (folders.factory / "Leads" / "Factory Lead.zvp2").string());
}

TEST_F(ChunkStateTest, DataThatIsNotAStateChangesNothing) {
    Instance a(config, *database);
    fill(a);
    const std::string good = a.save();
    Instance b(config, *database);
    b.tuning.setReferenceNote(50);
    const std::string before = b.save();
    const std::string uuid = b.chunk.getPlugUuid();

    std::mt19937 rng(7);
    std::string noise(40000, '\0');
    for (char& c : noise) c = char(rng());
    const std::string cases[] = {
        std::string(),
        std::string(1, '\0'),
        noise,
        good.substr(0, good.size() / 2),                           // truncated
        kit::base64Encode("definitely not deflate data"),        // base64 of garbage
        kit::base64Encode(kit::deflateRaw("{\"gui_scale\": 3")),  // not JSON
        kit::base64Encode(kit::deflateRaw("[1,2,3]")),           // JSON but no object
    };
    for (const std::string& bytes : cases) {
        EXPECT_EQ(b.restore(bytes), 0) << bytes.size();
        EXPECT_EQ(b.chunk.getPlugUuid(), uuid);
        EXPECT_EQ(b.tuning.getReferenceNote(), 50);
        EXPECT_EQ(b.save(), before) << bytes.size();
    }
    EXPECT_EQ(b.browser.restores, 0);
}

// Another instance holds the workspace while this one starts: the state never carries an empty
// workspace UUID, an empty one never matches, and the UUID is picked up once the lock is gone.
TEST_F(ChunkStateTest, StartUpWhileTheWorkspaceIsLockedSavesNoEmptyUuid) {
    const std::string uuid = database->getWorkspaceUuid();
    Instance a(config, *database);
    fill(a);
    const std::string saved = a.save();

    auto holder = std::make_unique<RawDb>(folders.database());
    ASSERT_EQ(holder->exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    MetadataStorage locked;
    locked.setStartupLockWait(std::chrono::milliseconds(0));
    ASSERT_TRUE(locked.setWorkspace(nullptr, folders.workspace.string(), folders.factory.string()));
    ASSERT_EQ(locked.getWorkspaceUuid(), "");
    Instance b(config, locked);
    EXPECT_FALSE(decode(b.save()).contains("uuid"));

    // The lock keeps this workspace's id unread: the saved place may be this workspace's, so it is not
    // passed over as another's in silence, and stays unrestored.
    ASSERT_EQ(b.restore(saved), 1);
    EXPECT_EQ(b.bank.getCurrentWorkingPreset()->getLocationJson(), "");
    EXPECT_EQ(b.browser.restores, 0);
    const std::string said = b.chunk.getExportFailure().message;
    EXPECT_NE(said.find("Workspace is locked by another Zelvo"), std::string::npos) << said;
    EXPECT_NE(said.find("The loaded preset's place in the library was not restored."), std::string::npos) << said;

    // Saved with an empty UUID by an older build: matches no workspace, also not an unknown one.
    auto json = decode(saved);
    json["uuid"] = "";
    const std::string text = kit::base64Encode(kit::deflateRaw(json.dump()));
    ASSERT_EQ(b.restore(text + std::string(1, '\0')), 1);
    EXPECT_EQ(b.bank.getCurrentWorkingPreset()->getLocationJson(), "");
    EXPECT_EQ(b.browser.restores, 0);
    EXPECT_FALSE(b.chunk.getExportFailure().isError()) << "a state of no workspace is nothing to say";

    holder->exec("ROLLBACK");
    holder.reset();
    EXPECT_EQ(decode(b.save())["uuid"], uuid);
    EXPECT_EQ(locked.getWorkspaceUuid(), uuid);
    ASSERT_EQ(b.restore(saved), 1);
    EXPECT_FALSE(b.chunk.getExportFailure().isError()) << b.chunk.getExportFailure().message;
    EXPECT_EQ(b.browser.restores, 1);
}

// The set-up waits for a lock that another instance gives up, and then knows its workspace.
TEST_F(ChunkStateTest, StartUpWaitsForALockThatIsReleased) {
    const std::string uuid = database->getWorkspaceUuid();
    RawDb holder(folders.database());
    ASSERT_EQ(holder.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    // The bound is far beyond the release, so the outcome does not depend on the machine's speed.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        holder.exec("ROLLBACK");
    });
    MetadataStorage waiting;
    waiting.setStartupLockWait(std::chrono::minutes(2));
    EXPECT_TRUE(waiting.setWorkspace(nullptr, folders.workspace.string(), folders.factory.string()));
    release.join();
    EXPECT_EQ(waiting.getWorkspaceUuid(), uuid);
}

}  // namespace
