// Instances that share a workspace and act at the same moment: threads with a storage object each (each
// its own SQLite connection, as separate processes have) meet at a barrier and then do what the browser
// or a session restore does. Whatever the order, no file is lost and the index holds every file once.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/Config.h"
#include "platform/kit/Files.h"
#include "storage/Bank.h"
#include "storage/Chunk.h"
#include "storage/MetadataStorage.h"
#include "storage/MicrotuningState.h"
#include "storage/Preset.h"
#include "storage/PresetFile.h"
#include "support/HangBound.h"
#include "WorkspaceTestUtil.h"

using zelvo::test::RawDb;
using zelvo::test::WorkspaceFolders;
namespace fs = std::filesystem;

namespace {

// Waits out another instance's short transaction as the user would by trying again; gives up after a
// bounded number of tries so a lock that is never released fails the test instead of hanging it.
bool beginWhenFree(MetadataStorage& storage) {
    for (int attempt = 0; attempt < zelvo::test::kHangSeconds * 200; ++attempt) {
        const StorageResult r = storage.beginExclusive(false);
        if (!r.isError()) return true;
        if (r.code != 5) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

struct SessionInstance {
    Bank bank;
    MicrotuningState tuning;
    Chunk chunk;
    SessionInstance(Config& config, MetadataStorage& database) {
        bank.initPresets();
        chunk.setBank(&bank);
        chunk.setMicrotuning(&tuning);
        chunk.setConfig(&config);
        chunk.setMetadataStorage(&database);
        chunk.setHostName("ProTools");
    }
};

// An old-form session state with 128 named presets.
std::string oldSessionState(Config& config, MetadataStorage& database) {
    SessionInstance a(config, database);
    for (int i = 0; i < 128; ++i) a.bank.getWorkingPreset(i)->setNameString("Old " + std::to_string(i));
    const char* out = nullptr;
    const size_t length = a.chunk.writeLegacyState(&out);
    return std::string(out, length);
}

// Whether a file of that name lies below root, walked while an export writes there: its scratch
// folder comes and goes under the walk, so a walk that fails counts as not found yet, and the caller
// looks again (a throwing walk would end the whole test program).
bool liesBelow(const fs::path& root, const fs::path& name) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename() == name) return true;
    return false;
}

class RaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        config.load(true);
        config.workspaceDir = folders.workspace.string();
        ASSERT_TRUE(config.save());
        folders.open();
    }
    long long exportedRows() {
        RawDb db(folders.database());
        return db.integer("SELECT COUNT(*) FROM `aax_preset` p JOIN `aax_dir_tree` d ON d.`id`=p.`dir_id` "
                          "WHERE d.`path` LIKE 'Old Projects Presets/%'");
    }
    long long exportedFiles() {
        long long n = 0;
        const fs::path root = folders.workspace / "Old Projects Presets";
        if (!fs::exists(root)) return 0;
        for (const auto& e : fs::recursive_directory_iterator(root)) n += e.is_regular_file();
        return n;
    }

    zelvo::test::UserDataScope scope;
    WorkspaceFolders folders{true};
    Config config;
};

