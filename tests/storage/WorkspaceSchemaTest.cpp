// Schema set-up, upgrade, UUID, results, the workspace lock and damaged database files.
#include <gtest/gtest.h>

#include "core/DialogEvents.h"
#include "core/EventBus.h"
#include "storage/MetadataStorage.h"
#include "storage/StorageText.h"
#include "storage/WorkspaceTransaction.h"
#include "WorkspaceTestUtil.h"

using zelvo::test::RawDb;
using zelvo::test::WorkspaceFolders;

namespace {

// Runs MetadataStorage on temporary workspaces and reads the outcome back through RawDb, a second
// connection that bypasses the storage. The schema tests let set-up build the database, alter the
// file through a RawDb in an inner scope so that it is closed again, and then run set-up once more
// to see what it makes of the change. The lock tests hold an exclusive transaction in one instance
// and check which calls are refused, from another instance or the same one, and that commit,
// rollback and destruction release it. The last test follows an error result over the event bus to
// a dialog event.
const char* const kLocked = "Workspace is locked by another Zelvo. Please try later.";

// The codes are SQLite's own: 0 (ok), 100 (row) and 101 (done) carry no text, 5 (busy) and 6
// (locked) share the lock text, and the other errors tried here have their number written into the
// rescan text.
TEST(WorkspaceResult, CodesGetTheirTexts) {
    struct Case { int code; const char* message; bool error; };
    const Case cases[] = {
        {0, "", false},
        {100, "", false},
        {101, "", false},
        {5, kLocked, true},
        {6, kLocked, true},
        {1, "Workspace index file error (1). Please rescan workspace.", true},
        {26, "Workspace index file error (26). Please rescan workspace.", true},
    };
    for (const Case& c : cases) {
        const StorageResult r = makeStorageResult(c.code);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message, c.message) << c.code;
        EXPECT_EQ(r.isError(), c.error) << c.code;
    }
    EXPECT_TRUE(makeStorageResult(100).isRow());
    EXPECT_TRUE(makeStorageResult(101).isRowOrDone());
    // isRowOrDone is narrower than "no error": 0 is a success but neither a row nor the end of a
    // result.
    EXPECT_FALSE(makeStorageResult(0).isRowOrDone());
}

TEST(WorkspaceResult, VersionComparison) {
    struct Case { const char* current; const char* candidate; bool newer; };
    // Parts compare as numbers, so "1.5.9" is older than "1.5.11" although it sorts after it as
    // text. A missing later part does not make a version older ("1.5" against "1.5.11" is false),
    // while an empty string or a first part that is no number does count as older.
    const Case cases[] = {
        {"1.5.10", "1.5.11", true}, {"1.5.11", "1.5.11", false}, {"1.5.21", "1.5.11", false},
        {"1.4", "1.5.11", true},    {"1.5", "1.5.11", false},    {"", "1.5.11", true},
        {"x.5.11", "1.5.11", true}, {"2", "1.5.11", false},      {"1.5.9", "1.5.11", true},
    };
    for (const Case& c : cases) EXPECT_EQ(isVersionNewer(c.current, c.candidate), c.newer) << c.current;
}

