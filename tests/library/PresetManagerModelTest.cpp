// The browser model: presets by database id and from files, program changes through the browse list,
// and the books of AI generation jobs.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include "BrowserWorkspaceFixture.h"
#include "library/ImportNote.h"
#include "core/AIEvents.h"
#include "core/AITaskRecord.h"
#include "core/DialogEvents.h"
#include "core/ParameterIndexes.h"
#include "core/PresetEvents.h"
#include "library/PresetManagerModel.h"
#include "online/AI.h"
#include "platform/kit/Base64.h"
#include "storage/WorkspaceTestUtil.h"
#include "support/BusyOnNthRead.h"

using zelvo::test::BrowserWorkspaceFixture;
using zelvo::test::BusyOnNthRead;
using zelvo::test::RecordingWorkspace;

namespace {

class Recorder : public IEventProcessor {
public:
    struct Loaded {
        std::string name;
        int32_t row, count;
        bool skipHistory;
        bool browserRowLoad;
    };
    void process(IEvent* event) override {
        switch (event->getType()) {
        case EventIds::OnPresetLoaded: {
            auto* e = static_cast<OnPresetLoadedEvent*>(event);
            loaded.push_back({e->getParam()->getName(), e->row, e->rowCount, e->skipHistory, e->browserRowLoad});
            break;
        }
        case EventIds::HighlightLoadedPreset:
            texts.push_back(std::string("highlight:") + (static_cast<HighlightLoadedPresetEvent*>(event)->highlight ? "on" : "off"));
            break;
        case EventIds::UpdateFolderPendingAnimation:
            texts.push_back("update:" + static_cast<UpdateFolderPendingAnimationEvent*>(event)->folderKey);
            break;
        case EventIds::AIGenerationResultSaved:
            texts.push_back("saved:" + static_cast<AIGenerationResultSavedEvent*>(event)->folder);
            break;
        case EventIds::ShowMessageDialog:
            texts.push_back("message:" + *static_cast<ShowMessageDialogEvent*>(event)->getText());
            break;
        default: break;
        }
    }
    std::vector<Loaded> loaded;
    std::vector<std::string> texts;
};

class PresetManagerModelTest : public ::testing::Test, public BrowserWorkspaceFixture {
protected:
    void SetUp() override {
        writePreset("Leads/Lead A.zvp2", "Jane", 0.25f);
        writePreset("Leads/Lead B.zvp2", "Max", 0.5f);
        writePreset("Pads/Pad C.zvp2", "Jane", 0.75f);
        index();
        auto recording = std::make_unique<RecordingWorkspace>(&storage);
        tasks = recording.get();
        model = std::make_unique<PresetManagerModel>(&bus, bank.get(), &config, &storage, &chunk, std::move(recording));
        for (int32_t id : {EventIds::OnPresetLoaded, EventIds::UpdateFolderPendingAnimation, EventIds::AIGenerationResultSaved,
                           EventIds::ShowMessageDialog, EventIds::HighlightLoadedPreset})
            bus.subscribe(id, &recorder);
    }
    void TearDown() override { bus.unsubscribeAll(&recorder); }

    TableItem rowOf(const std::string& name) {
        TableItem item;
        item.id = idOf(name);
        item.name = name;
        return item;
    }
    void switchPreset(int32_t kind, int32_t index, bool editorOpen = false) {
        SwitchPresetEvent event(kind, index, false, true, editorOpen);
        bus.publish(&event);
    }

