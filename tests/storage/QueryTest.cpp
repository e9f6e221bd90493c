// Preset queries, metadata lists and the order of preset lists.
#include <gtest/gtest.h>

#include <algorithm>

#include "storage/MetadataStorage.h"
#include "storage/PresetItemOrder.h"
#include "storage/StorageText.h"
#include "WorkspaceTestUtil.h"

using zelvo::test::RawDb;
using zelvo::test::WorkspaceFolders;

namespace {

// Type 2 marks an entry of a bank, for which index is its place in that bank. The defaults
// describe a preset with a file of its own.
PresetListItem item(const std::string& name, int type = 0, int index = -1) {
    PresetListItem p;
    p.name = name;
    p.type = type;
    p.index = index;
    return p;
}

std::vector<std::string> names(const std::vector<PresetListItem>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p.name);
    return out;
}

TEST(QueryOrder, PresetItemLessOrdersAsTheBrowserShows) {
    std::vector<PresetListItem> list = {item("Lead"), item("10. Pad"), item("arp"), item("2. Bass")};
    std::stable_sort(list.begin(), list.end(), presetItemLess);
    // Numbered names come first and compare as numbers, so 2 stands before 10. The others follow
    // without regard to case; by bytes, "Lead" would come before "arp".
    EXPECT_EQ(names(list), (std::vector<std::string>{"2. Bass", "10. Pad", "arp", "Lead"}));

    // 'Pad 2. Soft' is numbered and reads as 0.
    EXPECT_TRUE(presetItemLess(item("Pad 2. Soft"), item("1. Bass")));
    // Equal numbers are equivalent: neither comes first.
    EXPECT_FALSE(presetItemLess(item("1.5 Lead"), item("1. Bass")));
    // Both directions are tested, because sorting needs a consistent order: 1.5 and 1 both count
    // as 1, and stable_sort then keeps their given order.
    EXPECT_FALSE(presetItemLess(item("1. Bass"), item("1.5 Lead")));
    EXPECT_TRUE(presetItemLess(item("ab"), item("ABC")));
    EXPECT_FALSE(presetItemLess(item("abc"), item("ABC")));

    std::vector<PresetListItem> bank = {item("z", 2, 5), item("a", 2, 0), item("m", 2, 17), item("Bass 1"), item("3. Bass", 2, 2)};
    std::stable_sort(bank.begin(), bank.end(), presetItemLess);
    // Within a bank only the index counts: "3. Bass" at index 2 stands between 0 and 5 although
    // its name is numbered. The preset outside the bank comes first.
    EXPECT_EQ(names(bank), (std::vector<std::string>{"Bass 1", "a", "3. Bass", "z", "m"}));
    // A non-bank row with a stray index still precedes every bank entry (the order stays consistent).
    EXPECT_TRUE(presetItemLess(item("x", 1, 50), item("y", 2, 3)));
    EXPECT_FALSE(presetItemLess(item("y", 2, 3), item("x", 1, 50)));
}

TEST(QueryOrder, LikePatternEscapesEveryWildcard) {
    EXPECT_EQ(likePattern("Bass"), "%Bass%");
    // The inner percent sign is escaped and matches itself, while the outer two stay wildcards.
    // Backslash is the escape character, so it must be escaped too. An empty text gives a pattern
    // that matches everything.
    EXPECT_EQ(likePattern("50%"), "%50\\%%");
    EXPECT_EQ(likePattern("a_c"), "%a\\_c%");
    EXPECT_EQ(likePattern("x\\"), "%x\\\\%");
    EXPECT_EQ(likePattern(""), "%%");
}

TEST(QueryLabels, CountSuffix) {
    MetadataItem m;
    // The count is set before the name because setName builds the label from both.
    m.presetCount = 12;
    m.setName("Bass");
    EXPECT_EQ(m.label, "Bass  (12)");
    struct Case { int count; const char* suffix; };
    // Negative counts show as 0, and from 9999 upwards the suffix stays at "9999+".
    for (const Case& c : {Case{-1, "  (0)"}, Case{0, "  (0)"}, Case{9998, "  (9998)"}, Case{9999, "  (9999+)"}, Case{50000, "  (9999+)"}}) {
        MetadataFolderItem f;
        f.presetCount = c.count;
        f.setName("Leads");
        EXPECT_EQ(f.countSuffix(), c.suffix);
        EXPECT_EQ(f.label, std::string("Leads") + c.suffix);
    }
}

