// The workspace database survives a process killed in the middle of a reindex, and a file that is
// nevertheless unreadable at start-up is moved aside and rebuilt with what the user made.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "storage/MetadataStorage.h"
#include "WorkspaceTestUtil.h"
#include "support/FileSizeLimit.h"

using zelvo::test::RawDb;
using zelvo::test::WorkspaceFolders;

namespace {

namespace fs = std::filesystem;

// A page cache of a few pages makes SQLite write changed pages into the file long before the commit,
// as it does in a large library: the moments at which a kill can hurt then fall all through the walk.
int smallPageCache(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_exec(db, "PRAGMA cache_size = 4", nullptr, nullptr, nullptr);
    return SQLITE_OK;
}

// Tells the parent through a pipe how far the reindex got: one number per visited entry, and one more
// just before the commit.
class ReportingStorage : public MetadataStorage {
public:
    explicit ReportingStorage(int fd) : fd_(fd) {}
    bool walkWorkspace(const std::string& root, FileItemOp& op, bool recurse, const std::string& subPath) override {
        Reporter reporter(op, *this);
        return MetadataStorage::walkWorkspace(root, reporter, recurse, subPath);
    }
    StorageResult commit() override {
        report();
        return MetadataStorage::commit();
    }
    void report() {
        ++count_;
        if (::write(fd_, &count_, sizeof count_) != sizeof count_) _exit(3);
    }

private:
    struct Reporter : FileItemOp {
        Reporter(FileItemOp& inner, ReportingStorage& owner) : inner(inner), owner(owner) {}
        int process(const std::string& path, bool isDirectory) override {
            const int id = inner.process(path, isDirectory);
            owner.report();
            return id;
        }
        void finished() override { inner.finished(); }
        void aborted() override { inner.aborted(); }
        void failed() override { inner.failed(); }
        void unreadable(const std::string& path) override { inner.unreadable(path); }
        FileItemOp& inner;
        ReportingStorage& owner;
    };
    int fd_;
    int32_t count_ = 0;
};

constexpr int kFavourites = 5;
constexpr int kBulkFolders = 12;
constexpr int kBulkFiles = 25;  // per folder
// Entries the reindex visits (both library roots, the folders, the files) and the commit.
constexpr int32_t kReports = 2 + 1 + kFavourites + kBulkFolders * (1 + kBulkFiles) + 1;

std::vector<int32_t> killMoments() {
    std::mt19937 random(20261213);  // fixed: the same moments on every run and machine
    std::vector<int32_t> moments;
    for (int i = 0; i < 20; ++i) moments.push_back(1 + static_cast<int32_t>(random() % kReports));
    return moments;
}

// Forks a child that reindexes the workspace and kills it (SIGKILL) once it reported reaching moment.
void reindexAndKillAt(const WorkspaceFolders& folders, int32_t moment) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(smallPageCache));
        ReportingStorage storage(fds[1]);
        storage.setWorkspace(nullptr, folders.workspace.string(), folders.factory.string());
        storage.reindex(true, true, "");
        _exit(0);
    }
    ::close(fds[1]);
    int32_t reached = 0;
    while (reached < moment && ::read(fds[0], &reached, sizeof reached) == sizeof reached) {
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ::close(fds[0]);
}

TEST(CrashSafety, ReindexKilledAtAnyMomentLeavesASoundDatabase) {
    WorkspaceFolders folders(false);
    fs::create_directories(folders.workspace / "Favourites");
    for (int i = 0; i < kFavourites; ++i)
        zelvo::test::writeFile(folders.workspace / "Favourites" / ("Fav " + std::to_string(i) + ".zvp2"),
                               zelvo::test::presetFileText("Me", false, "[\"Lead\"]"));
    std::string uuid;
    {
        auto storage = folders.open();
        uuid = storage->getWorkspaceUuid();
        std::vector<int32_t> ids;
        for (int id = 1; id <= 64; ++id) ids.push_back(id);
        ASSERT_EQ(storage->setFavorite(ids, true).code, 0);
    }
    const fs::path baseline = folders.dir / "baseline.db";
    fs::copy_file(folders.database(), baseline);
    {
        RawDb db(baseline);
        ASSERT_EQ(db.integer("SELECT COUNT(*) FROM aax_preset WHERE is_favorite=1"), kFavourites);
    }
    // The library grew since: the reindex inserts many rows, with authors and tags.
    for (int f = 0; f < kBulkFolders; ++f) {
        const fs::path folder = folders.workspace / ("Bulk " + std::to_string(f));
        fs::create_directories(folder);
        for (int i = 0; i < kBulkFiles; ++i)
            zelvo::test::writeFile(folder / ("Preset " + std::to_string(i) + ".zvp2"),
                                   zelvo::test::presetFileText("Author " + std::to_string(i % 7), false,
                                                               "[\"Tag " + std::to_string(i % 5) + "\", \"Bass\"]"));
    }

    for (const int32_t moment : killMoments()) {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(folders.database().string() + suffix);
        fs::copy_file(baseline, folders.database());
        reindexAndKillAt(folders, moment);

        RawDb db(folders.database());
        EXPECT_EQ(db.text("PRAGMA integrity_check"), "ok") << "killed at " << moment;
        EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_preset p JOIN aax_dir_tree d ON d.id=p.dir_id "
                             "WHERE d.path='Favourites' AND p.is_favorite=1"),
                  kFavourites)
            << "killed at " << moment;
        EXPECT_EQ(db.text("SELECT uuid FROM workspace_uuid ORDER BY id LIMIT 1"), uuid) << "killed at " << moment;
    }
    // The last survivor still serves the next start-up.
    MetadataStorage next;
    EXPECT_TRUE(next.setWorkspace(nullptr, folders.workspace.string(), folders.factory.string()));
    EXPECT_EQ(next.getWorkspaceUuid(), uuid);
}

