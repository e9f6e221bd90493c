// Copy and paste of folders and presets, saving, favourites, import of the seven file types and export in
// the four formats, with file selectors answered by the test.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "BrowserOperationsRig.h"
#include "library/AIResultInstaller.h"
#include "platform/kit/ArchiveZipReader.h"
#include "platform/kit/ZipWriter.h"
#include "storage/Preset.h"
#include "storage/SiblingPatch.h"

using zelvo::test::PanelRig;
using zelvo::test::readFile;
using zelvo::test::writeFile;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> zipEntries(const fs::path& path) {
    kit::ArchiveZipReader reader;
    std::vector<std::string> names;
    if (!reader.open(path.string())) return names;
    for (const auto& entry : reader.entries()) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}

// An archive as other tools write them, with names the kit's own writer refuses.
void writeRawZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& files) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, bytes] : files) {
        zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    }
    zip_close(z);
}

class BrowserFileOperationsTest : public ::testing::Test, public PanelRig {
protected:
    void SetUp() override {
        writePreset("Leads/Lead.zvp2", "Jane");
        writePreset("Leads/Lead copy 3.zvp2", "Jane");
        writePreset("Pads/Warm.zvp2", "Ann");
        writePreset("Pads/Deep/Sub.zvp2", "Ann");
        open();
    }
};

TEST_F(BrowserFileOperationsTest, PastedPresetsGetCopyNames) {
    showFolder("Leads", {"Lead"});
    operations->copySelectedPresets();
    EXPECT_TRUE(buttons[BrowserOperations::kPastePresetsButton]);
    for (int i = 0; i < 3; ++i) operations->pasteSelectedPresets();
    EXPECT_EQ(filesIn(workspace / "Leads"),
              (std::vector<std::string>{"Lead copy 1.zvp2", "Lead copy 2.zvp2", "Lead copy 3.zvp2", "Lead copy.zvp2",
                                        "Lead.zvp2"}));
    EXPECT_EQ(presetNamesIn("Leads"),
              (std::vector<std::string>{"Lead", "Lead copy", "Lead copy 1", "Lead copy 2", "Lead copy 3"}));
    runIdle();
    EXPECT_EQ(refreshes, 3);

    // "Lead copy 3" is cut before its " copy": the next free copy name of "Lead".
    fs::remove(workspace / "Leads/Lead copy.zvp2");
    showFolder("Leads", {"Lead copy 3"});
    operations->copySelectedPresets();
    operations->pasteSelectedPresets();
    EXPECT_TRUE(fs::exists(workspace / "Leads/Lead copy.zvp2"));

    // Into another folder the name stays.
    selectFolder("Pads");
    operations->pasteSelectedPresets();
    EXPECT_TRUE(fs::exists(workspace / "Pads/Lead copy 3.zvp2"));
    EXPECT_TRUE(dialogs.messages.empty());
}

// A copy of the user's own file is the file again: its permission bits come along, as with any plain
// copy, rather than those of a new file.
TEST_F(BrowserFileOperationsTest, PastedPresetsAndExportedBanksKeepTheirSourcesPermissionBits) {
    auto legacy = std::make_unique<Bank>();
    legacy->initPresets();
    ASSERT_TRUE(legacy->saveLegacyBank((workspace / "Pads/Old.zvk").string()));
    storage.reindex(true, true, "");
    ASSERT_EQ(chmod((workspace / "Leads/Lead.zvp2").c_str(), 0604), 0);
    ASSERT_EQ(chmod((workspace / "Pads/Old.zvk").c_str(), 0705), 0);
    const auto modeOf = [](const fs::path& path) {
        struct stat st{};
        return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 01000u;
    };

    showFolder("Leads", {"Lead"});
    operations->copySelectedPresets();
    selectFolder("Pads");
    operations->pasteSelectedPresets();
    EXPECT_EQ(modeOf(workspace / "Pads/Lead.zvp2"), 0604u);

    selectFolder("Pads/Old.zvk");
    nextSelection = {(scope.root() / "copy").string()};
    operations->exportSelection(3);
    EXPECT_EQ(readFile(scope.root() / "copy.zvk"), readFile(workspace / "Pads/Old.zvk"));
    EXPECT_EQ(modeOf(scope.root() / "copy.zvk"), 0705u);
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();
}