// Runs the queries of MetadataStorage against a database in a temporary workspace, while a second,
// direct connection adds rows and looks up ids. Expected results therefore do not depend on the
// storage class's own writing code.
class QueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        folders = std::make_unique<WorkspaceFolders>(true);
        storage = folders->open();
        db = std::make_unique<RawDb>(folders->database());
        pads = dir("Pads");
        // The names form near pairs that tell literal matching from wildcards: "50% Wet" and "500
        // Wet", "a_c" and "abc". The others bring in quotes, a backslash, capitals and a letter
        // outside ASCII.
        for (const char* name : {"50% Wet", "500 Wet", "abc", "a_c", "It's \"quoted\"", "Sub BASS", "B\xc3\x84SS", "back\\slash"}) {
            addPreset(pads, name, 0, -1, 0);
        }
    }
    // Both libraries may contain the same path, such as "Leads", so the factory flag is needed to
    // pick one row.
    int32_t dir(const std::string& path, int factory = 0) {
        return static_cast<int32_t>(db->integer("SELECT id FROM aax_dir_tree WHERE path='" + path + "' AND is_factory=" + std::to_string(factory)));
    }
    // Values are bound and not pasted into the SQL, so names with quotes arrive unchanged. The
    // column name index is a keyword in SQLite and needs its quoting.
    int32_t addPreset(int32_t dirId, const std::string& name, int type, int index, int favorite) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db->handle(), "INSERT INTO aax_preset(name, filename, dir_id, is_favorite, type, `index`) VALUES (?,?,?,?,?,?)", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        // The joined file name is a temporary that is gone after this line. SQLITE_TRANSIENT makes
        // SQLite take its own copy before that.
        sqlite3_bind_text(s, 2, (name + ".zvp2").c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 3, dirId);
        sqlite3_bind_int(s, 4, favorite);
        sqlite3_bind_int(s, 5, type);
        sqlite3_bind_int(s, 6, index);
        sqlite3_step(s);
        sqlite3_finalize(s);
        return static_cast<int32_t>(sqlite3_last_insert_rowid(db->handle()));
    }
    std::vector<std::string> search(const std::string& text) {
        std::vector<PresetListItem> found;
        // List queries end with 101, SQLite's code for having no more rows, also when nothing was
        // found.
        EXPECT_EQ(storage->searchPresets(found, text).code, 101);
        auto n = names(found);
        // Sorted by bytes so that the expected lists here do not depend on the display order.
        std::sort(n.begin(), n.end());
        return n;
    }
    // Members are destroyed in reverse order, so both users of the database go before the folders
    // that hold it.
    std::unique_ptr<WorkspaceFolders> folders;
    std::unique_ptr<MetadataStorage> storage;
    std::unique_ptr<RawDb> db;
    int32_t pads = -1;
};

TEST_F(QueryTest, SearchTextIsTakenLiterally) {
    using V = std::vector<std::string>;
    EXPECT_EQ(search("bass"), (V{"Sub BASS"}));
    EXPECT_EQ(search("b\xc3\xa4ss"), V{});  // only ASCII letters ignore case
    // An unescaped percent sign would find "500 Wet" as well, and on its own it would find every
    // preset.
    EXPECT_EQ(search("50%"), (V{"50% Wet"}));
    EXPECT_EQ(search("%"), (V{"50% Wet"}));
    EXPECT_EQ(search("a_c"), (V{"a_c"}));
    EXPECT_EQ(search("_"), (V{"a_c"}));
    EXPECT_EQ(search("It's \"q"), (V{"It's \"quoted\""}));
    EXPECT_EQ(search("k\\s"), (V{"back\\slash"}));
    EXPECT_EQ(search("'; DROP TABLE aax_preset; --"), V{});
    // The 8 presets added in SetUp join 5 that the workspace already has.
    EXPECT_EQ(search("").size(), 13u);  // every preset of both libraries
    EXPECT_EQ(db->integer("SELECT COUNT(*) FROM aax_preset"), 13);

    std::vector<PresetListItem> found;
    storage->searchPresets(found, "Lead");
    ASSERT_EQ(found.size(), 3u);
    // This list is not sorted by the test, so it also shows the order in which the storage returns
    // its rows.
    EXPECT_EQ(names(found), (std::vector<std::string>{"Big Lead", "Factory Lead", "Soft Lead"}));
    EXPECT_TRUE(found[1].isFactory);
    EXPECT_TRUE(found[0].isFavorite);
}

