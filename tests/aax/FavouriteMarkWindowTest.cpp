// The whole editor in a real X window: every browser path that writes a preset file, clicked as a user
// clicks it, leaves the file's favourite mark, the index's mark and the star in the preset table agreeing.
// FAVOURITE marks a preset after it was loaded, so the editor's copy of the loaded preset still holds the
// mark it was loaded with; the paths below then write that preset: INFO's OK, SAVE, SAVE answered Yes or
// Save As (over the preset's own file), the top bar's quick save over the loaded preset, RENAME and PASTE. Each runs once on a preset that FAVOURITE
// marked and once on one it unmarked, so a path that writes a fixed mark fails one of the two.
// Screenshots of the table after each path land in the test's temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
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
#include "library/PresetManagerModel.h"
#include "platform/gui/CDataBrowser.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CNewFileSelector.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CTextEdit.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"
#include "storage/PresetFile.h"
#include "support/TempDir.h"

// Last: Xlib's macros would clash with the headers above.
#include "BrowserWindowRig.h"

namespace zelvo::test {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kLibButton = 4;
const std::string kFolder = "Pad";
const std::string kPreset = "Glass Cathedral";

enum class Path { InfoOk, Save, SaveAnsweredYes, SaveAsOverItsFile, QuickSave, Rename, Paste };

struct Case {
    const char* name;
    Path path;
    bool markedByFavourite;  // FAVOURITE marks the loaded preset; else it unmarks a preset loaded marked
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"InfoOkOnMarked", Path::InfoOk, true},
    {"InfoOkOnUnmarked", Path::InfoOk, false},
    {"SaveOnMarked", Path::Save, true},
    {"SaveOnUnmarked", Path::Save, false},
    {"SaveAnsweredYesOnMarked", Path::SaveAnsweredYes, true},
    {"SaveAnsweredYesOnUnmarked", Path::SaveAnsweredYes, false},
    {"SaveAsOverItsFileOnMarked", Path::SaveAsOverItsFile, true},
    {"SaveAsOverItsFileOnUnmarked", Path::SaveAsOverItsFile, false},
    {"QuickSaveOnMarked", Path::QuickSave, true},
    {"QuickSaveOnUnmarked", Path::QuickSave, false},
    {"RenameOnMarked", Path::Rename, true},
    {"RenameOnUnmarked", Path::Rename, false},
    {"PasteOnMarked", Path::Paste, true},
    {"PasteOnUnmarked", Path::Paste, false},
};

// Whether a file at the path was put in place after `inode` was taken: the writer replaces files by
// renaming a new one over them.
ino_t inodeOf(const fs::path& path) {
    struct stat s {};
    return ::stat(path.c_str(), &s) == 0 ? s.st_ino : 0;
}

