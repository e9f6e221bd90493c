// Folder tree reads and the folder edits on the fixture library.
#include <gtest/gtest.h>

#include <functional>

#include "storage/MetadataStorage.h"
#include "storage/WorkspaceTransaction.h"
#include "WorkspaceTestUtil.h"

using zelvo::test::RawDb;
using zelvo::test::WorkspaceFolders;

namespace {

// Runs folder listing, lookup, add, rename and delete against a fixture library and checks the
// results through a raw SQLite connection to the same file. SetUp opens the storage first, then
// the raw connection, and reads the ids of the workspace root and of Leads, which the tests pass
// on as parent ids. addFolder and renameFolder work inside a transaction that the caller has
// opened, by WorkspaceTransaction or beginExclusive, while the reads and deleteFolder are called
// without one. Rows planted by raw SQL are therefore seen by the storage's next call.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folders = std::make_unique<WorkspaceFolders>(true);
        storage = folders->open();
        db = std::make_unique<RawDb>(folders->database());
        root = id("", 0);
        leads = id("Leads", 0);
    }
    // Paths are unique only within a library, so the lookup needs both. factory is compared with
    // the stored is_factory, which is 0 for the workspace and 2 for the factory library; it is not
    // a yes/no flag. The path goes into the SQL as it is and must hold no single quote.
    int32_t id(const std::string& path, int factory) {
        return static_cast<int32_t>(db->integer("SELECT id FROM aax_dir_tree WHERE path='" + path + "' AND is_factory=" + std::to_string(factory)));
    }
    // Adds folder rows in the caller's transaction, as the browser's create command does.
    void add(int32_t parent, const std::string& path, const std::string& name) {
        // An ASSERT that fails in here leaves this helper only: the failure is recorded, but the
        // calling test runs on.
        WorkspaceTransaction tx(*storage, false);
        ASSERT_TRUE(tx.isOpen());
        // The full path and its last part are both given by the caller and must agree. Success is
        // 0 here, whereas renameFolder and the lookups answer 100.
        ASSERT_EQ(storage->addFolder(parent, path, name).code, 0);
        ASSERT_EQ(tx.commit().code, 0);
    }
    std::vector<std::string> childNames(int32_t parent, bool factory = false) {
        std::vector<FolderItem> list;
        // 101 is SQLITE_DONE: the listing was read to its end. The names keep the order of the
        // listing, so comparing the result checks the sorting too.
        EXPECT_EQ(storage->getChildFolders(list, factory, parent).code, 101);
        std::vector<std::string> names;
        for (const auto& f : list) names.push_back(f.name);
        return names;
    }
    // Members are destroyed in reverse order, so both connections close before the folders object
    // they were opened from goes.
    std::unique_ptr<WorkspaceFolders> folders;
    std::unique_ptr<MetadataStorage> storage;
    std::unique_ptr<RawDb> db;
    int32_t root = -1, leads = -1;
};