TEST_F(QueryTest, FolderListingsWithSubfoldersFiltersAndFavourites) {
    const int32_t root = dir("");
    // Adds a folder row of type 1 below "Leads" to hold the bank entries. A failed insert gives -1
    // instead of an id.
    const int32_t bankDir = static_cast<int32_t>(
        db->exec("INSERT INTO aax_dir_tree(path, name, is_factory, type, parent_id) VALUES ('Leads/Old.zvk', 'Old.zvk', 0, 1, " +
                 std::to_string(dir("Leads")) + ")") == SQLITE_OK ? dir("Leads/Old.zvk") : -1);
    // The entry with the higher index is inserted first, so the expected order cannot come from
    // insertion order.
    addPreset(bankDir, "3. Zed", 2, 2, 1);
    addPreset(bankDir, "1. Ace", 2, 0, 0);

    std::vector<PresetListItem> list;
    // The first flag limits the result to favourites and the second includes subfolders. Here both
    // are off, so only the folder's own presets appear.
    EXPECT_EQ(storage->getPresetsOfFolder(list, dir("Leads"), false, false, "").code, 101);
    EXPECT_EQ(names(list), (std::vector<std::string>{"Big Lead", "Soft Lead"}));

    list.clear();
    storage->getPresetsOfFolder(list, dir("Leads"), false, true, "");
    // Bank entries follow the ordinary presets and are ordered by index, so "1. Ace" stands fourth
    // despite its number.
    EXPECT_EQ(names(list), (std::vector<std::string>{"Acid Line", "Big Lead", "Soft Lead", "1. Ace", "3. Zed"}));
    EXPECT_EQ(list[3].index, 0);

    list.clear();
    // The root belongs to the user library, so "Factory Lead" is absent from this listing and from
    // the filtered ones below.
    storage->getPresetsOfFolder(list, root, true, true, "");
    EXPECT_EQ(names(list), (std::vector<std::string>{"Big Lead", "3. Zed"}));

    list.clear();
    storage->getPresetsOfFolder(list, root, false, true, "%");
    EXPECT_EQ(names(list), (std::vector<std::string>{"50% Wet"}));

    list.clear();
    storage->getPresetsOfFolder(list, root, true, true, "lead");
    // "Soft Lead" matches the text but is no favourite, and "3. Zed" is a favourite that does not
    // match: both conditions must hold.
    EXPECT_EQ(names(list), (std::vector<std::string>{"Big Lead"}));

    // A parent loop in a damaged table does not hang the listing.
    db->exec("UPDATE aax_dir_tree SET parent_id=" + std::to_string(dir("Leads/Mono")) + " WHERE id=" + std::to_string(dir("Leads")));
    list.clear();
    EXPECT_EQ(storage->getPresetsOfFolder(list, dir("Leads"), false, true, "").code, 101);
    // The same five presets as before the loop: each folder contributes its rows only once.
    EXPECT_EQ(list.size(), 5u);
}