class FavouriteMarkWindow : public BrowserWindowRig, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        BrowserWindowRig::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        file = workspace / kFolder / (kPreset + ".zvp2");
        if (!GetParam().markedByFavourite) {
            // Marked before the editor opens, in the file and in the index, as FAVOURITE leaves a preset.
            std::unique_ptr<Preset> preset = readPresetFile(file.string(), *core->getBank());
            ASSERT_TRUE(preset);
            preset->setFavorite(1);
            ASSERT_TRUE(writePresetFileWithFavorite(file.string(), *preset, *core->getBank()));
            const int32_t id = std::stoi(presetId(kFolder, kPreset));
            ASSERT_FALSE(core->getMetadataStorage()->setFavorite({id}, true).isError());
        }
        ASSERT_NO_FATAL_FAILURE(openBrowserEditor(1));
        textBox = dynamic_cast<TextEditDialog*>(gui->getSection(TextEditDialog::kSectionId));
        info = dynamic_cast<EditPresetInfoSectionDialog*>(gui->getSection(EditPresetInfoSectionDialog::kSectionId));
        ASSERT_TRUE(textBox && info);
    }
    void TearDown() override {
        CNewFileSelector::setRunner(nullptr);
        BrowserWindowRig::TearDown();
    }
    // SAVE with the question "Do you want to save modified preset?" turned on; it is answered with the
    // box's button `answer`.
    void saveAnswering(int32_t answer) {
        Config* config = core->getConfig();
        config->confirmSavingChanges = true;
        ASSERT_TRUE(config->save());
        ASSERT_NO_FATAL_FAILURE(modify());
        clickEnabled(browser->getKickButton(PresetManager::kSavePresetTag));
        ASSERT_TRUE(pumpUntil([&] { return box->isVisible(); }));
        ASSERT_EQ(box->getMessage(), "Do you want to save modified preset?");
        clickEnabled(box->getButton(answer));
        ASSERT_TRUE(pumpUntil([&] { return !box->isVisible(); }));
    }

    void clickEnabled(CControl* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return button->getMouseEnabled(); })) << "the button stays greyed";
        clickView(button);
    }
    void load(const std::string& name) {
        ASSERT_NO_FATAL_FAILURE(clickPreset(name));
        ASSERT_TRUE(pumpUntil([&] {
            const int32_t now = rowNamed(name);
            return core->getBank()->getWorkingPreset(-1)->getName() == name && now >= 0 &&
                   browser->getPresetRows()[size_t(now)].isLoaded;
        })) << name;
    }
    // A knob turned, as the editor's controls tell it: the loaded preset is modified.
    void modify() {
        gui->getSection(0)->setParameter(P::flt1_cut, 0.123f);
        ASSERT_TRUE(pumpUntil([&] { return browser->getModel()->presetModified; }));
    }

    // The share of the star's place in the row's cell (left of the name) that is not the cell's own
    // colour: none for a row without a star.
    double starShare(const std::vector<uint32_t>& pixels, int32_t row) {
        CDataBrowser* table = browser->getTableBrowser();
        const CRect cell = table->getCellBounds(row, 0);
        const CRect area = table->getContentArea();
        const CPoint topLeft = inFrame(table, CPoint(area.left + cell.left - table->getScrollOffset().x,
                                                     area.top + cell.top - table->getScrollOffset().y));
        const double s = browser->getEditorEffect()->getScaleFactor();
        const int left = int(topLeft.x + 2), right = int(topLeft.x + (s + 1) * 4 - 1);
        const int top = int(topLeft.y), bottom = int(topLeft.y + cell.getHeight());
        const int h = width > 0 ? int(pixels.size()) / width : 0;
        // The cell's colour: right of the name, above its letters, left of the loaded mark.
        const int refX = int(topLeft.x + cell.getWidth() - 12), refY = top + 1;
        if (width <= 0 || refX < 0 || refX >= width || refY < 0 || refY >= h) return -1.0;
        const uint32_t own = pixels[size_t(refY) * size_t(width) + size_t(refX)];
        size_t other = 0, all = 0;
        for (int y = std::max(0, top); y < std::min(h, bottom); ++y)
            for (int x = std::max(0, left); x < std::min(width, right); ++x) {
                ++all;
                other += pixels[size_t(y) * size_t(width) + size_t(x)] != own;
            }
        return all ? double(other) / double(all) : -1.0;
    }

    // The file, the index and the table with its star agree on the preset's mark, and it is the mark
    // that FAVOURITE gave.
    void expectAgreement(const std::string& name, const std::string& shot) {
        SCOPED_TRACE(name);
        const std::string expected = GetParam().markedByFavourite ? "yes" : "no";
        const fs::path path = workspace / kFolder / (name + ".zvp2");
        ASSERT_TRUE(pumpUntil([&] { return rowNamed(name) >= 0; })) << "not listed";
        for (int i = 0; i < 20; ++i) gui->TimerWakeup();
        const int32_t row = rowNamed(name);
        ASSERT_GE(row, 0);
        const bool starred = browser->getPresetRows()[size_t(row)].isFavorite;
        std::vector<uint32_t> shown;
        const bool starShown = expected == "yes";
        // The star is on the screen once the table's paint has reached the server.
        pumpUntil([&] {
            shown = picture();
            return (starShare(shown, row) > 0.15) == starShown;
        });
        writePng(shown, shot);
        const double share = starShare(shown, row);
        EXPECT_EQ(fileMark(path), expected) << "the file's mark; the index's: " << indexMark(kFolder, name);
        EXPECT_EQ(indexMark(kFolder, name), expected) << "the index's mark; the file's: " << fileMark(path);
        EXPECT_EQ(starred, starShown) << "the table's row";
        EXPECT_EQ(share > 0.15, starShown) << "the star on the screen (" << share << " of its place drawn): "
                                           << ::testing::TempDir() + shot;
    }

    TextEditDialog* textBox = nullptr;
    EditPresetInfoSectionDialog* info = nullptr;
    fs::path file;
};