TEST_F(BrowserFileOperationsTest, BankEntryIsPastedAsAFileNamedSafely) {
    auto legacy = std::make_unique<Bank>();
    legacy->initPresets();
    legacy->getWorkingPreset(0)->setName("../../Up");
    ASSERT_TRUE(legacy->saveLegacyBank((workspace / "Pads/Old.zvk").string()));
    storage.reindex(true, true, "");
    showFolder("Pads/Old.zvk", {"1. ../../Up"});  // bank rows carry their slot number
    ASSERT_EQ(rows.size(), 128u);
    operations->copySelectedPresets();
    EXPECT_FALSE(buttons[BrowserOperations::kPastePresetsButton]);  // not into a bank
    selectFolder("Leads");
    operations->pasteSelectedPresets();
    EXPECT_TRUE(fs::exists(workspace / "Leads/_._.._Up.zvp2"));  // no hidden file either
    EXPECT_FALSE(fs::exists(scope.root() / "Up.zvp2"));
    EXPECT_FALSE(fs::exists(workspace / "Up.zvp2"));
}

// PASTE of presets whose rows the index cannot read, its preset table damaged (as a bad sector leaves it)
// while the write check before the paste still passes: the paste stops and says why, as any paste that
// failed does, and nothing is written or lost.
TEST_F(BrowserFileOperationsTest, APasteTheIndexCannotReadIsToldAndChangesNothing) {
    const std::string database = storage.getDatabasePath();
    auto integer = [&](const char* sql) {
        sqlite3* db = nullptr;
        sqlite3_stmt* statement = nullptr;
        long long value = -1;
        if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        sqlite3_close_v2(db);
        return value;
    };
    const long long pageSize = integer("PRAGMA page_size");
    const long long rootPage = integer("SELECT rootpage FROM sqlite_master WHERE name='aax_preset'");
    ASSERT_GT(pageSize, 0);
    ASSERT_GT(rootPage, 1);
    showFolder("Leads", {"Lead", "Lead copy 3"});
    operations->copySelectedPresets();
    selectFolder("Pads");
    const std::vector<std::string> before = filesIn(workspace);
    const std::string lead = readFile(workspace / "Leads/Lead.zvp2");

    // The preset table's root page overwritten; its bytes are kept to put back.
    std::fstream file(database, std::ios::in | std::ios::out | std::ios::binary);
    std::string page(std::size_t(pageSize), '\0');
    file.seekg((rootPage - 1) * pageSize);
    file.read(page.data(), pageSize);
    file.seekp((rootPage - 1) * pageSize);
    file.write(std::string(std::size_t(pageSize), '\xff').data(), pageSize);
    file.flush();
    ASSERT_TRUE(file.good());
    ASSERT_FALSE(storage.checkWritable().isError()) << "the paste's own check stops it before the read";

    operations->pasteSelectedPresets();
    runIdle();
    ASSERT_EQ(dialogs.messages.size(), 1u) << "nothing was said";
    EXPECT_EQ(dialogs.messages.front(), "Failed to paste preset(s)\nWorkspace index file error (11). Please rescan workspace.\n"
                                        "The paste stopped at 'Lead': the index could not be read, so it was not pasted.");
    EXPECT_EQ(filesIn(workspace), before);
    EXPECT_EQ(readFile(workspace / "Leads/Lead.zvp2"), lead);

    // The page put back: the index lists what it listed, and nothing more.
    file.seekp((rootPage - 1) * pageSize);
    file.write(page.data(), pageSize);
    file.close();
    EXPECT_EQ(presetNamesIn("Pads"), std::vector<std::string>{"Warm"});
    EXPECT_EQ(presetNamesIn("Leads"), (std::vector<std::string>{"Lead", "Lead copy 3"}));
}

