// The preferences box: filled from Config on its show request, the two exclusive answers to a
// modified preset, the folder chooser, and Ok writing only what changed to the configuration file
// (in a temporary user folder) with the change mask.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "DialogTestRig.h"
#include "editor/dialogs/ConfigDialog.h"
#include "platform/gui/CCheckBox.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CNewFileSelector.h"
#include "platform/gui/CTextEdit.h"
#include "support/TempDir.h"

using namespace edtest;
using zelvo::test::UserDataScope;

namespace {

// Runs the preferences box against a real Config in a temporary user folder and checks what it
// shows, logs and writes. The constructor fills and saves the Config before the dialog exists, so
// memory and file agree and a later difference comes from the test's own steps. A test then calls
// open(), which publishes the show event, presses controls by tag, and compares the log, the
// Config fields and the JSON read back from disk. The folder chooser is replaced by a runner that
// answers with chooserAnswer and counts its runs.
struct PrefsRig : DialogRig {
    // Declared before config, so the temporary folder is in force when the Config is built and is
    // given up after the Config is gone.
    UserDataScope scope;
    Config config;
    ConfigDialog* dialog = nullptr;
    std::vector<std::string> chooserAnswer;
    int chooserRuns = 0;

    explicit PrefsRig(int32_t si = 1) : DialogRig(si) {
        EXPECT_TRUE(config.load(true));  // no file yet: writes one, reads none, so no sale check starts
        config.defaultAuthor = "Ann";
        config.defaultVendor = "Tovlin";
        config.workspaceDir = "/home/ann/Zelvo/";
        config.confirmSavingChanges = true;
        config.saveChangesWithoutConfirm = false;
        config.applyInitToCurrent = 0;
        config.convertLegacyOnImport = 1;
        // Saved here so that the file holds the values set above; tests that change nothing can
        // then compare against a known content.
        EXPECT_TRUE(config.save());
        effect.config = &config;
        dialog = new ConfigDialog(&effect, ConfigDialog::kSectionId, editorRect(), frame, nullptr);
        frame->addView(dialog);
        CNewFileSelector::setRunner([this](const CNewFileSelector& s) {
            ++chooserRuns;
            EXPECT_EQ(s.getStyle(), CNewFileSelector::kSelectDirectory);
            EXPECT_EQ(s.getTitle(), "Select workspace directory");
            return chooserAnswer;
        });
    }
    // The runner is static and its lambda captures this, so it has to be unset before the rig goes
    // away, or a later chooser would call into a dead object.
    ~PrefsRig() { CNewFileSelector::setRunner(nullptr); }

