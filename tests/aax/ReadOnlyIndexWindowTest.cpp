// The whole editor in a real X window with a workspace.db that takes no writes, made so by real means
// while the editor runs: RESCAN, an archive IMPORT and FAVOURITE, clicked as a user clicks them, each
// show a box that says they failed and stays on screen until it is answered; afterwards the preset
// files and the index agree, and once the database takes writes again a rescan and FAVOURITE work.
// Screenshots of every box land in the test's temporary folder.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "browser/CFolderDataBrowserDelegate.h"
#include "browser/EditPresetInfoSectionDialog.h"
#include "browser/QuickPresetSaveDialog.h"
#include "core/PresetEvents.h"
#include "browser/PresetManager.h"
#include "editor/Section.h"
#include "editor/dialogs/MessageBoxDialog.h"
#include "editor/dialogs/TextEditDialog.h"
#include "editor/panels/CmnGUI.h"
#include "formats/aax/Zelvo_GUI.h"
#include "instance/PluginBase.h"
#include "library/BrowserOperations.h"
#include "library/PresetManagerModel.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDataBrowser.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CNewFileSelector.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/CTextLabel.h"
#include "platform/kit/ZipWriter.h"
#include "storage/Bank.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"
#include "support/TempDir.h"
#include "support/TestMounts.h"
#include "support/TestProcess.h"

// Last: Xlib's macros would clash with the headers above.
#include "BrowserWindowRig.h"