TEST_F(BrowserFileOperationsTest, FolderPasteMakesFreeNamesAndSkipsItsOwnCopy) {
    selectFolder("Pads");
    operations->copySelectedFolder();
    EXPECT_EQ(folderButtonUpdates, 1);
    operations->pasteFolder();  // into itself
    EXPECT_EQ(filesIn(workspace / "Pads"),
              (std::vector<std::string>{"Deep/Sub.zvp2", "Pads/Deep/Sub.zvp2", "Pads/Warm.zvp2", "Warm.zvp2"}));
    selectFolder("Leads");
    operations->pasteFolder();
    operations->pasteFolder();
    EXPECT_TRUE(fs::exists(workspace / "Leads/Pads/Warm.zvp2"));
    EXPECT_TRUE(fs::exists(workspace / "Leads/Pads (1)/Deep/Sub.zvp2"));
    EXPECT_EQ(presetNamesIn("Leads/Pads (1)/Deep"), std::vector<std::string>{"Sub"});
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(BrowserFileOperationsTest, SaveWritesOverTheFileOrAsks) {
    std::unique_ptr<Preset> lead = model->loadPresetById(idOf("Lead"));
    bank->loadPreset(lead.get(), false);
    model->selectedPreset.id = idOf("Lead");
    model->selectedPreset.name = "Lead";
    operations->saveCurrentPreset(true);  // nothing changed: nothing happens
    EXPECT_EQ(dialogs.others[EventIds::OnPresetLoaded], 0);

    model->presetModified = true;
    bank->getWorkingPreset(-1)->setAuthor("Changed");
    operations->saveCurrentPreset(true);
    EXPECT_NE(readFile(workspace / "Leads/Lead.zvp2").find("\"Changed\""), std::string::npos);
    EXPECT_EQ(dialogs.others[EventIds::OnPresetLoaded], 1);

    config.confirmSavingChanges = true;
    config.save();
    operations->saveCurrentPreset(true);
    ASSERT_EQ(dialogs.dialogIds.back(), BrowserOperations::kSaveQuestionDialog);
    EXPECT_EQ(dialogs.buttonSets.back(), DialogButtons::Yes | DialogButtons::No | DialogButtons::Extra);
    EXPECT_EQ(dialogs.messages.back(), "Do you want to save modified preset?");
    EXPECT_TRUE(model->pendingFlag);
}

TEST_F(BrowserFileOperationsTest, FavouriteMarkGoesToFileAndIndex) {
    showFolder("Leads", {"Lead"});
    operations->markSelectedAsFavorite();
    runIdle();
    EXPECT_NE(readFile(workspace / "Leads/Lead.zvp2").find("\"favorite\": \"yes\""), std::string::npos);
    PresetRecord record;
    storage.getPresetById(idOf("Lead"), record);
    EXPECT_TRUE(record.isFavorite);
    favoriteButton = 0.f;
    operations->markSelectedAsFavorite();
    runIdle();
    storage.getPresetById(idOf("Lead"), record);
    EXPECT_FALSE(record.isFavorite);
}

// When the index cannot take the mark (read-only, or another connection holds its write lock), the file
// keeps its own: a rescan keeps an indexed preset's mark, so the two would disagree for good. The user is
// told, and the row stays as the index has it.
TEST_F(BrowserFileOperationsTest, AFavouriteMarkTheIndexRefusesLeavesTheFileAsItWas) {
    struct Case {
        const char* what;
        std::function<std::function<void()>()> refuseWrites;  // returns what undoes it
        const char* said;
    };
    const std::string database = storage.getDatabasePath();
    const Case cases[] = {
        {"the header names a newer write format",
         [&] {
             std::fstream db(database, std::ios::in | std::ios::out | std::ios::binary);
             db.seekg(18);
             const char format = char(db.get());
             db.seekp(18);
             db.put(char(3));
             EXPECT_TRUE(db.good());
             return std::function<void()>([database, format] {
                 std::fstream again(database, std::ios::in | std::ios::out | std::ios::binary);
                 again.seekp(18);
                 again.put(format);
             });
         },
         "Workspace index file error (8)"},
        {"another connection holds the write lock",
         [&] {
             sqlite3* other = nullptr;
             sqlite3_open_v2(database.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr);
             EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
             return std::function<void()>([other] {
                 sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
                 sqlite3_close_v2(other);
             });
         },
         "Workspace is locked by another Zelvo"},
    };
    const std::string before = readFile(workspace / "Leads/Lead.zvp2");
    ASSERT_EQ(before.find("\"favorite\": \"yes\""), std::string::npos);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        showFolder("Leads", {"Lead"});
        dialogs.messages.clear();
        const std::function<void()> undo = c.refuseWrites();
        favoriteButton = 1.f;
        operations->markSelectedAsFavorite();
        runIdle();
        undo();
        EXPECT_TRUE(readFile(workspace / "Leads/Lead.zvp2") == before) << "the file took the mark the index refused";
        PresetRecord record;
        EXPECT_FALSE(storage.getPresetById(idOf("Lead"), record).isError());
        EXPECT_FALSE(record.isFavorite);
        for (const TableItem& row : rows) EXPECT_FALSE(row.isFavorite) << row.name;
        if (dialogs.messages.empty()) {
            ADD_FAILURE() << "nothing was said";
            continue;
        }
        EXPECT_NE(dialogs.messages.back().find(c.said), std::string::npos) << dialogs.messages.back();
        EXPECT_NE(dialogs.messages.back().find("The favourite mark was not changed"), std::string::npos)
            << dialogs.messages.back();
    }
}