    void open(int32_t id = 8) {
        ShowConfigDialogEvent e(id);
        effect.bus.publish(&e);
    }
    nlohmann::json file() const {
        return nlohmann::json::parse(zelvo::test::readFile(config.configFilePath));
    }
    bool box(int32_t tag) const { return dialog->getCheckBox(tag)->isChecked(); }
    void press(int32_t tag) {
        // Check boxes have the higher tags and buttons the lower ones, so the tag alone tells
        // which lookup to use: 6 goes to a check box, kOk to a kick button.
        if (tag >= ConfigDialog::kConfirmSaving) clickView(dialog->getCheckBox(tag));
        else clickView(dialog->getKickButton(tag));
    }
};

TEST(PreferencesDialog, OpensWithTheStoredSettings) {
    PrefsRig rig;
    rig.config.saveChangesWithoutConfirm = true;  // shown unchecked while "confirm" is set
    // Set in memory after the constructor's save: the dialog has to show the Config as it is now,
    // not the file. The label turns backslashes into slashes and folds the doubled one, while
    // getChosenFolder() keeps the raw text.
    rig.config.workspaceDir = "D:\\Presets\\\\Zelvo\\";
    EXPECT_FALSE(rig.dialog->isVisible());
    rig.open(8);
    EXPECT_TRUE(rig.dialog->isVisible());
    EXPECT_EQ(rig.log->joined(), "opened 8");
    EXPECT_EQ(rig.dialog->getAuthorField()->getText(), "Ann");
    EXPECT_EQ(rig.dialog->getVendorField()->getText(), "Tovlin");
    EXPECT_EQ(rig.dialog->getPathLabel()->getText(), "D:/Presets/Zelvo/");
    EXPECT_EQ(rig.dialog->getChosenFolder(), "D:\\Presets\\\\Zelvo\\");
    EXPECT_TRUE(rig.box(5));
    EXPECT_FALSE(rig.box(6));
    EXPECT_FALSE(rig.box(7));
    EXPECT_TRUE(rig.box(8));
    // The panel is 600 x 300 in the middle of the editor.
    CRect p = rig.dialog->getPanel()->getViewSize();
    EXPECT_EQ(p, CRect(156, 117, 756, 417));
}

TEST(PreferencesDialog, OkWithoutChangesWritesNothing) {
    PrefsRig rig;
    // With the file removed, a write by Ok would be seen as the file coming back.
    std::filesystem::remove(rig.config.configFilePath);
    rig.open();
    rig.press(ConfigDialog::kOk);
    EXPECT_EQ(rig.log->joined(), "opened 8 | closed 8");
    EXPECT_FALSE(std::filesystem::exists(rig.config.configFilePath));
    EXPECT_FALSE(rig.dialog->isVisible());
    EXPECT_EQ(rig.dialog->getDialogId(), 0);
}

TEST(PreferencesDialog, ModifiedPresetAnswersExcludeEachOtherAndAreSaved) {
    PrefsRig rig;
    rig.open();
    rig.press(6);
    EXPECT_TRUE(rig.box(6));
    EXPECT_FALSE(rig.box(5));
    rig.press(7);
    rig.press(8);
    rig.press(ConfigDialog::kOk);
    // The mask is 16 + 32 + 64 + 128 = 240, one bit for each of the four settings changed. The box
    // logs that it closed before it announces the change.
    EXPECT_EQ(rig.log->joined(), "opened 8 | closed 8 | changed 240");
    EXPECT_FALSE(rig.config.confirmSavingChanges);
    EXPECT_TRUE(rig.config.saveChangesWithoutConfirm);
    nlohmann::json j = rig.file();
    EXPECT_EQ(j["confirm_saving_changes"], false);
    EXPECT_EQ(j["save_changes_wo_confirm"], true);
    EXPECT_EQ(j["apply_init_to_current"], 1);
    EXPECT_EQ(j["convert_legacy_on_import"], 0);

    // And back: checking "confirm" unchecks the other.
    rig.open();
    rig.press(5);
    EXPECT_TRUE(rig.box(5));
    EXPECT_FALSE(rig.box(6));
}

TEST(PreferencesDialog, AuthorAndVendorAreSavedAndLimitedTo24Characters) {
    PrefsRig rig;
    rig.open();
    rig.clickView(rig.dialog->getAuthorField());
    ASSERT_EQ(rig.frame->getFocusView(), rig.dialog->getAuthorField());
    rig.type(std::string(30, 'z'));
    // "Ann" is kept and takes 3 of the 24 places, so 21 of the 30 typed characters fit and the
    // other 9 are dropped.
    EXPECT_EQ(rig.dialog->getAuthorField()->getText(), "Ann" + std::string(21, 'z'));
    rig.clickView(rig.dialog->getVendorField());
    // Six backspaces delete the six letters of "Tovlin".
    for (int i = 0; i < 6; ++i) rig.key(VKEY_BACK);
    rig.type("Ann & Co");
    rig.png("preferences_dialog.png");
    rig.press(ConfigDialog::kOk);
    // Author and vendor together give 4 + 8 = 12.
    EXPECT_EQ(rig.log->lines.back(), "changed 12");
    nlohmann::json j = rig.file();
    EXPECT_EQ(j["default_author"], "Ann" + std::string(21, 'z'));
    EXPECT_EQ(j["default_vendor"], "Ann & Co");
}

TEST(PreferencesDialog, ChosenFolderIsNormalisedAndOnlyStoredOnOk) {
    struct Row { std::string chosen; std::string shown; bool changed; };
    const Row rows[] = {
        {"C:\\Users\\ann\\\\Presets", "C:/Users/ann/Presets/", true},
        {"/srv/presets/", "/srv/presets/", true},
        {"/home/ann/Zelvo", "/home/ann/Zelvo/", false},  // the stored folder again
    };
    for (const Row& r : rows) {
        PrefsRig rig;
        rig.chooserAnswer = {r.chosen};
        rig.open();
        rig.press(ConfigDialog::kBrowse);
        EXPECT_EQ(rig.chooserRuns, 1);
        EXPECT_EQ(rig.dialog->getPathLabel()->getText(), r.shown);
        EXPECT_EQ(rig.config.workspaceDir, "/home/ann/Zelvo/") << "nothing stored before Ok";
        rig.press(ConfigDialog::kOk);
        // In the third row the chooser's answer lacks the final slash; once it is added the folder
        // equals the stored one, so no "changed" line follows "closed 8".
        EXPECT_EQ(rig.log->lines.back(), r.changed ? "changed 2" : "closed 8") << r.chosen;
        EXPECT_EQ(rig.file()["workspace_dir"], r.changed ? r.shown : "/home/ann/Zelvo/");
    }
}

TEST(PreferencesDialog, CancelKeepsEverything) {
    PrefsRig rig;
    rig.chooserAnswer = {"/tmp/elsewhere"};
    rig.open();
    rig.press(ConfigDialog::kBrowse);
    rig.press(6);
    rig.press(ConfigDialog::kCancel);
    EXPECT_EQ(rig.log->joined(), "opened 8 | closed 8");
    EXPECT_EQ(rig.config.workspaceDir, "/home/ann/Zelvo/");
    EXPECT_TRUE(rig.config.confirmSavingChanges);
    rig.chooserAnswer.clear();  // a cancelled chooser changes nothing either
    rig.open();
    rig.press(ConfigDialog::kBrowse);
    EXPECT_EQ(rig.dialog->getPathLabel()->getText(), "/home/ann/Zelvo/");
    // The box ticked before Cancel is clear again, because opening refills the controls from the
    // Config.
    EXPECT_FALSE(rig.box(6));
}

TEST(PreferencesDialog, FailedSaveIsReported) {
    PrefsRig rig;
    // A plain file stands where the configuration's folder should be, so nothing can be created
    // beneath it and the save has to fail.
    zelvo::test::writeFile(rig.scope.root() / "blocker", "x");
    rig.config.configFilePath = (rig.scope.root() / "blocker" / Config::kFileName).string();
    rig.config.userDataFolder = (rig.scope.root() / "blocker").string() + "/";
    rig.open();
    rig.press(7);
    rig.press(ConfigDialog::kOk);
    ASSERT_GE(rig.log->lines.size(), 2u);
    EXPECT_EQ(rig.log->lines.back(), "changed 64");
    // The message comes just before the change notice: the new value is announced with mask 64
    // even though it could not be stored. rfind with position 0 compares the start of the line
    // alone, leaving the rest of the message open.
    EXPECT_EQ(rig.log->lines[rig.log->lines.size() - 2].rfind("show 0 1 The preferences could not be saved.", 0), 0u)
        << rig.log->joined();
}

TEST(PreferencesDialog, RendersAtScaleOneAndAHalf) {
    PrefsRig rig(2);
    rig.open();
    rig.png("preferences_dialog_scale1.5.png");
    // Panel coordinates: Ok at x 338, Cancel at x 518, both at y 268 (scale 1).
    EXPECT_EQ(rig.dialog->getKickButton(ConfigDialog::kOk)->getViewSize().left, int(338 * 1.5));
    EXPECT_EQ(rig.dialog->getKickButton(ConfigDialog::kCancel)->getViewSize().left, int(518 * 1.5));
    EXPECT_EQ(rig.dialog->getKickButton(ConfigDialog::kCancel)->getViewSize().top, int(268 * 1.5));
}

}  // namespace