TEST(WorkspaceSchema, FreshFolderGetsSchemaStateRowUuidAndIndex) {
    // With false only the factory folder is made, so set-up has to create the workspace folder as
    // well as the database in it.
    WorkspaceFolders folders(false);
    auto storage = folders.open();
    ASSERT_TRUE(std::filesystem::exists(folders.database()));
    EXPECT_EQ(storage->getWorkspaceUuid().size(), 36u);
    EXPECT_FALSE(storage->hasVersionChanged());

    RawDb db(folders.database());
    EXPECT_EQ(db.text("PRAGMA integrity_check;"), "ok");
    for (const char* table : {"aax_dir_tree", "aax_metadata", "aax_metadata_dir", "aax_preset", "aax_preset_metadata",
                              "aax_preset_history", "reindex_state", "workspace_uuid", "ai_task_state"}) {
        EXPECT_EQ(db.integer(std::string("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='") + table + "'"), 1)
            << table;
    }
    // An underscore in LIKE matches any character, hence the escape. The prefix also keeps
    // SQLite's automatic indexes, named sqlite_autoindex_, out of the count.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name LIKE 'aax\\_%' ESCAPE '\\'"), 13);
    // RawDb::integer gives -999 when no row is found, so a 0 here also proves that the platform's
    // row exists.
    EXPECT_EQ(db.integer("SELECT need_reindex FROM reindex_state WHERE platform='aax'"), 0);
    EXPECT_EQ(db.text("SELECT plug_version FROM reindex_state WHERE platform='aax'"), "1.5.21");
    EXPECT_EQ(db.text("SELECT uuid FROM workspace_uuid ORDER BY id LIMIT 1"), storage->getWorkspaceUuid());
    // The reindex of the empty library made the two root rows.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_dir_tree WHERE parent_id=-1 AND path=''"), 2);
}

TEST(WorkspaceSchema, ReopeningKeepsTheUuid) {
    WorkspaceFolders folders(false);
    // The storage is a temporary that is destroyed at the end of this statement, so no instance is
    // alive when the raw connection writes.
    const std::string first = folders.open()->getWorkspaceUuid();
    {
        RawDb db(folders.database());
        // A second UUID row must not displace the first: reopening has to report the value read
        // before this insert.
        db.exec("INSERT INTO workspace_uuid(uuid) VALUES ('ffffffff-ffff-4fff-8fff-ffffffffffff')");
    }
    auto again = folders.open();
    EXPECT_EQ(again->getWorkspaceUuid(), first);
    EXPECT_FALSE(again->needsReindex());
}

TEST(WorkspaceSchema, OldStateTableGainsVersionColumnAndFlagsTheVersion) {
    WorkspaceFolders folders(true);
    folders.open();
    {
        RawDb db(folders.database());
        // Asserted because an SQLite without DROP COLUMN would leave the table whole, and the rest
        // of the test would prove nothing.
        ASSERT_EQ(db.exec("ALTER TABLE reindex_state DROP COLUMN plug_version"), SQLITE_OK);
    }
    auto storage = folders.open();
    // The two flags are independent: the column comes back empty, which counts as an old version,
    // but need_reindex is still 0, so set-up reports the version without asking for a reindex.
    EXPECT_TRUE(storage->hasVersionChanged());
    EXPECT_FALSE(storage->needsReindex());
    RawDb db(folders.database());
    // sqlite_master keeps the table's CREATE text, which ALTER TABLE updates, so this shows that
    // the column itself is back. The connection stays open during the reindex below, which works
    // because each query finalizes its statement and leaves no read lock.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM sqlite_master WHERE name='reindex_state' AND sql LIKE '%plug_version%'"), 1);
    EXPECT_EQ(db.text("SELECT plug_version FROM reindex_state WHERE platform='aax'"), "");
    // A completed rescan records this version and clears the flag.
    EXPECT_EQ(storage->reindex(true, true, "").code, 0);
    EXPECT_FALSE(storage->hasVersionChanged());
    EXPECT_EQ(db.text("SELECT plug_version FROM reindex_state WHERE platform='aax'"), "1.5.21");
}

TEST(WorkspaceSchema, StoredVersionDecidesTheVersionFlag) {
    struct Case { const char* stored; bool changed; };
    // The limit lies between "1.5.10" and "1.5.11", not at the "1.5.21" that set-up writes: a
    // stored "1.5.11" is below the current version yet raises no flag, and neither does the later
    // "1.6".
    const Case cases[] = {{"1.5.11", false}, {"1.5.21", false}, {"1.6", false}, {"1.5.10", true}, {"", true}};
    for (const Case& c : cases) {
        // Each row gets a new folder, so no stored version carries over from the row before.
        WorkspaceFolders folders(false);
        folders.open();
        {
            RawDb db(folders.database());
            db.exec(std::string("UPDATE reindex_state SET plug_version='") + c.stored + "' WHERE platform='aax'");
        }
        EXPECT_EQ(folders.open()->hasVersionChanged(), c.changed) << c.stored;
    }
}