TEST_F(BrowserFileOperationsTest, ImportsEachOfTheSevenTypes) {
    const fs::path in = scope.root() / "incoming";
    fs::create_directories(in);
    writeFile(in / "Lead.zvp2", readFile(workspace / "Leads/Lead.zvp2"));
    writeFile(in / "My.Bass.zvp2", readFile(workspace / "Leads/Lead.zvp2"));
    std::size_t size = 0;
    bank->getCurrentWorkingPreset()->setName("Old Pad");
    const unsigned char* image = bank->buildLegacyPresetImage(&size);
    writeFile(in / "Old.zvp", std::string(reinterpret_cast<const char*>(image), size));
    auto legacy = std::make_unique<Bank>();
    legacy->initPresets();
    legacy->getWorkingPreset(1)->setName("init");  // a second "init": made unique
    legacy->getWorkingPreset(2)->setName("Bass/Deep*");
    ASSERT_TRUE(legacy->saveLegacyBank((in / "Classic.zvk").string()));
    std::string patch;
    ASSERT_TRUE(exportSiblingPatch(*bank->getWorkingPreset(-1), *bank, patch));
    writeFile(in / "Pluck Bright.ovpatch", patch);
    kit::ZipWriter workspaceZip;
    workspaceZip.addBytes("Sub/One.zvp2", readFile(workspace / "Leads/Lead.zvp2"));
    ASSERT_TRUE(workspaceZip.write((in / "Pack.zwzip").string()));
    kit::ZipWriter patches;
    patches.addText("Keys/E Piano.ovpatch", patch);
    patches.addText("readme.txt", "skipped");
    ASSERT_TRUE(patches.write((in / "Sib.ovpatch.zip").string()));
    kit::ZipWriter legacyZip;
    legacyZip.addBytes("1.Old.zvp", std::string(reinterpret_cast<const char*>(image), size));
    ASSERT_TRUE(legacyZip.write((in / "Olds.zvp.zip").string()));

    selectFolder("Pads");
    // Files only first: they end with a recount, not a rescan.
    nextSelection = {(in / "Lead.zvp2").string(), (in / "My.Bass.zvp2").string(), (in / "Old.zvp").string(),
                     (in / "Classic.zvk").string(), (in / "Pluck Bright.ovpatch").string()};
    operations->importFiles();
    EXPECT_EQ(selectorTitles.back(), "Select files to import");
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();
    EXPECT_FALSE(operations->rescan().isRunning());
    const std::vector<std::string> pads = filesIn(workspace / "Pads");
    auto has = [&](const std::string& name) { return std::find(pads.begin(), pads.end(), name) != pads.end(); };
    EXPECT_TRUE(has("Lead.zvp2"));
    EXPECT_TRUE(has("My.zvp2"));
    EXPECT_TRUE(has("Old.zvp2"));
    EXPECT_TRUE(has("Pluck Bright.zvp2"));
    EXPECT_TRUE(has("Classic/init.zvp2"));
    EXPECT_TRUE(has("Classic/init (1).zvp2"));
    EXPECT_TRUE(has("Classic/Bass_Deep_.zvp2"));
    EXPECT_EQ(filesIn(workspace / "Pads/Classic").size(), 128u);
    EXPECT_EQ(presetNamesIn("Pads/Classic").size(), 128u);  // indexed at once
    EXPECT_NE(readFile(workspace / "Pads/Pluck Bright.zvp2").find("\"Pluck\""), std::string::npos);  // category tag
    EXPECT_EQ(expandedKeys.back(), ":w:Pads");
    runIdle();
    EXPECT_EQ(refreshes, 1);

    // Importing the same preset again gives a free name; with conversion off a bank is copied as it is.
    config.convertLegacyOnImport = 0;
    config.save();
    nextSelection = {(in / "Lead.zvp2").string(), (in / "Classic.zvk").string()};
    operations->importFiles();
    EXPECT_TRUE(fs::exists(workspace / "Pads/Lead (1).zvp2"));
    EXPECT_TRUE(fs::is_regular_file(workspace / "Pads/Classic.zvk"));

    // The three archives unpack into new folders and end with a full rescan.
    nextSelection = {(in / "Pack.zwzip").string(), (in / "Sib.ovpatch.zip").string(), (in / "Olds.zvp.zip").string(),
                     (in / "Pack.zwzip").string()};
    operations->importFiles();
    EXPECT_TRUE(operations->rescan().isRunning());
    operations->rescan().wait();
    runIdle();
    EXPECT_TRUE(fs::exists(workspace / "Pads/Pack/Sub/One.zvp2"));
    EXPECT_TRUE(fs::exists(workspace / "Pads/Pack (1)/Sub/One.zvp2"));
    EXPECT_TRUE(fs::exists(workspace / "Pads/Sib/Keys/E Piano.zvp2"));
    EXPECT_FALSE(fs::exists(workspace / "Pads/Sib/readme.txt"));
    EXPECT_TRUE(fs::exists(workspace / "Pads/Olds/1.Old.zvp"));
    EXPECT_EQ(presetNamesIn("Pads/Pack/Sub"), std::vector<std::string>{"One"});
    EXPECT_EQ(presetNamesIn("Pads/Sib/Keys"), std::vector<std::string>{"E Piano"});
}

