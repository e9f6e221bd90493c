// Preset edits as the browser makes them: the database follows files that were added, renamed, deleted,
// marked favourite or given new authors and tags, and the index stays consistent afterwards.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>

#include "storage/MetadataStorage.h"
#include "storage/NewFileIndexer.h"
#include "storage/Preset.h"
#include "storage/WorkspaceTransaction.h"
#include "WorkspaceTestUtil.h"

using zelvo::test::RawDb;
using zelvo::test::WorkspaceFolders;

namespace {

// Each test drives the storage and checks the outcome through db, a separate connection to the
// same database file, so it sees only what the storage has committed.
class PresetEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        storage = folders.open();
        db = std::make_unique<RawDb>(folders.database());
    }
    // The name goes into the SQL as it stands, so it must hold no single quote. The rename test
    // looks up its quoted name by id for that reason.
    int presetId(const std::string& name) { return int(db->integer("SELECT `id` FROM `aax_preset` WHERE `name`='" + name + "'")); }
    // Paths are relative to the tree they belong to, so the `is_factory`=0 test is needed to leave
    // out a factory folder of the same path.
    int folderId(const std::string& path) {
        return int(db->integer("SELECT `id` FROM `aax_dir_tree` WHERE `is_factory`=0 AND `path`='" + path + "'"));
    }
    // Takes what follows FROM: a table alone, or a table with its WHERE clause.
    long long count(const std::string& sql) { return db->integer("SELECT COUNT(*) FROM " + sql); }
    // Names of the preset's links "type:value", sorted.
    std::string links(int id) {
        // The inner query sorts before group_concat joins the values, so the text does not depend
        // on row order. Type 0 is a tag and type 1 the author: author John with tags Rumble and
        // Night gives "0:Night,0:Rumble,1:John".
        return db->text("SELECT group_concat(v, ',') FROM (SELECT m.`type` || ':' || m.`value` AS v FROM `aax_preset_metadata` pm "
                        "JOIN `aax_metadata` m ON m.`id`=pm.`metadata_id` WHERE pm.`preset_id`=" + std::to_string(id) + " ORDER BY v)");
    }
    // Fills only the id, the author and the tags, which is what the metadata tests vary; the rest
    // of the preset keeps its defaults.
    Preset edited(int id, const std::string& author, std::vector<std::string> tags) {
        Preset p;
        p.setDatabaseId(id);
        p.setAuthor(author);
        p.setTags(tags);
        return p;
    }

    // Declared first and so destroyed last: db and storage go before the folders that hold their
    // database.
    WorkspaceFolders folders{true};
    std::unique_ptr<MetadataStorage> storage;
    std::unique_ptr<RawDb> db;
};