TEST(WorkspaceSchema, OnlyThisPlatformsFlagAsksForReindex) {
    WorkspaceFolders folders(false);
    folders.open();
    {
        RawDb db(folders.database());
        // The values go in by position: platform, need_reindex, plug_version. A change to the
        // table's column order or count breaks this insert.
        db.exec("INSERT INTO reindex_state VALUES ('vst3', 1, '1.5.21')");
    }
    MetadataStorage other;
    other.setWorkspace(nullptr, folders.workspace.string(), folders.factory.string());
    EXPECT_FALSE(other.needsReindex());
    {
        RawDb db(folders.database());
        db.exec("UPDATE reindex_state SET need_reindex=1 WHERE platform='aax'");
    }
    MetadataStorage own;
    own.setWorkspace(nullptr, folders.workspace.string(), folders.factory.string());
    RawDb db(folders.database());
    // The reindex ran at once and cleared the flag again.
    EXPECT_EQ(db.integer("SELECT need_reindex FROM reindex_state WHERE platform='aax'"), 0);
    // Clearing the flag after the reindex must be limited to this platform's row, or the other
    // platform would lose its pending request.
    EXPECT_EQ(db.integer("SELECT need_reindex FROM reindex_state WHERE platform='vst3'"), 1);
}

TEST(WorkspaceSchema, NoPathGivesCantOpen) {
    MetadataStorage storage;
    const StorageResult r = storage.open(true);
    // 14 is SQLite's "cannot open". Without a setWorkspace call there is no path, so calls that
    // need the database return it, while commit and rollback with nothing open succeed and do
    // nothing.
    EXPECT_EQ(r.code, 14);
    EXPECT_FALSE(storage.isOpen());
    EXPECT_EQ(storage.beginExclusive(true).code, 14);
    std::vector<FolderItem> folders;
    EXPECT_EQ(storage.getChildFolders(folders, false, -1).code, 14);
    EXPECT_EQ(storage.commit().code, 0);
    EXPECT_EQ(storage.rollback().code, 0);
}

TEST(WorkspaceSchema, CorruptFileIsMovedAsideWithItsBytesAndReplaced) {
    WorkspaceFolders folders(false);
    std::filesystem::create_directories(folders.workspace);
    std::string garbage;
    // 512 times 32 bytes make a 16384-byte file without SQLite's header. It must not be empty,
    // because SQLite takes an empty file for a new database.
    for (int i = 0; i < 512; ++i) garbage += "not a database, just user bytes ";
    zelvo::test::writeFile(folders.database(), garbage);

    MetadataStorage storage;
    EXPECT_TRUE(storage.setWorkspace(nullptr, folders.workspace.string(), folders.factory.string()));
    EXPECT_EQ(storage.getWorkspaceUuid().size(), 36u);
    const std::string aside = storage.getSalvagedFilePath();
    // rfind from position 0 is a prefix test; what follows ".corrupt-" in the name is left open.
    EXPECT_EQ(aside.rfind(folders.database().string() + ".corrupt-", 0), 0u) << aside;
    EXPECT_EQ(zelvo::test::readFile(aside), garbage);  // nothing the file held is lost
    EXPECT_EQ(storage.initSchema().code, 0);
    std::vector<FolderItem> list;
    EXPECT_EQ(storage.getChildFolders(list, false, -1).code, 101);
    EXPECT_FALSE(storage.isOpen());
    RawDb db(folders.database());
    EXPECT_EQ(db.text("PRAGMA integrity_check;"), "ok");
}