TEST_F(FolderTest, RootsChildrenLevelsAndOrder) {
    std::vector<FolderItem> roots;
    // -1 is the parent_id of both roots; the flag picks the library, so one row comes back and not
    // two.
    ASSERT_EQ(storage->getChildFolders(roots, true, -1).code, 101);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].level, 0);
    EXPECT_TRUE(roots[0].isFactory);
    EXPECT_EQ(roots[0].presetCount, 1);

    add(root, "gamma", "gamma");
    add(root, "Beta", "Beta");
    add(root, "alpha", "alpha");
    // Type 1 is the kind of row the indexer writes for a bank file.
    db->exec("INSERT INTO aax_dir_tree(path, name, is_factory, type, parent_id) VALUES ('zz.zvk', 'zz.zvk', 0, 1, " + std::to_string(root) + ")");
    // The bank row comes first although its name would sort last. The others follow without regard
    // to case: a byte-wise sort would put Beta, Leads and Pads before alpha and gamma.
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"zz.zvk", "alpha", "Beta", "gamma", "Leads", "Pads"}));

    std::vector<FolderItem> deep;
    storage->getChildFolders(deep, false, leads);
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_EQ(deep[0].path, "Leads/Mono");
    // The level is the depth below the root: 0 for the root, 1 for Leads, 2 for Leads/Mono.
    EXPECT_EQ(deep[0].level, 2);
    EXPECT_EQ(deep[0].presetCount, 1);
    EXPECT_EQ(deep[0].parentId, -1);  // not filled by the child listing

    FolderItem item;
    ASSERT_EQ(storage->getFolderById(leads, item).code, 100);
    EXPECT_EQ(item.id, leads);
    EXPECT_EQ(item.name, "Leads");
    EXPECT_EQ(item.level, 1);
    EXPECT_EQ(item.parentId, root);
    EXPECT_EQ(item.presetCount, 3);
    EXPECT_EQ(item.favoritePresetCount, 1);
    EXPECT_TRUE(item.isExpandable);
    // A miss answers 101 and resets the id alone, so an item used before still looks filled.
    // Callers have to test the code or the id.
    EXPECT_EQ(storage->getFolderById(99999, item).code, 101);
    EXPECT_EQ(item.id, -1);
    EXPECT_EQ(item.name, "Leads");  // other fields stay

    FolderItem holder;
    const int32_t acid = static_cast<int32_t>(db->integer("SELECT id FROM aax_preset WHERE name='Acid Line'"));
    // The folder that holds the preset directly is meant, not one of its ancestors.
    ASSERT_EQ(storage->getFolderOfPreset(acid, holder).code, 100);
    EXPECT_EQ(holder.path, "Leads/Mono");
    EXPECT_EQ(holder.level, 2);
    EXPECT_EQ(storage->getFolderOfPreset(-5, holder).code, 101);
    EXPECT_EQ(holder.id, -1);
}

TEST_F(FolderTest, NamesAreCheckedWithoutCaseAmongWorkspaceSiblings) {
    bool exists = false;
    EXPECT_EQ(storage->folderNameExists(root, "leads", exists).code, 100);
    EXPECT_TRUE(exists);
    storage->folderNameExists(root, "Mono", exists);
    EXPECT_FALSE(exists);  // another parent
    storage->folderNameExists(id("", 2), "Leads", exists);
    EXPECT_FALSE(exists);  // factory folders do not count
    // Spliced into the statement, the quote would close the literal and OR 1=1 would match any
    // row. The answer false shows that the whole text is compared as a name.
    storage->folderNameExists(root, "x' OR 1=1 --", exists);
    EXPECT_FALSE(exists);

    std::string name;
    EXPECT_EQ(storage->makeUniqueFolderName(root, name).code, 100);
    EXPECT_EQ(name, "New Folder");
    // A taken number does not matter while the plain name is free.
    add(root, "New Folder (2)", "New Folder (2)");
    storage->makeUniqueFolderName(root, name);
    EXPECT_EQ(name, "New Folder");
    // Now the plain name is taken, since case is ignored, and so is (2). The search goes on to the
    // first free number, 3.
    add(root, "new folder", "new folder");
    storage->makeUniqueFolderName(root, name);
    EXPECT_EQ(name, "New Folder (3)");
}

TEST_F(FolderTest, AddedFolderMarksParentAndOtherPlatforms) {
    db->exec("INSERT INTO reindex_state VALUES ('vst3', 0, '1.5.21')");
    const int32_t empty = id("Pads/Empty", 0);
    add(empty, "Pads/Empty/Sub", "Sub");
    // Adding a child writes to the parent's row as well: is_expandable has to be 1 once there is a
    // subfolder.
    EXPECT_EQ(db->integer("SELECT is_expandable FROM aax_dir_tree WHERE id=" + std::to_string(empty)), 1);
    EXPECT_EQ(db->integer("SELECT parent_id FROM aax_dir_tree WHERE path='Pads/Empty/Sub'"), empty);
    // The folder rows belong to the aax tables, yet the same edit marks the vst3 entry, whose own
    // index does not have the new folder.
    EXPECT_EQ(db->integer("SELECT need_reindex FROM reindex_state WHERE platform='vst3'"), 1);

}

