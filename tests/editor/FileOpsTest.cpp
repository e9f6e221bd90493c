/*
 * Runs the editor's file operations on real files in a temporary folder, with the dialogs
 * replaced. The fixture installs runners that record what a file selector or message box would
 * show and answer with what the test put into chosen and answerYes. TestHolder plays the data
 * side, recording the paths it is given and supplying the bytes to save. The usual course of a
 * test is to set the answers, call one operation, then check its result, the recorded dialogs and
 * the files on disk.
 */
#include "editor/FileOps.h"
#include "platform/gui/CNewFileSelector.h"
#include "platform/gui/COptionMenu.h"
#include "platform/os/Mutex.h"
#include "storage/DataHolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using zelvo::test::TempDir;
namespace fs = std::filesystem;

// A data holder whose abilities, extra file types, folder and bytes are chosen by the test. The
// members are public so that a test can change them between two calls.
class TestHolder : public DataHolder {
public:
    explicit TestHolder(int capabilities) : capabilities_(capabilities) {
        // The open and save types differ on purpose of the checks: "scl" must turn up in the open
        // dialog and "json" on saved names, so mixing them up fails.
        extension_ = {"Scala File", "scl", "", ""};
        saveExtension_ = {"Tuning", "json", "", ""};
    }
    const FileExtensionDescriptor& getFileExtension() const override { return extension_; }
    const FileExtensionDescriptor& getSaveFileExtension() const override { return saveExtension_; }
    int getExtraExtensionCount() const override { return extras_.size(); }
    const FileExtensionDescriptor& getExtraExtension(int i) const override { return extras_[i]; }
    bool loadData(const char* bytes, std::size_t length, int index, int count, const std::string& path) override {
        loads.push_back(path + ":" + std::to_string(index) + "/" + std::to_string(count));
        // The length is used because the bytes need not end in a zero. Content "bad" is the one
        // case that is refused, and even that load is logged first.
        return std::string(bytes, length) != "bad";
    }
    const char* saveData(const std::string& path, std::size_t* outLength) override {
        savedPath = path;
        // No bytes means nothing to save: null is returned and outLength keeps its old value.
        // Otherwise the pointer refers to saveBytes itself and is valid only until that string
        // changes.
        if (saveBytes.empty()) return nullptr;
        *outLength = saveBytes.size();
        return saveBytes.data();
    }
    std::string getInitialDirectory() const override { return folder; }
    std::string getOpenTitle() const override { return "Open"; }
    std::string getImportTitle() const override { return "Import"; }
    std::string getSaveTitle() const override { return "Save"; }
    std::string getDefaultSaveName() const override { return "scale"; }
    int getCapabilities() const override { return capabilities_; }

    std::vector<FileExtensionDescriptor> extras_;
    std::vector<std::string> loads;
    std::string folder, savedPath, saveBytes;

private:
    int capabilities_;
    FileExtensionDescriptor extension_, saveExtension_;
};

class FileOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Takes the place of the real file dialog. An empty chosen list acts as a cancelled
        // dialog.
        CNewFileSelector::setRunner([this](const CNewFileSelector& selector) {
            // Kept only as a sign that a dialog was shown. The selector may be gone by the time a
            // test looks, so the pointer is stored as void and must not be followed.
            shown.push_back(&selector);
            styles.push_back(selector.getStyle());
            titlesShown.push_back(selector.getTitle());
            extensionsShown = selector.getExtensions();
            defaultNameShown = selector.getDefaultSaveName();
            return chosen;
        });
        // The kind becomes a prefix, so that a test can tell a warning from a question by
        // comparing one string.
        FileOps::setMessageBoxRunner([this](FileOps::MessageKind kind, const std::string& title, const std::string& text) {
            messages.push_back((kind == FileOps::MessageKind::Warning ? "warning: " : "question: ") + title + " " + text);
            return answerYes;
        });
        const char* old = std::getenv("XDG_DATA_HOME");
        // The text is copied because the pointer from getenv may become invalid once setenv
        // changes the variable.
        if (old) oldData = old, hadOldData = true;
        // The trash is looked up below this folder, so deleted test files stay inside the
        // temporary folder instead of reaching the user's own trash.
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    }
    void TearDown() override {
        // Both runners captured this fixture, which is destroyed after the test; leaving them
        // installed would let a later dialog call into a dead object.
        CNewFileSelector::setRunner(nullptr);
        FileOps::setMessageBoxRunner(nullptr);
        // A variable that did not exist before is removed again, since one set to an empty string
        // is not the same as none.
        if (hadOldData)
            setenv("XDG_DATA_HOME", oldData.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    TempDir dir;
    std::vector<std::string> chosen, messages, titlesShown;
    std::vector<const void*> shown;
    std::vector<CNewFileSelector::Style> styles;
    std::vector<CNewFileSelector::FileExtension> extensionsShown;
    std::string defaultNameShown, oldData;
    bool answerYes = false, hadOldData = false;
    FileOps ops;
};

TEST_F(FileOpsTest, OpenLoadsEveryChosenFileAndReportsTheLast) {
    TestHolder noOpen(DataHolder::kCanSave);
    // 3 means that the holder can't open files; the dialog must not even appear.
    EXPECT_EQ(ops.openAndLoad(&noOpen, nullptr), 3);
    EXPECT_TRUE(shown.empty());

    TestHolder holder(DataHolder::kCanOpen);
    EXPECT_EQ(ops.openAndLoad(&holder, nullptr), 1);  // cancelled
    EXPECT_EQ(styles.back(), CNewFileSelector::kSelectFile);
    EXPECT_EQ(titlesShown.back(), "Open");
    ASSERT_EQ(extensionsShown.size(), 1u);
    EXPECT_EQ(extensionsShown[0].extension, "scl");

    zelvo::test::writeFile(dir / "a.scl", "bad");
    zelvo::test::writeFile(dir / "b.scl", "good");
    chosen = {(dir / "a.scl").string(), (dir / "b.scl").string()};
    // The first file is refused but the second loads, and the result is 0: only the last file
    // decides. The holder is still given both, with a position counted from 0 and the total.
    EXPECT_EQ(ops.openAndLoad(&holder, nullptr), 0);
    EXPECT_EQ(holder.loads, (std::vector<std::string>{chosen[0] + ":0/2", chosen[1] + ":1/2"}));
    chosen = {(dir / "b.scl").string(), (dir / "a.scl").string()};
    // The same files in reverse order end with the refused one, which gives 2. A file that can't
    // be read, as below, gives 2 as well.
    EXPECT_EQ(ops.openAndLoad(&holder, nullptr), 2);
    chosen = {(dir / "missing.scl").string()};
    EXPECT_EQ(ops.openAndLoad(&holder, nullptr), 2);

    // Extra types are listed after the holder's main type.
    holder.extras_ = {{"Text", "txt", "", ""}};
    chosen.clear();
    ops.openAndLoad(&holder, nullptr);
    ASSERT_EQ(extensionsShown.size(), 2u);
    EXPECT_EQ(extensionsShown[1].extension, "txt");
}

TEST_F(FileOpsTest, SaveAddsTheExtensionAndWritesTheHoldersBytes) {
    TestHolder holder(DataHolder::kCanSave);
    // Cancelling counts as success, so a false result is left for real failures.
    EXPECT_TRUE(ops.saveWithDialog(&holder, nullptr));  // cancelled: nothing written
    EXPECT_TRUE(holder.savedPath.empty());
    EXPECT_EQ(styles.back(), CNewFileSelector::kSelectSaveFile);
    EXPECT_EQ(defaultNameShown, "scale");

    holder.saveBytes = "{\"scale\":[]}";
    // Only the end of the name counts: "other.json" is kept, while "a.json.bak" has the extension
    // in the middle and gets another one.
    const std::pair<std::string, std::string> cases[] = {
        {"scale", "scale.json"}, {"other.json", "other.json"}, {"a.json.bak", "a.json.bak.json"}};
    for (const auto& [name, written] : cases) {
        chosen = {(dir / name).string()};
        EXPECT_TRUE(ops.saveWithDialog(&holder, nullptr)) << name;
        // The holder must be told the final path, with the extension already added.
        EXPECT_EQ(holder.savedPath, (dir / written).string());
        EXPECT_EQ(zelvo::test::readFile(dir / written), holder.saveBytes);
    }
    // With no bytes saveData returns null, and the save fails although the dialog was confirmed.
    holder.saveBytes.clear();
    EXPECT_FALSE(ops.saveWithDialog(&holder, nullptr));
    holder.saveBytes = "x";
    // The parent folders don't exist, so the file can't be written and the save reports false.
    chosen = {(dir / "no/such/folder/x").string()};
    EXPECT_FALSE(ops.saveWithDialog(&holder, nullptr));
    TestHolder noSave(DataHolder::kCanOpen);
    EXPECT_FALSE(ops.saveWithDialog(&noSave, nullptr));
    // None of the failed saves showed a message box; the return value is the only sign of them.
    EXPECT_TRUE(messages.empty());
}

TEST_F(FileOpsTest, ImportStopsAtTheFirstNameAlreadyPresent) {
    TestHolder holder(DataHolder::kCanImport);
    holder.folder = (dir / "Tunings").string() + "/";
    fs::create_directories(dir / "Tunings");
    // A file of the same name already lies in the target folder. Its different content shows
    // afterwards whether it was overwritten.
    zelvo::test::writeFile(dir / "Tunings/two.scl", "old");
    for (const char* n : {"one.scl", "two.scl", "three.scl"}) zelvo::test::writeFile(dir / n, n);
    chosen = {(dir / "one.scl").string(), (dir / "two.scl").string(), (dir / "three.scl").string()};
    // The files are handled in the chosen order: one.scl is copied and stays, two.scl meets the
    // existing name and ends the run, and three.scl is never reached.
    EXPECT_EQ(ops.importFiles(&holder, nullptr), 1);
    EXPECT_EQ(titlesShown.back(), "Import");
    EXPECT_EQ(zelvo::test::readFile(dir / "Tunings/one.scl"), "one.scl");
    EXPECT_EQ(zelvo::test::readFile(dir / "Tunings/two.scl"), "old");
    EXPECT_FALSE(fs::exists(dir / "Tunings/three.scl"));
    EXPECT_EQ(messages, std::vector<std::string>{
                            "warning: Warning! File with selected name is already imported. Please rename it and try again"});

    messages.clear();
    chosen = {(dir / "missing.scl").string()};
    // A failed copy, a cancelled dialog and a holder that can't import all return 0; the failed
    // copy also shows a warning.
    EXPECT_EQ(ops.importFiles(&holder, nullptr), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"warning: Warning! Failed to copy file."});
    chosen.clear();
    EXPECT_EQ(ops.importFiles(&holder, nullptr), 0);
    TestHolder noImport(DataHolder::kCanOpen);
    EXPECT_EQ(ops.importFiles(&noImport, nullptr), 0);
}