TEST(WorkspaceSchema, FailedIntegrityCheckRebuildsTheIndexAndKeepsUserTables) {
    WorkspaceFolders folders(true);
    const std::string uuid = folders.open()->getWorkspaceUuid();
    {
        RawDb db(folders.database());
        db.exec("INSERT INTO aax_preset_history(preset_id) SELECT id FROM aax_preset WHERE name='Big Lead'");
        db.exec("INSERT INTO ai_task_state VALUES ('task', 'payload', 'plug')");
        // Swap two indexes of the preset table so each points at the other's b-tree: the file stays
        // readable but the integrity check fails.
        const long long a = db.integer("SELECT rootpage FROM sqlite_master WHERE name='aax_preset_name_idx'");
        const long long b = db.integer("SELECT rootpage FROM sqlite_master WHERE name='aax_preset_filename_idx'");
        // SQLite refuses direct updates of sqlite_master unless this is on.
        ASSERT_EQ(db.exec("PRAGMA writable_schema=ON"), SQLITE_OK);
        db.exec("UPDATE sqlite_master SET rootpage=" + std::to_string(b) + " WHERE name='aax_preset_name_idx'");
        db.exec("UPDATE sqlite_master SET rootpage=" + std::to_string(a) + " WHERE name='aax_preset_filename_idx'");
    }
    {
        RawDb db(folders.database());
        // Checked on a new connection, since the one that made the swap may still hold the old
        // root pages in its cached schema.
        ASSERT_NE(db.text("PRAGMA integrity_check;"), "ok");
    }
    MetadataStorage storage;
    ASSERT_TRUE(storage.setWorkspace(nullptr, folders.workspace.string(), folders.factory.string()));
    EXPECT_EQ(storage.getWorkspaceUuid(), uuid);
    RawDb db(folders.database());
    EXPECT_EQ(db.text("PRAGMA integrity_check;"), "ok");
    // The fixture library's five presets are in the index again after the rebuild, whereas the
    // ai_task_state row exists only because this test inserted it, so it must have been carried
    // over.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_preset"), 5);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM ai_task_state"), 1);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM reindex_state"), 1);
}

TEST(WorkspaceLock, ExclusiveTransactionLocksOutAnotherInstance) {
    WorkspaceFolders folders(true);
    auto a = folders.open();
    auto b = folders.open();

    ASSERT_EQ(a->beginExclusive(false).code, 0);
    std::vector<FolderItem> list;
    StorageResult r = b->getChildFolders(list, false, -1);
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.message, kLocked);
    // A refused read must leave the caller's list untouched rather than half filled.
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(b->beginExclusive(false).code, 5);
    // A failed beginExclusive leaves no connection open, so the caller has nothing to roll back.
    EXPECT_FALSE(b->isOpen());
    EXPECT_EQ(b->addHistory(1).code, 5);
    EXPECT_EQ(b->deleteFolder(2).code, 5);
    EXPECT_EQ(b->reindex(true, true, "").code, 5);

    // Set-up of a locked workspace changes nothing and reports success.
    MetadataStorage c;
    // With no wait, set-up gives up at once instead of waiting for a lock that this same thread
    // holds and cannot release meanwhile.
    c.setStartupLockWait(std::chrono::milliseconds(0));
    EXPECT_TRUE(c.setWorkspace(nullptr, folders.workspace.string(), folders.factory.string()));
    // setWorkspace returns true even here, so the empty UUID is what tells a caller that the
    // database was not read.
    EXPECT_EQ(c.getWorkspaceUuid(), "");
    EXPECT_FALSE(c.needsReindex());
    EXPECT_FALSE(c.hasVersionChanged());

    EXPECT_EQ(a->commit().code, 0);
    // The same instance works once the lock is gone: its earlier refusals leave no lasting state
    // behind.
    EXPECT_EQ(b->getChildFolders(list, false, -1).code, 101);
    EXPECT_EQ(list.size(), 1u);
}