TEST_P(FavouriteMarkWindow, EveryPathThatWritesThePresetKeepsTheMarkOfTheIndex) {
    const Case& c = GetParam();
    const std::string shot = std::string("favourite_") + c.name + ".png";
    clickView(gui->getSection(0)->getOnOffButton(kLibButton));
    ASSERT_TRUE(pumpUntil([&] { return browser->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(openFolder(kFolder, 6));
    ASSERT_NO_FATAL_FAILURE(load(kPreset));

    // FAVOURITE after the load: file and index take the new mark at once.
    COnOffButton* favourite = browser->getOnOffButton(PresetManager::kFavoriteTag);
    ASSERT_NE(favourite, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return favourite->getMouseEnabled(); }));
    ASSERT_EQ(favourite->getValue(), c.markedByFavourite ? 0.f : 1.f);
    clickView(favourite);
    const std::string expected = c.markedByFavourite ? "yes" : "no";
    ASSERT_TRUE(pumpUntil([&] { return indexMark(kFolder, kPreset) == expected && fileMark(file) == expected; }))
        << "FAVOURITE: index " << indexMark(kFolder, kPreset) << ", file " << fileMark(file);
    const ino_t before = inodeOf(file);
    auto rewritten = [&] { return inodeOf(file) != before; };

    switch (c.path) {
    case Path::InfoOk:
        // Nothing changed in the dialog: OK writes the preset as it is.
        clickEnabled(browser->getKickButton(PresetManager::kEditInfoTag));
        ASSERT_TRUE(pumpUntil([&] { return info->isVisible(); }));
        clickView(info->getKickButton(EditPresetInfoSectionDialog::kOk));
        ASSERT_TRUE(pumpUntil([&] { return !info->isVisible(); }));
        ASSERT_TRUE(pumpUntil(rewritten)) << "OK did not write the file";
        break;
    case Path::Save:
        ASSERT_NO_FATAL_FAILURE(modify());
        clickEnabled(browser->getKickButton(PresetManager::kSavePresetTag));
        ASSERT_TRUE(pumpUntil(rewritten)) << "SAVE did not write the file";
        break;
    case Path::SaveAnsweredYes:
        ASSERT_NO_FATAL_FAILURE(saveAnswering(3));  // Yes
        ASSERT_TRUE(pumpUntil(rewritten)) << "Yes did not write the file";
        break;
    case Path::SaveAsOverItsFile:
        // The file selector answers with the preset's own file.
        CNewFileSelector::setRunner([&](const CNewFileSelector&) { return std::vector<std::string>{file.string()}; });
        ASSERT_NO_FATAL_FAILURE(saveAnswering(5));  // Save As
        ASSERT_TRUE(pumpUntil(rewritten)) << "Save As did not write the file";
        break;
    case Path::QuickSave: {
        ASSERT_NO_FATAL_FAILURE(modify());
        clickView(gui->getSection(0)->getOnOffButton(CmnGUI::kSave));
        QuickPresetSaveDialog* panel = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            panel = dynamic_cast<QuickPresetSaveDialog*>(frame->getModalView());
            return panel && panel->isOpen();
        })) << "the quick-save panel did not open";
        ASSERT_EQ(panel->getNameField()->getText(), kPreset);
        clickEnabled(panel->getSaveButton());
        ASSERT_TRUE(pumpUntil([&] { return !panel->isOpen(); }));
        ASSERT_TRUE(pumpUntil(rewritten)) << "the quick save did not write the file";
        break;
    }
    case Path::Rename:
        clickEnabled(browser->getKickButton(PresetManager::kRenamePresetTag));
        ASSERT_TRUE(pumpUntil([&] { return textBox->isVisible(); }));
        type(" two");
        ASSERT_EQ(textBox->getTextField()->getText(), kPreset + " two");
        clickEnabled(textBox->getButton(0));
        ASSERT_TRUE(pumpUntil([&] { return !textBox->isVisible(); }));
        ASSERT_TRUE(pumpUntil([&] { return !fs::exists(file) && rowNamed(kPreset + " two") >= 0; }))
            << "RENAME did not rename the preset";
        {
            // The renamed preset stays loaded; INFO's OK writes it under its new name.
            const fs::path renamed = workspace / kFolder / (kPreset + " two.zvp2");
            const ino_t kept = inodeOf(renamed);
            clickEnabled(browser->getKickButton(PresetManager::kEditInfoTag));
            ASSERT_TRUE(pumpUntil([&] { return info->isVisible(); }));
            clickView(info->getKickButton(EditPresetInfoSectionDialog::kOk));
            ASSERT_TRUE(pumpUntil([&] { return !info->isVisible(); }));
            ASSERT_TRUE(pumpUntil([&] { return inodeOf(renamed) != kept; })) << "OK did not write the renamed file";
        }
        break;
    case Path::Paste:
        clickEnabled(browser->getKickButton(PresetManager::kCopyPresetsTag));
        clickEnabled(browser->getKickButton(PresetManager::kPastePresetsTag));
        ASSERT_TRUE(pumpUntil([&] { return rowNamed(kPreset + " copy") >= 0; })) << "PASTE did not list a copy";
        break;
    }
    ASSERT_FALSE(box->isVisible()) << box->getTitle() << ": " << box->getMessage();

    if (c.path == Path::Rename) {
        expectAgreement(kPreset + " two", shot);
    } else {
        expectAgreement(kPreset, shot);
        if (c.path == Path::Paste) expectAgreement(kPreset + " copy", std::string("favourite_") + c.name + "_copy.png");
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, FavouriteMarkWindow, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelvo::test