// A listed folder, or one on the way down to it, replaced by a link (to another disk, or anywhere) since the
// panel listed it: the library follows no link below its root, so what an import wrote there would lie outside
// the workspace and vanish from the library at its next rescan. Each type of file is refused before anything
// is written, with a box that says why; what the link leads to stays as it was (what a killed import there
// would have left too: nothing is swept), and so do the workspace and its index.
TEST_F(BrowserFileOperationsTest, AnImportIntoAListedFolderNowALinkIsRefusedBeforeAnythingIsWritten) {
    const fs::path in = scope.root() / "incoming";
    fs::create_directories(in);
    const std::string preset = readFile(workspace / "Leads/Lead.zvp2");
    writeFile(in / "Lead.zvp2", preset);
    auto legacy = std::make_unique<Bank>();
    legacy->initPresets();
    ASSERT_TRUE(legacy->saveLegacyBank((in / "Classic.zvk").string()));
    std::string patch;
    ASSERT_TRUE(exportSiblingPatch(*bank->getWorkingPreset(-1), *bank, patch));
    writeFile(in / "Pluck.ovpatch", patch);
    kit::ZipWriter pack;
    pack.addBytes("One.zvp2", preset);
    ASSERT_TRUE(pack.write((in / "Pack.zwzip").string()));
    kit::ZipWriter patches;
    patches.addText("Keys/E Piano.ovpatch", patch);
    ASSERT_TRUE(patches.write((in / "Sib.ovpatch.zip").string()));
    const char* picked[] = {"Lead.zvp2", "Classic.zvk", "Pluck.ovpatch", "Pack.zwzip", "Sib.ovpatch.zip"};
    config.convertLegacyOnImport = 1;
    config.save();

    const struct {
        const char* linked;    // replaced by a link to a folder outside the workspace
        const char* selected;  // the folder the import goes into
    } cases[] = {{"Pads", "Pads"}, {"Pads", "Pads/Deep"}, {"Pads/Deep", "Pads/Deep"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.linked) + " a link, the import into " + c.selected);
        selectFolder(c.selected);
        const std::vector<std::string> listed = presetNamesIn(c.selected);
        const fs::path outside = scope.root() / "disk";
        const fs::path disk = outside / c.linked;
        fs::create_directories(disk.parent_path());
        fs::rename(workspace / c.linked, disk);
        fs::create_directory_symlink(disk, workspace / c.linked);
        // What a killed import would have left, had the folder been its own: marked, with a file; and empty.
        const fs::path target = outside / c.selected;
        fs::create_directories(target / ".import-staging-Ab12Cd");
        writeFile(target / ".import-staging-Ab12Cd" / kStagingFolderMark, "");
        writeFile(target / ".import-staging-Ab12Cd" / "Mine.zvp2", "mine");
        fs::create_directories(target / ".import-staging-Ef34Gh");
        const std::vector<std::string> there = filesIn(outside), here = filesIn(workspace);

        for (const char* name : picked) {
            dialogs.messages.clear();
            nextSelection = {(in / name).string()};
            operations->importFiles();
            EXPECT_FALSE(operations->rescan().isRunning()) << name;
            runIdle();
            EXPECT_EQ(dialogs.messages, std::vector<std::string>{std::string("Failed import presets into selected directory\n"
                                                                             "The folder '") + c.linked +
                                                                 "' is a link, which the library does not follow.\n'" + name +
                                                                 "' was not imported."});
        }
        EXPECT_EQ(filesIn(outside), there);
        EXPECT_TRUE(fs::is_directory(target / ".import-staging-Ef34Gh"));
        EXPECT_EQ(filesIn(workspace), here);
        EXPECT_EQ(presetNamesIn(c.selected), listed);

        fs::remove(workspace / c.linked);
        fs::remove_all(target / ".import-staging-Ab12Cd");
        fs::remove(target / ".import-staging-Ef34Gh");
        fs::rename(disk, workspace / c.linked);
        fs::remove_all(outside);
    }
}