TEST_F(PresetEditTest, AddPresetInsideTheCallersTransaction) {
    const int leads = folderId("Leads");
    ASSERT_GT(leads, 0);
    const long long before = count("`aax_preset`");
    int32_t first = -1, second = -1;
    {
        // The block ends the transaction's life, so the later addPreset of "Orphan" runs with no
        // transaction of the caller's around it.
        WorkspaceTransaction t(*storage, false);
        ASSERT_TRUE(t.isOpen());
        // 101 is SQLITE_DONE, the result of an insert that ran to its end, while the commit below
        // answers 0, SQLITE_OK. Both count as success, so a caller cannot test for 0 alone.
        EXPECT_EQ(storage->addPreset(leads, "New", "New.zvp2", true, first).code, 101);
        EXPECT_EQ(storage->addPreset(leads, "Second", "Second.zvp2", false, second).code, 101);
        EXPECT_EQ(t.commit().code, 0);
    }
    EXPECT_GT(first, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(count("`aax_preset`"), before + 2);
    // A preset added this way is a row of type 0 with index -1. The favourite flag passed to
    // addPreset is stored with the row, so no separate setFavorite call is needed.
    EXPECT_EQ(db->text("SELECT `filename` || '|' || `dir_id` || '|' || `is_favorite` || '|' || `type` || '|' || `index` FROM "
                       "`aax_preset` WHERE `id`=" + std::to_string(first)),
              "New.zvp2|" + std::to_string(leads) + "|1|0|-1");

    // Without the caller's transaction there is no connection: the insert fails and the id stays -1.
    int32_t none = 7;
    EXPECT_TRUE(storage->addPreset(leads, "Orphan", "Orphan.zvp2", false, none).isError());
    // The variable started at 7, so -1 here shows that the failing call wrote it and did not just
    // leave it alone.
    EXPECT_EQ(none, -1);
    EXPECT_EQ(count("`aax_preset` WHERE `name`='Orphan'"), 0);
}

// A taken name is refused inside the transaction that would add the row, whether the index or only the
// folder knows it, so a second save can never take the first one's file.
TEST_F(PresetEditTest, AddPresetRefusesANameTakenInTheIndexOrOnDisk) {
    const int leads = folderId("Leads");
    ASSERT_GT(leads, 0);
    // The content is no preset at all: the file's presence alone must block the name. The same
    // text is read back at the end to show that the file was not touched.
    zelvo::test::writeFile(folders.workspace / "Leads" / "Not Indexed.zvp2", "saved, not indexed yet");
    struct Case {
        const char* what;
        std::string name;
    } cases[] = {
        {"a preset of the index", "Soft Lead"},
        {"the same name in other case", "SOFT LEAD"},
        {"a file that is not indexed yet", "Not Indexed"},
    };
    const long long before = count("`aax_preset`");
    for (const Case& c : cases) {
        // Each case needs a transaction of its own, because a refusal ends the one it happened in.
        WorkspaceTransaction t(*storage, false);
        ASSERT_TRUE(t.isOpen());
        int32_t id = 7;
        const StorageResult r = storage->addPreset(leads, c.name, c.name + ".zvp2", false, id);
        // 19 is SQLITE_CONSTRAINT. The message repeats the name as it was asked for, not as it is
        // stored, so the second case expects 'SOFT LEAD' although the index holds 'Soft Lead'.
        EXPECT_EQ(r.code, 19) << c.what;
        EXPECT_EQ(r.message, "Preset '" + c.name + "' is already exists") << c.what;
        EXPECT_EQ(id, -1) << c.what;
        EXPECT_FALSE(storage->isOpen()) << c.what;  // the transaction was rolled back
    }
    EXPECT_EQ(count("`aax_preset`"), before);
    EXPECT_EQ(zelvo::test::readFile(folders.workspace / "Leads" / "Not Indexed.zvp2"), "saved, not indexed yet");
}

TEST_F(PresetEditTest, FavouritesAndDeletesTouchOnlyTheirRows) {
    const int soft = presetId("Soft Lead"), big = presetId("Big Lead");
    ASSERT_GT(soft, 0);
    ASSERT_GT(big, 0);
    EXPECT_EQ(storage->setFavorite({soft, big}, true).code, 0);
    EXPECT_EQ(count("`aax_preset` WHERE `is_favorite`=1 AND `id` IN (" + std::to_string(soft) + "," + std::to_string(big) + ")"), 2);
    EXPECT_EQ(storage->setFavorite({big}, false).code, 0);
    EXPECT_EQ(db->integer("SELECT `is_favorite` FROM `aax_preset` WHERE `id`=" + std::to_string(big)), 0);
    // An empty list is a success that changes nothing, not an error.
    EXPECT_EQ(storage->setFavorite({}, true).code, 0);

    // Clears the flags first, so that a 1 found after the delete can only come from the delete.
    db->exec("UPDATE `reindex_state` SET `need_reindex`=0");
    db->exec("INSERT INTO `reindex_state` (`platform`, `need_reindex`) VALUES ('other', 0)");
    const long long links = count("`aax_preset_metadata`");
    // 99999 stands for an id with no row: it must neither fail the call nor keep the other preset
    // from being deleted.
    EXPECT_EQ(storage->deletePreset({soft, 99999}).code, 0);
    EXPECT_EQ(count("`aax_preset` WHERE `id`=" + std::to_string(soft)), 0);
    EXPECT_EQ(count("`aax_preset` WHERE `id`=" + std::to_string(big)), 1);
    EXPECT_EQ(count("`aax_preset_metadata`"), links);  // links wait for the next reindex
    // The delete asks the other platforms to reindex but leaves this platform's own flag at 0,
    // which is why the test adds a second platform row.
    EXPECT_EQ(db->integer("SELECT `need_reindex` FROM `reindex_state` WHERE `platform`='other'"), 1);
    EXPECT_EQ(db->integer("SELECT `need_reindex` FROM `reindex_state` WHERE `platform`='aax'"), 0);
}

// The row's type decides what happens to the filename: type 2 keeps it (Old.zvk), type 1 takes the
// new name with .zvp, and type 0 takes it with .zvp2.
TEST_F(PresetEditTest, RenameFollowsTheKindOfRow) {
    const int leads = folderId("Leads");
    db->exec("INSERT INTO `aax_preset` (`name`,`filename`,`dir_id`,`type`,`index`) VALUES ('Bass','Old.zvk'," +
             std::to_string(leads) + ",2,4), ('Bass','Bass.zvp'," + std::to_string(leads) + ",1,-1)");
    // Both inserted rows are named Bass, so they are found by type. This works only while the
    // fixture library has no rows of type 1 or 2 itself.
    const int entry = int(db->integer("SELECT `id` FROM `aax_preset` WHERE `type`=2"));
    const int legacy = int(db->integer("SELECT `id` FROM `aax_preset` WHERE `type`=1"));
    const int file = presetId("Soft Lead");

    struct Case { int id; const char* name; const char* expected; };
    const Case cases[] = {
        {entry, "Lead", "Lead|Old.zvk"},
        {legacy, "Lead", "Lead|Lead.zvp"},
        {file, "It's 100% new", "It's 100% new|It's 100% new.zvp2"},  // quotes and LIKE signs are plain text
    };
    // The first two cases give the same name to two rows of one folder and both must succeed, so a
    // caller cannot count on renamePreset to refuse a taken name.
    for (const Case& c : cases) {
        EXPECT_EQ(storage->renamePreset(c.id, c.name).code, 101);
        EXPECT_EQ(db->text("SELECT `name` || '|' || `filename` FROM `aax_preset` WHERE `id`=" + std::to_string(c.id)), c.expected);
    }
}

// The name check ignores case, so "big lead" meets "Big Lead". Its answer comes through the bool
// and its failure through the result, so the result has to be checked before the bool means
// anything.
TEST_F(PresetEditTest, RenameWithAUniqueNameAsTheBrowserChoosesIt) {
    const int leads = folderId("Leads");
    bool exists = false;
    ASSERT_FALSE(storage->presetNameExists(leads, "big lead", exists).isError());
    EXPECT_TRUE(exists);  // the browser asks first and picks another name
    ASSERT_FALSE(storage->presetNameExists(leads, "Big Lead 2", exists).isError());
    EXPECT_FALSE(exists);
    EXPECT_EQ(storage->renamePreset(presetId("Soft Lead"), "Big Lead 2").code, 101);
    ASSERT_FALSE(storage->presetNameExists(leads, "Big Lead 2", exists).isError());
    EXPECT_TRUE(exists);
}

TEST_F(PresetEditTest, MetadataUpdateReplacesLinksAndRecounts) {
    const int leads = folderId("Leads");
    int32_t id = -1;
    {
        WorkspaceTransaction t(*storage, false);
        ASSERT_EQ(storage->addPreset(leads, "Tagged", "Tagged.zvp2", false, id).code, 101);
        // The row must be committed before the block ends, since the update and the checks that
        // follow look for it from outside this transaction.
        t.commit();
    }
    // The blanks around the author's name are trimmed before it is stored: " John " is linked as
    // 1:John.
    ASSERT_EQ(storage->updatePresetMetadata(edited(id, " John ", {"Rumble", "Night"})).code, 101);
    EXPECT_EQ(links(id), "0:Night,0:Rumble,1:John");
    EXPECT_EQ(db->integer("SELECT `preset_count` FROM `aax_metadata` WHERE `value`='Rumble'"), 1);
    // Counts are kept twice, per value in `aax_metadata` and per value and folder in
    // `aax_metadata_dir`; an update has to maintain both.
    EXPECT_EQ(db->integer("SELECT d.`preset_count` FROM `aax_metadata_dir` d JOIN `aax_metadata` m ON m.`id`=d.`metadata_id` "
                          "WHERE m.`value`='Night' AND d.`dir_id`=" + std::to_string(leads)), 1);

    // 'Rumble' goes (and its metadata row with it), 'Night' stays the same link, 'Wide' comes.
    const long long darkLink = db->integer("SELECT pm.`id` FROM `aax_preset_metadata` pm JOIN `aax_metadata` m ON "
                                           "m.`id`=pm.`metadata_id` WHERE m.`value`='Night'");
    // The tags go from Rumble and Night to Night and Airy, so one call has to remove a link, keep
    // one and add one.
    ASSERT_EQ(storage->updatePresetMetadata(edited(id, "John", {"Night", "Airy"})).code, 101);
    EXPECT_EQ(links(id), "0:Airy,0:Night,1:John");
    EXPECT_EQ(count("`aax_metadata` WHERE `value`='Rumble'"), 0);
    // The same link id as before shows that an unchanged tag keeps its row and is not deleted and
    // inserted again.
    EXPECT_EQ(db->integer("SELECT pm.`id` FROM `aax_preset_metadata` pm JOIN `aax_metadata` m ON m.`id`=pm.`metadata_id` "
                          "WHERE m.`value`='Night'"), darkLink);

    // A case change links to the existing row again, which keeps its stored spelling; blanks drop the author.
    ASSERT_EQ(storage->updatePresetMetadata(edited(id, "   ", {"night", "Airy"})).code, 101);
    EXPECT_EQ(links(id), "0:Airy,0:Night");
    EXPECT_EQ(count("`aax_metadata` WHERE `value`='John'"), 0);
    // Rumble and John have lost their rows by now, so their per-folder counts must be gone too.
    EXPECT_EQ(count("`aax_metadata_dir` WHERE `metadata_id` NOT IN (SELECT `id` FROM `aax_metadata`)"), 0);
}

// Stops the nth step of SQLite's machine (counted from arm()) on every connection opened while it is
// installed, as an I/O error would stop whatever statement ran then, mid-read or mid-write.
class StopNthStep {
public:
    // SQLite calls an auto extension for each connection opened after its registration, so
    // connections that are already open are not affected. The cast is needed because the API takes
    // a plain void (*)() and calls it with the extension entry point's arguments.
    StopNthStep() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&StopNthStep::install)); }
    // Must name the same function as the constructor, or connections opened by later tests would
    // still get the handler.
    ~StopNthStep() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&StopNthStep::install)); }
    // A copy's destructor would cancel the registration while the first object still relies on it.
    StopNthStep(const StopNthStep&) = delete;
    StopNthStep& operator=(const StopNthStep&) = delete;
    // Starts the count again. With 0 no step is stopped, because the count is raised before it is
    // compared and so starts at 1; that makes arm(0) a way to count steps only.
    void arm(long n) { asked_ = 0, stopAt_ = n; }
    long asked() const { return asked_; }

