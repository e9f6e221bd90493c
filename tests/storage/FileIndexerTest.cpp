// The single-file indexer: files the browser has just written are indexed without a rescan.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "storage/MetadataStorage.h"
#include "storage/NewFileIndexerImpl.h"
#include "storage/WorkspaceStatement.h"
#include "WorkspaceTestUtil.h"

using zelvo::test::RawDb;
using zelvo::test::WorkspaceFolders;

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the text byte for byte. The temporary stream closes at the end of the
// statement, so the file is complete before anything indexes it.
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// db is a second connection to the same database file, so the checks read the stored rows and not
// what the storage object reports. folders is declared first and so outlives both users of the
// database.
class FileIndexerTest : public ::testing::Test {
protected:
    void SetUp() override {
        storage = folders.open();
        db = std::make_unique<RawDb>(folders.database());
    }
    // The text is placed right after FROM, so it can carry a WHERE clause as well as a table name.
    long long count(const std::string& sql) { return db->integer("SELECT COUNT(*) FROM " + sql); }
    WorkspaceFolders folders{true};
    std::unique_ptr<MetadataStorage> storage;
    std::unique_ptr<RawDb> db;
};

TEST_F(FileIndexerTest, PastedFileIsIndexedOnceWithTheFoldersItNeeds) {
    writeText(folders.workspace / "Pasted" / "Deep" / "Sub Bass.zvp2", zelvo::test::presetFileText("Ann", true, "[\"Sub\"]"));
    // Taken before indexing, because the workspace may already hold presets; later checks are
    // relative to it.
    const long long presets = count("`aax_preset`");
    NewFileIndexer* indexer = storage->createNewFileIndexer(folders.workspace.string(), false);
    const int id = indexer->indexFile("Pasted/Deep/Sub Bass.zvp2", false);
    EXPECT_GT(id, 0);
    EXPECT_EQ(indexer->indexFile("Pasted/Deep/Sub Bass.zvp2", false), id);  // again: the same row
    // For a folder the id of its own row comes back, the same one the preset refers to as dir_id.
    EXPECT_EQ(indexer->indexFile("Pasted/Deep", true),
              db->integer("SELECT `dir_id` FROM `aax_preset` WHERE `id`=" + std::to_string(id)));
    EXPECT_EQ(indexer->indexFile("Pasted/readme.txt", false), -1);
    EXPECT_EQ(indexer->categoryForName("Sub Bass"), "Bass");
    EXPECT_EQ(count("`aax_preset`"), presets + 1);
    EXPECT_EQ(count("`aax_dir_tree` WHERE `is_factory`=0 AND `path` IN ('Pasted', 'Pasted/Deep')"), 2);

    // Without metadata only the folder counts move, up through the ancestors.
    const long long metadataDirs = count("`aax_metadata_dir`");
    indexer->finish(false);
    // In SQL || joins text, so a count of 1 and a favourite count of 1 read as "11": both are
    // checked with one query.
    EXPECT_EQ(db->integer("SELECT `preset_count` || `fav_preset_count` FROM `aax_dir_tree` WHERE `path`='Pasted'"), 11);
    // The empty path is the root of the user tree, the last ancestor that the count climbs to.
    EXPECT_EQ(db->integer("SELECT `preset_count` FROM `aax_dir_tree` WHERE `path`='' AND `is_factory`=0"), presets + 1 - 1);
    EXPECT_EQ(count("`aax_metadata_dir`"), metadataDirs);
    // finish(false) left the metadata tables alone; finishAll brings them up to date, including
    // the "Sub" value from the pasted file.
    indexer->finishAll();
    EXPECT_EQ(db->integer("SELECT `preset_count` FROM `aax_metadata` WHERE `value`='Sub'"), 1);
    EXPECT_GT(count("`aax_metadata_dir`"), metadataDirs);
    indexer->forget();
}

TEST_F(FileIndexerTest, OtherOperationsRunWhileTheIndexerLives) {
    writeText(folders.workspace / "A.zvp2", zelvo::test::presetFileText("", false, "[]"));
    writeText(folders.workspace / "B.zvp2", zelvo::test::presetFileText("", false, "[]"));
    NewFileIndexer* indexer = storage->createNewFileIndexer(folders.workspace.string(), false);
    EXPECT_GT(indexer->indexFile("A.zvp2", false), 0);
    // These calls come between two files of one indexer. Neither may fail because it is alive, and
    // it must still be able to index B afterwards.
    std::vector<HistoryItem> history;
    EXPECT_FALSE(storage->getHistory(history).isError());
    EXPECT_EQ(storage->setFavorite({}, true).code, 0);
    EXPECT_GT(indexer->indexFile("B.zvp2", false), 0);
    indexer->forget();
    // The indexer's connection is gone with it: nothing keeps the file from being taken exclusively.
    EXPECT_EQ(storage->setFavorite({}, true).code, 0);
    RawDb other(folders.database());
    // SQLite refuses this while another connection holds a conflicting lock. db is still open but
    // idle, so it does not stand in the way.
    EXPECT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    other.exec("ROLLBACK");
}