// A file damaged in ways SQLite notices at start-up: the instance starts with a sound new file, the
// damaged one is kept beside it, and what only the database knew comes back wherever it was readable.
TEST(CrashSafety, DamagedFileIsMovedAsideAndTheUsersRowsComeBack) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        bool rowsReadable;  // the damage leaves the user's rows readable in the old file
    };
    const Case cases[] = {
        {"integrity check fails",
         [](const fs::path& file) {
             // Two indexes of the preset table swap their b-trees: readable, but not sound.
             RawDb db(file);
             const long long a = db.integer("SELECT rootpage FROM sqlite_master WHERE name='aax_preset_name_idx'");
             const long long b = db.integer("SELECT rootpage FROM sqlite_master WHERE name='aax_preset_filename_idx'");
             db.exec("PRAGMA writable_schema=ON");
             db.exec("UPDATE sqlite_master SET rootpage=" + std::to_string(b) + " WHERE name='aax_preset_name_idx'");
             db.exec("UPDATE sqlite_master SET rootpage=" + std::to_string(a) + " WHERE name='aax_preset_filename_idx'");
         },
         true},
        {"header overwritten",
         [](const fs::path& file) {
             std::string bytes = zelvo::test::readFile(file);
             bytes.replace(0, 100, std::string(100, 'x'));
             zelvo::test::writeFile(file, bytes);
         },
         false},
    };
    for (const Case& c : cases) {
        WorkspaceFolders folders(true);
        std::string uuid;
        {
            auto storage = folders.open();
            uuid = storage->getWorkspaceUuid();
            RawDb db(folders.database());
            const auto presetId = [&](const char* name) {
                return static_cast<int32_t>(db.integer(std::string("SELECT id FROM aax_preset WHERE name='") + name + "'"));
            };
            ASSERT_EQ(storage->setFavorite({presetId("Acid Line"), presetId("Factory Lead")}, true).code, 0);
            ASSERT_EQ(storage->setFavorite({presetId("Big Lead")}, false).code, 0);
            for (const char* name : {"Warm Pad", "Acid Line", "Warm Pad"}) storage->addHistory(presetId(name));
            db.exec("UPDATE aax_preset_history SET timestamp='2025-01-02 03:04:05'");
            db.exec("INSERT INTO ai_task_state VALUES ('task-1', 'payload', 'plug-1')");
            db.exec("INSERT INTO reindex_state VALUES ('vst3', 0, '1.5.21')");
            // New ids after the rebuild: the rows must be matched by location, not by id.
            db.exec("UPDATE sqlite_sequence SET seq = seq + 100 WHERE name='aax_preset'");
        }
        c.damage(folders.database());

        MetadataStorage storage;
        ASSERT_TRUE(storage.setWorkspace(nullptr, folders.workspace.string(), folders.factory.string())) << c.what;
        EXPECT_TRUE(fs::exists(storage.getSalvagedFilePath())) << c.what;
        RawDb db(folders.database());
        EXPECT_EQ(db.text("PRAGMA integrity_check;"), "ok") << c.what;
        EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_preset"), 5) << c.what;
        EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_metadata WHERE type=1"), 3) << c.what;  // authors from the files
        if (!c.rowsReadable) {
            EXPECT_EQ(storage.getWorkspaceUuid().size(), 36u) << c.what;
            continue;
        }
        EXPECT_EQ(storage.getWorkspaceUuid(), uuid) << c.what;
        EXPECT_EQ(db.text("SELECT group_concat(name, ',') FROM (SELECT name FROM aax_preset WHERE is_favorite=1 ORDER BY name)"),
                  "Acid Line,Factory Lead")
            << c.what;
        EXPECT_EQ(db.text("SELECT group_concat(p.name || '@' || h.timestamp, ',') FROM aax_preset_history h "
                          "JOIN aax_preset p ON p.id=h.preset_id ORDER BY h.hid"),
                  "Warm Pad@2025-01-02 03:04:05,Acid Line@2025-01-02 03:04:05,Warm Pad@2025-01-02 03:04:05")
            << c.what;
        EXPECT_EQ(db.integer("SELECT fav_preset_count FROM aax_dir_tree WHERE path='Leads' AND is_factory=0"), 1) << c.what;
        EXPECT_EQ(db.text("SELECT task_uuid || payload || plug_uuid FROM ai_task_state"), "task-1payloadplug-1") << c.what;
        EXPECT_EQ(db.integer("SELECT need_reindex FROM reindex_state WHERE platform='vst3'"), 1) << c.what;
    }
}

