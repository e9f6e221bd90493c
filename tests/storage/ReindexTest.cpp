// Full and partial reindexing of the fixture library: rows, counts, stale rows, aborts.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "storage/MetadataStorage.h"
#include "WorkspaceTestUtil.h"

using zelvo::test::RawDb;
using zelvo::test::WorkspaceFolders;

namespace {

// Reads one column of one folder's row. The factory flag must be part of the key, because the root
// (an empty path) and "Leads" exist in both trees. Path and column are pasted into the SQL
// unescaped, so pass plain literals without quotes.
long long folderCount(RawDb& db, const std::string& path, int factory, const char* column = "preset_count") {
    return db.integer(std::string("SELECT ") + column + " FROM aax_dir_tree WHERE path='" + path + "' AND is_factory=" +
                      std::to_string(factory));
}

TEST(Reindex, FixtureLibraryIsCountedCompletely) {
    WorkspaceFolders folders(true);
    auto storage = folders.open();
    RawDb db(folders.database());

    // The root has a row of its own with an empty path, so the workspace gives five: root, Leads,
    // Leads/Mono, Pads and Pads/Empty. Factory rows carry is_factory 2, not 1.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_dir_tree WHERE is_factory=0"), 5);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_dir_tree WHERE is_factory=2"), 2);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_preset"), 5);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_metadata WHERE type=1"), 3);  // Jane, Max, Tovlin
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_metadata WHERE type=0"), 7);  // Lead Bright Acid Bass Dark Wide Long
    // LIKE ignores ASCII case in SQLite, so this finds the author however it was stored, and the
    // comparison then pins the spelling that was kept.
    EXPECT_EQ(db.text("SELECT value FROM aax_metadata WHERE type=1 AND value LIKE 'jane'"), "Jane");
    EXPECT_EQ(db.integer("SELECT preset_count FROM aax_metadata WHERE type=1 AND value='Jane'"), 2);
    EXPECT_EQ(db.integer("SELECT preset_count FROM aax_metadata WHERE type=0 AND value='Lead'"), 3);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_metadata WHERE value='Sixth'"), 0);

    // Subtree counts: every folder counts the presets below it.
    EXPECT_EQ(folderCount(db, "", 0), 4);
    // Two presets lie directly in Leads and one in Leads/Mono, which makes 3; with the one in Pads
    // the workspace root reaches 4. The factory preset is counted in its own tree.
    EXPECT_EQ(folderCount(db, "Leads", 0), 3);
    EXPECT_EQ(folderCount(db, "Leads/Mono", 0), 1);
    EXPECT_EQ(folderCount(db, "Pads", 0), 1);
    EXPECT_EQ(folderCount(db, "Pads/Empty", 0), 0);
    EXPECT_EQ(folderCount(db, "", 2), 1);
    EXPECT_EQ(folderCount(db, "Leads", 2), 1);
    // Big Lead is a favourite: its folder and every ancestor count it.
    EXPECT_EQ(folderCount(db, "Leads", 0, "fav_preset_count"), 1);
    EXPECT_EQ(folderCount(db, "", 0, "fav_preset_count"), 1);
    EXPECT_EQ(folderCount(db, "Leads/Mono", 0, "fav_preset_count"), 0);
    // Expandable means having sub-folders: Leads holds Mono, while Pads/Empty holds nothing.
    EXPECT_EQ(folderCount(db, "Leads", 0, "is_expandable"), 1);
    EXPECT_EQ(folderCount(db, "Pads/Empty", 0, "is_expandable"), 0);

    // Per-folder counts of a value, and none for a folder without presets of it.
    const std::string lead = "(SELECT id FROM aax_metadata WHERE type=0 AND value='Lead')";
    // The value's total above is 3, but the workspace root counts 2, since these rows are kept per
    // tree and the third preset is the factory one.
    EXPECT_EQ(db.integer("SELECT m.preset_count FROM aax_metadata_dir m JOIN aax_dir_tree d ON d.id=m.dir_id "
                         "WHERE d.path='' AND d.is_factory=0 AND m.metadata_id=" + lead), 2);
    // A folder whose presets lack the value has no link row at all, rather than a row with a count
    // of 0.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_metadata_dir m JOIN aax_dir_tree d ON d.id=m.dir_id WHERE d.path LIKE 'Pads%'"), 0);
    EXPECT_EQ(db.text("SELECT filename FROM aax_preset WHERE name='Big Lead'"), "Big Lead.zvp2");
    EXPECT_EQ(db.integer("SELECT `index` FROM aax_preset WHERE name='Big Lead'"), -1);
    EXPECT_EQ(db.integer("SELECT is_favorite FROM aax_preset WHERE name='Big Lead'"), 1);
}

TEST(Reindex, UnchangedLibraryKeepsEveryRowAndId) {
    WorkspaceFolders folders(true);
    auto storage = folders.open();
    RawDb db(folders.database());
    // The inner ORDER BY fixes the order of the joined text, so two snapshots differ only if an
    // id, a name or a folder id differs, or a row came or went.
    const std::string snapshot =
        "SELECT group_concat(x, ';') FROM (SELECT id || ':' || name || ':' || dir_id AS x FROM aax_preset ORDER BY id)";
    const std::string presets = db.text(snapshot);
    const long long links = db.integer("SELECT COUNT(*) FROM aax_preset_metadata");
    // Folder rows inserted afresh beside the old ones would raise the highest id, so an equal
    // maximum after the pass speaks against that.
    const long long dirs = db.integer("SELECT MAX(id) FROM aax_dir_tree");
    // The first argument forces the pass even when none is due, the second lets reindex run its
    // own transaction, and the third limits the pass to a sub-path, empty for the whole library.
    ASSERT_EQ(storage->reindex(true, true, "").code, 0);
    EXPECT_EQ(db.text(snapshot), presets);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_preset_metadata"), links);
    EXPECT_EQ(db.integer("SELECT MAX(id) FROM aax_dir_tree"), dirs);
}

TEST(Reindex, DeletedAndRenamedFilesLoseTheirRowsLinksAndHistory) {
    WorkspaceFolders folders(true);
    auto storage = folders.open();
    RawDb db(folders.database());
    // Both ids are read while the rows still exist; the history entries and the later id
    // comparison need them.
    const long long acid = db.integer("SELECT id FROM aax_preset WHERE name='Acid Line'");
    const long long soft = db.integer("SELECT id FROM aax_preset WHERE name='Soft Lead'");
    storage->addHistory(static_cast<int32_t>(acid));
    storage->addHistory(static_cast<int32_t>(soft));

    std::filesystem::remove(folders.workspace / "Leads/Mono/Acid Line.zvp2");
    // To the index a rename is one file gone and another one new; nothing ties the new name to the
    // old row.
    std::filesystem::rename(folders.workspace / "Leads/Soft Lead.zvp2", folders.workspace / "Leads/Softer Lead.zvp2");
    ASSERT_EQ(storage->reindex(true, true, "").code, 0);

    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_preset WHERE name IN ('Acid Line', 'Soft Lead')"), 0);
    // A higher id shows that a new row was inserted instead of the old one being renamed in place.
    // That is also why the history of the old row does not carry over.
    EXPECT_GT(db.integer("SELECT id FROM aax_preset WHERE name='Softer Lead'"), soft);
    // Soft Lead keeps its contents under the new name, so these three values were carried by Acid
    // Line alone. Values left without a preset are removed from the table.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_metadata WHERE value IN ('Max', 'Acid', 'Dark')"), 0);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_preset_metadata WHERE preset_id NOT IN (SELECT id FROM aax_preset)"), 0);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_preset_history"), 0);
    // Of the three presets below Leads, Acid Line is gone and the renamed one still counts,
    // leaving 2.
    EXPECT_EQ(folderCount(db, "Leads", 0), 2);
    EXPECT_EQ(folderCount(db, "Leads/Mono", 0), 0);
}

// Raises the abort flag as soon as the workspace walk starts, as the rescan's cancel button would.
class AbortingStorage : public MetadataStorage {
public:
    // Reindex reaches the files through this virtual method, so overriding it places the abort
    // inside a running pass. The flag is raised before delegating, so it already stands when the
    // first item is visited.
    bool walkWorkspace(const std::string& root, FileItemOp& op, bool recurse, const std::string& subPath) override {
        requestAbort();
        return MetadataStorage::walkWorkspace(root, op, recurse, subPath);
    }
};

TEST(Reindex, AbortedReindexLeavesTheDatabaseAsItWas) {
    WorkspaceFolders folders(true);
    folders.open();
    {
        RawDb db(folders.database());
        // A stored version that differs from the running one makes hasVersionChanged() true, which
        // gives the aborted pass a pending state that it must not clear.
        db.exec("UPDATE reindex_state SET plug_version='1.5.0'");
    }
    // One file is added and one removed so that a pass that ran to its end would change preset
    // rows as well as folder counts, and the dump below covers both.
    zelvo::test::writeFile(folders.workspace / "New One.zvp2", zelvo::test::presetFileText("New", false, "[]"));
    std::filesystem::remove(folders.workspace / "Pads/Warm Pad.zvp2");
    RawDb db(folders.database());
    const std::string dump = "SELECT (SELECT group_concat(id || name) FROM aax_preset) || (SELECT group_concat(preset_count) FROM aax_dir_tree)";
    const std::string before = db.text(dump);

    AbortingStorage storage;
    storage.setWorkspace(nullptr, folders.workspace.string(), folders.factory.string());
    ASSERT_TRUE(storage.hasVersionChanged());
    // An abort is not an error: the code is 0 just as after a full pass, so a caller has to ask
    // isAbortRequested() to tell the two apart.
    EXPECT_EQ(storage.reindex(true, true, "").code, 0);
    EXPECT_TRUE(storage.isAbortRequested());
    // The old version stays recorded, so the reindex is still due at the next start. The aborted
    // pass also leaves the storage closed.
    EXPECT_TRUE(storage.hasVersionChanged());
    EXPECT_FALSE(storage.isOpen());
    EXPECT_EQ(db.text(dump), before);
    EXPECT_EQ(db.text("SELECT plug_version FROM reindex_state"), "1.5.0");
}

TEST(Reindex, SubPathAddsNewFilesOnlyAndMarksOtherPlatforms) {
    WorkspaceFolders folders(true);
    auto storage = folders.open();
    RawDb db(folders.database());
    // A second platform shares this index and starts with need_reindex at 0, so the 1 expected
    // below can come only from the partial pass.
    db.exec("INSERT INTO reindex_state VALUES ('vst3', 0, '1.5.21')");
    std::filesystem::create_directories(folders.workspace / "AI/Batch");
    zelvo::test::writeFile(folders.workspace / "AI/Batch/Gen 1.zvp2", zelvo::test::presetFileText("Bot", false, "[\"Pad\"]"));
    // This file lies outside the sub-path, so a partial pass that also cleaned up stale rows would
    // lose its row.
    std::filesystem::remove(folders.workspace / "Pads/Warm Pad.zvp2");

    ASSERT_EQ(storage->reindex(true, true, "AI").code, 0);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_preset WHERE name='Gen 1'"), 1);
    // The stored path is relative to the workspace, not to the sub-path that was given to reindex.
    EXPECT_EQ(db.text("SELECT path FROM aax_dir_tree d JOIN aax_preset p ON p.dir_id=d.id WHERE p.name='Gen 1'"), "AI/Batch");
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_preset WHERE name='Warm Pad'"), 1);  // stale rows stay
    EXPECT_EQ(folderCount(db, "", 0), 4);                                               // counts unchanged
    // Although preset counts wait for a full pass, the new AI folder is already marked expandable
    // because it holds Batch.
    EXPECT_EQ(folderCount(db, "AI", 0, "is_expandable"), 1);
    EXPECT_EQ(db.integer("SELECT need_reindex FROM reindex_state WHERE platform='vst3'"), 1);
    EXPECT_EQ(db.integer("SELECT need_reindex FROM reindex_state WHERE platform='aax'"), 0);
}

TEST(Reindex, NothingToDoWithoutForceOrNeed) {
    WorkspaceFolders folders(true);
    auto storage = folders.open();
    ASSERT_FALSE(storage->needsReindex());
    // Another instance's lock would make any opening fail: success proves nothing was opened.
    RawDb db(folders.database());
    ASSERT_EQ(db.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    EXPECT_EQ(storage->reindex(false, true, "").code, 0);
    // The counter-check: 5 is SQLITE_BUSY, so the lock does stop a pass that opens the database,
    // and the 0 above means that the unforced call returned before that point.
    EXPECT_EQ(storage->reindex(true, true, "").code, 5);
    db.exec("ROLLBACK");
}

TEST(Reindex, RescanInTheCallersTransactionAcrossThreads) {
    WorkspaceFolders folders(true);
    auto storage = folders.open();
    zelvo::test::writeFile(folders.workspace / "Late.zvp2", zelvo::test::presetFileText("", false, "[]"));
    // Begun on this (GUI) thread, reindexed and committed on a worker, as the rescan does.
    ASSERT_EQ(storage->beginExclusive(false).code, 0);
    StorageResult reindexed, committed;
    std::thread worker([&] {
        // The second argument is false because the caller's transaction is already open and SQLite
        // does not nest BEGIN. Reindex then leaves it open for the caller to end.
        reindexed = storage->reindex(true, false, "");
        // Reindex returns 0 on an abort too, so the flag, not the result, decides between rollback
        // and commit.
        committed = storage->isAbortRequested() ? storage->rollback() : storage->commit();
    });
    // The two results are written by the worker and read here, which is sound only after the join.
    // Until then this thread does not touch the storage either.
    worker.join();
    EXPECT_EQ(reindexed.code, 0);
    EXPECT_EQ(committed.code, 0);
    // A separate connection sees committed rows only, so finding the preset proves that the
    // worker's commit took effect.
    RawDb db(folders.database());
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_preset WHERE name='Late'"), 1);
}

TEST(Reindex, ParentLoopInADamagedTableDoesNotHangTheRecount) {
    WorkspaceFolders folders(true);
    auto storage = folders.open();
    {
        RawDb db(folders.database());
        // Leads becomes the child of its own child, so climbing from either folder towards the
        // root circles between the two and never arrives.
        db.exec("UPDATE aax_dir_tree SET parent_id=(SELECT id FROM aax_dir_tree WHERE path='Leads/Mono') WHERE path='Leads' AND is_factory=0");
    }
    EXPECT_EQ(storage->reindex(true, true, "").code, 0);
    RawDb db(folders.database());
    // Two presets in Leads and one in Mono reach both folders of the loop, hence 3 for each. Mono
    // showing 3 instead of its usual 1 also shows that the pass did not repair the parent link.
    EXPECT_EQ(folderCount(db, "Leads/Mono", 0), 3);  // each folder of the loop counted once
    EXPECT_EQ(folderCount(db, "Leads", 0), 3);
}

// A rescan that cannot see a folder or read a file keeps what it knew of them: favourites and history
// are still there when the folder comes back, and the rows keep their ids.
TEST(Reindex, FoldersAndFilesThatCannotBeReadKeepTheirRows) {
    namespace fs = std::filesystem;
    WorkspaceFolders folders(true);
    const std::string snapshot =
        "SELECT group_concat(x, ';') FROM (SELECT id || ':' || name || ':' || is_favorite AS x FROM aax_preset ORDER BY id)";
    std::string before;
    {
        auto storage = folders.open();
        RawDb db(folders.database());
        const auto presetId = [&](const char* name) {
            return static_cast<int32_t>(db.integer(std::string("SELECT id FROM aax_preset WHERE name='") + name + "'"));
        };
        // Big Lead is a favourite already, so Leads now has three below it: Big Lead, Soft Lead
        // and Acid Line. Factory Lead counts in the factory tree.
        ASSERT_EQ(storage->setFavorite({presetId("Factory Lead"), presetId("Acid Line"), presetId("Soft Lead")}, true).code, 0);
        for (const char* name : {"Factory Lead", "Acid Line", "Soft Lead"}) storage->addHistory(presetId(name));
        before = db.text(snapshot);
    }
    zelvo::test::shareWithEveryone(folders.dir.path());

    const fs::path mono = folders.workspace / "Leads/Mono";
    const fs::path soft = folders.workspace / "Leads/Soft Lead.zvp2";
    const fs::path away = folders.dir / "factory.away";
    struct Case {
        const char* what;
        // Each show must fully undo its hide, since the cases run one after another on the same
        // library and are compared with the same snapshot.
        std::function<void()> hide, show;
        // The folders that the rescan must report. An unreadable file is not a folder, so its case
        // expects an empty list.
        std::vector<std::string> unreadable;
    };
    const Case cases[] = {
        {"factory folder missing", [&] { fs::rename(folders.factory, away); }, [&] { fs::rename(away, folders.factory); },
         {folders.factory.string()}},
        {"workspace sub-folder unreadable", [&] { fs::permissions(mono, fs::perms::none); },
         [&] { fs::permissions(mono, fs::perms::all); }, {mono.string()}},
        {"preset file unreadable", [&] { fs::permissions(soft, fs::perms::none); },
         [&] { fs::permissions(soft, fs::perms(0666)); }, {}},
    };
    // 0 when the rescan succeeded and reported exactly the expected folders.
    const auto rescan = [&](const std::vector<std::string>& expected) {
        return zelvo::test::runInChild(
            [&] {
                // The storage is created inside the child, so it does not use a connection that
                // the test process opened.
                MetadataStorage storage;
                storage.setWorkspace(nullptr, folders.workspace.string(), folders.factory.string());
                if (storage.reindex(true, true, "").isError()) return 2;
                // The comparison is exact, so a missing, extra or reordered folder gives 1, while
                // a failed reindex gives 2.
                return storage.getUnreadableFolders() == expected ? 0 : 1;
            },
            true);
    };
    for (const Case& c : cases) {
        c.hide();
        // The checks between hide and show are EXPECTs on purpose: an ASSERT would leave the test
        // at once and skip show, with the folder still renamed or locked.
        EXPECT_EQ(rescan(c.unreadable), 0) << c.what;
        {
            RawDb db(folders.database());
            EXPECT_EQ(db.text(snapshot), before) << c.what;
            EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_preset_history"), 3) << c.what;
            EXPECT_EQ(folderCount(db, "Leads", 0, "fav_preset_count"), 3) << c.what;
        }
        c.show();
        // With everything readable again, the same ids show that the rows were kept all along, not
        // dropped and added anew.
        EXPECT_EQ(rescan({}), 0) << c.what;
        RawDb db(folders.database());
        EXPECT_EQ(db.text(snapshot), before) << c.what;
        EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_preset_history"), 3) << c.what;
    }
}

}  // namespace

// Each file's lookups must go through an index: a scan per file makes a large library's reindex
// quadratic. Checked on an old file (indexes added on open) after a reindex's statistics.
TEST(Reindex, PerFileLookupsUseAnIndex) {
    WorkspaceFolders folders(true);
    {
        RawDb db(folders.database());
        // Created before the first open, so the storage finds this table in place with an index on
        // the name alone. Lookups by folder or file name have nothing to use until opening adds
        // it.
        ASSERT_EQ(db.exec("CREATE TABLE `aax_preset` ( `id` INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, `name` TEXT NOT NULL, "
                          "`filename` TEXT NOT NULL, `dir_id` INTEGER NOT NULL, `is_favorite` INTEGER NOT NULL DEFAULT 0, "
                          "`type` INTEGER NOT NULL, `index` INTEGER NOT NULL DEFAULT 0 );"
                          "CREATE INDEX `aax_preset_name_idx` ON `aax_preset` (`name`);"),
                  SQLITE_OK);
    }
    auto storage = folders.open();
    ASSERT_FALSE(storage->reindex(true, true, std::string()).isError());
    // The storage is given up before the plans are read, so the connection below opens on the
    // finished database, including any statistics.
    storage.reset();

    RawDb db(folders.database());
    const char* const queries[] = {
        "SELECT `id` FROM `aax_preset` WHERE `name`=? AND `filename`=? AND `dir_id`=? AND `type`=? AND `index`=?;",
        "SELECT `id` FROM `aax_preset` WHERE `dir_id`=? AND `filename`=?;",
        "SELECT `id` FROM `aax_preset` WHERE `dir_id`=?;",
        "SELECT `id` FROM `aax_dir_tree` WHERE `path` = ? AND `is_factory`= ?;",
        "SELECT `id` FROM `aax_metadata` WHERE `value` = ? COLLATE NOCASE AND `type` = ?;",
        "SELECT `id` FROM `aax_preset_metadata` WHERE `preset_id`=? AND `metadata_id` = ?;",
        "SELECT `id`, `metadata_id` FROM `aax_preset_metadata` WHERE `preset_id`=?;",
    };
    for (const char* sql : queries) {
        sqlite3_stmt* s = nullptr;
        // EXPLAIN QUERY PLAN describes the lookup without running it, so the placeholders can stay
        // unbound.
        ASSERT_EQ(sqlite3_prepare_v2(db.handle(), (std::string("EXPLAIN QUERY PLAN ") + sql).c_str(), -1, &s, nullptr),
                  SQLITE_OK) << sql;
        // Column 3 of a plan row is its readable detail, such as "SEARCH ... USING INDEX ...". A
        // query may give several rows, so they are joined before the check.
        std::string plan;
        while (sqlite3_step(s) == SQLITE_ROW) plan += reinterpret_cast<const char*>(sqlite3_column_text(s, 3)) + std::string("\n");
        sqlite3_finalize(s);
        // The two words are looked for separately because SQLite also writes "USING COVERING
        // INDEX". A lookup by "USING INTEGER PRIMARY KEY" would pass this check but not the next.
        EXPECT_NE(plan.find(" USING "), std::string::npos) << sql << "\n" << plan;
        EXPECT_NE(plan.find("INDEX"), std::string::npos) << sql << "\n" << plan;
        // Needed besides the two checks above: "SCAN ... USING COVERING INDEX" names an index and
        // still walks all of its entries.
        EXPECT_EQ(plan.find("SCAN"), std::string::npos) << sql << "\n" << plan;
    }
}