namespace zelvo::test {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kLibButton = 4;

// One real way of making workspace.db refuse writes while the editor runs, and of undoing it.
class WriteBlock {
public:
    virtual ~WriteBlock() = default;
    // Empty when the database now refuses writes, else why this machine cannot do it.
    virtual std::string apply(const std::string& database) = 0;
    virtual void undo() = 0;
};

// SQLite opens a file whose header names a newer write format read-only (the format byte at offset 18).
class HeaderSaysReadOnly : public WriteBlock {
public:
    std::string apply(const std::string& database) override {
        path_ = database;
        std::fstream db(path_, std::ios::in | std::ios::out | std::ios::binary);
        db.seekg(18);
        old_ = char(db.get());
        db.seekp(18);
        db.put(char(3));
        return db.good() ? std::string() : "cannot change the header";
    }
    void undo() override {
        std::fstream db(path_, std::ios::in | std::ios::out | std::ios::binary);
        db.seekp(18);
        db.put(old_);
    }

private:
    std::string path_;
    char old_ = 1;
};

// Another connection (as another instance's long write) holds the write lock; readers still read.
class AnotherConnectionHoldsTheWriteLock : public WriteBlock {
public:
    ~AnotherConnectionHoldsTheWriteLock() override { undo(); }
    std::string apply(const std::string& database) override {
        if (sqlite3_open_v2(database.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return "cannot open";
        return sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK ? std::string() : "cannot lock";
    }
    void undo() override {
        if (!db_) return;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
};

// The file bound over itself and remounted read-only: the kernel refuses every write (who may mount:
// support/TestMounts.h). Only ever in the test program's private mount namespace: a test killed before
// undo() leaves nothing in the machine's mount table, nor a file that cannot be removed.
class ReadOnlyBindMount : public WriteBlock {
public:
    std::string apply(const std::string& database) override { return mounts_.readOnly(database); }
    void undo() override { mounts_.undo(); }

private:
    Mounts mounts_;
};

struct Means {
    const char* name;
    std::function<std::unique_ptr<WriteBlock>()> make;
    const char* told;  // what the box says of the database
};

void PrintTo(const Means& means, std::ostream* out) { *out << means.name; }

const Means kMeans[] = {
    {"HeaderSaysReadOnly", [] { return std::make_unique<HeaderSaysReadOnly>(); }, "Workspace index file error (8)"},
    {"AnotherConnectionHoldsTheWriteLock", [] { return std::make_unique<AnotherConnectionHoldsTheWriteLock>(); },
     "Workspace is locked by another Zelvo"},
    {"ReadOnlyBindMount", [] { return std::make_unique<ReadOnlyBindMount>(); }, "Workspace index file error (8)"},
};

// Every preset row of the index, its favourite mark included.
const char* const kPresetRows = "SELECT group_concat(id || ':' || name || ':' || dir_id || ':' || is_favorite) FROM aax_preset";

class ReadOnlyIndexWindow : public BrowserWindowRig, public ::testing::WithParamInterface<Means> {
protected:
    void SetUp() override {
        BrowserWindowRig::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(openBrowserEditor(1));
    }
    void TearDown() override {
        CNewFileSelector::setRunner(nullptr);
        closeEditor();
        block.reset();
        BrowserWindowRig::TearDown();
    }

    // A box came. A rescan that got the lock shows its progress box first and ends on its worker, which
    // hands the refresh (that closes the progress box) and then the report to the GUI thread. Waiting for
    // the worker before the next idle gives the order a host sees when its idle timer comes after the
    // worker ended: the refresh in one pass, the report in the next one of the same wake-up.
    void waitForTheBoxAndTheRescanBehindIt() {
        ASSERT_TRUE(pumpUntil([&] { return box->isVisible(); })) << "no box";
        browser->getOperations()->rescan().wait();
    }
    // The box that shows the message is still there, saying the same, after many more idle passes (a
    // close queued for the next pass once took it at once). shown: the window's picture once the box's
    // paint has reached the server (its panel unlike before), written to shot.
    void expectTheBoxStays(const std::vector<uint32_t>& before, const std::string& message, const std::string& shot,
                           std::vector<uint32_t>& shown) {
        for (int i = 0; i < 400; ++i) gui->TimerWakeup();
        ASSERT_TRUE(box->isVisible()) << "the box closed by itself: " << message;
        EXPECT_EQ(box->getMessage(), message);
        const CRect panel = rectInFrame(box->getPanel());
        pumpUntil([&] { return changedShare(before, shown = picture(), panel) > 0.5; });
        writePng(shown, shot);
    }

    // The click's box: it comes, says what failed, is drawn on the screen, and is still there, saying
    // the same, after many more idle passes. Then Ok answers it.
    void expectTheBoxStaysUntilAnswered(const std::vector<uint32_t>& before, const std::vector<std::string>& says,
                                        const std::string& shot) {
        ASSERT_NO_FATAL_FAILURE(waitForTheBoxAndTheRescanBehindIt());
        ASSERT_TRUE(pumpUntil([&] { return box->isVisible() && box->getTitle() == "Workspace action error"; }))
            << "no box; the last one shown: " << box->getTitle() << ": " << box->getMessage();
        const std::string message = box->getMessage();
        for (const std::string& part : says) EXPECT_NE(message.find(part), std::string::npos) << message;
        std::vector<uint32_t> shown;
        ASSERT_NO_FATAL_FAILURE(expectTheBoxStays(before, message, shot, shown));
        EXPECT_GT(changedShare(before, shown, rectInFrame(box->getPanel())), 0.5)
            << "the box is not on the screen: " << ::testing::TempDir() + shot;
        clickView(box->getButton(0));
        ASSERT_TRUE(pumpUntil([&] { return !box->isVisible(); })) << "Ok does not close the box";
    }

    std::unique_ptr<WriteBlock> block;  // undone before the workspace goes
};

TEST_P(ReadOnlyIndexWindow, RescanImportAndFavouriteSayTheyFailedAndLeaveFilesAndIndexAgreeing) {
    const Means& means = GetParam();
    clickView(gui->getSection(0)->getOnOffButton(kLibButton));
    ASSERT_TRUE(pumpUntil([&] { return browser->isVisible(); }));
    openFolder("Pad", 6);

    // On disk but not listed: a preset the rescan should add, and an archive to import.
    const fs::path favourite = workspace / "Pad" / "Glass Cathedral.zvp2";
    writeFile(workspace / "Pad" / "Unlisted.zvp2", readFile(workspace / "Pad" / "Warm Blanket.zvp2"));
    const fs::path archive = scope.root() / "incoming" / "Pack.zwzip";
    fs::create_directories(archive.parent_path());
    kit::ZipWriter zip;
    zip.addBytes("Good.zvp2", readFile(workspace / "Pad" / "Slow Tide.zvp2"));
    ASSERT_TRUE(zip.write(archive.string()));
    CNewFileSelector::setRunner([&](const CNewFileSelector&) { return std::vector<std::string>{archive.string()}; });
    const std::string fileBefore = readFile(favourite);
    ASSERT_EQ(fileFavourite(favourite), "no");
    ASSERT_EQ(indexMark("Pad", "Glass Cathedral"), "no");
    const std::string presetsBefore = indexValue(database, kPresetRows);

    block = means.make();
    const std::string refused = block->apply(database);
    if (!refused.empty()) GTEST_SKIP() << refused;
    const std::string shot = std::string("readonly_") + means.name + "_";

    {
        SCOPED_TRACE("RESCAN");
        const std::vector<uint32_t> before = picture();
        clickView(browser->getKickButton(PresetManager::kRescanTag));
        expectTheBoxStaysUntilAnswered(before, {means.told}, shot + "rescan.png");
        EXPECT_EQ(rowNamed("Unlisted"), -1);
        EXPECT_EQ(presetId("Pad", "Unlisted"), "<none>");
    }
    {
        SCOPED_TRACE("archive IMPORT");
        const std::vector<uint32_t> before = picture();
        clickView(browser->getKickButton(PresetManager::kImportTag));
        expectTheBoxStaysUntilAnswered(before, {means.told, "The imported folders stay in the workspace folder"},
                                       shot + "import.png");
        // As the box says: the folder is on disk and not in the index; the rescan below adds it.
        EXPECT_TRUE(fs::exists(workspace / "Pad" / "Pack" / "Good.zvp2"));
        EXPECT_EQ(indexValue(database, "SELECT id FROM aax_dir_tree WHERE path = 'Pad/Pack'"), "<none>");
    }
    {
        SCOPED_TRACE("FAVOURITE");
        const int32_t row = rowNamed("Glass Cathedral");
        ASSERT_GE(row, 0);
        {
            // The click loads the preset. Another instance's lock keeps it out of the history: the load goes
            // on, and that is said once, not again while the history takes no entry. (An index that takes
            // no writes at all keeps every load out of it, as before, unsaid.)
            SCOPED_TRACE("the load's history entry");
            const bool locked = std::string(means.told).find("locked") != std::string::npos;
            const std::vector<uint32_t> before = picture();
            clickRow(browser->getTableBrowser(), row);
            ASSERT_TRUE(pumpUntil([&] { return browser->getPresetRows()[size_t(row)].isSelected; }));
            if (locked)
                expectTheBoxStaysUntilAnswered(before, {means.told, "The preset was loaded but not put in the load history"},
                                               shot + "history.png");
            clickPreset("Warm Blanket");
            clickRow(browser->getTableBrowser(), row);
            ASSERT_TRUE(pumpUntil([&] { return browser->getPresetRows()[size_t(row)].isSelected; }));
            for (int i = 0; i < 50; ++i) gui->TimerWakeup();
            ASSERT_FALSE(box->isVisible()) << "said again: " << box->getMessage();
        }
        for (int i = 0; i < 5; ++i) gui->TimerWakeup();
        const std::vector<uint32_t> before = picture();
        COnOffButton* mark = browser->getOnOffButton(PresetManager::kFavoriteTag);
        ASSERT_NE(mark, nullptr);
        ASSERT_EQ(mark->getValue(), 0.f);
        clickView(mark);
        expectTheBoxStaysUntilAnswered(before, {means.told, "The favourite mark was not changed"}, shot + "favourite.png");
        EXPECT_TRUE(readFile(favourite) == fileBefore)
            << "the file was rewritten; its mark: " << fileFavourite(favourite)
            << ", the index's: " << indexMark("Pad", "Glass Cathedral");
        EXPECT_EQ(indexMark("Pad", "Glass Cathedral"), "no");
        const int32_t now = rowNamed("Glass Cathedral");
        ASSERT_GE(now, 0);
        EXPECT_FALSE(browser->getPresetRows()[size_t(now)].isFavorite);
        EXPECT_TRUE(pumpUntil([&] { return mark->getValue() == 0.f; })) << "the button shows a mark nobody took";
    }
    EXPECT_EQ(indexValue(database, kPresetRows), presetsBefore) << "the index changed";

    // Writable again: a rescan lists what waited on disk, and file and index still agree on the mark.
    block->undo();
    clickView(browser->getKickButton(PresetManager::kRescanTag));
    ASSERT_TRUE(pumpUntil([&] {
        return !browser->getOperations()->rescan().isRunning() && rowNamed("Unlisted") >= 0;
    })) << "the rescan did not list the new preset";
    ASSERT_TRUE(pumpUntil([&] { return !box->isVisible(); })) << box->getMessage();
    EXPECT_NE(presetId("Pad/Pack", "Good"), "<none>");
    EXPECT_EQ(fileFavourite(favourite), "no");
    EXPECT_EQ(indexMark("Pad", "Glass Cathedral"), "no");

    // And FAVOURITE marks file and index together.
    const int32_t row = rowNamed("Glass Cathedral");
    ASSERT_GE(row, 0);
    clickRow(browser->getTableBrowser(), row);
    ASSERT_TRUE(pumpUntil([&] { return browser->getPresetRows()[size_t(row)].isSelected; }));
    clickView(browser->getOnOffButton(PresetManager::kFavoriteTag));
    EXPECT_TRUE(pumpUntil([&] { return indexMark("Pad", "Glass Cathedral") == "yes"; }));
    EXPECT_EQ(fileFavourite(favourite), "yes");
    EXPECT_FALSE(box->isVisible()) << box->getMessage();
}

INSTANTIATE_TEST_SUITE_P(WriteBlocks, ReadOnlyIndexWindow, ::testing::ValuesIn(kMeans),
                         [](const ::testing::TestParamInfo<Means>& info) { return std::string(info.param.name); });

// Every row of the index against its file: the file is there under the row's name in the row's folder,
// and holds the row's favourite mark and author. Empty when all agree, else one line per disagreement.
std::string filesDisagreeWithIndex(const std::string& database, const fs::path& workspace) {
    std::string out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return "cannot open the index";
    sqlite3_stmt* s = nullptr;
    const char* sql =
        "SELECT d.path, p.name, p.filename, p.is_favorite, (SELECT m.value FROM aax_preset_metadata pm JOIN aax_metadata m "
        "ON m.id = pm.metadata_id WHERE pm.preset_id = p.id AND m.type = 1) FROM aax_preset p JOIN aax_dir_tree d ON "
        "d.id = p.dir_id WHERE d.is_factory = 0 AND p.type = 0";
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) out = "cannot read the index";
    auto text = [&](int column) {
        const unsigned char* t = sqlite3_column_text(s, column);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    while (s && sqlite3_step(s) == SQLITE_ROW) {
        const std::string folder = text(0), name = text(1), fileName = text(2), author = text(4);
        const bool favourite = sqlite3_column_int(s, 3) != 0;
        const fs::path file = workspace / folder / fileName;
        const std::string where = folder + "/" + fileName;
        if (fileName != name + ".zvp2") out += where + ": the row's name is '" + name + "'\n";
        if (!fs::is_regular_file(file)) {
            out += where + ": no such file\n";
            continue;
        }
        const std::string bytes = readFile(file);
        if ((bytes.find("\"favorite\": \"yes\"") != std::string::npos) != favourite)
            out += where + ": the file's favourite mark is not the row's\n";
        const std::string authorLine = "\"author\": \"" + author + "\"";
        if (bytes.find(authorLine) == std::string::npos) out += where + ": the file's author is not the row's '" + author + "'\n";
    }
    sqlite3_finalize(s);
    sqlite3_close_v2(db);
    return out;
}

// The browser's writing actions, one after another in one editor session on a workspace.db that refuses
// writes. Each row clicks its action as a user does; the box it brings must say that the action failed and
// what became of the files, and stay until answered; afterwards every index row's file exists and agrees
// with the row. Once writes are allowed again a rescan lists what was kept on disk for it.
class ReadOnlyIndexActions : public ReadOnlyIndexWindow {
protected:
    struct Row {
        const char* action;
        std::function<void()> act;          // the clicks up to the box
        std::vector<std::string> says;      // empty: the action needs nothing of the index and must succeed
        std::function<void()> afterwards;   // what must be true of the files
    };

    // As a turned knob tells it.
    void modifyThePreset() {
        OnPresetParameterChangedEvent changed(40, 0.5f);
        core->getEventBus()->publish(&changed);
        for (int i = 0; i < 5; ++i) gui->TimerWakeup();
    }
    // A preset of the user's clicked in the table and then modified, for SAVE and the top bar's save.
    void modifyAPreset() {
        openFolder("Pad", 6);
        selectPreset("Morning Haze");
        modifyThePreset();
    }
    // The top bar's save clicked on that preset: its panel, or null.
    QuickPresetSaveDialog* openQuickSaveOnAModifiedPreset() {
        modifyAPreset();
        COnOffButton* save = gui->getSection(0)->getOnOffButton(CmnGUI::kSave);
        EXPECT_NE(save, nullptr);
        if (!save) return nullptr;
        QuickPresetSaveDialog* panel = nullptr;
        clickView(save);
        pumpUntil([&] { return (panel = dynamic_cast<QuickPresetSaveDialog*>(frame->getModalView())) != nullptr; });
        EXPECT_NE(panel, nullptr) << "the top bar's save opened no panel";
        return panel;
    }

    // The box: it comes, says every part, is still there after many idle passes and is drawn; its last
    // button (Cancel of a Retry/Cancel box, else Ok) answers it.
    void expectTheBox(const std::vector<uint32_t>& before, const std::vector<std::string>& says, const std::string& shot) {
        ASSERT_NO_FATAL_FAILURE(waitForTheBoxAndTheRescanBehindIt());
        ASSERT_TRUE(pumpUntil([&] {
            return box->isVisible() && (box->getButtonMask() & DialogButtons::Yes) == 0 && !box->getMessage().empty();
        })) << "no box";
        const std::string message = box->getMessage();
        for (const std::string& part : says) EXPECT_NE(message.find(part), std::string::npos) << "the box says: " << message;
        std::vector<uint32_t> shown;
        ASSERT_NO_FATAL_FAILURE(expectTheBoxStays(before, message, shot, shown));
        const bool retry = (box->getButtonMask() & DialogButtons::Cancel) != 0;
        clickView(box->getButton(retry ? 1 : 0));
        ASSERT_TRUE(pumpUntil([&] { return !box->isVisible(); })) << "the box does not close";
    }

    TextEditDialog* text = nullptr;
    EditPresetInfoSectionDialog* info = nullptr;
};

TEST_P(ReadOnlyIndexActions, EveryWritingActionSaysItFailedAndLeavesEachRowWithItsFile) {
    const Means& means = GetParam();
    text = dynamic_cast<TextEditDialog*>(gui->getSection(TextEditDialog::kSectionId));
    info = dynamic_cast<EditPresetInfoSectionDialog*>(gui->getSection(EditPresetInfoSectionDialog::kSectionId));
    ASSERT_TRUE(text && info);
    // DELETE's Trash lies in the test's own folder.
    const fs::path data = scope.root() / "data";
    fs::create_directories(data);
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const std::string keptData = oldData ? oldData : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    struct Restore {
        std::string value;
        bool had;
        ~Restore() { had ? (void)setenv("XDG_DATA_HOME", value.c_str(), 1) : (void)unsetenv("XDG_DATA_HOME"); }
    } restore{keptData, oldData != nullptr};

    clickView(gui->getSection(0)->getOnOffButton(kLibButton));
    ASSERT_TRUE(pumpUntil([&] { return browser->isVisible(); }));
    openFolder("Pad", 6);
    // A favourite before the block, for the un-favourite row.
    selectPreset("Slow Tide");
    clickView(browser->getOnOffButton(PresetManager::kFavoriteTag));
    ASSERT_TRUE(pumpUntil([&] { return indexMark("Pad", "Slow Tide") == "yes"; }));
    ASSERT_EQ(fileFavourite(workspace / "Pad" / "Slow Tide.zvp2"), "yes");

    const fs::path incoming = scope.root() / "incoming";
    fs::create_directories(incoming);
    writeFile(incoming / "Single.zvp2", readFile(workspace / "Pad" / "Morning Haze.zvp2"));
    kit::ZipWriter zip;
    zip.addBytes("Good.zvp2", readFile(workspace / "Pad" / "Vowel Choir.zvp2"));
    ASSERT_TRUE(zip.write((incoming / "Pack.zwzip").string()));
    std::string picked;
    CNewFileSelector::setRunner([&](const CNewFileSelector&) { return std::vector<std::string>{picked}; });
    ASSERT_EQ(filesDisagreeWithIndex(database, workspace), "");

    block = means.make();
    const std::string refused = block->apply(database);
    if (!refused.empty()) GTEST_SKIP() << refused;
    const fs::path pad = workspace / "Pad";
    const std::string warmBefore = readFile(pad / "Warm Blanket.zvp2");

    const std::vector<Row> rows = {
        {"NEW folder", [&] { openFolder("Pad", 6); press(PresetManager::kCreateFolderTag); enterName("fresh"); },
         {means.told, "The folder was not created"}, [&] { EXPECT_FALSE(fs::exists(pad / "fresh")); }},
        {"RENAME folder", [&] { openFolder("Keys", 6); press(PresetManager::kRenameFolderTag); enterName("tines"); },
         {means.told, "The folder was not renamed"},
         [&] { EXPECT_TRUE(fs::is_directory(workspace / "Keys")); EXPECT_FALSE(fs::exists(workspace / "tines")); }},
        {"DELETE folder",
         [&] {
             openFolder("Keys", 6);
             press(PresetManager::kDeleteFolderTag);
             ASSERT_TRUE(pumpUntil([&] { return box->isVisible() && (box->getButtonMask() & DialogButtons::Yes) != 0; }));
             clickView(box->getButton(3));  // Yes
         },
         {means.told, "The folder was not deleted"}, [&] { EXPECT_TRUE(fs::exists(workspace / "Keys" / "Bell Keys.zvp2")); }},
        {"COPY then PASTE folder",
         [&] {
             openFolder("Keys", 6);
             press(PresetManager::kCopyFolderTag);
             openFolder("Pad", 6);
             press(PresetManager::kPasteFolderTag);
         },
         {means.told, "Nothing was pasted"}, [&] { EXPECT_FALSE(fs::exists(pad / "Keys")); }},
        {"NEW preset", [&] { openFolder("Pad", 6); press(PresetManager::kCreatePresetTag); enterName("fresh"); },
         {means.told, "The preset was not saved"}, [&] { EXPECT_FALSE(fs::exists(pad / "fresh.zvp2")); }},
        {"RENAME preset",
         [&] { openFolder("Pad", 6); selectPreset("Warm Blanket"); press(PresetManager::kRenamePresetTag); enterName("calm"); },
         {means.told, "The preset was not renamed"},
         [&] {
             EXPECT_TRUE(fs::exists(pad / "Warm Blanket.zvp2"));
             EXPECT_FALSE(fs::exists(pad / "calm.zvp2"));
             EXPECT_GE(rowNamed("Warm Blanket"), 0) << "the list lost the preset";
         }},
        {"DELETE preset",
         [&] {
             openFolder("Pad", 6);
             selectPreset("Analog Strings");
             press(PresetManager::kDeletePresetsTag);
             ASSERT_TRUE(pumpUntil([&] { return box->isVisible() && (box->getButtonMask() & DialogButtons::Yes) != 0; }));
             clickView(box->getButton(3));  // Yes
         },
         {means.told, "The presets were not deleted"}, [&] { EXPECT_TRUE(fs::exists(pad / "Analog Strings.zvp2")); }},
        {"COPY then PASTE preset",
         [&] {
             openFolder("Pad", 6);
             selectPreset("Analog Strings");
             press(PresetManager::kCopyPresetsTag);
             press(PresetManager::kPastePresetsTag);
         },
         {means.told, "Nothing was pasted"}, [&] { EXPECT_FALSE(fs::exists(pad / "Analog Strings copy.zvp2")); }},
        {"IMPORT of one file",
         [&] { openFolder("Pad", 6); picked = (incoming / "Single.zvp2").string(); press(PresetManager::kImportTag); },
         {means.told, "The files stay in the workspace folder; a rescan adds them"},
         [&] { EXPECT_TRUE(fs::exists(pad / "Single.zvp2")); }},
        {"IMPORT of an archive",
         [&] { openFolder("Pad", 6); picked = (incoming / "Pack.zwzip").string(); press(PresetManager::kImportTag); },
         {means.told, "The imported folders stay in the workspace folder"},
         [&] { EXPECT_TRUE(fs::exists(pad / "Pack" / "Good.zvp2")); }},
        {"FAVOURITE",
         [&] { openFolder("Pad", 6); selectPreset("Glass Cathedral"); clickView(browser->getOnOffButton(PresetManager::kFavoriteTag)); },
         {means.told, "The favourite mark was not changed"},
         [&] { EXPECT_EQ(fileFavourite(pad / "Glass Cathedral.zvp2"), "no"); }},
        {"un-FAVOURITE",
         [&] { openFolder("Pad", 6); selectPreset("Slow Tide"); clickView(browser->getOnOffButton(PresetManager::kFavoriteTag)); },
         {means.told, "The favourite mark was not changed"},
         [&] { EXPECT_EQ(fileFavourite(pad / "Slow Tide.zvp2"), "yes"); }},
        {"INFO's OK",
         [&] {
             openFolder("Pad", 6);
             selectPreset("Warm Blanket");
             press(PresetManager::kEditInfoTag);
             ASSERT_TRUE(pumpUntil([&] { return info->isVisible(); }));
             clickView(info->getField(EditPresetInfoSectionDialog::kAuthor));
             erase(40);
             type("someone");
             clickView(info->getKickButton(EditPresetInfoSectionDialog::kOk));
         },
         {means.told, "The preset details were not changed"},
         [&] { EXPECT_TRUE(readFile(pad / "Warm Blanket.zvp2") == warmBefore) << "the file was rewritten"; }},
        // SAVE, and the top bar's quick-save keeping the name, write the loaded preset over its own file:
        // nothing the index holds changes, so they go through, and no box comes. (The browser's STORE
        // button opens the online store and writes nothing.)
        {"SAVE",
         [&] {
             modifyAPreset();
             press(PresetManager::kSavePresetTag);
             // Asked first when the settings say so: Yes saves over the file.
             if (pumpUntil([&] { return box->isVisible() || !core->getPresetManagerModel()->presetModified; }) && box->isVisible())
                 clickView(box->getButton(3));
             ASSERT_TRUE(pumpUntil([&] { return !core->getPresetManagerModel()->presetModified; })) << "SAVE did not save";
         },
         {}, [] {}},
        {"quick-save keeping the name",
         [&] {
             QuickPresetSaveDialog* panel = openQuickSaveOnAModifiedPreset();
             ASSERT_NE(panel, nullptr);
             clickView(panel->getSaveButton());
             ASSERT_TRUE(pumpUntil([&] { return !panel->isOpen(); })) << panel->getMessageLabel()->getText();
         },
         {}, [] {}},
        {"quick-save",
         [&] {
             QuickPresetSaveDialog* panel = openQuickSaveOnAModifiedPreset();
             ASSERT_NE(panel, nullptr);
             clickView(panel->getNameField());
             erase(40);
             type("quick");
             clickView(panel->getSaveButton());
             for (int i = 0; i < 400; ++i) gui->TimerWakeup();
             // The panel is the box here: it stays, says why and waits for its Cancel.
             EXPECT_TRUE(panel->isOpen()) << "the panel closed";
             const std::string said = panel->getMessageLabel()->getText();
             EXPECT_NE(said.find(means.told), std::string::npos) << said;
             EXPECT_NE(said.find("The preset was not saved"), std::string::npos) << said;
             writePng(picture(), std::string("readonly_") + means.name + "_quick-save.png");
             clickView(panel->getCancelButton());
             ASSERT_TRUE(pumpUntil([&] { return !panel->isOpen(); }));
         },
         {}, [&] { EXPECT_FALSE(fs::exists(pad / "quick.zvp2")); }},
        {"RESCAN", [&] { press(PresetManager::kRescanTag); }, {means.told}, [] {}},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.action);
        const std::vector<uint32_t> before = picture();
        row.act();
        if (HasFatalFailure()) return;
        if (!row.says.empty()) {
            expectTheBox(before, row.says, std::string("readonly_") + means.name + "_" + row.action + ".png");
        } else {
            for (int i = 0; i < 50; ++i) gui->TimerWakeup();
            EXPECT_FALSE(box->isVisible()) << box->getMessage();
        }
        row.afterwards();
        EXPECT_EQ(filesDisagreeWithIndex(database, workspace), "");
        if (box->isVisible()) clickView(box->getButton((box->getButtonMask() & DialogButtons::Cancel) ? 1 : 0));
        pumpUntil([&] { return !box->isVisible(); });
    }

    // Writable again: a rescan lists what waited on disk for it, and every row agrees with its file.
    block->undo();
    press(PresetManager::kRescanTag);
    ASSERT_TRUE(pumpUntil([&] {
        return !browser->getOperations()->rescan().isRunning() && presetId("Pad/Pack", "Good") != "<none>";
    })) << "the rescan did not list the imported folder";
    ASSERT_TRUE(pumpUntil([&] { return !box->isVisible(); })) << box->getMessage();
    EXPECT_NE(presetId("Pad", "Single"), "<none>");
    EXPECT_EQ(filesDisagreeWithIndex(database, workspace), "");
}

INSTANTIATE_TEST_SUITE_P(WriteBlocks, ReadOnlyIndexActions, ::testing::Values(kMeans[0], kMeans[2]),
                         [](const ::testing::TestParamInfo<Means>& info) { return std::string(info.param.name); });

// Another instance holds the whole file (its exclusive transaction, as during its rescan): no connection
// of this editor can even read the index's schema meanwhile. IMPORT, RESCAN and NEW each say that the
// workspace is locked, which the user can wait out, never that the index file is damaged.
class AnotherInstanceHoldsTheWorkspace : public ReadOnlyIndexActions {
protected:
    void hold() {
        ASSERT_EQ(sqlite3_open_v2(database.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        // The lock is taken by the first write, as a rescan's first row takes it.
        ASSERT_EQ(sqlite3_exec(other, "UPDATE aax_preset SET is_favorite = is_favorite", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void letGo() {
        if (!other) return;
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(other);
        other = nullptr;
    }
    void TearDown() override {
        letGo();
        ReadOnlyIndexActions::TearDown();
    }
    sqlite3* other = nullptr;
};

TEST_F(AnotherInstanceHoldsTheWorkspace, ImportRescanAndNewSayTheWorkspaceIsLocked) {
    constexpr const char* kLocked = "Workspace is locked by another Zelvo. Please try later.";
    text = dynamic_cast<TextEditDialog*>(gui->getSection(TextEditDialog::kSectionId));
    ASSERT_NE(text, nullptr);
    clickView(gui->getSection(0)->getOnOffButton(kLibButton));
    ASSERT_TRUE(pumpUntil([&] { return browser->isVisible(); }));
    const fs::path incoming = scope.root() / "incoming", pad = workspace / "Pad";
    fs::create_directories(incoming);
    writeFile(incoming / "Single.zvp2", readFile(pad / "Morning Haze.zvp2"));
    kit::ZipWriter zip;
    zip.addBytes("Good.zvp2", readFile(pad / "Vowel Choir.zvp2"));
    ASSERT_TRUE(zip.write((incoming / "Pack.zwzip").string()));
    std::string picked;
    CNewFileSelector::setRunner([&](const CNewFileSelector&) { return std::vector<std::string>{picked}; });

    struct Row {
        const char* action;
        std::function<void()> act;
        std::vector<std::string> says;  // of the box; empty: the name dialog says it
    };
    const std::vector<Row> rows = {
        {"IMPORT of one file", [&] { picked = (incoming / "Single.zvp2").string(); press(PresetManager::kImportTag); },
         {kLocked, "The files stay in the workspace folder; a rescan adds them"}},
        {"IMPORT of an archive", [&] { picked = (incoming / "Pack.zwzip").string(); press(PresetManager::kImportTag); },
         {kLocked, "The imported folders stay in the workspace folder"}},
        {"RESCAN", [&] { press(PresetManager::kRescanTag); }, {kLocked}},
        {"NEW folder", [&] { press(PresetManager::kCreateFolderTag); }, {kLocked}},
        // The name is checked against the index as it is typed: the name dialog says it, its OK disabled.
        {"NEW preset",
         [&] {
             press(PresetManager::kCreatePresetTag);
             ASSERT_TRUE(pumpUntil([&] { return text->isVisible(); })) << "no name dialog";
             type("fresh");
         },
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action);
        openFolder("Pad", 6);
        ASSERT_NO_FATAL_FAILURE(hold());
        const std::vector<uint32_t> before = picture();
        row.act();
        if (HasFatalFailure()) return;
        const std::string shot = std::string("locked_") + row.action + ".png";
        if (row.says.empty()) {
            ASSERT_TRUE(pumpUntil([&] { return text->isVisible() && !text->getErrorLabel()->getText().empty(); }))
                << "no name dialog that says why";
            EXPECT_EQ(text->getErrorLabel()->getText(), kLocked);
            EXPECT_FALSE(text->getButton(0)->getMouseEnabled()) << "OK is enabled";
            for (int i = 0; i < 20; ++i) gui->TimerWakeup();
            writePng(picture(), shot);
            clickView(text->getButton(1));
            ASSERT_TRUE(pumpUntil([&] { return !text->isVisible(); }));
        } else {
            ASSERT_TRUE(pumpUntil([&] { return box->isVisible() && !box->getMessage().empty(); })) << "no box";
            EXPECT_EQ(box->getMessage().find("Workspace index file error"), std::string::npos) << box->getMessage();
            expectTheBox(before, row.says, shot);
        }
        letGo();
        for (int i = 0; i < 10 && box->isVisible(); ++i) {
            clickView(box->getButton((box->getButtonMask() & DialogButtons::Cancel) ? 1 : 0));
            pumpUntil([&] { return !box->isVisible(); });
        }
    }
}

// Meanwhile a click on a preset says that the load failed because the workspace is locked, and
// FAVOURITE, refused, shows again the mark the index keeps; once the lock is let go both work.
TEST_F(AnotherInstanceHoldsTheWorkspace, ALoadAndFavouriteSayTheWorkspaceIsLockedAndTheButtonShowsTheKeptMark) {
    constexpr const char* kLocked = "Workspace is locked by another Zelvo. Please try later.";
    clickView(gui->getSection(0)->getOnOffButton(kLibButton));
    ASSERT_TRUE(pumpUntil([&] { return browser->isVisible(); }));
    openFolder("Pad", 6);
    selectPreset("Glass Cathedral");
    ASSERT_EQ(indexMark("Pad", "Glass Cathedral"), "no");
    COnOffButton* mark = browser->getOnOffButton(PresetManager::kFavoriteTag);
    ASSERT_NE(mark, nullptr);
    ASSERT_EQ(mark->getValue(), 0.f);
    const std::string fileBefore = readFile(workspace / "Pad" / "Glass Cathedral.zvp2");
    const auto loadedName = [&] { return std::string(core->getBank()->getWorkingPreset(-1)->getName()); };
    ASSERT_EQ(loadedName(), "Glass Cathedral");

    {
        SCOPED_TRACE("FAVOURITE");
        ASSERT_NO_FATAL_FAILURE(hold());
        const std::vector<uint32_t> before = picture();
        clickView(mark);
        expectTheBox(before, {kLocked, "The favourite mark was not changed."}, "locked_favourite.png");
        EXPECT_TRUE(pumpUntil([&] { return mark->getValue() == 0.f; })) << "the button shows a mark the index did not take";
        idle(5);
        writePng(picture(), "locked_favourite_after.png");
        const int32_t row = rowNamed("Glass Cathedral");
        ASSERT_GE(row, 0);
        EXPECT_FALSE(browser->getPresetRows()[size_t(row)].isFavorite);
        letGo();
        EXPECT_EQ(indexMark("Pad", "Glass Cathedral"), "no");
        EXPECT_TRUE(readFile(workspace / "Pad" / "Glass Cathedral.zvp2") == fileBefore) << "the file was rewritten";
    }
    {
        SCOPED_TRACE("a click on a preset");
        ASSERT_NO_FATAL_FAILURE(hold());
        const std::vector<uint32_t> before = picture();
        ASSERT_NO_FATAL_FAILURE(clickPreset("Morning Haze"));
        expectTheBox(before, {std::string("Failed to load preset\n") + kLocked}, "locked_load.png");
        EXPECT_EQ(loadedName(), "Glass Cathedral") << "another preset was loaded";
        letGo();
    }

    // The lock let go: the load and the mark go through.
    selectPreset("Morning Haze");
    EXPECT_TRUE(pumpUntil([&] { return loadedName() == "Morning Haze"; }));
    clickView(mark);
    EXPECT_TRUE(pumpUntil([&] { return indexMark("Pad", "Morning Haze") == "yes"; }));
    EXPECT_EQ(mark->getValue(), 1.f);
    EXPECT_FALSE(box->isVisible()) << box->getMessage();
}

// The runs of pixel rows of r that hold text (the box's light letters on its dark panel), each with the
// leftmost and rightmost column of its text: one entry for each line the box shows.
struct ShownLine {
    int top, bottom, left, right;
};
std::vector<ShownLine> shownLines(const std::function<uint32_t(int x, int y)>& pixel, const CRect& r) {
    std::vector<ShownLine> lines;
    bool inLine = false;
    for (int y = int(r.top); y < int(r.bottom); ++y) {
        int left = -1, right = -1;
        for (int x = int(r.left); x < int(r.right); ++x) {
            const uint32_t p = pixel(x, y);
            if ((p >> 16 & 255) > 150 && (p >> 8 & 255) > 150 && (p & 255) > 150) {
                if (left < 0) left = x;
                right = x;
            }
        }
        if (left < 0) {
            inLine = false;
            continue;
        }
        if (!inLine) lines.push_back({y, y + 1, left, right});
        ShownLine& line = lines.back();
        line.bottom = y + 1;
        line.left = std::min(line.left, left);
        line.right = std::max(line.right, right);
        inLine = true;
    }
    // A descender's thin tail can stand apart from its line by a row of faint pixels: a run of rows
    // much lower than the tallest one belongs to the line above it.
    int tallest = 0;
    for (const ShownLine& line : lines) tallest = std::max(tallest, line.bottom - line.top);
    std::vector<ShownLine> merged;
    for (const ShownLine& line : lines) {
        if (!merged.empty() && (line.bottom - line.top) * 5 < tallest * 2 && line.top - merged.back().bottom <= 3) {
            ShownLine& above = merged.back();
            above.bottom = line.bottom;
            above.left = std::min(above.left, line.left);
            above.right = std::max(above.right, line.right);
        } else {
            merged.push_back(line);
        }
    }
    return merged;
}

// Means that leave the database writable, for the same report with a rescan that goes through.
class NoBlock : public WriteBlock {
public:
    std::string apply(const std::string&) override { return std::string(); }
    void undo() override {}
};

const Means kReportMeans[] = {
    {"Writable", [] { return std::make_unique<NoBlock>(); }, ""},
    kMeans[0],
    kMeans[1],
    kMeans[2],
};

// An import that leaves out four presets with long names from an archive and then stops at a file it
// cannot take tells all of it in one box. Above a rescan that fails on a read-only index the box says
// more (the failure and where the folders stay); at every scale, on a writable index as on a read-only
// one, the box shows each line of the report as a line of its own, the stop first, and stays until
// answered. A text that runs together into one paragraph (the box's way with a text taller than it)
// shows fewer lines, each line of it unlike any line of the report.
class LongImportReport : public ReadOnlyIndexWindow {};

TEST_P(LongImportReport, ShowsEachLineOfTheReportAsALineOfItsOwnWithTheStopFirst) {
    const Means& means = GetParam();
    const fs::path incoming = scope.root() / "incoming";
    fs::create_directories(incoming);
    const std::string preset = readFile(workspace / "Pad" / "Warm Blanket.zvp2");
    std::mt19937 random(53);
    std::string noise(3000, '\0');
    for (char& c : noise) c = char(random());
    kit::ZipWriter zip;
    std::vector<std::string> names;
    for (char n = '1'; n <= '4'; ++n) {
        names.push_back(std::string("Evolving pad with a shimmering tail and a slow attack No") + n);
        ASSERT_EQ(names.back().size(), 57u);
        zip.addBytes(names.back() + ".zvp2", noise);
    }
    ASSERT_TRUE(zip.write((incoming / "FourBad.zwzip").string()));
    writeFile(incoming / "X.ZVP2", preset);
    writeFile(incoming / "After.zvp2", preset);
    CNewFileSelector::setRunner([&](const CNewFileSelector&) {
        return std::vector<std::string>{(incoming / "FourBad.zwzip").string(), (incoming / "X.ZVP2").string(),
                                        (incoming / "After.zvp2").string()};
    });

    block = means.make();
    const std::string refused = block->apply(database);
    if (!refused.empty()) GTEST_SKIP() << refused;
    const std::string stop = "Failed import presets into selected directory";

    for (const int32_t scale : {1, 2, 3}) {
        SCOPED_TRACE("GUI scale " + std::to_string(scale));
        if (scale != 1) {
            closeEditor();
            ASSERT_NO_FATAL_FAILURE(openBrowserEditor(scale));
        }
        clickView(gui->getSection(0)->getOnOffButton(kLibButton));
        ASSERT_TRUE(pumpUntil([&] { return browser->isVisible(); }));
        openFolder("Pad", 6);
        const std::vector<uint32_t> before = picture();
        clickView(browser->getKickButton(PresetManager::kImportTag));

        // The archive's rescan shows its progress box first; the report follows once its worker ended.
        ASSERT_NO_FATAL_FAILURE(waitForTheBoxAndTheRescanBehindIt());
        ASSERT_TRUE(pumpUntil([&] { return box->isVisible() && (box->getButtonMask() & DialogButtons::Ok) != 0; }))
            << "no report; the box says: " << box->getMessage();
        const std::string message = box->getMessage();
        EXPECT_EQ(message.substr(0, message.find('\n')), stop) << "the stop is not the report's first line: " << message;
        for (int i = 0; i < 400; ++i) gui->TimerWakeup();
        ASSERT_TRUE(box->isVisible()) << "the report closed by itself: " << message;
        ASSERT_EQ(box->getMessage(), message);
        EXPECT_NE(message.find("Failed import preset " + names[0] + " into selected directory"), std::string::npos) << message;
        if (*means.told) {
            EXPECT_NE(message.find(means.told), std::string::npos) << message;
            EXPECT_NE(message.find("The imported folders stay in the workspace folder"), std::string::npos) << message;
        }

        // What the screen shows of the message, line by line.
        CTextLabel* label = box->getMessageLabel();
        const CRect area = rectInFrame(label);
        const CRect panel = rectInFrame(box->getPanel());
        std::vector<uint32_t> shown;
        pumpUntil([&] { return changedShare(before, shown = picture(), panel) > 0.5; });
        const std::string shot = std::string("long_import_report_") + means.name + "_" + std::to_string(scale) + ".png";
        writePng(shown, shot);
        const std::vector<ShownLine> onScreen =
            shownLines([&](int x, int y) { return shown[size_t(y) * size_t(width) + size_t(x)]; }, area);

        // Each line of the message drawn alone by the same label: the lines the box shows are these, in order.
        std::vector<ShownLine> expected;
        std::vector<std::string> lines;
        for (size_t from = 0; from <= message.size();) {
            const size_t end = std::min(message.find('\n', from), message.size());
            lines.push_back(message.substr(from, end - from));
            from = end + 1;
        }
        for (const std::string& line : lines) {
            label->setText(line);
            CBitmap* drawn = frame->renderToBitmap();
            const std::vector<ShownLine> alone = shownLines(
                [&](int x, int y) {
                    const CColor c = drawn->getPixel(x, y);
                    return uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
                },
                area);
            drawn->forget();
            EXPECT_FALSE(alone.empty()) << "nothing drawn of: " << line;
            expected.insert(expected.end(), alone.begin(), alone.end());
        }
        label->setText(message);
        std::string got, want;
        for (const ShownLine& l : onScreen) got += " " + std::to_string(l.left) + ".." + std::to_string(l.right);
        for (const ShownLine& l : expected) want += " " + std::to_string(l.left) + ".." + std::to_string(l.right);
        bool same = onScreen.size() == expected.size();
        for (size_t i = 0; same && i < onScreen.size(); ++i)
            same = std::abs(onScreen[i].left - expected[i].left) <= 1 && std::abs(onScreen[i].right - expected[i].right) <= 1;
        EXPECT_TRUE(same) << "the box does not show the message's lines as they are\nlines on screen (first and last column):"
                          << got << "\nthe message's lines drawn alone:" << want << "\n" << message << "\n"
                          << ::testing::TempDir() + shot;

        clickView(box->getButton(0));
        ASSERT_TRUE(pumpUntil([&] { return !box->isVisible(); })) << "Ok does not close the report";
        EXPECT_FALSE(fs::exists(workspace / "Pad" / "After.zvp2")) << "the import went on past its stop";
    }
}

INSTANTIATE_TEST_SUITE_P(WriteBlocks, LongImportReport, ::testing::ValuesIn(kReportMeans),
                         [](const ::testing::TestParamInfo<Means>& info) { return std::string(info.param.name); });

// Not part of the suite's runs: the suite's isolation check (tests/support/watched_display_test.sh) runs
// it with --gtest_also_run_disabled_tests and kills it with SIGKILL, as ctest's timeout would, while its
// read-only bind mount and its X server are up, and then looks for what it left.
TEST(ReadOnlyBindMountHeld, DISABLED_UntilTheTestIsKilled) {
    ASSERT_TRUE(guitest::XServer::ensure()) << guitest::XServer::reason();
    TempDir dir;
    const std::string file = (dir / "workspace.db").string();
    writeFile(file, "index");
    ReadOnlyBindMount mount;
    const std::string refused = mount.apply(file);
    if (!refused.empty()) GTEST_SKIP() << refused;
    std::printf("mounted %s\n", file.c_str());
    std::fflush(stdout);
    // The bound only ends a check that never kills it.
    for (int i = 0; i < 6000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace zelvo::test