    Recorder recorder;
    RecordingWorkspace* tasks = nullptr;
    std::unique_ptr<PresetManagerModel> model;
};

TEST_F(PresetManagerModelTest, LoadsAPresetByItsDatabaseId) {
    const int32_t id = idOf("Lead B");
    ASSERT_GE(id, 0);
    std::unique_ptr<Preset> preset = model->loadPresetById(id);
    ASSERT_TRUE(preset);
    EXPECT_STREQ(preset->getName(), "Lead B");
    EXPECT_EQ(preset->getAuthor(), "Max");
    EXPECT_EQ(preset->getDatabaseId(), id);
    EXPECT_EQ(preset->getSourceType(), 0);
    Preset clamped;  // the loaded values are brought into their parameters' ranges
    clamped.setParameter(P::mode, 0.5f);
    clamped.clampToParameterRanges(*bank);
    EXPECT_FLOAT_EQ(preset->getParameters()[P::mode], clamped.getParameters()[P::mode]);
    EXPECT_EQ(preset->getFilePath(), normalizeSlashes(workspace.string() + "/Leads/Lead B.zvp2"));
    EXPECT_NE(preset->getLocationJson().find("\"rel_path\":\"Leads\",\"filename\":\"Lead B.zvp2\""), std::string::npos)
        << preset->getLocationJson();
    EXPECT_FALSE(model->lastLoadFailed);

    // The built-in init preset comes from the configuration and the bank's saved defaults.
    std::unique_ptr<Preset> init = model->loadPresetById(-2);
    ASSERT_TRUE(init);
    EXPECT_STREQ(init->getName(), "init");
    EXPECT_EQ(init->getAuthor(), "Default Author");
    EXPECT_EQ(init->getVendor(), "Default Vendor");
    EXPECT_EQ(init->getDatabaseId(), -2);

    // An id without a row gives nothing and is no failed load; a row whose file vanished is.
    EXPECT_FALSE(model->loadPresetById(987654));
    EXPECT_FALSE(model->lastLoadFailed);
    std::filesystem::remove(workspace / "Leads/Lead B.zvp2");
    EXPECT_FALSE(model->loadPresetById(id));
    EXPECT_TRUE(model->lastLoadFailed);
}

// A load the index refuses (another instance holds the workspace), whichever of its reads met the
// lock, keeps the refusal for the box that tells the failed load; the next load clears it.
TEST_F(PresetManagerModelTest, ALoadTheLockRefusesKeepsTheLocksText) {
    const int32_t id = idOf("Lead B");
    ASSERT_GE(id, 0);
    BusyOnNthRead busy;
    busy.arm(0);
    ASSERT_TRUE(model->loadPresetById(id));
    const int runs = busy.asked();
    int refused = 0;
    for (int n = 1; n <= runs; ++n) {
        SCOPED_TRACE("busy for read " + std::to_string(n));
        busy.arm(n);
        // SQLite reads on when the read it may skip (its statistics) meets the lock.
        if (model->loadPresetById(id)) continue;
        ++refused;
        EXPECT_EQ(model->lastLoadError, "Workspace is locked by another Zelvo. Please try later.");
        EXPECT_FALSE(model->lastLoadFailed) << "the file was not even looked at";
    }
    EXPECT_GE(refused, 2) << "the schema's read and the record's";
    busy.arm(0);
    EXPECT_TRUE(model->loadPresetById(id));
    EXPECT_EQ(model->lastLoadError, "");
}

TEST_F(PresetManagerModelTest, PresetFileRules) {
    const std::filesystem::path file = workspace / "Odd.zvp2";
    zelvo::test::writeFile(file,
        "{\"favorite\": \"Yes\", \"notes\": \"one\xE2\x80\xA8two\", \"tags\": [\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\"],"
        " \"parameters\": {}}");
    std::string error;
    std::unique_ptr<Preset> preset = model->loadPresetFile(file.string(), *bank, error);
    ASSERT_TRUE(preset);
    EXPECT_STREQ(preset->getName(), "Odd");
    EXPECT_FALSE(preset->isFavorite());
    EXPECT_EQ(preset->getNotes(), "one\ntwo");
    EXPECT_EQ(preset->getTags().size(), 5u);
    EXPECT_FLOAT_EQ(preset->getParameters()[P::bend_dn], bank->getDefaultValue(P::bend_dn));

    zelvo::test::writeFile(file, "{ not json");
    EXPECT_FALSE(model->loadPresetFile(file.string(), *bank, error));
    EXPECT_EQ(error, "Error loading preset");
}

TEST_F(PresetManagerModelTest, ReadFileTakesAtMostFourMebibytes) {
    const std::filesystem::path file = workspace / "big.bin";
    zelvo::test::writeFile(file, std::string(PresetManagerModel::kMaxReadBytes, 'x'));
    std::string bytes = "untouched";
    EXPECT_TRUE(model->readFile(file.string(), bytes));
    EXPECT_EQ(bytes.size(), PresetManagerModel::kMaxReadBytes);
    zelvo::test::writeFile(file, std::string(PresetManagerModel::kMaxReadBytes + 1, 'x'));
    bytes = "untouched";
    EXPECT_FALSE(model->readFile(file.string(), bytes));
    EXPECT_FALSE(model->readFile((workspace / "missing").string(), bytes));
    EXPECT_EQ(bytes, "untouched");
}

TEST_F(PresetManagerModelTest, ProgramChangesFollowTheBrowseList) {
    switchPreset(2, -1);  // empty list: ignored
    EXPECT_TRUE(recorder.loaded.empty());

    model->browseList = {rowOf("Lead A"), rowOf("Lead B"), rowOf("Pad C")};
    switchPreset(0, -1);  // previous from nothing: nothing
    EXPECT_TRUE(recorder.loaded.empty());
    switchPreset(2, -1);  // next from nothing: the first row
    switchPreset(3, 2);
    switchPreset(2, -1);  // next on the last row: nothing
    switchPreset(3, 3);   // index == size: nothing
    switchPreset(3, -4);
    switchPreset(0, -1);
    switchPreset(3, 0, true);  // the open browser panel handles it
    switchPreset(7, 0);        // unknown kind

    ASSERT_EQ(recorder.loaded.size(), 3u);
    EXPECT_EQ(recorder.loaded[0].name, "Lead A");
    EXPECT_EQ(recorder.loaded[0].row, 0);
    EXPECT_EQ(recorder.loaded[0].count, 3);
    EXPECT_TRUE(recorder.loaded[0].skipHistory);
    EXPECT_EQ(recorder.loaded[1].name, "Pad C");
    EXPECT_EQ(recorder.loaded[1].row, 2);
    EXPECT_EQ(recorder.loaded[2].name, "Lead B");
    EXPECT_EQ(model->browseIndex, 1);
    EXPECT_EQ(model->selectedPreset.name, "Lead B");

    // A failed load leaves the position moved and publishes nothing.
    std::filesystem::remove(workspace / "Leads/Lead A.zvp2");
    switchPreset(0, -1);
    EXPECT_EQ(recorder.loaded.size(), 3u);
    EXPECT_EQ(model->browseIndex, 0);
}

// A load made in the browser is one model command: the list it came from becomes the browse list when
// the folder changes, the undo hook sees the state before the load, and the views hear of it by event.
TEST_F(PresetManagerModelTest, BrowserLoadIsOneCommandThatPublishesItsEvent) {
    struct BrowseListCounter : IEventProcessor {
        int count = 0;
        void process(IEvent*) override { ++count; }
    } lists;
    bus.subscribe(EventIds::PresetsToBrowseListChanged, &lists);
    TableItem a = rowOf("Lead A"), b = rowOf("Lead B"), c = rowOf("Pad C");
    a.dirId = b.dirId = 7;
    c.dirId = 8;
    const std::vector<TableItem> leads{a, b}, pads{c};

    struct Case {
        TableItem row;
        int32_t index;
        const std::vector<TableItem>* list;
        bool quiet;
        int browseListEvents;  // total so far
        std::string before;    // the loaded preset the undo hook saw
        std::string browseFirst;
    };
    const Case cases[] = {
        {b, 1, &leads, false, 1, "", "Lead A"},       // from nothing: the folder changed
        {a, 0, &leads, true, 1, "Lead B", "Lead A"},  // same folder: the browse list stays
        {c, 0, &pads, false, 2, "Lead A", "Pad C"},   // another folder
    };
    for (const Case& k : cases) {
        std::string seen = "unset";
        const TableCell cell{k.index, 3};
        ASSERT_TRUE(model->loadPresetRow(k.row, k.index, cell, *k.list, k.quiet, [&] { seen = model->selectedPreset.name; }))
            << k.row.name;
        EXPECT_EQ(model->loadedCell.row, k.index);
        EXPECT_EQ(model->loadedCell.column, 3);
        EXPECT_TRUE(recorder.loaded.back().browserRowLoad);
        EXPECT_EQ(seen, k.before) << k.row.name;
        EXPECT_EQ(lists.count, k.browseListEvents) << k.row.name;
        ASSERT_FALSE(model->browseList.empty());
        EXPECT_EQ(model->browseList[0].name, k.browseFirst) << k.row.name;
        EXPECT_EQ(model->selectedPreset.name, k.row.name);
        EXPECT_EQ(model->browseIndex, k.index);
        ASSERT_FALSE(recorder.loaded.empty());
        EXPECT_EQ(recorder.loaded.back().name, k.row.name);
        EXPECT_EQ(recorder.loaded.back().row, k.index);
        EXPECT_EQ(recorder.loaded.back().count, int32_t(k.list->size()));
        EXPECT_EQ(recorder.loaded.back().skipHistory, k.quiet);
    }
    EXPECT_EQ(model->browseList.size(), 1u);

    // A row whose file is gone changes nothing and runs no hook.
    std::filesystem::remove(workspace / "Leads/Lead B.zvp2");
    bool hooked = false;
    EXPECT_FALSE(model->loadPresetRow(b, 1, TableCell{1, 0}, leads, false, [&] { hooked = true; }));
    EXPECT_FALSE(hooked);
    EXPECT_EQ(model->selectedPreset.name, "Pad C");
    EXPECT_EQ(recorder.loaded.size(), 3u);
    EXPECT_EQ(lists.count, 2);
    bus.unsubscribeAll(&lists);
}

// Undo and redo of a browser load go through the model alone: an entry holds the loaded row (row, index,
// cell) and gets back the one it replaced, and the views hear of it by event. With no panel showing rows
// (the browser not built) the command does nothing, as does a row that left the database.
TEST_F(PresetManagerModelTest, LoadingARowAgainNeedsNoViewAndHandsBackTheRowItReplaced) {
    TableItem a = rowOf("Lead A"), b = rowOf("Lead B");
    a.dirId = b.dirId = 7;
    const std::vector<TableItem> shown{a, b};
    ASSERT_TRUE(model->loadPresetRow(a, 0, TableCell{0, 0}, shown, false));
    const PresetManagerModel::LoadedRow first = model->loadedRow();
    ASSERT_TRUE(model->loadPresetRow(b, 1, TableCell{1, 0}, shown, false));
    const size_t loadsBefore = recorder.loaded.size();

    PresetManagerModel::LoadedRow replaced;
    EXPECT_FALSE(model->loadRowAgain(first, &replaced)) << "no panel shows rows";
    EXPECT_EQ(model->selectedPreset.name, "Lead B");
    EXPECT_EQ(recorder.loaded.size(), loadsBefore);

    model->setShownRows(&shown);
    // The views follow the load first; the selection and the highlight come after all of them.
    struct Order : IEventProcessor {
        std::vector<int32_t> ids;
        void process(IEvent* event) override { ids.push_back(event->getType()); }
    } order;
    for (int32_t id : {EventIds::OnPresetLoaded, EventIds::PresetListSelectionChange, EventIds::HighlightLoadedPreset})
        bus.subscribe(id, &order);
    ASSERT_TRUE(model->loadRowAgain(first, &replaced));
    bus.unsubscribeAll(&order);
    EXPECT_EQ(order.ids, (std::vector<int32_t>{EventIds::OnPresetLoaded, EventIds::PresetListSelectionChange,
                                               EventIds::HighlightLoadedPreset}));
    EXPECT_EQ(model->selectedPreset.name, "Lead A");
    EXPECT_EQ(model->browseIndex, 0);
    EXPECT_EQ(model->loadedCell.row, 0);
    EXPECT_EQ(replaced.row.name, "Lead B");
    EXPECT_EQ(replaced.index, 1);
    EXPECT_EQ(replaced.cell.row, 1);
    ASSERT_EQ(recorder.loaded.size(), loadsBefore + 1);
    EXPECT_EQ(recorder.loaded.back().name, "Lead A");
    EXPECT_TRUE(recorder.loaded.back().skipHistory) << "an undo is no new load in the history";
    EXPECT_TRUE(recorder.loaded.back().browserRowLoad);
    ASSERT_FALSE(recorder.texts.empty());
    EXPECT_EQ(recorder.texts.back(), "highlight:on");

    // The redo: the replaced row comes back the same way.
    ASSERT_TRUE(model->loadRowAgain(replaced, &replaced));
    EXPECT_EQ(model->selectedPreset.name, "Lead B");
    EXPECT_EQ(replaced.row.name, "Lead A");

    std::filesystem::remove(workspace / "Leads/Lead A.zvp2");
    const size_t texts = recorder.texts.size();
    EXPECT_FALSE(model->loadRowAgain(first, &replaced));
    EXPECT_EQ(model->selectedPreset.name, "Lead B");
    EXPECT_EQ(replaced.row.name, "Lead A") << "untouched on failure";
    EXPECT_EQ(recorder.texts.size(), texts) << "no highlight for a failed load";

    // A panel drops only its own rows: a panel built anew has already set its own.
    const std::vector<TableItem> newer{b};
    model->setShownRows(&newer);
    model->dropShownRows(&shown);
    model->loadedCell = TableCell{};
    ASSERT_TRUE(model->loadRowAgain({b, 0, TableCell{0, 2}}, nullptr));
    EXPECT_EQ(model->loadedCell.column, 2);
    model->dropShownRows(&newer);
    EXPECT_FALSE(model->loadRowAgain({b, 0, TableCell{}}, nullptr));
}

// A gzip-compressed tar archive made in memory.
std::string makeTarGz(const std::vector<std::pair<std::string, std::string>>& files) {
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_gzip(a);
    std::vector<char> buffer(1 << 20);
    size_t used = 0;
    archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
    for (const auto& [name, content] : files) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
        archive_write_header(a, entry);
        archive_write_data(a, content.data(), content.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    return std::string(buffer.data(), used);
}

TEST_F(PresetManagerModelTest, FinishedAiJobIsRecordedUnpackedIndexedAndRemoved) {
    std::string uuid = "task-1";
    WorkspacePath target("AI/Run", false);
    SaveAITaskUUIDEvent save(&uuid, &target);
    bus.publish(&save);
    std::vector<AiTaskRow> rows = taskRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].taskUuid, uuid);
    EXPECT_EQ(rows[0].plugUuid, chunk.getPlugUuid());
    bool ok = false;
    EXPECT_EQ(WorkspacePath::fromToken(rows[0].payload, ok), target);
    EXPECT_TRUE(ok);