TEST_F(QueryTest, PresetDetailsNamesAndLocations) {
    bool exists = false;
    // The name check ignores case but looks only in the given folder. Code 100, SQLite's code for
    // a row, means that one was found.
    EXPECT_EQ(storage->presetNameExists(dir("Leads"), "big lead", exists).code, 100);
    EXPECT_TRUE(exists);
    storage->presetNameExists(dir("Pads"), "big lead", exists);
    EXPECT_FALSE(exists);

    const int32_t big = static_cast<int32_t>(db->integer("SELECT id FROM aax_preset WHERE name='Big Lead'"));
    const int32_t factoryLead = static_cast<int32_t>(db->integer("SELECT id FROM aax_preset WHERE name='Factory Lead'"));
    PresetRecord record;
    ASSERT_EQ(storage->getPresetById(big, record).code, 100);
    EXPECT_EQ(record.id, big);
    EXPECT_EQ(record.name, "Big Lead");
    EXPECT_EQ(record.fileName, "Big Lead.zvp2");
    EXPECT_EQ(record.folderPath, "Leads");
    EXPECT_TRUE(record.isFavorite);
    EXPECT_FALSE(record.isFactory);
    EXPECT_EQ(record.bankIndex, -1);
    EXPECT_EQ(record.dirId, dir("Leads"));
    EXPECT_EQ(storage->getPresetById(-7, record).code, 101);
    // A failed lookup resets the record, so the data of the previous preset cannot be taken for a
    // result.
    EXPECT_EQ(record.id, -1);

    std::vector<PresetRecord> records;
    // An id without a row is passed over and leaves no gap in the records.
    EXPECT_EQ(storage->getPresetsByIds({big, factoryLead, 99999}, records, false).code, 101);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[1].isFactory);
    // With the last argument true, factory presets are left out. The single record also shows that
    // the earlier two were replaced and not added to.
    EXPECT_EQ(storage->getPresetsByIds({factoryLead, big}, records, true).code, 100);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, big);

    PresetRecord location;
    location.folderPath = "Leads";
    location.isFactory = true;
    location.name = "Factory Lead";
    location.fileName = "Factory Lead.zvp2";
    location.type = 0;
    location.bankIndex = -1;
    int32_t id = 0;
    EXPECT_EQ(storage->getPresetIdByLocation(location, id).code, 100);
    EXPECT_EQ(id, factoryLead);
    // Unlike presetNameExists, this lookup respects case, and a miss sets the id to -1.
    location.name = "factory lead";
    EXPECT_EQ(storage->getPresetIdByLocation(location, id).code, 101);
    EXPECT_EQ(id, -1);
}

TEST_F(QueryTest, MetadataListsAndFoldersOfAValue) {
    std::vector<MetadataItem> authors(1);
    ASSERT_EQ(storage->getMetadataOfType(1, authors).code, 101);
    ASSERT_EQ(authors.size(), 3u);
    // Searching by value keeps the test independent of the order of the list.
    auto jane = std::find_if(authors.begin(), authors.end(), [](const MetadataItem& m) { return m.value == "Jane"; });
    ASSERT_NE(jane, authors.end());
    EXPECT_EQ(jane->label, "Jane  (2)");
    EXPECT_EQ(jane->kind, 1);

    std::vector<MetadataItem> tags;
    storage->getMetadataOfType(0, tags);
    EXPECT_EQ(tags.size(), 7u);
    const int32_t lead = static_cast<int32_t>(db->integer("SELECT id FROM aax_metadata WHERE type=0 AND value='Lead'"));

    std::vector<MetadataFolderItem> top;
    // A parent of -1 asks for the topmost folders, and the last argument restricts the search to
    // the factory library.
    EXPECT_EQ(storage->getFoldersWithMetadata(top, lead, -1, false).code, 101);
    ASSERT_EQ(top.size(), 2u);  // 'Leads' of both libraries, never the roots
    for (const auto& f : top) {
        EXPECT_EQ(f.name, "Leads");
        EXPECT_EQ(f.metadataId, lead);
    }
    std::vector<MetadataFolderItem> factoryOnly;
    storage->getFoldersWithMetadata(factoryOnly, lead, -1, true);
    ASSERT_EQ(factoryOnly.size(), 1u);
    EXPECT_TRUE(factoryOnly[0].isFactory);
    EXPECT_EQ(factoryOnly[0].label, "Leads  (1)");

    const int32_t acid = static_cast<int32_t>(db->integer("SELECT id FROM aax_metadata WHERE value='Acid'"));
    std::vector<MetadataFolderItem> below;
    // With a folder as parent, the result holds the folders below it, here the one with the
    // matching preset.
    storage->getFoldersWithMetadata(below, acid, dir("Leads"), false);
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(below[0].path, "Leads/Mono");
    EXPECT_EQ(below[0].presetCount, 1);

    std::vector<PresetListItem> presets;
    EXPECT_EQ(storage->getPresetsOfFolderWithMetadata(presets, dir("Leads"), lead, false, true).code, 101);
    // "Acid Line" is missing although subfolders are included, because presets without the
    // requested metadata value are left out.
    EXPECT_EQ(names(presets), (std::vector<std::string>{"Big Lead", "Soft Lead"}));
    EXPECT_EQ(presets[0].index, -1);
    presets.clear();
    storage->getPresetsOfFolderWithMetadata(presets, dir(""), lead, true, true);
    EXPECT_EQ(names(presets), (std::vector<std::string>{"Big Lead"}));
}

}  // namespace