// Two instances creating the same folder, or a rename onto a taken name: the edit that comes second
// fails with the folder message, and the folder that was there keeps its row, its id and its children.
TEST_F(FolderTest, EditsOntoATakenPathFailAndKeepTheExistingRow) {
    const int32_t empty = id("Pads/Empty", 0);
    add(empty, "Pads/Empty/Sub", "Sub");
    const int32_t sub = id("Pads/Empty/Sub", 0);
    // Deep makes a replaced row visible. If an insert took the place of Sub, Sub would get a new
    // id and the parent_id of Deep would point to a row that is gone.
    add(sub, "Pads/Empty/Sub/Deep", "Deep");
    add(empty, "Pads/Empty/Other", "Other");
    const int32_t other = id("Pads/Empty/Other", 0);

    MetadataStorage second;  // another instance on the same workspace
    second.setWorkspace(nullptr, folders->workspace.string(), folders->factory.string());
    struct Case {
        const char* what;
        // The storage is a parameter, so the same edit can run on either instance.
        std::function<StorageResult(MetadataStorage&)> edit;
        const char* message;
    };
    const Case cases[] = {
        {"add by this instance", [&](MetadataStorage& s) { return s.addFolder(empty, "Pads/Empty/Sub", "Sub"); },
         "Folder 'Sub' is already exists"},
        {"add by another instance", [&](MetadataStorage& s) { return s.addFolder(empty, "Pads/Empty/Sub", "Sub"); },
         "Folder 'Sub' is already exists"},
        {"rename onto a sibling", [&](MetadataStorage& s) { return s.renameFolder(other, "Pads/Empty/Sub", "Sub"); },
         "Folder 'Sub' is already exists"},
    };
    for (const Case& c : cases) {
        // The wording of the case picks the instance: a text with "another" in it runs on the
        // second storage. Changing the texts can change what is tested.
        MetadataStorage& storageUsed = std::string(c.what).find("another") != std::string::npos ? second : *storage;
        ASSERT_EQ(storageUsed.beginExclusive(false).code, 0) << c.what;
        const StorageResult r = c.edit(storageUsed);
        EXPECT_EQ(r.code, SQLITE_CONSTRAINT) << c.what;
        // A taken path gets its own message, which names the folder. Other constraint failures
        // carry the same code 19 but the general index file message, as the trigger test below
        // shows.
        EXPECT_EQ(r.message, c.message) << c.what;
        // Because the failed edit closes its transaction itself, the next case can begin a new one
        // without any cleanup here.
        EXPECT_FALSE(storageUsed.isOpen()) << c.what;  // rolled back and closed
        EXPECT_EQ(id("Pads/Empty/Sub", 0), sub) << c.what;
        EXPECT_EQ(db->integer("SELECT parent_id FROM aax_dir_tree WHERE path='Pads/Empty/Sub/Deep'"), sub) << c.what;
        EXPECT_EQ(id("Pads/Empty/Other", 0), other) << c.what;
    }
    // Renaming a folder to its own path (a change of case on disk) is no collision.
    WorkspaceTransaction tx(*storage, false);
    // The path is taken only by the row being renamed, so the check for a taken path must leave
    // that row out.
    EXPECT_EQ(storage->renameFolder(sub, "Pads/Empty/Sub", "Sub").code, 100);
    EXPECT_EQ(tx.commit().code, 0);
}