TEST_F(BrowserFileOperationsTest, HostileArchivesWriteNothingOutside) {
    const fs::path in = scope.root() / "incoming";
    fs::create_directories(in);
    std::string patch;
    ASSERT_TRUE(exportSiblingPatch(*bank->getWorkingPreset(-1), *bank, patch));
    writeRawZip(in / "Evil.zwzip", {{"../escaped.zvp2", "x"}, {"/tmp/absolute-escape.zvp2", "x"}, {"ok.zvp2", "x"}});
    writeRawZip(in / "Evil.ovpatch.zip", {{"../../escaped.ovpatch", patch}, {"a/../../escaped2.ovpatch", patch}});
    const auto before = filesIn(scope.root());
    selectFolder("Pads");
    for (const char* name : {"Evil.zwzip", "Evil.ovpatch.zip"}) {
        nextSelection = {(in / name).string()};
        operations->importFiles();
        if (operations->rescan().isRunning()) operations->rescan().wait();
        runIdle();
    }
    EXPECT_FALSE(fs::exists("/tmp/absolute-escape.zvp2"));
    for (const std::string& name : filesIn(scope.root())) {
        if (std::find(before.begin(), before.end(), name) == before.end() && name.rfind("AppData", 0) != 0) {
            EXPECT_EQ(name.rfind("workspace/Pads/Evil", 0), 0u) << name;
        }
    }
    EXPECT_EQ(dialogs.messages.front(), "Error: Failed to import workspace file\nthe archive's entry '../escaped.zvp2' names a place "
                                        "outside the folder it unpacks into (1 more entry refused).\n'Evil.zwzip' was not imported.");
}