TEST_F(RaceTest, InstancesActingAtOnceLoseNothing) {
    struct Case {
        const char* what;
        int instances;
        // One instance's part after the barrier; true when it was told success.
        std::function<bool(MetadataStorage&, int)> act;
        std::function<void(int successes)> check;
    };
    const fs::path lead = folders.workspace / "Leads" / "My Lead.zvp2";
    std::string state;
    {
        MetadataStorage database;
        database.setWorkspace(nullptr, folders.workspace.string(), folders.factory.string());
        state = oldSessionState(config, database);
    }
    std::unique_ptr<std::barrier<>> validated;
    const Case cases[] = {
        {"two saves of one new name", 2,
         [&](MetadataStorage& storage, int who) {
             // Both validate the name first, as the save dialog does, and find it free.
             RawDb db(folders.database());
             const int32_t leads = int32_t(db.integer("SELECT id FROM aax_dir_tree WHERE path='Leads' AND is_factory=0"));
             bool exists = true;
             EXPECT_FALSE(storage.presetNameExists(leads, "My Lead", exists).isError());
             EXPECT_FALSE(exists);
             validated->arrive_and_wait();
             // Then both save: the row and the file in one transaction, as the browser's save does.
             if (!beginWhenFree(storage)) return false;
             int32_t id = -1;
             if (storage.addPreset(leads, "My Lead", "My Lead.zvp2", false, id).isError()) return false;
             Preset preset;
             preset.setAuthor("instance " + std::to_string(who));
             Bank bank;
             if (!writePresetFileWithFavorite(lead.string(), preset, bank)) {
                 storage.rollback();
                 return false;
             }
             return !storage.commit().isError();
         },
         [&](int successes) {
             EXPECT_EQ(successes, 1);
             RawDb db(folders.database());
             EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_preset WHERE name='My Lead'"), 1);
             EXPECT_TRUE(fs::exists(lead));
         }},
        {"four restores of one old session", 4,
         [&](MetadataStorage& storage, int) {
             Config own;
             own.load(false);
             SessionInstance instance(own, storage);
             validated->arrive_and_wait();
             return instance.chunk.deserialize(state.data(), state.size()) == 1 &&
                    instance.chunk.getExportFailure().code == 0;
         },
         [&](int successes) {
             EXPECT_EQ(successes, 4);
             EXPECT_EQ(exportedFiles(), 128);
             EXPECT_EQ(exportedRows(), 128);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        validated = std::make_unique<std::barrier<>>(c.instances);
        std::vector<std::unique_ptr<MetadataStorage>> storages;
        for (int i = 0; i < c.instances; ++i) {
            storages.push_back(std::make_unique<MetadataStorage>());
            ASSERT_TRUE(storages.back()->setWorkspace(nullptr, folders.workspace.string(), folders.factory.string()));
        }
        std::atomic<int> successes{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < c.instances; ++i)
            threads.emplace_back([&, i] { successes += c.act(*storages[size_t(i)], i) ? 1 : 0; });
        for (std::thread& t : threads) t.join();
        c.check(successes.load());
    }
}

// Another instance holds the workspace while an old session's presets are exported: the export waits for
// it, as the workspace start does, and indexes every file; it never reports success with files missing
// from the index.
TEST_F(RaceTest, ExportWaitsForAnotherInstancesLock) {
    std::string state;
    {
        MetadataStorage database;
        database.setWorkspace(nullptr, folders.workspace.string(), folders.factory.string());
        state = oldSessionState(config, database);
    }
    MetadataStorage database;
    ASSERT_TRUE(database.setWorkspace(nullptr, folders.workspace.string(), folders.factory.string()));
    SessionInstance instance(config, database);
    MetadataStorage other;
    ASSERT_TRUE(other.setWorkspace(nullptr, folders.workspace.string(), folders.factory.string()));
    ASSERT_FALSE(other.beginExclusive(false).isError());
    std::atomic<bool> release{false};
    // The other instance lets go only once the export has put its files in place, so the export's
    // indexing meets the lock.
    std::thread holder([&] {
        const fs::path exported = folders.workspace / "Old Projects Presets";
        for (int i = 0; i < zelvo::test::kHangSeconds * 1000 && !release.load(); ++i) {
            if (liesBelow(exported, "128. Old 127.zvp2")) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        other.commit();
    });
    const int restored = instance.chunk.deserialize(state.data(), state.size());
    release.store(true);
    holder.join();
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(instance.chunk.getExportFailure().code, 0) << instance.chunk.getExportFailure().message;
    EXPECT_EQ(exportedFiles(), 128);
    EXPECT_EQ(exportedRows(), 128);
}

}  // namespace
