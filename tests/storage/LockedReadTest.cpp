// Every read of the index that meets another instance's lock says so, whichever of its statement runs
// meets it: SQLite answers busy to one run only (the others, the next folder's among them, go through),
// and the read fails with the lock's text. A list of which one folder went missing is never success.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "storage/MetadataStorage.h"
#include "support/BusyOnNthRead.h"
#include "WorkspaceTestUtil.h"

using zelvo::test::BusyOnNthRead;
using zelvo::test::RawDb;
using zelvo::test::WorkspaceFolders;

namespace {

constexpr const char* kLocked = "Workspace is locked by another Zelvo. Please try later.";

// What the reads are asked about, from the fixture library.
struct Ids {
    int32_t root = -1;     // the workspace's root folder: Leads, Leads/Mono, Pads, ... below it
    int32_t leads = -1;    // Leads: two presets of its own, one in Mono below
    int32_t leadTag = -1;  // the tag "Lead" of both presets in Leads
    int32_t bigLead = -1, acidLine = -1, warmPad = -1;
};

// What a read answered, and how many rows or records it gave (1 or 0 for a single one found or not).
struct Outcome {
    StorageResult result;
    std::size_t count = 0;
};

struct Read {
    const char* name;
    std::function<Outcome(MetadataStorage&, const Ids&)> run;
    // How many of its reads must meet the lock in turn, the first prepare's schema read included: a
    // guard that the per-folder runs are among them.
    int runs;
};

// How much a read gave: the length of a list, 1 or 0 for a single thing found or not.
template <typename T>
std::size_t found(const std::vector<T>& list) {
    return list.size();
}
std::size_t found(bool yes) { return yes; }
std::size_t found(int32_t count) { return std::size_t(count); }
std::size_t found(const std::string& text) { return !text.empty(); }
std::size_t found(const FolderItem& folder) { return folder.id >= 0; }
std::size_t found(const PresetRecord& preset) { return preset.id >= 0; }

template <typename T>
using List = std::vector<T>;

// A read into a T: call(storage, ids, t).
template <typename T, typename Call>
std::function<Outcome(MetadataStorage&, const Ids&)> into(Call call) {
    return [call](MetadataStorage& s, const Ids& ids) {
        T out{};
        StorageResult r = call(s, ids, out);
        return Outcome{r, found(out)};
    };
}

const char* const kTaskUuid = "6a1f0e58-0000-4000-8000-000000000001";

const Read kReads[] = {
    {"the preset table's listing of one folder",
     into<List<PresetListItem>>([](auto& s, const Ids& ids, auto& out) {
         return s.getPresetsOfFolder(out, ids.leads, false, false, "");
     }),
     2},
    {"the preset table's listing with subfolders",
     into<List<PresetListItem>>([](auto& s, const Ids& ids, auto& out) {
         return s.getPresetsOfFolder(out, ids.root, false, true, "");
     }),
     7},
    {"the listing with subfolders, favourites only and a filter",
     into<List<PresetListItem>>([](auto& s, const Ids& ids, auto& out) {
         return s.getPresetsOfFolder(out, ids.root, true, true, "Lead");
     }),
     7},
    {"a metadata view (always with subfolders)",
     into<List<PresetListItem>>([](auto& s, const Ids& ids, auto& out) {
         return s.getPresetsOfFolderWithMetadata(out, ids.root, ids.leadTag, false, true);
     }),
     7},
    {"a metadata view of favourites",
     into<List<PresetListItem>>([](auto& s, const Ids& ids, auto& out) {
         return s.getPresetsOfFolderWithMetadata(out, ids.root, ids.leadTag, true, true);
     }),
     7},
    {"the records of several ids",
     into<List<PresetRecord>>([](auto& s, const Ids& ids, auto& out) {
         return s.getPresetsByIds({ids.bigLead, ids.acidLine, ids.warmPad}, out, false);
     }),
     4},
    {"the search",
     into<List<PresetListItem>>([](auto& s, const Ids&, auto& out) { return s.searchPresets(out, "a"); }), 2},
    {"the folder tree",
     into<List<FolderItem>>([](auto& s, const Ids& ids, auto& out) { return s.getChildFolders(out, false, ids.root); }), 2},
    {"the authors",
     into<List<MetadataItem>>([](auto& s, const Ids&, auto& out) { return s.getMetadataOfType(1, out); }), 2},
    {"the folders of a tag",
     into<List<MetadataFolderItem>>([](auto& s, const Ids& ids, auto& out) {
         return s.getFoldersWithMetadata(out, ids.leadTag, -1, false);
     }),
     2},
    {"the load history", into<List<HistoryItem>>([](auto& s, const Ids&, auto& out) { return s.getHistory(out); }), 2},
    {"the AI tasks", into<List<AiTaskRow>>([](auto& s, const Ids&, auto& out) { return s.getAiTasks(out); }), 2},
    {"the preset load's record",
     into<PresetRecord>([](auto& s, const Ids& ids, auto& out) { return s.getPresetById(ids.bigLead, out); }), 2},
    {"a folder", into<FolderItem>([](auto& s, const Ids& ids, auto& out) { return s.getFolderById(ids.leads, out); }), 2},
    {"a preset's folder",
     into<FolderItem>([](auto& s, const Ids& ids, auto& out) { return s.getFolderOfPreset(ids.acidLine, out); }), 2},
    {"a preset at its location",
     [](MetadataStorage& s, const Ids& ids) {
         PresetRecord where;
         int32_t id = -1;
         if (StorageResult r = s.getPresetById(ids.warmPad, where); r.isError()) return Outcome{r};
         StorageResult r = s.getPresetIdByLocation(where, id);
         return Outcome{r, id >= 0};
     },
     4},
    {"a file's favourite mark",
     into<bool>([](auto& s, const Ids&, auto& listed) {
         bool favourite = false;
         return s.getFavoriteOfFile(s.getWorkspaceFolder() + "/Leads/Big Lead.zvp2", listed, favourite);
     }),
     2},
    {"a folder name taken",
     into<bool>([](auto& s, const Ids& ids, auto& out) { return s.folderNameExists(ids.root, "leads", out); }), 2},
    {"a preset name taken",
     into<bool>([](auto& s, const Ids& ids, auto& out) { return s.presetNameExists(ids.leads, "big lead", out); }), 2},
    {"a free folder name",
     into<std::string>([](auto& s, const Ids& ids, auto& out) { return s.makeUniqueFolderName(ids.root, out); }), 2},
    {"the AI task count", into<int32_t>([](auto& s, const Ids&, auto& out) { return s.getAiTaskCount(out); }), 2},
    {"an AI task",
     into<bool>([](auto& s, const Ids&, auto& out) {
         AiTaskRow row;
         return s.getAiTask(kTaskUuid, row, out);
     }),
     2},
    {"the AI tasks of other instances",
     into<bool>([](auto& s, const Ids&, auto& out) { return s.getForeignAiTaskCount("another", out); }), 2},
};

class LockedRead : public ::testing::TestWithParam<Read> {
protected:
    void SetUp() override {
        folders = std::make_unique<WorkspaceFolders>(true);
        storage = folders->open();
        RawDb db(folders->database());
        auto id = [&](const std::string& sql) { return static_cast<int32_t>(db.integer(sql)); };
        ids.root = id("SELECT id FROM aax_dir_tree WHERE path='' AND is_factory=0");
        ids.leads = id("SELECT id FROM aax_dir_tree WHERE path='Leads' AND is_factory=0");
        ids.leadTag = id("SELECT id FROM aax_metadata WHERE type=0 AND value LIKE 'lead'");
        ids.bigLead = id("SELECT id FROM aax_preset WHERE name='Big Lead'");
        ids.acidLine = id("SELECT id FROM aax_preset WHERE name='Acid Line'");
        ids.warmPad = id("SELECT id FROM aax_preset WHERE name='Warm Pad'");
        ASSERT_EQ(storage->addHistory(ids.warmPad).code, 0);
        ASSERT_EQ(storage->addAiTask({kTaskUuid, "{}", "mine"}).code, 0);
    }