TEST(WorkspaceLock, OwnConnectionIsNotSharedWhileATransactionHoldsIt) {
    WorkspaceFolders folders(true);
    auto storage = folders.open();
    ASSERT_EQ(storage->beginExclusive(false).code, 0);
    // A read from the same instance during its own transaction (a rescan on the worker) is refused
    // instead of replacing the transaction's connection.
    std::vector<FolderItem> list;
    EXPECT_EQ(storage->getChildFolders(list, false, -1).code, 5);
    EXPECT_EQ(storage->beginExclusive(false).code, 5);
    // The refused calls above must leave the transaction usable: this write still goes through its
    // connection and is committed.
    EXPECT_EQ(storage->addFolder(1, "Made", "Made").code, 0);
    EXPECT_EQ(storage->commit().code, 0);
    RawDb db(folders.database());
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_dir_tree WHERE path='Made'"), 1);
}

TEST(WorkspaceLock, SchemaSetUpDuringOwnTransactionLeavesItAlone) {
    WorkspaceFolders folders(true);
    auto storage = folders.open();
    const std::string uuid = storage->getWorkspaceUuid();
    ASSERT_EQ(storage->beginExclusive(false).code, 0);
    // Set-up called in the middle of a transaction returns success and neither ends it nor closes
    // its connection, as the next two checks show.
    EXPECT_EQ(storage->initSchema().code, 0);
    EXPECT_TRUE(storage->isOpen());
    EXPECT_EQ(storage->addFolder(1, "During", "During").code, 0);
    EXPECT_EQ(storage->commit().code, 0);
    RawDb db(folders.database());
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_dir_tree WHERE path='During'"), 1);
}

TEST(WorkspaceLock, GuardRollsBackUnlessCommitted) {
    WorkspaceFolders folders(true);
    auto storage = folders.open();
    {
        WorkspaceTransaction tx(*storage, false);
        ASSERT_TRUE(tx.isOpen());
        storage->addFolder(1, "Dropped", "Dropped");
    }
    // The guard left its scope without a commit, so its destructor has rolled back and closed the
    // storage's connection.
    EXPECT_FALSE(storage->isOpen());
    {
        WorkspaceTransaction tx(*storage, false);
        storage->addFolder(1, "Kept", "Kept");
        EXPECT_EQ(tx.commit().code, 0);
    }
    RawDb db(folders.database());
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_dir_tree WHERE path='Dropped'"), 0);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_dir_tree WHERE path='Kept'"), 1);
    // A second instance can take the lock again: nothing was left held.
    auto other = folders.open();
    EXPECT_EQ(other->beginExclusive(false).code, 0);
    other->rollback();
}

TEST(WorkspaceLock, DestroyingWithAnOpenTransactionRollsBack) {
    WorkspaceFolders folders(true);
    {
        // Declared in an inner scope so that the storage is destroyed with its transaction still
        // open before the raw connection looks.
        auto storage = folders.open();
        ASSERT_EQ(storage->beginExclusive(false).code, 0);
        storage->addFolder(1, "Lost", "Lost");
    }
    RawDb db(folders.database());
    // Exactly 0 matters: a query that fails, for instance on a lock still held, would give -999
    // instead.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM aax_dir_tree WHERE path='Lost'"), 0);
}

// Records the last dialog event and how many came. The cast is unchecked, so it may be subscribed
// only to an event id whose events are ShowMessageDialogEvent. Text and title are copied, so the
// test can read them without keeping the event.
class DialogSpy : public IEventProcessor {
public:
    void process(IEvent* event) override {
        auto* dialog = static_cast<ShowMessageDialogEvent*>(event);
        text = *dialog->getText();
        title = dialog->title;
        ++count;
    }
    std::string text, title;
    int count = 0;
};

TEST(WorkspaceLock, ErrorDialogShowsTheMessage) {
    EventBus bus;
    DialogSpy spy;
    bus.subscribe(2, &spy);
    showStorageError(makeStorageResult(5), bus);
    // Read straight after the call, so the bus has to deliver the event before showStorageError
    // returns.
    EXPECT_EQ(spy.count, 1);
    EXPECT_EQ(spy.text, kLocked);
    EXPECT_EQ(spy.title, "Workspace action error");
}

}  // namespace
