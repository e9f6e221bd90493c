// The preset load history table.
#include <gtest/gtest.h>

#include "storage/MetadataStorage.h"
#include "WorkspaceTestUtil.h"

using zelvo::test::RawDb;
using zelvo::test::WorkspaceFolders;

namespace {

// Adds entries to the preset load history by preset id, lists them together with the data of their
// presets, and clears them. SetUp opens the storage and a raw connection on one database file and
// looks up two fixture presets, of which Big Lead is a favorite. The raw connection then plants an
// entry with a fixed time, deletes a preset or locks the file, and checks what the storage left in
// the table.
class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        folders = std::make_unique<WorkspaceFolders>(true);
        storage = folders->open();
        db = std::make_unique<RawDb>(folders->database());
        big = static_cast<int32_t>(db->integer("SELECT id FROM aax_preset WHERE name='Big Lead'"));
        warm = static_cast<int32_t>(db->integer("SELECT id FROM aax_preset WHERE name='Warm Pad'"));
    }
    std::unique_ptr<WorkspaceFolders> folders;
    std::unique_ptr<MetadataStorage> storage;
    std::unique_ptr<RawDb> db;
    int32_t big = 0, warm = 0;
};

TEST_F(HistoryTest, EntriesListNewestFirstWithTheirPresets) {
    EXPECT_EQ(storage->addHistory(big).code, 0);
    EXPECT_EQ(storage->addHistory(warm).code, 0);
    // Loading a preset again makes a new entry; the earlier one is neither moved nor merged.
    EXPECT_EQ(storage->addHistory(big).code, 0);
    EXPECT_EQ(storage->addHistory(-1).code, 0);  // nothing added

    std::vector<HistoryItem> items(3);  // replaced, not appended to
    ASSERT_EQ(storage->getHistory(items).code, 101);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].presetId, big);
    EXPECT_EQ(items[1].presetId, warm);
    EXPECT_EQ(items[2].presetId, big);
    // The three adds can fall within one second, so the time alone could not settle this order;
    // the newer entry has the higher id.
    EXPECT_GT(items[0].historyId, items[1].historyId);
    EXPECT_EQ(items[0].name, "Big Lead");
    EXPECT_EQ(items[0].fileName, "Big Lead.zvp2");
    EXPECT_TRUE(items[0].isFavorite);
    EXPECT_FALSE(items[1].isFavorite);
    EXPECT_EQ(items[0].type, 0);
    EXPECT_EQ(items[0].index, -1);
    EXPECT_EQ(items[0].dirId, db->integer("SELECT id FROM aax_dir_tree WHERE path='Leads' AND is_factory=0"));
    EXPECT_GE(items[0].year, 2024);
    EXPECT_EQ(items[0].timeOfDay.size(), 5u);
}

TEST_F(HistoryTest, StoredLocalTimeIsSplitIntoItsParts) {
    db->exec("INSERT INTO aax_preset_history(preset_id, timestamp) VALUES (" + std::to_string(big) + ", '2026-03-07 14:05:09')");
    std::vector<HistoryItem> items;
    ASSERT_EQ(storage->getHistory(items).code, 101);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].timeOfDay, "14:05");
    EXPECT_EQ(items[0].day, 7);
    EXPECT_EQ(items[0].month, 3);
    EXPECT_EQ(items[0].year, 2026);
    // Midnight of that day is 1772841600 in UTC, and 14:05:09 adds 50709. The stored text is thus
    // counted without a zone shift, and the number is the same on any machine.
    EXPECT_EQ(items[0].seconds, 1772892309);
}

TEST_F(HistoryTest, EntriesOfRemovedPresetsAreNotListedAndClearEmpties) {
    storage->addHistory(big);
    storage->addHistory(warm);
    // The history row itself stays; it drops out of the list because its preset can no longer be
    // found.
    db->exec("DELETE FROM aax_preset WHERE id=" + std::to_string(warm));
    std::vector<HistoryItem> items;
    storage->getHistory(items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].presetId, big);

    EXPECT_EQ(storage->clearHistory().code, 0);
    EXPECT_EQ(db->integer("SELECT COUNT(*) FROM aax_preset_history"), 0);
    EXPECT_EQ(storage->clearHistory().code, 0);
    EXPECT_EQ(storage->getHistory(items).code, 101);
    EXPECT_TRUE(items.empty());
}

TEST_F(HistoryTest, LockedDatabaseLeavesTheListAndTableAlone) {
    storage->addHistory(big);
    std::vector<HistoryItem> items(1);
    items[0].name = "kept";
    ASSERT_EQ(db->exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    // 5 is SQLITE_BUSY. The list is replaced only after a read that worked, so the caller keeps
    // what it had.
    EXPECT_EQ(storage->getHistory(items).code, 5);
    EXPECT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "kept");
    EXPECT_EQ(storage->addHistory(big).code, 5);
    EXPECT_EQ(storage->clearHistory().code, 5);
    db->exec("ROLLBACK");
    // The one row is from before the lock: the refused add wrote nothing and the refused clear
    // removed nothing.
    EXPECT_EQ(db->integer("SELECT COUNT(*) FROM aax_preset_history"), 1);
    EXPECT_FALSE(storage->isOpen());
}

}  // namespace