// Another instance holds the whole file (its exclusive transaction): a connection opened meanwhile cannot
// even read the schema, so its statements do not prepare. Every way in answers busy, which the user is
// told as the workspace being locked, never as a damaged index file.
TEST_F(FileIndexerTest, AWorkspaceHeldByAnotherInstanceAnswersBusyEverywhere) {
    writeText(folders.workspace / "Pasted" / "Sub Bass.zvp2", zelvo::test::presetFileText("Ann", true, "[\"Sub\"]"));
    RawDb other(folders.database());
    // EXCLUSIVE takes the lock at once, without waiting for the first write. The row inserted next
    // vanishes with the ROLLBACK further down.
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    ASSERT_EQ(other.exec("INSERT INTO `reindex_state` (`platform`, `need_reindex`) VALUES ('held', 1)"), SQLITE_OK);

    NewFileIndexer* indexer = storage->createNewFileIndexer(folders.workspace.string(), false);
    EXPECT_EQ(indexer->indexFile("Pasted/Sub Bass.zvp2", false), -1);
    // An indexer is handed out even while the file is locked, and -1 is also the answer for a file
    // that is not indexed, so only failure() tells the two apart.
    EXPECT_EQ(indexer->failure(), SQLITE_BUSY) << "the import's index step";
    indexer->forget();

    // A new indexer, so that the code read below comes from finish and is not left over from
    // indexFile.
    indexer = storage->createNewFileIndexer(folders.workspace.string(), false);
    indexer->finish(true);
    EXPECT_EQ(indexer->failure(), SQLITE_BUSY) << "the recount after an import";
    indexer->forget();

    EXPECT_EQ(storage->reindex(true, true, "").code, SQLITE_BUSY) << "RESCAN";
    EXPECT_EQ(storage->beginExclusive(false).code, SQLITE_BUSY) << "NEW folder's transaction";

    sqlite3* fresh = nullptr;
    // Opening succeeds in spite of the lock, because SQLite first reads the file when a statement
    // is prepared.
    ASSERT_EQ(sqlite3_open_v2(folders.database().c_str(), &fresh, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    {
        // The failed prepare leaves no statement handle. On a null handle SQLite itself would
        // answer misuse to bind and step, and even OK to reset, so the wrapper has to keep the
        // prepare code and return it from each call.
        WorkspaceStatement s(fresh, "SELECT `id` FROM `aax_preset` WHERE `name`=?;");
        EXPECT_EQ(s.code(), SQLITE_BUSY) << "prepare";
        EXPECT_EQ(s.bindInt(1, 1), SQLITE_BUSY) << "bind";
        EXPECT_EQ(s.bindText(1, "x"), SQLITE_BUSY) << "bind";
        EXPECT_EQ(s.step(), SQLITE_BUSY) << "step";
        EXPECT_EQ(s.reset(), SQLITE_BUSY) << "reset";
    }
    EXPECT_EQ(execWorkspaceSql(fresh, "UPDATE `aax_preset` SET `is_favorite`=0"), SQLITE_BUSY) << "exec";
    EXPECT_EQ(execWorkspaceSql(fresh, "BEGIN EXCLUSIVE"), SQLITE_BUSY) << "begin";
    // The statement above has left its scope, so nothing is attached to the connection any more
    // and it closes at once.
    sqlite3_close_v2(fresh);

    other.exec("ROLLBACK");
    indexer = storage->createNewFileIndexer(folders.workspace.string(), false);
    // The same path that gave -1 under the lock now gets a row.
    EXPECT_GT(indexer->indexFile("Pasted/Sub Bass.zvp2", false), 0) << "once the lock is gone";
    EXPECT_EQ(indexer->failure(), 0);
    indexer->forget();
}

TEST(FileIndexerWithoutDatabase, DoesNothing) {
    WorkspaceFolders folders(false);
    auto storage = folders.open();
    // Removed after the storage was opened, so the indexer is the one that finds the database
    // missing.
    fs::remove(folders.database());
    writeText(folders.workspace / "A.zvp2", zelvo::test::presetFileText("", false, "[]"));
    NewFileIndexer* indexer = storage->createNewFileIndexer(folders.workspace.string(), false);
    EXPECT_FALSE(static_cast<NewFileIndexerImpl*>(indexer)->isConnected());
    EXPECT_EQ(indexer->indexFile("A.zvp2", false), -1);
    EXPECT_EQ(indexer->categoryForName("Warm Pad"), "");
    indexer->finish(true);
    indexer->forget();
    // Opening a missing SQLite database can create it, so this checks that none of the calls above
    // left a new file behind.
    EXPECT_FALSE(fs::exists(folders.database()));

    MetadataStorage unset;  // no workspace at all
    // Even without a workspace an indexer object comes back, not null, so callers can use it and
    // forget it as usual.
    NewFileIndexer* none = unset.createNewFileIndexer(folders.workspace.string(), false);
    EXPECT_EQ(none->indexFile("A.zvp2", false), -1);
    none->forget();
}

}  // namespace