private:
    static int install(sqlite3* db, const char**, const sqlite3_api_routines*) {
        // With an interval of 1 SQLite calls the handler about once per virtual machine
        // instruction, and a nonzero answer interrupts the running statement. After arm(3) the
        // calls answer 0, 0, 1 and then 0 again, so just one statement is stopped and the rollback
        // after it can run.
        sqlite3_progress_handler(db, 1, [](void*) { return ++asked_ == stopAt_ ? 1 : 0; }, nullptr);
        return SQLITE_OK;
    }
    // Static because the handler is a lambda without captures, passed as a C function pointer. All
    // connections therefore share one count, and only one object of this class should be in use at
    // a time.
    static inline long asked_ = 0;
    static inline long stopAt_ = 0;
};

// Runs the update once unhindered to count its steps, then repeats it once per step with that step
// stopped. After each run the index must equal the state before or the state after, with nothing
// in between.
TEST_F(PresetEditTest, AMetadataUpdateStoppedAtAnyStepChangesAllOfItOrNothing) {
    const int leads = folderId("Leads");
    int32_t id = -1;
    {
        WorkspaceTransaction t(*storage, false);
        ASSERT_EQ(storage->addPreset(leads, "Tagged", "Tagged.zvp2", false, id).code, 101);
        ASSERT_EQ(t.commit().code, 0);
    }
    const Preset original = edited(id, "John", {"Arp", "Bass", "Cold", "Dark"});
    ASSERT_EQ(storage->updatePresetMetadata(original).code, 101);
    // The links, and every value's and folder's counts, by name (ids change when a row goes and comes).
    const auto state = [&] {
        // The total of link rows at the end is needed because the joins skip a link whose metadata
        // row is gone; such a leftover would show only in that number.
        return links(id) + " | " +
               db->text("SELECT group_concat(v, ',') FROM (SELECT `value` || ':' || `preset_count` AS v FROM `aax_metadata` ORDER BY v)") +
               " | " +
               db->text("SELECT group_concat(v, ',') FROM (SELECT m.`value` || '@' || d.`dir_id` || ':' || d.`preset_count` AS v FROM "
                        "`aax_metadata_dir` d JOIN `aax_metadata` m ON m.`id`=d.`metadata_id` ORDER BY v)") +
               " | " + std::to_string(count("`aax_preset_metadata`"));
    };
    const std::string before = state();
    ASSERT_EQ(links(id), "0:Arp,0:Bass,0:Cold,0:Dark,1:John");
    // Chosen to exercise each kind of change at once: Arp and Dark go, Bass and Cold stay, Echo
    // comes, and the author changes from John to Kim.
    const Preset wanted = edited(id, "Kim", {"Bass", "Cold", "Echo"});

    // Installed after the set-up edits but before the measured ones, so it relies on
    // updatePresetMetadata opening a new connection for its work.
    StopNthStep stop;
    stop.arm(0);
    ASSERT_EQ(storage->updatePresetMetadata(wanted).code, 101);
    // Has to be read before the next arm(), which sets the count back to 0.
    const long steps = stop.asked();
    ASSERT_EQ(links(id), "0:Bass,0:Cold,0:Echo,1:Kim");
    const std::string after = state();
    stop.arm(0);
    ASSERT_EQ(storage->updatePresetMetadata(original).code, 101);
    // The loop compares each result with this text, so going back to the original must reproduce
    // it exactly, or a clean refusal would not be recognised.
    ASSERT_EQ(state(), before);

    int refused = 0;
    for (long n = 1; n <= steps; ++n) {
        SCOPED_TRACE("stopped at step " + std::to_string(n) + " of " + std::to_string(steps));
        stop.arm(n);
        const StorageResult r = storage->updatePresetMetadata(wanted);
        // Disarmed before the state is read and the original restored, so that a stop not yet
        // reached cannot hit those.
        stop.arm(0);
        const std::string now = state();
        // A failure reported by the commit's last step may come after the commit took the whole update.
        if (r.isError() && now == before) {
            ++refused;
            continue;
        }
        // Reached by every run that was not a clean refusal, including one that reports success
        // while the index is unchanged; that one fails here, as before and after differ.
        ASSERT_EQ(now, after) << "code " << r.code << ": part of the update was kept";
        // Only a run that took the update needs undoing; after a refusal the index is already in
        // its starting state.
        ASSERT_EQ(storage->updatePresetMetadata(original).code, 101);
    }
    // Without this the loop would also pass if the handler never stopped anything.
    EXPECT_GT(refused, 0);
}