    // The stored job is polled.
    AITaskRecord record;
    record.taskUuid = uuid;
    record.targetFolder = target;
    GetAITaskStatusEvent poll(&record, 200);
    bus.publish(&poll);
    EXPECT_EQ(model->getAiClient().pendingCount(), 1u);
    model->addPendingFolder(target.getKey());

    const std::string presetText = zelvo::test::readFile(workspace / "Pads/Pad C.zvp2");
    std::filesystem::create_directories(workspace / "AI/Run");
    zelvo::test::writeFile(workspace / "AI/Run/Gen 1.zvp2", presetText);  // the user's own preset of that name
    std::string data = kit::base64Encode(makeTarGz({{"Gen 1.zvp2", presetText}}));
    AIGenerationResultEvent result(&uuid, &target, &data, false);
    bus.publish(&result);
    EXPECT_TRUE(model->isFolderPending(target.getKey()));  // unpacking runs on a worker
    model->finishAIInstalls(true);

    EXPECT_TRUE(std::filesystem::exists(workspace / "AI/Run/Gen 1 (1).zvp2"));  // never replaces a file
    for (const auto& entry : std::filesystem::directory_iterator(workspace / "AI/Run"))  // no staging left
        EXPECT_EQ(entry.path().filename().string().find("staging"), std::string::npos) << entry.path();
    // Listed: no note of the result is left for a next panel.
    for (const auto& entry : std::filesystem::directory_iterator(workspace))
        EXPECT_NE(entry.path().filename().string().rfind(ImportNote::kPrefix, 0), 0u) << entry.path();
    EXPECT_FALSE(model->isFolderPending(target.getKey()));
    EXPECT_TRUE(taskRows().empty());
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{"update:AI/Run", "saved:AI/Run"}));
    EXPECT_TRUE(model->selectedFolder.isExpanded);
    EXPECT_GE(idOf("Gen 1"), 0);

    // With its row gone, the next status request ends the polling.
    GetAITaskStatusEvent after(&record, 200);
    bus.publish(&after);
    EXPECT_EQ(model->getAiClient().pendingCount(), 1u);
}