TEST_F(FolderTest, UniqueNameSearchFailsCleanlyWhenEveryNameIsTaken) {
    // One transaction around the inserts spares SQLite a commit for each of the 9999 rows.
    db->exec("BEGIN");
    db->exec("INSERT INTO aax_dir_tree(path, name, is_factory, parent_id) VALUES ('New Folder', 'New Folder', 0, " + std::to_string(root) + ")");
    // With the plain name above, the numbers 2 to 9999 use up the names that the search tries.
    for (int i = 2; i < 10000; ++i) {
        const std::string n = "New Folder (" + std::to_string(i) + ")";
        db->exec("INSERT INTO aax_dir_tree(path, name, is_factory, parent_id) VALUES ('" + n + "', '" + n + "', 0, " + std::to_string(root) + ")");
    }
    db->exec("COMMIT");
    // A leftover value shows whether a failing search still writes to its output.
    std::string name = "stale";
    const StorageResult r = storage->makeUniqueFolderName(root, name);
    EXPECT_TRUE(r.isError());
    // The message names the last candidate, so the search stops at 9999 and does not run on to a
    // fifth digit.
    EXPECT_EQ(r.message, "Folder 'New Folder (9999)' is already exists");
    EXPECT_EQ(name, "");
}

TEST_F(FolderTest, RenameRewritesTheSubtreeOfItsOwnLibraryOnly) {
    add(root, "Old", "Old");
    const int32_t old = id("Old", 0);
    add(old, "Old/A", "A");
    add(id("Old/A", 0), "Old/A/B", "B");
    // Older starts with the same letters as Old but does not lie below it. Matching the prefix
    // without its slash would turn Older/A into Newer/A.
    add(root, "Older", "Older");
    add(id("Older", 0), "Older/A", "A");
    // The factory library with the same relative paths.
    db->exec("INSERT INTO aax_dir_tree(path, name, is_factory, parent_id) VALUES ('Old', 'Old', 2, " + std::to_string(id("", 2)) + ")");
    db->exec("INSERT INTO aax_dir_tree(path, name, is_factory, parent_id) VALUES ('Old/A', 'A', 2, " + std::to_string(id("Old", 2)) + ")");

    {
        // The block ends the transaction before the raw connection reads the result.
        WorkspaceTransaction tx(*storage, false);
        EXPECT_EQ(storage->renameFolder(old, "New", "New").code, 100);
        tx.commit();
    }
    // The row keeps its id, so presets and subfolders that refer to it stay attached.
    EXPECT_EQ(db->text("SELECT name || ':' || path FROM aax_dir_tree WHERE id=" + std::to_string(old)), "New:New");
    EXPECT_GT(id("New/A", 0), 0);
    EXPECT_GT(id("New/A/B", 0), 0);
    // Below the renamed folder only the path changes; the name of a descendant is its own last
    // part and stays.
    EXPECT_EQ(db->text("SELECT name FROM aax_dir_tree WHERE path='New/A/B'"), "B");
    EXPECT_GT(id("Older/A", 0), 0);
    EXPECT_GT(id("Old/A", 2), 0);  // the factory tree keeps its paths

    // Non-ASCII names: the prefix length is counted in characters.
    const int32_t newId = id("New", 0);
    {
        WorkspaceTransaction tx(*storage, false);
        EXPECT_EQ(storage->renameFolder(newId, "B\xc3\xa4sse", "B\xc3\xa4sse").code, 100);
        tx.commit();
    }
    {
        WorkspaceTransaction tx(*storage, false);
        // The old name has 5 characters but 6 bytes. Cutting 5 characters from its subfolder's
        // path leaves /A/B, which goes behind the new name. Cutting 6 would take the slash too and
        // join the new name directly to A/B.
        EXPECT_EQ(storage->renameFolder(newId, "Z\xc3\xbc", "Z\xc3\xbc").code, 100);
        tx.commit();
    }
    EXPECT_GT(id("Z\xc3\xbc/A/B", 0), 0);

    WorkspaceTransaction tx(*storage, false);
    // An unknown id matches no row. The answer is 101 and not an error, so callers must tell it
    // from the 100 of a rename that took place.
    EXPECT_EQ(storage->renameFolder(424242, "X", "X").code, 101);
    tx.commit();
    EXPECT_EQ(db->integer("SELECT COUNT(*) FROM aax_dir_tree WHERE path='X'"), 0);
}