TEST_F(PresetEditTest, EditsLeaveTheIndexAsARescanWouldMakeIt) {
    // The browser adds a new preset's row and saves its file in one transaction, writes its author and
    // tags, marks it and another preset favourite and recounts; a full rescan afterwards finds nothing
    // to change.
    const int leads = folderId("Leads");
    int32_t id = -1;
    {
        WorkspaceTransaction t(*storage, false);
        ASSERT_EQ(storage->addPreset(leads, "Fresh Pad", "Fresh Pad.zvp2", true, id).code, 101);
        // The file comes after addPreset, which refuses a name that already has a file on disk.
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the commit.
        std::ofstream(folders.workspace / "Leads" / "Fresh Pad.zvp2") << zelvo::test::presetFileText("Kim", true, "[\"Soft\", \"Lead\"]");
        ASSERT_EQ(t.commit().code, 0);
    }
    // Author and tags must match those just written to the file, since the rescan takes them from
    // there.
    ASSERT_EQ(storage->updatePresetMetadata(edited(id, "Kim", {"Soft", "Lead"})).code, 101);
    // Makes the file agree with the favourite mark set next. The index gets no metadata update for
    // this preset, so the rescan must find the author, blanks trimmed, and the tags equal to what
    // is already listed.
    std::ofstream(folders.workspace / "Leads" / "Big Lead.zvp2") << zelvo::test::presetFileText("  Jane  ", true, "[\"Lead\", \"Bright\"]");
    ASSERT_EQ(storage->setFavorite({presetId("Big Lead")}, true).code, 0);
    NewFileIndexer* indexer = storage->createNewFileIndexer(folders.workspace.string(), false);
    indexer->finish(false);
    indexer->forget();

    // Rows are described by names and paths instead of ids, so a rescan that numbers rows anew
    // still gives the same text.
    auto snapshot = [&] {
        return db->text("SELECT group_concat(x, ';') FROM (SELECT p.`name` || '@' || d.`path` || '/' || p.`is_favorite` AS x FROM `aax_preset` p "
                        "JOIN `aax_dir_tree` d ON d.`id`=p.`dir_id` ORDER BY x)") + "|" +
               db->text("SELECT group_concat(x, ';') FROM (SELECT `type` || ':' || `value` || '=' || `preset_count` AS x FROM `aax_metadata` ORDER BY x)") + "|" +
               db->text("SELECT group_concat(x, ';') FROM (SELECT `path` || '=' || `preset_count` || '/' || `fav_preset_count` AS x FROM `aax_dir_tree` ORDER BY x)") + "|" +
               db->text("SELECT group_concat(x, ';') FROM (SELECT m.`value` || '@' || d.`path` || '=' || md.`preset_count` AS x FROM `aax_metadata_dir` md "
                        "JOIN `aax_metadata` m ON m.`id`=md.`metadata_id` JOIN `aax_dir_tree` d ON d.`id`=md.`dir_id` ORDER BY x)");
    };
    // From here on the name hides the fixture's edited() helper in this test.
    const std::string edited = snapshot();
    // The trailing 1 is the favourite flag; in the next check "1:Kim=1" reads as type 1, the
    // author, with one preset.
    EXPECT_NE(edited.find("Fresh Pad@Leads/1"), std::string::npos) << edited;
    EXPECT_NE(edited.find("1:Kim=1"), std::string::npos) << edited;
    ASSERT_FALSE(storage->reindex(true, true, "").isError());
    EXPECT_EQ(snapshot(), edited);
}