// A reply whose presets cannot all be installed installs none, keeps the job's row so it can be fetched
// again, and tells the user why.
// A generation installed while the index takes no writes (a read-only or locked workspace.db) is on
// disk but not listed: the user is told where it is and that a rescan lists it.
TEST_F(PresetManagerModelTest, AnAiResultTheIndexRefusesIsToldAndStaysOnDisk) {
    std::string uuid = "task-ro";
    WorkspacePath target("AI/ReadOnly", false);
    addTaskRow(uuid, target.toToken(), chunk.getPlugUuid());
    ASSERT_NO_FATAL_FAILURE(zelvo::test::makeReadOnly(storage.getDatabasePath()));
    std::string data = kit::base64Encode(makeTarGz({{"Gen 1.zvp2", zelvo::test::readFile(workspace / "Pads/Pad C.zvp2")}}));
    AIGenerationResultEvent result(&uuid, &target, &data, false);
    bus.publish(&result);
    model->finishAIInstalls(true);
    EXPECT_TRUE(std::filesystem::exists(workspace / "AI/ReadOnly/Gen 1.zvp2"));
    EXPECT_LT(idOf("Gen 1"), 0);
    // Not listed: its note stays, and names the folder whole for the next panel to list.
    std::vector<ImportNoteEntry> noted;
    const auto notes = ImportNote::takeAbandoned(workspace.string(), noted);
    EXPECT_EQ(notes.size(), 1u);
    EXPECT_EQ(noted, (std::vector<ImportNoteEntry>{{"AI/ReadOnly", true}, {"AI/ReadOnly/Gen 1.zvp2", false}}));
    ASSERT_EQ(recorder.texts.size(), 3u);
    EXPECT_EQ(recorder.texts[2], "message:Workspace index file error (8). Please rescan workspace.\nThe generated presets stay "
                                 "in the folder 'AI/ReadOnly'; a rescan adds them to the library.");
}