TEST_F(FileOpsTest, DeleteAsksAndMovesToTheTrash) {
    const fs::path file = dir / "just.scl";
    zelvo::test::writeFile(file, "x");
    // The key is what the caller looks a file up by, the value its full path.
    const std::map<int, std::string> files = {{2, file.string()}};

    EXPECT_FALSE(ops.deleteMenuFile(files, 1, nullptr));  // no such key: nothing asked
    EXPECT_TRUE(messages.empty());
    answerYes = false;
    // Answering no leaves the file where it is. The question names it without folder or extension,
    // "just" for just.scl.
    EXPECT_FALSE(ops.deleteMenuFile(files, 2, nullptr));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(messages, std::vector<std::string>{"question: Warning! Do you really want to delete bank: just ?"});

    answerYes = true;
    EXPECT_TRUE(ops.deleteMenuFile(files, 2, nullptr));
    EXPECT_FALSE(fs::exists(file));
    // The trash keeps the file itself under files and a matching .trashinfo record under info, so
    // both are checked.
    EXPECT_TRUE(fs::exists(dir / "data/Trash/files/just.scl"));
    EXPECT_TRUE(fs::exists(dir / "data/Trash/info/just.scl.trashinfo"));

    messages.clear();
    EXPECT_FALSE(ops.deleteFileConfirmed(file.string(), nullptr));  // gone already
    // The question is still asked first, so only the last message is the warning.
    EXPECT_EQ(messages.back(), "warning: Warning! Failed to delete bank. Please remove it manually");
}

TEST_F(FileOpsTest, FillFileMenusRebuildsMenusAndMaps) {
    // The folder strings end in a slash; the paths expected in the maps are made by putting the
    // file name straight after it.
    const std::string user = (dir / "user").string() + "/", factory = (dir / "factory").string() + "/";
    fs::create_directories(user);
    fs::create_directories(factory);
    zelvo::test::writeFile(dir / "user/mine.scl", "x");
    zelvo::test::writeFile(dir / "factory/f1.scl", "x");

    COptionMenu* first = new COptionMenu();
    COptionMenu* second = new COptionMenu();
    // Old entries in the menu and the map show that filling starts afresh instead of adding to
    // what is there.
    first->addEntry("stale");
    std::map<int, std::string> firstMap = {{9, "stale"}}, secondMap;
    Mutex lock;
    ops.fillFileMenus(firstMap, secondMap, user + "mine.scl", factory, user, "(none)", first, second, &lock, ".scl",
                      "Equal");
    // The first menu is the "Equal" entry, the factory file, a separator and the user's file,
    // which makes four. Titles leave out the extension.
    ASSERT_EQ(first->getNbEntries(), 4);
    EXPECT_EQ(first->getEntry(0)->getTitle(), "Equal");
    EXPECT_EQ(first->getEntry(1)->getTitle(), "f1");
    EXPECT_TRUE(first->getEntry(2)->isSeparator());
    EXPECT_EQ(first->getEntry(3)->getTitle(), "mine");
    // The entry whose path equals the current file, here the user's mine.scl, is checked. The
    // second menu lists that same file without a check mark.
    EXPECT_TRUE(first->getEntry(3)->isChecked());
    ASSERT_EQ(second->getNbEntries(), 1);
    EXPECT_FALSE(second->getEntry(0)->isChecked());
    EXPECT_EQ(firstMap.size(), 3u);
    // Keys are entry positions, and the separator takes one up: mine.scl has key 3 in the first
    // map but key 0 in the second, which lists it alone.
    EXPECT_EQ(firstMap.at(3), user + "mine.scl");
    EXPECT_EQ(secondMap.at(0), user + "mine.scl");
    // Succeeds only if fillFileMenus gave the lock back. The test then holds it itself and has to
    // unlock it before the mutex is destroyed.
    EXPECT_TRUE(lock.tryLock());  // released again
    lock.unlock();
    // The menus were created here and filling them did not take them over, so the test releases
    // its own references.
    first->forget();
    second->forget();
}

}  // namespace