TEST_F(PresetEditTest, EveryEditIsRefusedWhileAnotherInstanceHoldsTheLock) {
    const int soft = presetId("Soft Lead");
    const std::string before = db->text("SELECT group_concat(`id` || `name` || `filename` || `is_favorite`) FROM `aax_preset`");
    // A connection of its own plays the other instance: BEGIN EXCLUSIVE takes the lock at once,
    // without waiting for a first write.
    RawDb other(folders.database());
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);

    // 5 is SQLITE_BUSY. Each edit has to pass it on, so the caller can tell a locked workspace
    // from a failed edit.
    EXPECT_EQ(storage->setFavorite({soft}, true).code, 5);
    EXPECT_EQ(storage->deletePreset({soft}).code, 5);
    EXPECT_EQ(storage->renamePreset(soft, "X").code, 5);
    const StorageResult r = storage->updatePresetMetadata(edited(soft, "Z", {"Q"}));
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.message, "Workspace is locked by another Zelvo. Please try later.");
    {
        // With a transaction of the caller's the lock is already met at its start, and
        // beginResult() is where that shows.
        WorkspaceTransaction t(*storage, false);
        EXPECT_EQ(t.beginResult().code, 5);
    }
    // The lock has to go before db reads again, as an exclusive transaction shuts out readers too
    // in SQLite's default journal mode.
    other.exec("ROLLBACK");
    EXPECT_EQ(db->text("SELECT group_concat(`id` || `name` || `filename` || `is_favorite`) FROM `aax_preset`"), before);
    // Z and Q occur only in the refused update, so a row with either value would mean that part of
    // it was written.
    EXPECT_EQ(count("`aax_metadata` WHERE `value` IN ('Z','Q')"), 0);
}

}  // namespace