// A generation's install that meets another instance's lock on any one of its statements: its presets
// are on disk, and they are listed and counted, or a box says what the lock kept from the index.
TEST_F(PresetManagerModelTest, AnAiInstallMeetingTheLockIsListedAndCountedOrSaysWhatItKept) {
    const std::string presetText = zelvo::test::readFile(workspace / "Pads/Pad C.zvp2");
    const auto number = [&](const std::string& sql) { return zelvo::test::RawDb(storage.getDatabasePath()).integer(sql); };
    // Installs run `n` of the generation into a folder of its own with the nth statement refused; the
    // statements the install ran.
    const auto install = [&](int run, int refuse) {
        std::string uuid = "task-" + std::to_string(run);
        WorkspacePath target("AI/Run" + std::to_string(run), false);
        addTaskRow(uuid, target.toToken(), chunk.getPlugUuid());
        std::string data = kit::base64Encode(makeTarGz({{"Gen " + std::to_string(run) + ".zvp2", presetText}}));
        AIGenerationResultEvent result(&uuid, &target, &data, false);
        bus.publish(&result);
        recorder.texts.clear();
        BusyOnNthRead busy;
        busy.arm(refuse);
        model->finishAIInstalls(true);
        const int asked = busy.asked();
        busy.arm(0);
        return asked;
    };
    const int runs = install(0, 0);
    ASSERT_GT(runs, 0);
    int said = 0;
    for (int n = 1; n <= runs; ++n) {
        SCOPED_TRACE("busy for run " + std::to_string(n) + " of " + std::to_string(runs));
        install(n, n);
        const std::string folder = "AI/Run" + std::to_string(n);
        EXPECT_TRUE(std::filesystem::exists(workspace / folder / ("Gen " + std::to_string(n) + ".zvp2")));
        std::string box;
        for (const std::string& text : recorder.texts)
            if (text.rfind("message:", 0) == 0) box += text;
        if (!box.empty()) {
            ++said;
            EXPECT_NE(box.find("Workspace is locked by another Zelvo"), std::string::npos) << box;
            continue;
        }
        EXPECT_GE(idOf("Gen " + std::to_string(n)), 0) << "not listed, and nothing said";
        EXPECT_EQ(number("SELECT preset_count FROM aax_dir_tree WHERE is_factory=0 AND path='" + folder + "'"), 1)
            << "a stale count, and nothing said";
        EXPECT_EQ(number("SELECT preset_count FROM aax_dir_tree WHERE is_factory=0 AND path='AI'"),
                  number("SELECT COUNT(1) FROM aax_preset WHERE name LIKE 'Gen %'"))
            << "a stale count, and nothing said";
    }
    EXPECT_GT(said, 0) << "no run met the lock";
}

