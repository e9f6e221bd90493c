// The AI task table: jobs recorded, looked up, claimed and removed per instance.
#include <gtest/gtest.h>

#include "storage/MetadataStorage.h"
#include "storage/WorkspacePath.h"
#include "WorkspaceTestUtil.h"

using zelvo::test::RawDb;
using zelvo::test::WorkspaceFolders;

namespace {

const std::string kMine = "11111111-1111-4111-8111-111111111111";
const std::string kTheirs = "22222222-2222-4222-8222-222222222222";

class AITaskTest : public ::testing::Test {
protected:
    void SetUp() override { storage = folders.open(); }
    // The payload is the token form of the path AI/<task>, which a later test turns back into a
    // path. The same arguments give an equal row, so tests rebuild the expected row instead of
    // keeping it.
    AiTaskRow row(const std::string& task, const std::string& owner) { return {task, WorkspacePath("AI/" + task, false).toToken(), owner}; }
    // Starts the flag at true, so a false result must have been written by the call. Code 100 is
    // SQLITE_ROW: the count query yields a row even when nothing matches.
    bool foreign(const std::string& owner) {
        bool flag = true;
        EXPECT_EQ(storage->getForeignAiTaskCount(owner, flag).code, 100);
        return flag;
    }
    // Must stay declared before storage: members are destroyed in reverse order, so the storage
    // goes before the folders it was opened from.
    WorkspaceFolders folders{false};
    std::unique_ptr<MetadataStorage> storage;
};

TEST_F(AITaskTest, EmptyTable) {
    int32_t count = -1;
    EXPECT_EQ(storage->getAiTaskCount(count).code, 100);
    EXPECT_EQ(count, 0);
    std::vector<AiTaskRow> rows(2);
    // Code 101 is SQLITE_DONE, the normal end of a listing. The two rows put in beforehand show
    // that the list is replaced, not appended to.
    EXPECT_EQ(storage->getAiTasks(rows).code, 101);
    EXPECT_TRUE(rows.empty());
    EXPECT_FALSE(foreign(kMine));
    AiTaskRow out;
    bool found = true;
    EXPECT_EQ(storage->getAiTask("nope", out, found).code, 101);
    EXPECT_FALSE(found);
    // Deleting an unknown job is a success, so callers need not look it up first.
    EXPECT_EQ(storage->deleteAiTask("nope").code, 0);
}

TEST_F(AITaskTest, RecordedClaimedAndRemovedPerInstance) {
    ASSERT_EQ(storage->addAiTask(row("t1", kMine)).code, 0);
    ASSERT_EQ(storage->addAiTask(row("t2", kMine)).code, 0);
    EXPECT_FALSE(foreign(kMine));
    ASSERT_EQ(storage->addAiTask(row("t3", kTheirs)).code, 0);
    EXPECT_TRUE(foreign(kMine));
    EXPECT_TRUE(foreign(kTheirs));

    // A duplicate job is refused and the first row stays.
    const StorageResult dup = storage->addAiTask(row("t1", kTheirs));
    // The low byte holds the primary SQLite code; an extended code such as 1555 masks to 19,
    // SQLITE_CONSTRAINT.
    EXPECT_EQ(dup.code & 0xFF, SQLITE_CONSTRAINT);
    AiTaskRow out;
    bool found = false;
    EXPECT_EQ(storage->getAiTask("t1", out, found).code, 100);
    EXPECT_TRUE(found);
    EXPECT_EQ(out, row("t1", kMine));
    bool ok = false;
    EXPECT_EQ(WorkspacePath::fromToken(out.payload, ok), WorkspacePath("AI/t1", false));
    EXPECT_TRUE(ok);

    std::vector<AiTaskRow> rows;
    EXPECT_EQ(storage->getAiTasks(rows).code, 101);
    EXPECT_EQ(rows.size(), 3u);

    // Claiming moves t3 to kMine as well, so nothing is foreign to kMine while all three rows are
    // foreign to kTheirs.
    EXPECT_EQ(storage->claimAiTasks(kMine).code, 0);
    EXPECT_FALSE(foreign(kMine));
    EXPECT_TRUE(foreign(kTheirs));

    EXPECT_EQ(storage->deleteAiTask("t2").code, 0);
    int32_t count = 0;
    EXPECT_EQ(storage->getAiTaskCount(count).code, 100);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(storage->getAiTask("t2", out, found).code, 101);
    EXPECT_FALSE(found);
}

TEST_F(AITaskTest, LockedOrUnsetDatabaseReportsAndChangesNothing) {
    ASSERT_EQ(storage->addAiTask(row("t1", kTheirs)).code, 0);
    RawDb other(folders.database());
    // A second connection holds the exclusive lock, so both the reads and the writes made through
    // storage fail until the rollback.
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    const StorageResult r = storage->claimAiTasks(kMine);
    // 5 is SQLITE_BUSY and 6 is SQLITE_LOCKED; either one counts as a locked workspace.
    EXPECT_TRUE(r.code == 5 || r.code == 6);
    EXPECT_EQ(r.message, "Workspace is locked by another Zelvo. Please try later.");
    EXPECT_TRUE(storage->addAiTask(row("t2", kMine)).isError());
    bool flag = true;
    EXPECT_TRUE(storage->getForeignAiTaskCount(kMine, flag).isError());
    // On failure the flag is set to false, so a caller must check the result before trusting it.
    EXPECT_FALSE(flag);
    other.exec("ROLLBACK");
    // t1 still belongs to kTheirs, which shows the failed claim left no partial change.
    EXPECT_TRUE(foreign(kMine));
    int32_t count = 0;
    storage->getAiTaskCount(count);
    EXPECT_EQ(count, 1);

    // Never opened, so calls return 14, SQLITE_CANTOPEN.
    MetadataStorage unset;
    std::vector<AiTaskRow> rows(1);
    EXPECT_EQ(unset.getAiTasks(rows).code, 14);
    EXPECT_EQ(rows.size(), 1u);  // left as the caller passed it
    EXPECT_EQ(unset.addAiTask(row("x", kMine)).code, 14);
}

}  // namespace
