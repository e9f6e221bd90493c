// The whole editor in a real X window, on a writable workspace.db, with a preset file, or its folder, that
// takes no writes, made so by real means while the editor runs: the file or folder bound over itself
// read-only, or a small tmpfs over the folder, filled to its last byte. Every browser action that writes a
// preset file is clicked as a user clicks it; each must bring a box that stays until answered and says
// that the file was not written and what became of it, leave every index row holding what its file holds
// (name, mark, author, tags) and the panel showing what the file holds. Screenshots of every box land in
// the test's temporary folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "browser/CFolderDataBrowserDelegate.h"
#include "browser/EditPresetInfoSectionDialog.h"
#include "browser/PresetManager.h"
#include "browser/QuickPresetSaveDialog.h"
#include "core/Config.h"
#include "core/ParameterIndexes.h"
#include "editor/Section.h"
#include "editor/dialogs/MessageBoxDialog.h"
#include "editor/dialogs/TextEditDialog.h"
#include "editor/panels/CmnGUI.h"
#include "formats/aax/Zelvo_GUI.h"
#include "instance/PluginBase.h"
#include "library/BrowserOperations.h"
#include "library/PresetManagerModel.h"
#include "platform/gui/CDataBrowser.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CNewFileSelector.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CTextButton.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/CTextLabel.h"
#include "platform/kit/ZipWriter.h"
#include "storage/Bank.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"
#include "storage/PresetFile.h"
#include "support/TempDir.h"
#include "support/TestMounts.h"

// Last: Xlib's macros would clash with the headers above.
#include "BrowserWindowRig.h"