TEST_F(PresetManagerModelTest, FailedAiResultKeepsTheJobAndSaysWhy) {
    const std::string presetText = zelvo::test::readFile(workspace / "Pads/Pad C.zvp2");
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 2100; ++i) many.push_back({"P" + std::to_string(i) + ".zvp2", "x"});
    struct Case {
        const char* what;
        std::string payload;
        const char* reason;
    } cases[] = {
        {"hostile entry", kit::base64Encode(makeTarGz({{"Gen 1.zvp2", presetText}, {"../Escaped.zvp2", presetText}})),
         "the archive's entry '../Escaped.zvp2' names a place outside the folder it unpacks into"},
        {"not gzip", kit::base64Encode("plain text, not an archive"), "not a gzip archive"},
        {"not base64", "%%%% not base64 %%%%", "not base64"},
        {"too many entries", kit::base64Encode(makeTarGz(many)), "more entries than allowed"},
        {"a name twice", kit::base64Encode(makeTarGz({{"Gen 1.zvp2", presetText}, {"Gen 1.zvp2", presetText}})), "twice"},
    };
    WorkspacePath target("AI/Bad", false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string uuid = std::string("bad-") + c.what;
        recorder.texts.clear();
        addTaskRow(uuid, target.toToken(), chunk.getPlugUuid());
        std::string payload = c.payload;
        AIGenerationResultEvent result(&uuid, &target, &payload, false);
        bus.publish(&result);
        model->finishAIInstalls(true);
        EXPECT_FALSE(std::filesystem::exists(workspace / "AI/Bad/Gen 1.zvp2"));
        EXPECT_FALSE(std::filesystem::exists(workspace / "AI/Escaped.zvp2"));
        EXPECT_FALSE(std::filesystem::exists(workspace / "AI/Bad/P0.zvp2"));
        std::size_t stillThere = 0;
        for (const auto& row : taskRows()) stillThere += row.taskUuid == uuid;
        EXPECT_EQ(stillThere, 1u);
        ASSERT_EQ(recorder.texts.size(), 2u);
        EXPECT_NE(recorder.texts[0].find("message:The generated presets could not be saved"), std::string::npos);
        EXPECT_NE(recorder.texts[0].find(c.reason), std::string::npos) << recorder.texts[0];
        EXPECT_EQ(recorder.texts[1], "update:AI/Bad");
    }
}

