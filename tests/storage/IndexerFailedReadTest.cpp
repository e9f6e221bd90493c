// The indexer's own reads of the index (the recount's, and the rescan's look at the rows it has) that
// fail part-way: inside the exclusive transaction no other instance can refuse them, but a failing disk
// or a damaged page can. Each read refused in turn gives the whole result, or a failure with the index
// as it was: never counts of part of the library, never rows deleted for want of having been read.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <functional>
#include <string>

#include "storage/ReindexerFileListItemOp.h"
#include "WorkspaceTestUtil.h"

using zelvo::test::RawDb;
using zelvo::test::WorkspaceFolders;

namespace {

// Refuses the nth SELECT prepared on a connection (counted from arm()), as SQLite refuses a statement
// its authorizer denies; the statement's step then answers the failure.
class DenyNthRead {
public:
    explicit DenyNthRead(sqlite3* db) : db_(db) { sqlite3_set_authorizer(db_, &DenyNthRead::authorize, this); }
    ~DenyNthRead() { sqlite3_set_authorizer(db_, nullptr, nullptr); }
    DenyNthRead(const DenyNthRead&) = delete;
    DenyNthRead& operator=(const DenyNthRead&) = delete;
    void arm(int n) {
        asked_ = 0;
        denyAt_ = n;
    }
    int asked() const { return asked_; }

private:
    static int authorize(void* self, int action, const char*, const char*, const char*, const char*) {
        auto& me = *static_cast<DenyNthRead*>(self);
        if (action != SQLITE_SELECT) return SQLITE_OK;
        return ++me.asked_ == me.denyAt_ ? SQLITE_DENY : SQLITE_OK;
    }
    sqlite3* db_;
    int asked_ = 0;
    int denyAt_ = 0;
};

// What the index holds: every row's count of the five tables, and every folder's and value's counts.
std::string snapshot(RawDb& db) {
    std::string all;
    for (const char* table : {"aax_dir_tree", "aax_metadata", "aax_metadata_dir", "aax_preset", "aax_preset_metadata"})
        all += std::string(table) + "=" + std::to_string(db.integer(std::string("SELECT COUNT(*) FROM ") + table)) + " ";
    all += db.text("SELECT group_concat(id || ':' || preset_count || '/' || fav_preset_count, ',') FROM "
                   "(SELECT * FROM aax_dir_tree ORDER BY id)") + " ";
    all += db.text("SELECT group_concat(id || ':' || preset_count, ',') FROM (SELECT * FROM aax_metadata ORDER BY id)") + " ";
    all += db.text("SELECT group_concat(metadata_id || '@' || dir_id || ':' || preset_count, ',') FROM "
                   "(SELECT * FROM aax_metadata_dir ORDER BY metadata_id, dir_id)");
    return all;
}

struct IndexerWork {
    const char* name;
    // Runs the work on the connection; false when it failed (and then the index must be as it was).
    std::function<bool(RawDb&, const WorkspaceFolders&)> run;
};

// The rescan's end over a library whose folder "Leads" could not be listed: the rows of every other
// folder, none of which the walk saw, go; those of Leads stay. Committed when nothing failed.
bool keepUnreadableAndDeleteTheRest(RawDb& db, const WorkspaceFolders& folders) {
    if (db.exec("BEGIN EXCLUSIVE") != SQLITE_OK) return false;
    WorkspaceRowIds seen, existing;
    ReindexerFileListItemOp op(db.handle(), nullptr, folders.workspace.string(), false, &seen);
    op.loadExistingRows(existing);
    op.unreadable("Leads");
    op.keepRowsOfUnreadableFolders();
    op.deleteStaleRows(existing);
    if (op.failure() != SQLITE_OK) {
        db.exec("ROLLBACK");
        return false;
    }
    return db.exec("COMMIT") == SQLITE_OK;
}

const IndexerWork kWorks[] = {
    {"the recount of folders and values",
     [](RawDb& db, const WorkspaceFolders& f) {
         return ReindexerFileListItemOp(db.handle(), nullptr, f.workspace.string(), false, nullptr).recount(true);
     }},
    {"the recount of folders",
     [](RawDb& db, const WorkspaceFolders& f) {
         return ReindexerFileListItemOp(db.handle(), nullptr, f.workspace.string(), false, nullptr).recount(false);
     }},
    {"the rescan's kept and stale rows", keepUnreadableAndDeleteTheRest},
};

void PrintTo(const IndexerWork& work, std::ostream* out) { *out << work.name; }

class IndexerFailedRead : public ::testing::TestWithParam<IndexerWork> {};

TEST_P(IndexerFailedRead, AReadThatFailsLeavesTheIndexAsItWasOrTheWorkIsWhole) {
    const IndexerWork& work = GetParam();
    std::string before, whole;
    int reads = 0;
    {
        WorkspaceFolders folders(true);
        folders.open();
        RawDb db(folders.database());
        // Counts put wrong on purpose, so that the recount's whole result differs from what was there.
        ASSERT_EQ(db.exec("UPDATE aax_dir_tree SET preset_count = preset_count + 7"), SQLITE_OK);
        before = snapshot(db);
        DenyNthRead deny(db.handle());
        deny.arm(0);
        ASSERT_TRUE(work.run(db, folders));
        reads = deny.asked();
        deny.arm(-1);
        whole = snapshot(db);
    }
    ASSERT_NE(before, whole) << "the work changes nothing here";
    ASSERT_GT(reads, 0);
    int failed = 0;
    for (int n = 1; n <= reads; ++n) {
        SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(reads) + " refused");
        WorkspaceFolders folders(true);
        folders.open();
        RawDb db(folders.database());
        ASSERT_EQ(db.exec("UPDATE aax_dir_tree SET preset_count = preset_count + 7"), SQLITE_OK);
        bool done;
        {
            DenyNthRead deny(db.handle());
            deny.arm(n);
            done = work.run(db, folders);
        }
        failed += !done;
        EXPECT_EQ(snapshot(db), done ? whole : before) << (done ? "went through with " : "failed, yet changed ") << "the index";
    }
    EXPECT_GT(failed, 0) << "no refused read failed the work";
}

INSTANTIATE_TEST_SUITE_P(EveryWork, IndexerFailedRead, ::testing::ValuesIn(kWorks),
                         [](const ::testing::TestParamInfo<IndexerWork>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

}  // namespace