TEST_F(FolderTest, FailedEditRollsTheCallersTransactionBack) {
    // A trigger stands in for any statement failure inside the edit.
    db->exec("CREATE TRIGGER refuse BEFORE INSERT ON aax_dir_tree WHEN NEW.name='Bad' BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    db.reset();  // no raw connection while the file is locked
    ASSERT_EQ(storage->beginExclusive(false).code, 0);
    // This add succeeds, so its absence at the end shows that the whole transaction was undone.
    // RAISE(ABORT) alone takes back just the failing statement and would leave Fine in the open
    // transaction.
    EXPECT_EQ(storage->addFolder(root, "Fine", "Fine").code, 0);
    const StorageResult failed = storage->addFolder(root, "Bad", "Bad");
    EXPECT_EQ(failed.code, SQLITE_CONSTRAINT);
    EXPECT_EQ(failed.message, "Workspace index file error (19). Please rescan workspace.");
    EXPECT_FALSE(storage->isOpen());
    EXPECT_EQ(storage->commit().code, 0);  // nothing left to commit
    db = std::make_unique<RawDb>(folders->database());
    EXPECT_EQ(db->integer("SELECT COUNT(*) FROM aax_dir_tree WHERE path IN ('Fine', 'Bad')"), 0);
    // Outside a transaction an edit finds no connection and reports it instead of crashing.
    EXPECT_TRUE(storage->addFolder(root, "Loose", "Loose").isError());
    EXPECT_TRUE(storage->renameFolder(leads, "L", "L").isError());
    EXPECT_EQ(id("Leads", 0), leads);
}

TEST_F(FolderTest, DeleteRemovesTheWholeSubtreeButNotRoots) {
    const int32_t empty = id("Pads/Empty", 0);
    add(empty, "Pads/Empty/A", "A");
    add(id("Pads/Empty/A", 0), "Pads/Empty/A/B", "B");
    // Three levels below the deleted folder: removing its direct children alone would leave B and
    // C behind.
    add(id("Pads/Empty/A/B", 0), "Pads/Empty/A/B/C", "C");
    const long long before = db->integer("SELECT COUNT(*) FROM aax_dir_tree");

    // -1 stands for no folder, but the roots carry it as their parent. The call must do nothing
    // and still answer 0, or both libraries could go.
    EXPECT_EQ(storage->deleteFolder(-1).code, 0);
    EXPECT_EQ(db->integer("SELECT COUNT(*) FROM aax_dir_tree"), before);

    EXPECT_EQ(storage->deleteFolder(empty).code, 0);
    EXPECT_EQ(db->integer("SELECT COUNT(*) FROM aax_dir_tree WHERE path LIKE 'Pads/Empty%'"), 0);
    // The parent's row is updated here too: with Empty gone, Pads has no subfolder to expand.
    EXPECT_EQ(db->integer("SELECT is_expandable FROM aax_dir_tree WHERE path='Pads'"), 0);
    EXPECT_EQ(db->integer("SELECT COUNT(*) FROM aax_dir_tree WHERE parent_id=-1"), 2);

    // Presets of a deleted folder drop out of the queries until the next reindex removes them.
    EXPECT_EQ(storage->deleteFolder(leads).code, 0);
    std::vector<PresetListItem> found;
    storage->searchPresets(found, "Lead");
    // Big Lead lies in the deleted Leads folder and would match the search as well if its preset
    // row still counted.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Factory Lead");
    // deleteFolder brackets its own work and leaves no connection open, unlike the edits that join
    // the caller's transaction.
    EXPECT_FALSE(storage->isOpen());
}

}  // namespace