TEST_F(PresetManagerModelTest, CancelledForeignAndUnwritableJobs) {
    std::string uuid = "task-2";
    WorkspacePath target("AI", false);
    std::string data = kit::base64Encode(makeTarGz({{"Gen.zvp2", "{}"}}));

    // Another instance's jobs in the table: this instance leaves results alone.
    addTaskRow("other", target.toToken(), "another-plug");
    addTaskRow(uuid, target.toToken(), chunk.getPlugUuid());
    AIGenerationResultEvent foreign(&uuid, &target, &data, false);
    bus.publish(&foreign);
    EXPECT_FALSE(std::filesystem::exists(workspace / "AI"));
    EXPECT_EQ(taskRows().size(), 2u);
    ASSERT_FALSE(storage.deleteAiTask("other").isError());

    // Cancelled: the row goes, the pending mark goes, no file is written.
    model->addPendingFolder(target.getKey());
    AIGenerationResultEvent cancelled(&uuid, &target, &data, true);
    bus.publish(&cancelled);
    EXPECT_TRUE(taskRows().empty());
    EXPECT_FALSE(model->isFolderPending(target.getKey()));
    EXPECT_FALSE(std::filesystem::exists(workspace / "AI"));

    // A target that cannot be made a folder, or that became a link (the library follows none), keeps
    // the job's row and says why; nothing is written through the link.
    const std::filesystem::path outside = workspace.parent_path() / "outside";
    std::filesystem::create_directories(outside);
    struct Blocked {
        std::function<void()> make;
        std::string says;
    } blocked[] = {
        {[&] { zelvo::test::writeFile(workspace / "AI", "a file where the folder should be"); },
         "message:The generated presets could not be saved: the folder 'AI' cannot be opened: Not a directory."},
        {[&] { std::filesystem::create_directory_symlink(outside, workspace / "AI"); },
         "message:The generated presets could not be saved: the folder 'AI' is a link, which the library does not follow."},
    };
    for (const Blocked& b : blocked) {
        std::filesystem::remove(workspace / "AI");
        b.make();
        recorder.texts.clear();
        addTaskRow(uuid, target.toToken(), chunk.getPlugUuid());
        model->addPendingFolder(target.getKey());
        AIGenerationResultEvent result(&uuid, &target, &data, false);
        bus.publish(&result);
        model->finishAIInstalls(true);
        EXPECT_EQ(taskRows().size(), 1u) << b.says;
        EXPECT_FALSE(model->isFolderPending(target.getKey())) << b.says;
        EXPECT_EQ(recorder.texts, (std::vector<std::string>{b.says, "update:AI"}));
        EXPECT_TRUE(std::filesystem::is_empty(outside)) << b.says;
        ASSERT_FALSE(storage.deleteAiTask(uuid).isError());
    }
}