// The disk fills while the workspace database is written: the write fails with its code and the
// workspace keeps what it had, so nothing the user made is lost once space is freed.
TEST(CrashSafety, AFullDiskLosesNothingOfTheWorkspace) {
    struct Case {
        const char* what;
        std::function<void(WorkspaceFolders&)> prepare;                 // with room on the disk
        std::uintmax_t limit;  // bytes a file may have; 0: the database's size, so it cannot grow
        std::function<bool(WorkspaceFolders&, MetadataStorage&)> act;  // with the disk full; true when told success
    };
    const Case cases[] = {
        {"a damaged database met at start",
         [](WorkspaceFolders& folders) {
             // Two indexes of the preset table swap their b-trees: the rows stay readable, the file fails
             // its integrity check.
             RawDb db(folders.database());
             const long long a = db.integer("SELECT rootpage FROM sqlite_master WHERE name='aax_preset_name_idx'");
             const long long b = db.integer("SELECT rootpage FROM sqlite_master WHERE name='aax_preset_filename_idx'");
             db.exec("PRAGMA writable_schema=ON");
             db.exec("UPDATE sqlite_master SET rootpage=" + std::to_string(b) + " WHERE name='aax_preset_name_idx'");
             db.exec("UPDATE sqlite_master SET rootpage=" + std::to_string(a) + " WHERE name='aax_preset_filename_idx'");
         },
         8 * 1024,
         [](WorkspaceFolders& folders, MetadataStorage& storage) {
             return storage.setWorkspace(nullptr, folders.workspace.string(), folders.factory.string());
         }},
        {"a rescan that must grow the index",
         [](WorkspaceFolders& folders) {
             for (int i = 0; i < 150; ++i)
                 zelvo::test::writeFile(folders.workspace / "More" / ("P" + std::to_string(i) + ".zvp2"),
                                        zelvo::test::presetFileText("Author " + std::to_string(i), false,
                                                                    "[\"Tag " + std::to_string(i) + "\"]"));
         },
         0,
         [](WorkspaceFolders& folders, MetadataStorage& storage) {
             storage.setWorkspace(nullptr, folders.workspace.string(), folders.factory.string());
             return !storage.reindex(true, true, "").isError();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkspaceFolders folders(true);
        std::string uuid;
        const std::string favouritesSql = "SELECT group_concat(name, ',') FROM (SELECT name FROM aax_preset WHERE is_favorite=1 ORDER BY name)";
        {
            auto storage = folders.open();
            uuid = storage->getWorkspaceUuid();
            RawDb db(folders.database());
            // Marks only the database knows: one set, one cleared against its file.
            db.exec("UPDATE aax_preset SET is_favorite=1 WHERE name='Warm Pad'");
            db.exec("UPDATE aax_preset SET is_favorite=0 WHERE name='Big Lead'");
            db.exec("INSERT INTO aax_preset_history(preset_id) SELECT id FROM aax_preset WHERE name='Big Lead'");
            ASSERT_EQ(db.text(favouritesSql), "Warm Pad");
        }
        fs::create_directories(folders.workspace / "More");
        c.prepare(folders);
        const std::string bytesBefore = zelvo::test::readFile(folders.database());
        {
            MetadataStorage storage;
            storage.setStartupLockWait(std::chrono::milliseconds(0));
            zelvo::test::FileSizeLimit full(c.limit ? c.limit : fs::file_size(folders.database()));
            ASSERT_TRUE(full.active());
            EXPECT_FALSE(c.act(folders, storage));
        }
        // The database is as it was, and nothing was left beside it.
        EXPECT_TRUE(zelvo::test::readFile(folders.database()) == bytesBefore);
        std::vector<std::string> beside;
        for (const auto& e : fs::directory_iterator(folders.workspace))
            if (e.path().filename().string().rfind("workspace.db", 0) == 0) beside.push_back(e.path().filename().string());
        EXPECT_EQ(beside, std::vector<std::string>{"workspace.db"});

        // With space again, the next start has the workspace's identity, marks and history.
        MetadataStorage next;
        ASSERT_TRUE(next.setWorkspace(nullptr, folders.workspace.string(), folders.factory.string()));
        EXPECT_EQ(next.getWorkspaceUuid(), uuid);
        RawDb db(folders.database());
        EXPECT_EQ(db.text(favouritesSql), "Warm Pad");
        EXPECT_EQ(db.text("SELECT p.name FROM aax_preset_history h JOIN aax_preset p ON p.id=h.preset_id"), "Big Lead");
    }
}

}  // namespace