    std::unique_ptr<WorkspaceFolders> folders;
    std::unique_ptr<MetadataStorage> storage;
    Ids ids;
};

void PrintTo(const Read& read, std::ostream* out) { *out << read.name; }

TEST_P(LockedRead, BusyForAnyOneOfItsStatementRunsFailsTheReadWithTheLocksText) {
    const Read& read = GetParam();
    BusyOnNthRead busy;
    busy.arm(0);
    const Outcome free = read.run(*storage, ids);
    ASSERT_FALSE(free.result.isError()) << free.result.code << " " << free.result.message;
    EXPECT_GT(free.count, 0u) << "the fixture gives this read nothing to find";
    const int runs = busy.asked();

    // SQLite itself reads on when the one read it may skip (its statistics, at the schema's load) meets
    // the lock: then the whole list, else the lock's text.
    int refused = 0;
    for (int n = 1; n <= runs; ++n) {
        SCOPED_TRACE("busy for run " + std::to_string(n) + " of " + std::to_string(runs));
        busy.arm(n);
        const Outcome got = read.run(*storage, ids);
        if (!got.result.isError()) {
            EXPECT_EQ(got.count, free.count) << "success with " << got.count << " of " << free.count;
            continue;
        }
        ++refused;
        EXPECT_EQ(got.result.code, SQLITE_BUSY);
        EXPECT_EQ(got.result.message, kLocked);
    }
    EXPECT_GE(refused, read.runs) << "a statement run met the lock and the read went on";
    busy.arm(0);
    EXPECT_EQ(read.run(*storage, ids).count, free.count) << "the lock left something behind";
}

INSTANTIATE_TEST_SUITE_P(EveryRead, LockedRead, ::testing::ValuesIn(kReads), [](const ::testing::TestParamInfo<Read>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
});

}  // namespace
