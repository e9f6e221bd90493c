// A file the browser has just written, indexed while another instance takes the lock between any two of
// the indexer's statement runs: SQLite answers busy to one run only, in turn to each. The entry is
// indexed whole, or it fails with the lock's code and the index is as it was: never a folder without
// its preset, a preset without its author or tag, nor a second row of a value that was there.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "storage/MetadataStorage.h"
#include "storage/NewFileIndexer.h"
#include "support/BusyOnNthRead.h"
#include "support/TempDir.h"
#include "WorkspaceTestUtil.h"

using zelvo::test::BusyOnNthRead;
using zelvo::test::RawDb;
using zelvo::test::WorkspaceFolders;

namespace {

namespace fs = std::filesystem;

// Every row of the index by what it names, not by its id.
std::string rowsOf(const fs::path& database) {
    RawDb db(database);
    std::string all;
    all += db.text("SELECT group_concat(path, ',') FROM (SELECT path FROM aax_dir_tree WHERE is_factory = 0 ORDER BY path)") + "\n";
    all += db.text("SELECT group_concat(x, ',') FROM (SELECT d.path || '/' || p.filename || '=' || p.name AS x FROM aax_preset p "
                   "JOIN aax_dir_tree d ON d.id = p.dir_id ORDER BY x)") + "\n";
    all += db.text("SELECT group_concat(x, ',') FROM (SELECT type || ':' || value AS x FROM aax_metadata ORDER BY x)") + "\n";
    all += db.text("SELECT group_concat(x, ',') FROM (SELECT p.name || '>' || m.value AS x FROM aax_preset_metadata l "
                   "JOIN aax_preset p ON p.id = l.preset_id JOIN aax_metadata m ON m.id = l.metadata_id ORDER BY x)");
    return all;
}

struct Entry {
    const char* name;
    const char* path;  // relative to the workspace
    bool isFolder;
};

const Entry kEntries[] = {
    {"a preset in a listed folder", "Leads/New Lead.zvp2", false},
    {"a preset in folders the index does not list yet", "Keys/Electric/New Keys.zvp2", false},
    {"a folder below folders the index does not list yet", "Keys/Electric/Rhodes", true},
};

void PrintTo(const Entry& entry, std::ostream* out) { *out << entry.name; }

void writeEntry(const WorkspaceFolders& folders, const Entry& entry) {
    const fs::path path = folders.workspace / entry.path;
    if (entry.isFolder) {
        fs::create_directories(path);
        return;
    }
    fs::create_directories(path.parent_path());
    // A new author, a tag the index has and one it has not.
    zelvo::test::writeFile(path, zelvo::test::presetFileText("Nova", false, "[\"Lead\", \"Glassy\"]"));
}

class NewFileLock : public ::testing::TestWithParam<Entry> {};

TEST_P(NewFileLock, BusyOnAnyOneStatementIndexesTheEntryWholeOrFailsWithTheIndexAsItWas) {
    const Entry& entry = GetParam();
    BusyOnNthRead busy;
    std::string before, whole;
    int statements = 0;
    {
        WorkspaceFolders folders(true);
        std::unique_ptr<MetadataStorage> storage = folders.open();
        before = rowsOf(folders.database());
        writeEntry(folders, entry);
        NewFileIndexer* indexer = storage->createNewFileIndexer(folders.workspace.string(), false);
        ASSERT_NE(indexer, nullptr);
        busy.arm(0);
        EXPECT_GE(indexer->indexFile(entry.path, entry.isFolder), 0);
        statements = busy.asked();
        EXPECT_EQ(indexer->failure(), 0);
        indexer->forget();
        whole = rowsOf(folders.database());
    }
    ASSERT_NE(before, whole);
    ASSERT_GT(statements, 0);
    int refused = 0;
    for (int n = 1; n <= statements; ++n) {
        SCOPED_TRACE("busy for statement " + std::to_string(n) + " of " + std::to_string(statements));
        WorkspaceFolders folders(true);
        std::unique_ptr<MetadataStorage> storage = folders.open();
        writeEntry(folders, entry);
        NewFileIndexer* indexer = storage->createNewFileIndexer(folders.workspace.string(), false);
        ASSERT_NE(indexer, nullptr);
        busy.arm(n);
        const int id = indexer->indexFile(entry.path, entry.isFolder);
        const int failure = indexer->failure();
        busy.arm(0);
        indexer->forget();
        if (failure == 0) {
            EXPECT_GE(id, 0);
            EXPECT_EQ(rowsOf(folders.database()), whole) << "indexed, but not whole";
            continue;
        }
        ++refused;
        EXPECT_EQ(failure, SQLITE_BUSY);
        EXPECT_EQ(id, -1);
        EXPECT_EQ(rowsOf(folders.database()), before) << "refused, yet part of the entry is in the index";
    }
    EXPECT_GT(refused, 0) << "the lock never stopped the entry";
}

INSTANTIATE_TEST_SUITE_P(EveryEntry, NewFileLock, ::testing::ValuesIn(kEntries),
                         [](const ::testing::TestParamInfo<Entry>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

}  // namespace