TEST_F(PresetManagerModelTest, RestoreResumesOneJobPerFolderAndDropsUnreadableRows) {
    const std::string plug = chunk.getPlugUuid();
    addTaskRow("t1", WorkspacePath("A", false).toToken(), plug);
    addTaskRow("t2", WorkspacePath("B", false).toToken(), plug);
    addTaskRow("t3", "garbage", plug);
    addTaskRow("t4", WorkspacePath("A", false).toToken(), plug);
    addTaskRow("t5", WorkspacePath("C", false).toToken(), plug);
    ReloadChunkEvent reload;
    bus.publish(&reload);
    EXPECT_EQ(tasks->deleted, (std::vector<std::string>{"t3"}));
    EXPECT_EQ(taskRows().size(), 4u);
    EXPECT_TRUE(model->isFolderPending(":w:A"));
    EXPECT_TRUE(model->isFolderPending(":w:B"));
    EXPECT_TRUE(model->isFolderPending(":w:C"));
    EXPECT_EQ(model->getAiClient().pendingCount(), 3u);
    model->clearPendingFolders();
    EXPECT_FALSE(model->isFolderPending(":w:A"));
}

TEST_F(PresetManagerModelTest, StatusPollsOnlyJobsThatStillHaveARow) {
    AITaskRecord record;
    record.taskUuid = "gone";
    GetAITaskStatusEvent gone(&record, 200);
    bus.publish(&gone);
    EXPECT_EQ(model->getAiClient().pendingCount(), 0u);

    addTaskRow("kept", "x", chunk.getPlugUuid());
    record.taskUuid = "kept";
    GetAITaskStatusEvent kept(&record, 200);
    bus.publish(&kept);
    EXPECT_EQ(model->getAiClient().pendingCount(), 1u);

    // A row that cannot be read keeps the job polled.
    tasks->readable = false;
    record.taskUuid = "unknown";
    GetAITaskStatusEvent unreadable(&record, 200);
    bus.publish(&unreadable);
    EXPECT_EQ(model->getAiClient().pendingCount(), 2u);
}

}  // namespace

namespace {

// A legacy bank of 128 entries, each named and valued after its index.
TEST_F(PresetManagerModelTest, LegacyBankEntriesLoadFromOneCachedRead) {
    Bank legacy;
    legacy.initPresets();
    for (int i = 0; i < 128; ++i) {
        Preset* entry = legacy.getWorkingPreset(i);
        entry->setNameString("Entry " + std::to_string(i));
        entry->setParameter(P::glide, static_cast<float>(i) / 200.0f);
    }
    const std::string bankPath = (workspace / "Banks/Old.zvk").string();
    std::filesystem::create_directories(workspace / "Banks");
    ASSERT_TRUE(legacy.saveLegacyBank(bankPath));
    index();

    std::vector<PresetListItem> found;
    storage.searchPresets(found, "Entry 127");
    ASSERT_EQ(found.size(), 1u);
    std::unique_ptr<Preset> last = model->loadPresetById(found[0].id);
    ASSERT_TRUE(last);
    EXPECT_STREQ(last->getName(), "Entry 127");
    EXPECT_EQ(last->getBankIndex(), 127);
    EXPECT_EQ(last->getSourceType(), 2);
    EXPECT_EQ(model->cachedBankPath, normalizeSlashes(bankPath));

    // Further entries of the same bank come from the cached bytes, even once the file is gone.
    std::filesystem::remove(bankPath);
    found.clear();
    storage.searchPresets(found, "Entry 3");
    int32_t id3 = -1;
    for (const PresetListItem& item : found)
        if (item.name == "4. Entry 3") id3 = item.id;  // the index numbers bank entries from 1
    ASSERT_GE(id3, 0);
    std::unique_ptr<Preset> third = model->loadPresetById(id3);
    ASSERT_TRUE(third);
    EXPECT_STREQ(third->getName(), "Entry 3");
    EXPECT_EQ(third->getBankIndex(), 3);
}

}  // namespace