TEST_F(BrowserFileOperationsTest, UnknownTypeStopsTheImport) {
    writeFile(scope.root() / "X.ZVP2", "{}");
    writeFile(scope.root() / "A.zvp2", readFile(workspace / "Leads/Lead.zvp2"));
    selectFolder("Pads");
    nextSelection = {(scope.root() / "A.zvp2").string(), (scope.root() / "X.ZVP2").string(),
                     (scope.root() / "A.zvp2").string()};
    operations->importFiles();
    // What came in before the stop is listed: the counts follow it, and the box comes behind the refresh.
    runIdle();
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Failed import presets into selected directory\n"
                                                         "Not imported: X.ZVP2, A.zvp2; 1 of 3 picked files were imported."});
    EXPECT_TRUE(fs::exists(workspace / "Pads/A.zvp2"));
    EXPECT_FALSE(fs::exists(workspace / "Pads/A (1).zvp2"));
    EXPECT_EQ(queue.size(), 0u);
}

// Without a file-chooser program, IMPORT and EXPORT say what is missing in the editor's message box
// instead of doing nothing in silence.
TEST_F(BrowserFileOperationsTest, WithoutAChooserProgramImportAndExportSaySo) {
    CNewFileSelector::setRunner(nullptr);
    struct SearchPath {  // no zenity there; the old PATH comes back however the test ends
        std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
        explicit SearchPath(const fs::path& folder) { setenv("PATH", folder.c_str(), 1); }
        ~SearchPath() { setenv("PATH", saved.c_str(), 1); }
    } searchPath(scope.root());
    selectFolder("Pads");
    const struct {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"import", [&] { operations->importFiles(); }},
        {"export as an archive", [&] { operations->exportSelection(0); }},
        {"export as a bank", [&] { operations->exportSelection(3); }},
    };
    for (const auto& c : cases) {
        dialogs.messages.clear();
        c.act();
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.what;
        EXPECT_NE(dialogs.messages.front().find("zenity, which is not installed"), std::string::npos) << c.what;
    }
}

TEST_F(BrowserFileOperationsTest, ExportsInEachOfTheFourFormats) {
    auto legacy = std::make_unique<Bank>();
    legacy->initPresets();
    legacy->getWorkingPreset(0)->setName("Bass/One");
    ASSERT_TRUE(legacy->saveLegacyBank((workspace / "Pads/Old.zvk").string()));
    storage.reindex(true, true, "");
    const fs::path out = scope.root() / "out";
    fs::create_directories(out);

    selectFolder("Pads");
    nextSelection = {(out / "pads").string()};
    operations->exportSelection(0);
    EXPECT_EQ(selectorTitles.back(), "Select output file name and format");
    EXPECT_EQ(zipEntries(out / "pads.zwzip"), (std::vector<std::string>{"Deep/", "Deep/Sub.zvp2", "Old.zvk", "Warm.zvp2"}));

    nextSelection = {(out / "pads.zip").string()};
    operations->exportSelection(1);
    const auto patches = zipEntries(out / "pads.ovpatch.zip");
    EXPECT_EQ(patches.size(), 130u);
    EXPECT_NE(std::find(patches.begin(), patches.end(), "Warm.ovpatch"), patches.end());
    EXPECT_NE(std::find(patches.begin(), patches.end(), "Deep/Sub.ovpatch"), patches.end());

    selectFolder("Pads/Old.zvk");
    nextSelection = {(out / "old.zvp.zip").string()};
    operations->exportSelection(2);
    const auto olds = zipEntries(out / "old.zvp.zip");
    ASSERT_EQ(olds.size(), 128u);
    EXPECT_NE(std::find(olds.begin(), olds.end(), "1.Bass_One.zvp"), olds.end());

    nextSelection = {(out / "copy").string()};
    operations->exportSelection(3);
    EXPECT_EQ(readFile(out / "copy.zvk"), readFile(workspace / "Pads/Old.zvk"));

    // A folder becomes a bank of its presets, the rest of the slots as a new bank holds them.
    selectFolder("Leads");
    nextSelection = {(out / "leads.zvk").string()};
    operations->exportSelection(3);
    auto check = std::make_unique<Bank>();
    check->initPresets();
    ASSERT_TRUE(check->loadLegacyBankFile((out / "leads.zvk").string(), false));
    EXPECT_STREQ(check->getWorkingPreset(0)->getName(), "Lead");
    EXPECT_STREQ(check->getWorkingPreset(1)->getName(), "Lead copy 3");
    EXPECT_STREQ(check->getWorkingPreset(2)->getName(), "init3");
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();
}

}  // namespace