namespace zelvo::test {
namespace {

namespace fs = std::filesystem;

// Index, within section 0, of the on/off button that showBrowser() clicks to bring the browser up.
constexpr int32_t kLibButton = 4;

// The first two values block individual files that already exist, so they cannot stop a new file
// from being created. The last two block the whole folder. A full disk still lets a rename
// through, because a rename writes no file data. The run loop uses these differences to leave out
// rows that a block cannot make fail.
enum class Block { FileReadOnly, FileImmutable, FolderReadOnly, DiskFull };

// One parameter of the PresetFileWriteActions suite. Its name becomes the last part of the gtest
// name and part of the screenshot file names, so keep it to letters and digits and unlike the
// others.
struct Means {
    const char* name;
    Block block;
    const char* cause;  // why a box says a file could not be written
};
// gtest finds this by argument-dependent lookup and uses it in its output; without it, the
// parameter would be printed as raw bytes.
void PrintTo(const Means& means, std::ostream* out) { *out << means.name; }

// The causes are the C library's texts for EBUSY, EPERM, EROFS and ENOSPC. A single file bound
// over itself gives EBUSY and not EROFS, because the kernel refuses to rename a mount point or to
// rename something over it, while the folder around it stays writable.
const Means kMeans[] = {
    {"FileReadOnly", Block::FileReadOnly, "Device or resource busy"},
    {"FileImmutable", Block::FileImmutable, "Operation not permitted"},
    {"FolderReadOnly", Block::FolderReadOnly, "Read-only file system"},
    {"DiskFull", Block::DiskFull, "No space left on device"},
};

// One value of a text column per row of the query, sorted.
std::vector<std::string> indexValues(sqlite3* db, const std::string& sql, int64_t id) {
    std::vector<std::string> out;
    sqlite3_stmt* s = nullptr;
    // A query that cannot be prepared yields a marker instead of an empty list, so a broken query
    // shows up as a disagreement and is not mistaken for a preset with no author or tags.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return {"<unreadable>"};
    sqlite3_bind_int64(s, 1, id);
    while (sqlite3_step(s) == SQLITE_ROW) {
        // SQLite's text pointer is good only until the next step, so the value is copied into a
        // string at once. A NULL column becomes an empty string.
        const unsigned char* t = sqlite3_column_text(s, 0);
        out.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
    }
    sqlite3_finalize(s);
    // Sorting gives the same byte order as the std::set that holds the file's tags, so the two
    // lists can be compared with a plain !=.
    std::sort(out.begin(), out.end());
    return out;
}

// Makes a list readable in a failure message: {"a", "b"} gives "[a, b]" and an empty list gives
// "[]".
std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
    return "[" + out + "]";
}

// Every user preset row of the index against its file: the file is there under the row's name and holds
// the row's favourite mark, author and tags. Empty when all agree, else one line per disagreement.
std::string filesDisagreeWithIndex(const std::string& database, const fs::path& workspace, const Bank& bank) {
    std::string out;
    sqlite3* db = nullptr;
    // The check opens a connection of its own, read-only, so it reads what the editor has
    // committed to the database and cannot alter the index it is judging.
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return "cannot open the index";
    sqlite3_stmt* s = nullptr;
    // Factory folders and rows of a type other than 0 are left out, so entries of those kinds are
    // not compared with a file here.
    const char* rows = "SELECT p.id, d.path, p.name, p.filename, p.is_favorite FROM aax_preset p JOIN aax_dir_tree d ON "
                       "d.id = p.dir_id WHERE d.is_factory = 0 AND p.type = 0";
    // Left open at the end on purpose: "1" is appended to ask for the author and "0" for the tags.
    // The preset id is bound later, by indexValues().
    const std::string metadata = "SELECT m.value FROM aax_preset_metadata pm JOIN aax_metadata m ON m.id = pm.metadata_id "
                                 "WHERE pm.preset_id = ? AND m.type = ";
    // If this fails, s stays null: the loop below is skipped and sqlite3_finalize() accepts the
    // null, so the message set here is what gets returned.
    if (sqlite3_prepare_v2(db, rows, -1, &s, nullptr) != SQLITE_OK) out = "cannot read the index";
    // Reads a column of the row that s currently stands on, so it may be used only between one
    // step and the next.
    auto text = [&](int column) {
        const unsigned char* t = sqlite3_column_text(s, column);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    while (s && sqlite3_step(s) == SQLITE_ROW) {
        const int64_t id = sqlite3_column_int64(s, 0);
        const std::string folder = text(1), name = text(2), fileName = text(3);
        const bool favourite = sqlite3_column_int(s, 4) != 0;
        const std::string where = folder + "/" + fileName;
        // The index keeps the name and the file name in separate columns, and a half-finished
        // rename would change one without the other. A row named "calm" whose file is still
        // "Analog Strings.zvp2" is reported here.
        if (fileName != name + ".zvp2") out += where + ": the row's name is '" + name + "'\n";
        const fs::path file = workspace / folder / fileName;
        // The path is tested first, so a missing file or a folder of that name gives a null preset
        // and is reported below in the same way as a file that cannot be parsed.
        std::unique_ptr<Preset> preset = fs::is_regular_file(file) ? readPresetFile(file.string(), bank) : nullptr;
        if (!preset) {
            out += where + ": no readable file\n";
            continue;
        }
        // Both sides are reduced to true or false before comparing, so any non-zero mark in the
        // file agrees with any non-zero mark in the row.
        if ((preset->isFavorite() != 0) != favourite) out += where + ": the file's favourite mark is not the row's\n";
        const std::vector<std::string> authors = indexValues(db, metadata + "1", id);
        // A preset without an author is expected to have no author row at all, so an empty author
        // is compared as an empty list and not as a list holding one empty string.
        const std::vector<std::string> fileAuthors =
            preset->getAuthor().empty() ? std::vector<std::string>{} : std::vector<std::string>{preset->getAuthor()};
        if (authors != fileAuthors) out += where + ": the row's author " + joined(authors) + ", the file's " + joined(fileAuthors) + "\n";
        const std::vector<std::string> tags = indexValues(db, metadata + "0", id);
        // The set sorts the file's tags, drops repeats and, with the test in the loop, drops empty
        // ones. A file with "Warm", "Bass", "Warm" and "" is compared as [Bass, Warm], which is
        // the form indexValues() gives if the index holds one row per tag.
        std::set<std::string> unique;
        for (const std::string& tag : preset->getTags())
            if (!tag.empty()) unique.insert(tag);
        const std::vector<std::string> fileTags(unique.begin(), unique.end());
        if (tags != fileTags) out += where + ": the row's tags " + joined(tags) + ", the file's " + joined(fileTags) + "\n";
    }
    sqlite3_finalize(s);
    sqlite3_close_v2(db);
    return out;
}

// Base of the fixtures below. On top of the browser window rig it adds the blocks that make writes
// fail, the two dialogs the actions type into, and the checks that read a message box both from
// its text and from the pixels on the screen.
class PresetFileWriteWindow : public BrowserWindowRig {
protected:
    void SetUp() override {
        BrowserWindowRig::SetUp();
        // A skip or a fatal failure in the base SetUp() returns from that function alone, so it
        // has to be asked for here before an editor is opened on a rig that is not ready.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(openBrowserEditor(1));
        // Looked up once, in the editor opened just above. A test that closes this editor and
        // opens another does not get these two pointers renewed.
        text = dynamic_cast<TextEditDialog*>(gui->getSection(TextEditDialog::kSectionId));
        info = dynamic_cast<EditPresetInfoSectionDialog*>(gui->getSection(EditPresetInfoSectionDialog::kSectionId));
        ASSERT_TRUE(text && info);
    }
    void TearDown() override {
        // The runner is a static setting, and the ones installed by tests capture their locals by
        // reference, so it must not outlive the test.
        CNewFileSelector::setRunner(nullptr);
        closeEditor();
        // gtest calls TearDown() even when the test body failed or was skipped, so a block left by
        // an early return is lifted here. It has to go before the base cleanup, since a folder
        // that is still a mount point cannot be removed.
        mounts.undo();
        BrowserWindowRig::TearDown();
    }

    void showBrowser() {
        COnOffButton* lib = gui->getSection(0)->getOnOffButton(kLibButton);
        ASSERT_NE(lib, nullptr);
        idle(5);
        // LIB is an on/off button, so it is clicked only while the browser is hidden; a click with
        // the browser already up could close it again.
        if (browser->isVisible()) return;
        clickView(lib);
        const bool shown = pumpUntil([&] { return browser->isVisible(); });
        if (!shown) writePng(picture(), "pfile_no_browser.png");
        ASSERT_TRUE(shown) << "LIB shows no browser; its light: " << lib->getValue();
    }
    void selectPreset(const std::string& name) {
        ASSERT_NO_FATAL_FAILURE(clickPreset(name));
        // Selection in the table and loading into the bank are two separate effects of the click,
        // so both are waited for. The row is looked up again on each pass because the list may be
        // rebuilt in between, and a negative result means the name is not listed yet.
        auto loaded = [&] {
            const int32_t now = rowNamed(name);
            return now >= 0 && browser->getPresetRows()[size_t(now)].isSelected &&
                   core->getBank()->getWorkingPreset(-1)->getName() == name;
        };
        // Edits a refused save kept are let go: No to the question that asks for them.
        pumpUntil([&] { return loaded() || (box->isVisible() && (box->getButtonMask() & DialogButtons::No) != 0); });
        // The indices that getButton() takes in this document are 0 for Ok, 1 for Cancel, 3 for
        // Yes, 4 for No and 5 for the extra button. The mask is tested first, as a box shows only
        // some of them.
        if (box->isVisible() && (box->getButtonMask() & DialogButtons::No) != 0) clickView(box->getButton(4));
        // Waited for a second time because the first wait may have ended at the question, and the
        // preset is loaded only once that is answered.
        const bool selected = pumpUntil(loaded);
        if (!selected) writePng(picture(), "pfile_not_selected.png");
        ASSERT_TRUE(selected) << name << ", loaded: " << core->getBank()->getWorkingPreset(-1)->getName() << "; "
                              << ::testing::TempDir() << "pfile_not_selected.png";
        idle(5);
    }
    // A knob turned, as the editor's controls tell it: the loaded preset is modified.
    void modify() {
        // expectTheChangedSoundKept() looks for this same value, so the two numbers must be
        // changed together.
        gui->getSection(0)->setParameter(P::flt1_cut, 0.123f);
        ASSERT_TRUE(pumpUntil([&] { return browser->getModel()->presetModified; }));
    }
    // With the setting on, SAVE asks before it writes; with it off, SAVE writes straight away. The
    // value stays in force for later rows of the same test, so the rows that depend on it set it
    // themselves.
    void setConfirm(bool confirm) {
        Config* config = core->getConfig();
        config->confirmSavingChanges = confirm;
        ASSERT_TRUE(config->save());
    }
    // The box: it comes, says every part, is drawn, and is still there saying the same after many idle
    // passes; then its last button (Cancel of a Retry/Cancel box, else Ok) answers it.
    void expectTheBox(const std::vector<uint32_t>& before, const std::vector<std::string>& says, const std::string& shot) {
        // Waits for the first expected text and not just for a visible box, because the same box
        // object may still be showing the question that was answered a moment ago. says must not
        // be empty, as front() is taken here.
        ASSERT_TRUE(pumpUntil([&] {
            return box->isVisible() && box->getMessage().find(says.front()) != std::string::npos;
        })) << "no box; the last one shown says: " << box->getMessage();
        // A rescan still at work is allowed to end first, and then come the idle passes, so that a
        // box which either of them would close or overwrite is caught by the two checks that
        // follow.
        browser->getOperations()->rescan().wait();
        idle(400);
        ASSERT_TRUE(box->isVisible()) << "the box closed by itself";
        const std::string message = box->getMessage();
        // These are EXPECTs, so one run reports each missing part and still goes on to the
        // screenshot and the click that closes the box.
        for (const std::string& part : says) EXPECT_NE(message.find(part), std::string::npos) << "the box says: " << message;
        // On the screen: its panel over what was there (the last row's box may have looked the same), and
        // its text's light letters in the message's place.
        std::vector<uint32_t> shown;
        const CRect panel = rectInFrame(box->getPanel()), place = rectInFrame(box->getMessageLabel());
        // Takes a fresh picture on each call and leaves it in shown, so the picture that satisfied
        // the test is the one written to disk and kept as lastBox.
        auto drawn = [&] {
            shown = picture();
            int letters = 0;
            for (int y = int(place.top); y < int(place.bottom) && width > 0; ++y)
                for (int x = int(place.left); x < int(place.right); ++x) {
                    const uint32_t p = shown[size_t(y) * size_t(width) + size_t(x)];
                    // Counts a pixel as part of a light letter when red, green and blue are each
                    // above 150. 0xC8C8C8, with 200 in each channel, counts; 0x969696, with
                    // exactly 150, does not.
                    letters += (p >> 16 & 255) > 150 && (p >> 8 & 255) > 150 && (p & 255) > 150;
                }
            // Light pixels alone could belong to whatever lies behind the box, so the panel's area
            // must also differ from the earlier picture in more than half of its pixels, or else
            // match the last checked box to within one percent.
            return letters > 100 && (changedShare(before, shown, panel) > 0.5 || changedShare(lastBox, shown, panel) < 0.01);
        };
        const bool onScreen = pumpUntil(drawn);
        writePng(shown, shot);
        lastBox = shown;
        EXPECT_TRUE(onScreen) << "the box is not on the screen: " << ::testing::TempDir() + shot;
        // Cancel is preferred when the box offers it, because Retry would run the refused write
        // again while the block is still in place.
        const bool retry = (box->getButtonMask() & DialogButtons::Cancel) != 0;
        clickView(box->getButton(retry ? 1 : 0));
        ASSERT_TRUE(pumpUntil([&] { return !box->isVisible(); })) << "the box does not close";
    }

    // A save whose file was not written leaves the changed sound loaded, its changes nowhere else: a load
    // after it (of the picked preset, or of the same one from its file) would throw them away.
    void expectTheChangedSoundKept(const std::string& name) {
        // The idle passes give a load that was queued behind the box the chance to happen; without
        // them the checks could pass just before the changed sound is replaced.
        idle(20);
        Preset* working = core->getBank()->getWorkingPreset(-1);
        EXPECT_EQ(working->getName(), name) << "another preset was loaded over the changes";
        EXPECT_TRUE(browser->getModel()->presetModified) << "the edits were dropped";
        // This is the value modify() set. The tolerance leaves room for rounding on the way
        // through the parameter.
        EXPECT_NEAR(core->getParameter(P::flt1_cut), 0.123f, 1e-4f) << "the changed knob went back";
    }

    // What the info pane shows of the author, and what the preset's file holds.
    std::string shownAuthor() { return browser->getInfoLabel(0)->getText(); }
    // A file that cannot be read gives a marker, so it is never mistaken for a preset whose author
    // is empty.
    std::string fileAuthor(const fs::path& file) {
        std::unique_ptr<Preset> preset = readPresetFile(file.string(), *core->getBank());
        return preset ? preset->getAuthor() : "<unreadable>";
    }

    // Holds the blocks now in place. The row loop calls undo() after each row, and TearDown() does
    // so again for a test that ended early.
    Mounts mounts;
    std::vector<uint32_t> lastBox;  // the screen with the last box checked
    TextEditDialog* text = nullptr;
    EditPresetInfoSectionDialog* info = nullptr;
};

// ---- every writing action against each way a file write fails ------------------------------------------

class PresetFileWriteActions : public PresetFileWriteWindow, public ::testing::WithParamInterface<Means> {
protected:
    // One user action with what is needed to check it. The loop runs before, puts the block in
    // place, runs act, checks the box against says, runs afterwards with the block still there,
    // and then lifts it. Whatever itself needs a writable file belongs in before.
    struct Row {
        const char* action;
        bool forFile;      // a rewrite of existing files: fits a read-only file (new files do not)
        bool forDiskFull;  // writes bytes (a rename does not)
        // The folder is taken from the first entry alone, so the files of one row must share a
        // folder. An entry need not exist yet, and for the archive it is the folder that an import
        // would create.
        std::vector<std::string> files;     // relative to the workspace: the files it writes; their folder is blocked
        std::function<void()> before;       // the clicks before the block
        std::function<void()> act;          // the clicks that write
        std::vector<std::string> says;      // what its box says; empty: the quick-save panel is its box
        std::function<void()> afterwards;   // what must be true of the files and the screen
    };

    // How a box ends the line that names the cause of a refused write: with this run's block's cause.
    std::string refusedWrite() { return std::string(": ") + GetParam().cause; }
    // The block of this run on the row's files.
    std::string applyBlock(const Row& row) {
        // For "Pad/Saved.zvp2" this is the workspace's Pad folder, whether or not the file is
        // there yet.
        const fs::path folder = (workspace / row.files.front()).parent_path();
        switch (GetParam().block) {
        // Returns an empty string on success, otherwise the reason the block could not be made.
        // The loop stops at the first refusal, and blocks already made for earlier files stay
        // until mounts.undo().
        case Block::FileReadOnly:
            for (const std::string& file : row.files)
                if (std::string refused = mounts.readOnly(workspace / file); !refused.empty()) return refused;
            return std::string();
        case Block::FileImmutable:
            for (const std::string& file : row.files)
                if (std::string refused = mounts.immutable(workspace / file); !refused.empty()) return refused;
            return std::string();
        case Block::FolderReadOnly: return mounts.readOnly(folder);
        case Block::DiskFull: return mounts.fullDisk(folder, scope.root() / "aside");
        }
        // Reached only by a value outside the enum. The text is not empty, so the caller skips the
        // test and does not run the action without a block.
        return "no such block";
    }
};

TEST_P(PresetFileWriteActions, EveryWritingActionSaysTheFileWasNotWrittenAndLeavesEachRowWithItsFile) {
    const Means& means = GetParam();
    // A legacy bank at the top of the workspace, for the paste of one of its entries.
    {
        Bank legacy;
        legacy.initPresets();
        legacy.copyDefaultsFrom(*core->getBank());
        ASSERT_TRUE(legacy.saveLegacyBank((workspace / "Old.zvk").string()));
        // The bank was written to disk behind the editor's back, so the index has to be rebuilt
        // before the folder tree can offer it to the legacy paste row.
        ASSERT_FALSE(core->getMetadataStorage()->reindex(true, true, "").isError());
    }
    ASSERT_NO_FATAL_FAILURE(showBrowser());
    ASSERT_NO_FATAL_FAILURE(openFolder("Pad", 6));
    // A favourite before any block, for the un-favourite row.
    ASSERT_NO_FATAL_FAILURE(selectPreset("Slow Tide"));
    clickView(browser->getOnOffButton(PresetManager::kFavoriteTag));
    // Waits for the index and the file alike, since the un-favourite row later expects both to
    // still carry the mark after its refused write.
    ASSERT_TRUE(pumpUntil([&] { return indexMark("Pad", "Slow Tide") == "yes" && fileFavourite(workspace / "Pad" / "Slow Tide.zvp2") == "yes"; }));

    const fs::path incoming = scope.root() / "incoming";
    fs::create_directories(incoming);
    // The copies have names that do not occur in Pad, so a file called Single.zvp2 there, or a
    // folder called Pack, can only have come from an import.
    writeFile(incoming / "Single.zvp2", readFile(workspace / "Pad" / "Morning Haze.zvp2"));
    kit::ZipWriter zip;
    zip.addBytes("Good.zvp2", readFile(workspace / "Pad" / "Vowel Choir.zvp2"));
    ASSERT_TRUE(zip.write((incoming / "Pack.zwzip").string()));
    std::string picked;
    // Stands in for the system's file selector. It reads picked at the moment it is called, so a
    // row has to set picked before it presses the button that opens the selector.
    CNewFileSelector::setRunner([&](const CNewFileSelector&) { return std::vector<std::string>{picked}; });
    // The starting point must already be in agreement; otherwise a disagreement found after a row
    // could not be blamed on that row's action.
    ASSERT_EQ(filesDisagreeWithIndex(database, workspace, *core->getBank()), "");

    const fs::path pad = workspace / "Pad";
    auto workingName = [&] { return std::string(core->getBank()->getWorkingPreset(-1)->getName()); };
    // Filled by the first row's before step and read in its afterwards step, so it has to live
    // outside both lambdas.
    std::string authorBefore;
    // The rows run in this order in a single editor, and many rewrite or load the same presets, so
    // a row must leave Pad as it found it. An ASSERT inside one of these lambdas returns from that
    // lambda only, which is why the loop asks HasFatalFailure() after each step.
    const std::vector<Row> rows = {
        {"INFO's OK", true, true, {"Pad/Warm Blanket.zvp2"},
         [&] {
             openFolder("Pad", 6);
             selectPreset("Warm Blanket");
             authorBefore = shownAuthor();
         },
         [&] {
             press(PresetManager::kEditInfoTag);
             ASSERT_TRUE(pumpUntil([&] { return info->isVisible(); }));
             clickView(info->getField(EditPresetInfoSectionDialog::kAuthor));
             // Clears the author already in the field, so that the typed text is the whole new
             // value and not an addition to the old one.
             erase(40);
             type("somebody else");
             clickView(info->getKickButton(EditPresetInfoSectionDialog::kOk));
         },
         {"Failed to save preset 'Warm Blanket'", "The preset details were not changed."},
         [&] {
             // Compares the file with the loaded preset instead of a fixed name: if the dialog had
             // changed the preset in memory before the write was refused, the two would now
             // differ.
             EXPECT_EQ(fileAuthor(pad / "Warm Blanket.zvp2"), core->getBank()->getWorkingPreset(-1)->getAuthor());
             EXPECT_EQ(shownAuthor(), authorBefore) << "the info pane shows what the file does not hold";
         }},
        {"INFO's OK for several", true, true, {"Pad/Glass Cathedral.zvp2", "Pad/Morning Haze.zvp2"},
         [&] {
             openFolder("Pad", 6);
             selectPreset("Glass Cathedral");
             // Adds a second preset to the selection, so INFO edits two files. Both are blocked,
             // and the expected text names neither, so the row does not depend on which one is
             // tried first.
             controlClick("Morning Haze");
         },
         [&] {
             press(PresetManager::kEditInfoTag);
             ASSERT_TRUE(pumpUntil([&] { return info->isVisible(); }));
             clickView(info->getField(EditPresetInfoSectionDialog::kAuthor));
             erase(40);
             type("somebody else");
             clickView(info->getKickButton(EditPresetInfoSectionDialog::kOk));
         },
         {"Failed to save preset", "The details of the selected presets were not changed."}, [] {}},
        {"FAVOURITE", true, true, {"Pad/Glass Cathedral.zvp2"},
         [&] { openFolder("Pad", 6); selectPreset("Glass Cathedral"); },
         [&] { clickView(browser->getOnOffButton(PresetManager::kFavoriteTag)); },
         {"Failed to save preset 'Glass Cathedral'\n", refusedWrite() + ".\nThe favourite mark of this preset was not changed."},
         [&] {
             EXPECT_EQ(indexMark("Pad", "Glass Cathedral"), "no");
             // The click itself may light the star at once, so the check waits for it to go back
             // and does not read it just once.
             EXPECT_TRUE(pumpUntil([&] { return browser->getOnOffButton(PresetManager::kFavoriteTag)->getValue() == 0.f; }))
                 << "the star shows a mark the file does not hold";
         }},
        {"un-FAVOURITE", true, true, {"Pad/Slow Tide.zvp2"},
         [&] { openFolder("Pad", 6); selectPreset("Slow Tide"); },
         [&] { clickView(browser->getOnOffButton(PresetManager::kFavoriteTag)); },
         {"Failed to save preset 'Slow Tide'\n", refusedWrite() + ".\nThe favourite mark of this preset was not changed."},
         [&] {
             EXPECT_EQ(indexMark("Pad", "Slow Tide"), "yes");
             EXPECT_TRUE(pumpUntil([&] { return browser->getOnOffButton(PresetManager::kFavoriteTag)->getValue() == 1.f; }))
                 << "the star shows a mark the file does not hold";
         }},
        {"SAVE", true, true, {"Pad/Morning Haze.zvp2"},
         [&] { setConfirm(false); openFolder("Pad", 6); selectPreset("Morning Haze"); modify(); },
         [&] { press(PresetManager::kSavePresetTag); },
         {"Failed to save preset\n", refusedWrite() + ".\nThe preset file was not changed."},
         [&] { EXPECT_TRUE(browser->getModel()->presetModified) << "the edits were dropped"; }},
        {"the save question's Yes", true, true, {"Pad/Morning Haze.zvp2"},
         [&] { setConfirm(true); openFolder("Pad", 6); selectPreset("Morning Haze"); modify(); },
         [&] {
             press(PresetManager::kSavePresetTag);
             // The question and the refusal appear in the same box. Waiting for its Yes button
             // makes sure it is the question that gets the click.
             ASSERT_TRUE(pumpUntil([&] { return box->isVisible() && (box->getButtonMask() & DialogButtons::Yes) != 0; }));
             clickView(box->getButton(3));
         },
         {"Failed to save preset\n", refusedWrite() + ".\nThe preset file was not changed.\nThe changed sound stays loaded."},
         [&] { expectTheChangedSoundKept("Morning Haze"); }},
        {"the question's Yes on picking another preset", true, true, {"Pad/Morning Haze.zvp2"},
         [&] { setConfirm(true); openFolder("Pad", 6); selectPreset("Morning Haze"); modify(); },
         [&] {
             // clickPreset() and not selectPreset(), because the latter answers No to the question
             // about unsaved changes, and this row needs the Yes.
             ASSERT_NO_FATAL_FAILURE(clickPreset("Glass Cathedral"));
             ASSERT_TRUE(pumpUntil([&] { return box->isVisible() && (box->getButtonMask() & DialogButtons::Yes) != 0; }));
             clickView(box->getButton(3));
         },
         {"Failed to save preset\n", refusedWrite() + ".\nThe preset file was not changed.\nThe changed sound stays loaded."},
         [&] { expectTheChangedSoundKept("Morning Haze"); }},
        {"Save As", false, true, {"Pad/Saved.zvp2"},
         [&] { setConfirm(true); openFolder("Pad", 6); selectPreset("Morning Haze"); modify(); },
         [&] {
             // Has to be set before the extra button is clicked, since that click opens the file
             // selector and the runner returns picked at once.
             picked = (pad / "Saved.zvp2").string();
             press(PresetManager::kSavePresetTag);
             ASSERT_TRUE(pumpUntil([&] { return box->isVisible() && (box->getButtonMask() & DialogButtons::Extra) != 0; }));
             clickView(box->getButton(5));
         },
         {"Failed to save preset\n", refusedWrite() + ".\nThe preset was not saved as 'Saved.zvp2'."},
         [&] {
             EXPECT_FALSE(fs::exists(pad / "Saved.zvp2"));
             // The loaded preset must still point at its old file. If it had taken the refused
             // path, the next plain SAVE would write there.
             EXPECT_EQ(core->getBank()->getWorkingPreset(-1)->getFilePath(), (pad / "Morning Haze.zvp2").string());
         }},
        {"quick-save keeping the name", true, true, {"Pad/Morning Haze.zvp2"},
         [&] { openFolder("Pad", 6); selectPreset("Morning Haze"); modify(); },
         [&] {
             QuickPresetSaveDialog* panel = openQuickSave();
             ASSERT_NE(panel, nullptr);
             clickView(panel->getSaveButton());
             // The panel shows the refusal itself, so this row has no box to check: says is empty
             // and the same kind of test is done here. The many idle passes show that the panel
             // does not close by itself.
             idle(400);
             EXPECT_TRUE(panel->isOpen()) << "the panel closed";
             const std::string said = panel->getMessageLabel()->getText();
             EXPECT_NE(said.find("Failed to save preset 'Morning Haze'"), std::string::npos) << said;
             EXPECT_NE(said.find("The preset file was not changed."), std::string::npos) << said;
             writePng(picture(), std::string("pfile_") + GetParam().name + "_quick-save keeping the name.png");
             // The panel is closed within the action because the loop's own cleanup only closes
             // the message box.
             clickView(panel->getCancelButton());
             ASSERT_TRUE(pumpUntil([&] { return !panel->isOpen(); }));
         },
         {}, [] {}},
        {"quick-save under a new name", false, true, {"Pad/quick.zvp2"},
         [&] { openFolder("Pad", 6); selectPreset("Morning Haze"); modify(); },
         [&] {
             QuickPresetSaveDialog* panel = openQuickSave();
             ASSERT_NE(panel, nullptr);
             clickView(panel->getNameField());
             erase(40);
             type("quick");
             clickView(panel->getSaveButton());
             idle(400);
             EXPECT_TRUE(panel->isOpen()) << "the panel closed";
             const std::string said = panel->getMessageLabel()->getText();
             EXPECT_NE(said.find("Failed to save preset 'quick'"), std::string::npos) << said;
             EXPECT_NE(said.find("The preset was not saved."), std::string::npos) << said;
             writePng(picture(), std::string("pfile_") + GetParam().name + "_quick-save under a new name.png");
             clickView(panel->getCancelButton());
             ASSERT_TRUE(pumpUntil([&] { return !panel->isOpen(); }));
         },
         {},
         [&] {
             EXPECT_FALSE(fs::exists(pad / "quick.zvp2"));
             EXPECT_EQ(presetId("Pad", "quick"), "<none>");
             // The new name may already have been given to the loaded preset by the time the write
             // is refused; it has to be taken back.
             EXPECT_EQ(workingName(), "Morning Haze") << "the working preset kept the refused name";
         }},
        {"RENAME", true, false, {"Pad/Analog Strings.zvp2"},
         [&] { openFolder("Pad", 6); selectPreset("Analog Strings"); },
         [&] { press(PresetManager::kRenamePresetTag); enterName("calm"); },
         {"Failed to rename preset", "the preset was not renamed."},
         [&] {
             // Under a file block the folder itself still takes new files, so this also catches a
             // rename that was done by writing a copy and then failing to remove the old file.
             EXPECT_FALSE(fs::exists(pad / "calm.zvp2"));
             EXPECT_GE(rowNamed("Analog Strings"), 0) << "the list lost the preset";
         }},
        {"NEW preset", false, true, {"Pad/fresh.zvp2"},
         [&] { openFolder("Pad", 6); selectPreset("Vowel Choir"); },
         [&] { press(PresetManager::kCreatePresetTag); enterName("fresh"); },
         {"Failed to save preset 'fresh'\n", refusedWrite() + ".\n", "the preset was not saved."},
         [&] {
             EXPECT_FALSE(fs::exists(pad / "fresh.zvp2"));
             EXPECT_EQ(presetId("Pad", "fresh"), "<none>");
             EXPECT_EQ(workingName(), "Vowel Choir") << "the working preset kept the refused name";
         }},
        {"PASTE", false, true, {"Pad/Bell Keys.zvp2"},
         [&] { openFolder("Keys", 6); selectPreset("Bell Keys"); press(PresetManager::kCopyPresetsTag); openFolder("Pad", 6); },
         [&] { press(PresetManager::kPastePresetsTag); },
         {"Failed to paste preset(s)\n", refusedWrite() + ".\nThe paste stopped at 'Bell Keys': its copy could not be written"},
         [&] { EXPECT_FALSE(fs::exists(pad / "Bell Keys.zvp2")); }},
        {"PASTE of a legacy-bank entry", false, true, {"Pad/init.zvp2"},
         [&] {
             // Accepts the bank with or without its extension in the tree, as this row is about
             // the paste and not about how the bank is labelled.
             const int32_t bank = folderRow("Old.zvk") >= 0 ? folderRow("Old.zvk") : folderRow("Old");
             ASSERT_GE(bank, 0) << "the bank is not in the folder tree";
             clickRow(browser->getLeftBrowser(), bank);
             ASSERT_TRUE(pumpUntil([&] { return browser->getPresetRows().size() == 128; }));
             // Picked by position and not by name, because the bank has just been initialised and
             // its entries need not have distinct names. Entry 0 is the one expected to become
             // init.zvp2.
             clickRow(browser->getTableBrowser(), 0);
             ASSERT_TRUE(pumpUntil([&] { return browser->getPresetRows()[0].isSelected; }));
             idle(5);
             press(PresetManager::kCopyPresetsTag);
             openFolder("Pad", 6);
         },
         [&] { press(PresetManager::kPastePresetsTag); },
         {"Failed to paste preset(s)\n", refusedWrite() + ".\nThe paste stopped at 'init': its file could not be written"},
         [&] { EXPECT_FALSE(fs::exists(pad / "init.zvp2")); }},
        {"IMPORT of one file", false, true, {"Pad/Single.zvp2"},
         [&] { openFolder("Pad", 6); },
         [&] { picked = (incoming / "Single.zvp2").string(); press(PresetManager::kImportTag); },
         {"Failed import presets into selected directory\n", refusedWrite() + ".\n'Single.zvp2' was not imported."},
         [&] { EXPECT_FALSE(fs::exists(pad / "Single.zvp2")); }},
        {"IMPORT of an archive", false, true, {"Pad/Pack"},
         [&] { openFolder("Pad", 6); },
         [&] { picked = (incoming / "Pack.zwzip").string(); press(PresetManager::kImportTag); },
         {"Failed to import workspace file", "'Pack.zwzip' was not imported."},
         [&] { EXPECT_FALSE(fs::exists(pad / "Pack")); }},
    };

    // Counts the rows that really ran, so that a filter which left none would fail the test below
    // and not pass it without a check.
    int ran = 0;
    for (const Row& row : rows) {
        const bool fileOnly = means.block == Block::FileReadOnly || means.block == Block::FileImmutable;
        // With a read-only file, "Save As" is left out because a new file beside it could still be
        // written. With a full disk, "RENAME" is left out because it needs no space. With a
        // read-only folder no row is left out.
        if ((fileOnly && !row.forFile) || (means.block == Block::DiskFull && !row.forDiskFull)) continue;
        SCOPED_TRACE(row.action);
        row.before();
        if (HasFatalFailure()) return;
        const std::string refused = applyBlock(row);
        // Making the block may need rights that the machine does not give. The whole test is then
        // reported as skipped with the reason, and rows that have already run are not repeated.
        if (!refused.empty()) GTEST_SKIP() << refused;
        ++ran;
        idle(5);
        // Taken after the block and right before the action, so that what differs in the box's
        // area later was drawn by the action.
        const std::vector<uint32_t> before = picture();
        row.act();
        if (HasFatalFailure()) return;
        if (!row.says.empty())
            expectTheBox(before, row.says, std::string("pfile_") + means.name + "_" + row.action + ".png");
        if (HasFatalFailure()) return;
        // Runs with the block still in place, as does the comparison after it. Both only read
        // files, and a delayed second write could not slip through and hide a wrong state.
        row.afterwards();
        EXPECT_EQ(filesDisagreeWithIndex(database, workspace, *core->getBank()), "");
        mounts.undo();
        // Closes a box that came up after the checked one; left open, it would take the clicks of
        // the next row.
        if (box->isVisible()) clickView(box->getButton((box->getButtonMask() & DialogButtons::Cancel) ? 1 : 0));
        pumpUntil([&] { return !box->isVisible(); });
    }
    EXPECT_GT(ran, 0);

    // With the files writable again a rescan changes no row: nothing waited on disk for it.
    const std::string before = indexValue(database, "SELECT group_concat(id || ':' || name || ':' || is_favorite) FROM aax_preset");
    press(PresetManager::kRescanTag);
    ASSERT_TRUE(pumpUntil([&] { return !browser->getOperations()->rescan().isRunning(); }));
    // Each row is flattened to id:name:mark, as in "12:Slow Tide:1". A preset that had been
    // removed and added again would show a new id even if its name and mark were the same.
    EXPECT_EQ(indexValue(database, "SELECT group_concat(id || ':' || name || ':' || is_favorite) FROM aax_preset"), before);
    EXPECT_EQ(filesDisagreeWithIndex(database, workspace, *core->getBank()), "");
}

// The parameter's name is used as the test's suffix, so one way of failing can be run by itself
// with a filter ending in, say, /DiskFull.
INSTANTIATE_TEST_SUITE_P(Blocks, PresetFileWriteActions, ::testing::ValuesIn(kMeans),
                         [](const ::testing::TestParamInfo<Means>& info) { return std::string(info.param.name); });

// ---- a refused NEW preset leaves nothing that a later dialog carries out ---------------------------------

// As once seen on an index made read-only while the editor ran: NEW preset on the pre-filled name with
// more typed after it, refused and cancelled; a folder RENAME, refused and cancelled; then a preset RENAME
// in another folder. The last must be told as refused like the others, and the refused NEW preset's file
// must never appear: nothing of a refused request may stay where a later write finds it (INFO's OK, in
// a moment when the index takes writes, wrote the loaded preset to the refused request's path).
TEST_F(PresetFileWriteWindow, ARefusedNewPresetLeavesNothingThatALaterDialogWrites) {
    ASSERT_NO_FATAL_FAILURE(showBrowser());
    ASSERT_NO_FATAL_FAILURE(openFolder("Pad", 6));
    ASSERT_NO_FATAL_FAILURE(selectPreset("Glass Cathedral"));
    // Here the index database is what refuses writes; the preset files and folders stay writable.
    // A refused request could therefore still leave a file behind, which is what strayFiles()
    // looks for.
    const std::string refused = mounts.readOnly(database);
    if (!refused.empty()) GTEST_SKIP() << refused;
    // Searches the whole workspace for a part of the name, so a file is found in whatever folder
    // it lands and whatever stands before or after the typed text.
    auto strayFiles = [&] {
        std::string found;
        for (const auto& entry : fs::recursive_directory_iterator(workspace))
            if (entry.path().filename().string().find("ro new") != std::string::npos) found += entry.path().string() + "\n";
        return found;
    };

    std::vector<uint32_t> before = picture();
    ASSERT_NO_FATAL_FAILURE(press(PresetManager::kCreatePresetTag));
    ASSERT_TRUE(pumpUntil([&] { return text->isVisible(); }));
    // Confirms that the field starts with the loaded preset's name, since the text typed next is
    // meant to be added to it.
    ASSERT_EQ(text->getTextField()->getText(), "Glass Cathedral");
    ASSERT_NO_FATAL_FAILURE(enterName("ro new", false));
    ASSERT_NO_FATAL_FAILURE(expectTheBox(before, {"The preset was not saved."}, "pfile_sequence_new.png"));
    EXPECT_EQ(core->getBank()->getWorkingPreset(-1)->getName(), std::string("Glass Cathedral"));
    // The path matters as much as the name: INFO's OK writes the loaded preset to its path, so a
    // path left over from the refused request would bring the stray file into being below.
    EXPECT_EQ(core->getBank()->getWorkingPreset(-1)->getFilePath(), (workspace / "Pad" / "Glass Cathedral.zvp2").string());
    EXPECT_EQ(strayFiles(), "");

    // The index takes writes again for a moment: INFO's OK on the preset still selected writes the loaded
    // preset, to its own file.
    mounts.undo();
    const std::string kept = readFile(workspace / "Pad" / "Glass Cathedral.zvp2");
    ASSERT_NO_FATAL_FAILURE(press(PresetManager::kEditInfoTag));
    ASSERT_TRUE(pumpUntil([&] { return info->isVisible(); }));
    clickView(info->getKickButton(EditPresetInfoSectionDialog::kOk));
    ASSERT_TRUE(pumpUntil([&] { return !info->isVisible(); }));
    idle(20);
    EXPECT_FALSE(box->isVisible()) << box->getMessage();
    EXPECT_EQ(strayFiles(), "") << "INFO's OK wrote the refused NEW preset's file";
    EXPECT_EQ(filesDisagreeWithIndex(database, workspace, *core->getBank()), "");
    // An assertion and not a skip, because the same block has already worked once in this test.
    ASSERT_EQ(mounts.readOnly(database), "");

    ASSERT_NO_FATAL_FAILURE(openFolder("Keys", 6));
    before = picture();
    ASSERT_NO_FATAL_FAILURE(press(PresetManager::kRenameFolderTag));
    ASSERT_NO_FATAL_FAILURE(enterName("tines"));
    ASSERT_NO_FATAL_FAILURE(expectTheBox(before, {"The folder was not renamed."}, "pfile_sequence_folder.png"));
    EXPECT_EQ(strayFiles(), "");

    ASSERT_NO_FATAL_FAILURE(openFolder("Lead", 6));
    // Whichever preset the table lists first will do; its name is kept because the checks after
    // the refused rename need it.
    const std::string name = browser->getPresetRows().front().name;
    ASSERT_NO_FATAL_FAILURE(selectPreset(name));
    before = picture();
    ASSERT_NO_FATAL_FAILURE(press(PresetManager::kRenamePresetTag));
    ASSERT_NO_FATAL_FAILURE(enterName("renamed"));
    ASSERT_NO_FATAL_FAILURE(expectTheBox(before, {"The preset was not renamed."}, "pfile_sequence_rename.png"));
    EXPECT_TRUE(fs::exists(workspace / "Lead" / (name + ".zvp2")));
    EXPECT_FALSE(fs::exists(workspace / "Lead" / "renamed.zvp2"));
    EXPECT_EQ(strayFiles(), "");

    // A save of what is loaded now writes its own file, and no other.
    mounts.undo();
    ASSERT_NO_FATAL_FAILURE(modify());
    setConfirm(false);
    ASSERT_NO_FATAL_FAILURE(press(PresetManager::kSavePresetTag));
    // The flag going down shows that the save was carried out. With confirmation switched off just
    // before, no question stands between the button and the write.
    ASSERT_TRUE(pumpUntil([&] { return !browser->getModel()->presetModified; }));
    idle(20);
    EXPECT_FALSE(box->isVisible()) << box->getMessage();
    EXPECT_EQ(strayFiles(), "");
}

// ---- a preset whose file cannot be read, as a crash of another program or a bad copy leaves it ---------

// The writing actions that read a preset's file before they write, on a file damaged after the preset was
// picked: a box names the preset, and neither the index nor the panel takes what no file holds.
struct DamagedFileAction {
    const char* name;
    std::vector<std::string> picked;  // in Pad, in table order; the last one's file is damaged
    std::vector<std::string> says;    // what the box says
};
void PrintTo(const DamagedFileAction& a, std::ostream* out) { *out << a.name; }

// For the two-preset entry the first file is sound and the second damaged, so the expected result
// is a partial one: the change to Vowel Choir stays and the box says so.
const DamagedFileAction kDamagedFileActions[] = {
    {"Favourite", {"Glass Cathedral"},
     {"Failed to save preset 'Glass Cathedral'\nits file cannot be read.\nThe favourite mark of this preset was not changed."}},
    {"Unfavourite", {"Slow Tide"},
     {"Failed to save preset 'Slow Tide'\nits file cannot be read.\nThe favourite mark of this preset was not changed."}},
    {"InfoOkForSeveral",
     {"Vowel Choir", "Warm Blanket"},
     {"Failed to save preset 'Warm Blanket'", "The details of 'Vowel Choir' were changed; those of 'Warm Blanket' were not."}},
    {"Paste",
     {"Morning Haze"},
     {"Failed to paste preset(s)\nNot pasted: 'Morning Haze': its file could not be read.\nNothing was pasted."}},
};

class DamagedPresetFile : public PresetFileWriteWindow, public ::testing::WithParamInterface<DamagedFileAction> {};

TEST_P(DamagedPresetFile, AWriteThatReadsItIsToldAndChangesNothing) {
    const DamagedFileAction& action = GetParam();
    const fs::path pad = workspace / "Pad";
    const std::string damagedName = action.picked.back();
    const fs::path damaged = pad / (damagedName + ".zvp2");
    // JSON cut off after its first key. The file still exists, so the action meets a file it
    // cannot parse and not one that is missing.
    const std::string damage = "{ \"name\": ";
    // The name is put into the SQL text as it is, so a preset name used here must not contain a
    // single quote.
    auto indexAuthor = [&](const std::string& name) {
        return indexValue(database, "SELECT m.value FROM aax_preset p JOIN aax_dir_tree d ON p.dir_id = d.id JOIN "
                                    "aax_preset_metadata pm ON pm.preset_id = p.id JOIN aax_metadata m ON m.id = "
                                    "pm.metadata_id WHERE m.type = 1 AND d.path = 'Pad' AND d.is_factory = 0 AND p.name = '" +
                                        name + "'");
    };
    // The branches below depend on the table's texts: this one on the word "favourite" in the
    // expected message, others on the entry's name. Rewording or renaming an entry can send it
    // down a different path.
    const bool favourite = action.says.front().find("favourite") != std::string::npos;
    const bool markedBefore = std::string(action.name) == "Unfavourite";
    COnOffButton* star = browser->getOnOffButton(PresetManager::kFavoriteTag);
    ASSERT_NO_FATAL_FAILURE(showBrowser());
    ASSERT_NO_FATAL_FAILURE(openFolder("Pad", 6));
    ASSERT_NO_FATAL_FAILURE(selectPreset(action.picked.front()));
    for (size_t i = 1; i < action.picked.size(); ++i) ASSERT_NO_FATAL_FAILURE(controlClick(action.picked[i]));
    // The mark is set through the star while the file is still sound, and waited for in both
    // places, so that index and file agree before the damage is done.
    if (markedBefore) {
        clickView(star);
        ASSERT_TRUE(pumpUntil([&] { return indexMark("Pad", damagedName) == "yes" && fileFavourite(damaged) == "yes"; }));
        idle(20);
    }
    const std::string authorBefore = indexAuthor(damagedName);
    // Done after the selection, so the preset is already loaded in good condition. An action that
    // used the copy in memory and did not read the file would go through and be caught by the
    // checks below.
    writeFile(damaged, damage);
    const std::vector<uint32_t> before = picture();

    if (favourite) {
        clickView(star);
    } else if (std::string(action.name) == "Paste") {
        ASSERT_NO_FATAL_FAILURE(press(PresetManager::kCopyPresetsTag));
        ASSERT_NO_FATAL_FAILURE(openFolder("Keys", 6));
        ASSERT_NO_FATAL_FAILURE(press(PresetManager::kPastePresetsTag));
    } else {
        ASSERT_NO_FATAL_FAILURE(press(PresetManager::kEditInfoTag));
        ASSERT_TRUE(pumpUntil([&] { return info->isVisible(); }));
        clickView(info->getField(EditPresetInfoSectionDialog::kAuthor));
        erase(40);
        type("somebody else");
        clickView(info->getKickButton(EditPresetInfoSectionDialog::kOk));
    }
    ASSERT_NO_FATAL_FAILURE(expectTheBox(before, action.says, std::string("pfile_damaged_") + action.name + ".png"));

    // Compared byte for byte: the broken file must not be overwritten either, not even with a good
    // preset.
    EXPECT_EQ(readFile(damaged), damage);
    EXPECT_EQ(indexAuthor(damagedName), authorBefore);
    if (favourite) {
        EXPECT_EQ(indexMark("Pad", damagedName), markedBefore ? "yes" : "no");
        EXPECT_TRUE(pumpUntil([&] { return star->getValue() == (markedBefore ? 1.f : 0.f); })) << "the star shows a mark nothing holds";
        const int32_t row = rowNamed(damagedName);
        ASSERT_GE(row, 0);
        // The table row keeps a mark of its own beside the star and the index, so it is checked
        // separately.
        EXPECT_EQ(browser->getPresetRows()[size_t(row)].isFavorite, markedBefore) << "the table shows a mark nothing holds";
    }
    if (action.picked.size() > 1) {
        // In the entry that picks two presets, the sound one comes first and its change must have
        // reached the disk, as the box claims.
        EXPECT_EQ(fileAuthor(pad / (action.picked.front() + ".zvp2")), "somebody else") << "the preset before it was not written";
    }
    if (std::string(action.name) == "Paste") {
        EXPECT_FALSE(fs::exists(workspace / "Keys" / (damagedName + ".zvp2")));
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, DamagedPresetFile, ::testing::ValuesIn(kDamagedFileActions),
                         [](const ::testing::TestParamInfo<DamagedFileAction>& info) { return std::string(info.param.name); });

// ---- the quick-save panel's refusal is read whole -------------------------------------------------------

// The refusal and its line on the file, in red under the notes, at every scale: drawn only inside the
// message's place, as two lines, clear of SAVE and CANCEL.
class QuickSaveRefusal : public PresetFileWriteWindow, public ::testing::WithParamInterface<int32_t> {};

TEST_P(QuickSaveRefusal, IsReadWholeAboveTheButtons) {
    {
        const int32_t scale = GetParam();
        // SetUp() has already opened the editor at scale index 1, so it is opened again only for
        // the other scales.
        if (scale != 1) {
            closeEditor();
            ASSERT_NO_FATAL_FAILURE(openBrowserEditor(scale));
        }
        ASSERT_NO_FATAL_FAILURE(showBrowser());
        ASSERT_NO_FATAL_FAILURE(openFolder("Pad", 6));
        ASSERT_NO_FATAL_FAILURE(selectPreset("Morning Haze"));
        ASSERT_NO_FATAL_FAILURE(modify());
        QuickPresetSaveDialog* panel = openQuickSave();
        ASSERT_NE(panel, nullptr);
        // Blocked after the preset is loaded and the panel is open, so the refused write is the
        // one that SAVE starts.
        const std::string refused = mounts.readOnly(workspace / "Pad");
        if (!refused.empty()) GTEST_SKIP() << refused;
        idle(5);
        const std::vector<uint32_t> unsaid = picture();
        clickView(panel->getSaveButton());
        CTextLabel* label = panel->getMessageLabel();
        ASSERT_TRUE(pumpUntil([&] { return !label->getText().empty(); })) << "no refusal";
        // Kept so that the label can be emptied for a comparison picture and then given its text
        // back.
        const std::string message = label->getText();
        std::vector<uint32_t> shown;
        // The picture is assigned inside the comparison, so each pass looks at a new one. More
        // than one percent of the label's area has to change before the message counts as drawn.
        ASSERT_TRUE(pumpUntil([&] { return changedShare(unsaid, shown = picture(), rectInFrame(label)) > 0.01; }))
            << "the refusal is not on the screen";
        idle(5);
        shown = picture();
        const std::string shot = "pfile_quick_save_refusal_" + std::to_string(scale) + ".png";
        writePng(shown, shot);
        // Emptying the label gives the same screen without the message. The pixels that differ
        // between shown and bare are then the message's own, wherever they were drawn.
        label->setText("");
        label->invalid();
        std::vector<uint32_t> bare;
        const std::vector<uint32_t> start = picture();
        // The result is not tested here. If the screen never changed, bare would equal shown, no
        // line of text would be found, and the line count below would fail.
        pumpUntil([&] { return (bare = picture()) != start; });
        label->setText(message);
        label->invalid();

        // Where the text is: the pixels the message changes.
        const CRect place = rectInFrame(label);
        const CRect save = rectInFrame(panel->getSaveButton()), cancel = rectInFrame(panel->getCancelButton());
        // The picture is a flat array of rows, so its length divided by the width is the height:
        // 480000 pixels at a width of 800 give 600 rows.
        const int h = width > 0 ? int(shown.size()) / width : 0;
        int outside = 0, onButtons = 0;
        std::vector<bool> rowHasText(size_t(h), false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < width; ++x) {
                if (shown[size_t(y) * size_t(width) + size_t(x)] == bare[size_t(y) * size_t(width) + size_t(x)]) continue;
                rowHasText[size_t(y)] = true;
                const CPoint p(x, y);
                if (!place.pointInside(p)) ++outside;
                if (save.pointInside(p) || cancel.pointInside(p)) ++onButtons;
            }
        int lines = 0;
        // Counts the pixel rows where text begins, meaning rows with text whose upper neighbour
        // has none. Text on rows 10 to 18 and 22 to 30 gives 2. This relies on at least one empty
        // pixel row between the lines.
        for (int y = 0; y < h; ++y) lines += rowHasText[size_t(y)] && (y == 0 || !rowHasText[size_t(y - 1)]);
        EXPECT_EQ(onButtons, 0) << "the refusal is drawn over the buttons: " << ::testing::TempDir() + shot;
        EXPECT_EQ(outside, 0) << "the refusal is drawn outside its place: " << ::testing::TempDir() + shot;
        // Tests the layout itself, so an overlap is found even when this message happens to be too
        // short to reach the buttons.
        EXPECT_FALSE(place.rectOverlap(save) || place.rectOverlap(cancel)) << "the message's place runs under the buttons";
        EXPECT_EQ(lines, 2) << message << "\n" << ::testing::TempDir() + shot;
        clickView(panel->getCancelButton());
        ASSERT_TRUE(pumpUntil([&] { return !panel->isOpen(); }));
        mounts.undo();
    }
}

// Scale indices: 1, 1.5 and 2 times.
INSTANTIATE_TEST_SUITE_P(Scales, QuickSaveRefusal, ::testing::Values(1, 2, 3));

// ---- several files picked for IMPORT, one of them missing ---------------------------------------------

TEST_F(PresetFileWriteWindow, AnImportOfSeveralFilesNamesTheFilesLeftOutAndHowManyCameIn) {
    const fs::path incoming = scope.root() / "incoming";
    fs::create_directories(incoming);
    writeFile(incoming / "First.zvp2", readFile(workspace / "Pad" / "Morning Haze.zvp2"));
    writeFile(incoming / "Third.zvp2", readFile(workspace / "Pad" / "Slow Tide.zvp2"));
    // The middle path was never created. First stands before it and Third after it, which shows
    // what becomes of files on either side of a failure.
    CNewFileSelector::setRunner([&](const CNewFileSelector&) {
        return std::vector<std::string>{(incoming / "First.zvp2").string(), (incoming / "Missing.zvp2").string(),
                                        (incoming / "Third.zvp2").string()};
    });
    ASSERT_NO_FATAL_FAILURE(showBrowser());
    ASSERT_NO_FATAL_FAILURE(openFolder("Pad", 6));
    const std::vector<uint32_t> before = picture();
    ASSERT_NO_FATAL_FAILURE(press(PresetManager::kImportTag));
    ASSERT_TRUE(pumpUntil([&] { return box->isVisible(); }));
    const std::string message = box->getMessage();
    // The first line is compared as a whole, while expectTheBox() only looks for parts. Without a
    // line break, find() gives npos and the entire message is compared.
    EXPECT_EQ(message.substr(0, message.find('\n')), "Failed import presets into selected directory") << message;
    ASSERT_NO_FATAL_FAILURE(expectTheBox(before,
                                         {"Failed import presets into selected directory",
                                          "Not imported: Missing.zvp2, Third.zvp2; 1 of 3 picked files were imported."},
                                         "pfile_import_several.png"));
    EXPECT_TRUE(fs::exists(workspace / "Pad" / "First.zvp2"));
    EXPECT_NE(presetId("Pad", "First"), "<none>") << "the imported file is not in the index";
    // Third.zvp2 exists and is readable but comes after the missing file, so it is expected to be
    // left out. That is why the box lists it and counts 1 of 3.
    EXPECT_FALSE(fs::exists(workspace / "Pad" / "Third.zvp2"));
}

}  // namespace
}  // namespace zelvo::test
