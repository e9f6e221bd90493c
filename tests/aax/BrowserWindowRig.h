#pragma once
// The editor in a real X window with its preset browser, for tests that click through the browser as
// a user does and then look at what the files, the index and the screen show: the browser and its
// message box, the workspace and its index, reads of a preset file's and the index's favourite mark,
// the clicks on views, folders and rows, and the window's picture. Include this header last, as
// EditorWindowRig.h: Xlib's macros would clash with the toolkit's names.
#include <gtest/gtest.h>

#include <cairo.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/CFolderDataBrowserDelegate.h"
#include "browser/QuickPresetSaveDialog.h"
#include "browser/PresetManager.h"
#include "core/Config.h"
#include "editor/dialogs/MessageBoxDialog.h"
#include "editor/dialogs/TextEditDialog.h"
#include "editor/panels/CmnGUI.h"
#include "instance/PluginBase.h"
#include "library/BrowserOperations.h"
#include "library/PresetManagerModel.h"
#include "library/RescanWorkspaceThread.h"
#include "platform/gui/CDataBrowser.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/COnOffButton.h"
#include "storage/MetadataStorage.h"
#include "support/TestProcess.h"
#include "support/TempDir.h"

#include "EditorWindowRig.h"
#include <X11/Xutil.h>

namespace zelvo::test {

// One value of the index, read on a connection of the test's own; "<none>" when there is no such row.
inline std::string indexValue(const std::string& database, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string value = "<unreadable>";
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK) {
            const int step = sqlite3_step(s);
            if (step == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(s, 0);
                value = text ? reinterpret_cast<const char*>(text) : "";
            } else if (step == SQLITE_DONE) {
                value = "<none>";
            }
        }
        sqlite3_finalize(s);
    }
    sqlite3_close_v2(db);
    return value;
}

// The favourite mark a preset file holds: "yes", "no", "<no mark>" or "<no file>".
inline std::string fileMark(const std::filesystem::path& preset) {
    if (!std::filesystem::exists(preset)) return "<no file>";
    const std::string text = readFile(preset);
    if (text.find("\"favorite\": \"yes\"") != std::string::npos) return "yes";
    return text.find("\"favorite\": \"no\"") != std::string::npos ? "no" : "<no mark>";
}
// The mark as a reader of the file takes it: only "yes" makes a favourite.
inline std::string fileFavourite(const std::filesystem::path& preset) { return fileMark(preset) == "yes" ? "yes" : "no"; }

struct BrowserWindowRig : EditorWindowRig {
    PluginBase* core = nullptr;
    PresetManager* browser = nullptr;  // set by openBrowserEditor
    MessageBoxDialog* box = nullptr;
    std::filesystem::path workspace;
    std::string database;
    int width = 0;  // of the last picture

    void SetUp() override {
        EditorWindowRig::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        core = plugin->getCore();
        workspace = core->getConfig()->workspaceDir;
        database = core->getMetadataStorage()->getDatabasePath();
    }

    // The editor opened at the scale, with its browser (not yet shown) and message box.
    void openBrowserEditor(int32_t guiScale) {
        ASSERT_NO_FATAL_FAILURE(openEditor(guiScale));
        browser = dynamic_cast<PresetManager*>(gui->getSection(PresetManager::kSectionId));
        box = dynamic_cast<MessageBoxDialog*>(gui->getSection(MessageBoxDialog::kSectionId));
        ASSERT_TRUE(browser && box);
    }

    // The editor opened at scale 1 with its browser shown (LIB) on the folder; returns once the folder
    // is selected.
    void openBrowserOn(const std::string& folder) {
        ASSERT_NO_FATAL_FAILURE(openBrowserEditor(1));
        clickAt(gui->getSection(0)->getOnOffButton(4)->getFrameRect().getCenter());
        ASSERT_TRUE(pumpUntil([&] { return browser->isVisible(); }));
        const int32_t row = folderRow(folder);
        ASSERT_GE(row, 0) << folder;
        clickRow(browser->getLeftBrowser(), row);
        ASSERT_TRUE(pumpUntil([&] { return browser->getModel()->selectedFolder.name == folder; }));
    }
    // Idle passes of the editor, as its timer gives them.
    void idle(int passes) {
        for (int i = 0; i < passes; ++i) gui->TimerWakeup();
    }
    // A click on the row with Control held: the row joins the selection or leaves it, nothing is loaded.
    void controlClick(const std::string& name) {
        const int32_t row = rowNamed(name);
        ASSERT_GE(row, 0) << name;
        const bool was = browser->getPresetRows()[size_t(row)].isSelected;
        const KeyCode control = XKeysymToKeycode(input, XStringToKeysym("Control_L"));
        XTestFakeKeyEvent(input, control, True, CurrentTime);
        XSync(input, False);
        idle(4);
        clickRow(browser->getTableBrowser(), row);
        idle(4);
        XTestFakeKeyEvent(input, control, False, CurrentTime);
        XSync(input, False);
        ASSERT_TRUE(pumpUntil([&] { return browser->getPresetRows()[size_t(row)].isSelected != was; })) << name;
        idle(5);
    }

    // The index's id of a user preset, and its favourite mark ("yes" or "no"); "<none>" when not listed.
    std::string presetId(const std::string& folder, const std::string& name) {
        return indexValue(database, "SELECT p.id FROM aax_preset p JOIN aax_dir_tree d ON p.dir_id = d.id WHERE d.path = '" +
                                        folder + "' AND d.is_factory = 0 AND p.name = '" + name + "'");
    }
    std::string indexMark(const std::string& folder, const std::string& name) {
        return indexValue(database, "SELECT CASE p.is_favorite WHEN 0 THEN 'no' ELSE 'yes' END FROM aax_preset p JOIN "
                                    "aax_dir_tree d ON p.dir_id = d.id WHERE d.path = '" + folder +
                                        "' AND d.is_factory = 0 AND p.name = '" + name + "'");
    }

    void clickView(const CView* view) {
        ASSERT_NE(view, nullptr);
        clickAt(inFrame(view, view->getViewSize().getCenter()));
    }
    void clickRow(CDataBrowser* list, int32_t row) { clickAt(cellCentre(list, row, 0)); }
    // A key pressed and released, by its keysym's name.
    void key(const char* keysymName) {
        const KeyCode code = XKeysymToKeycode(input, XStringToKeysym(keysymName));
        XTestFakeKeyEvent(input, code, True, CurrentTime);
        XTestFakeKeyEvent(input, code, False, CurrentTime);
        XSync(input, False);
        for (int i = 0; i < 4; ++i) gui->TimerWakeup();
    }
    // Letters of either case, digits, '.', '-' and blanks, typed as keys (Shift for capitals).
    void type(const std::string& text) {
        const KeyCode shift = XKeysymToKeycode(input, XStringToKeysym("Shift_L"));
        for (const char c : text) {
            const bool upper = std::isupper(static_cast<unsigned char>(c)) != 0;
            const std::string keysym = c == '.' ? "period" : c == '-' ? "minus" : c == ' ' ? "space"
                                                                                        : std::string(1, char(std::tolower(c)));
            if (upper) XTestFakeKeyEvent(input, shift, True, CurrentTime);
            key(keysym.c_str());
            if (upper) XTestFakeKeyEvent(input, shift, False, CurrentTime);
            XSync(input, False);
        }
    }
    void erase(int count) {
        for (int i = 0; i < count; ++i) key("BackSpace");
    }
    // The text-entry dialog's field emptied (unless told to keep it), the name typed, then OK once it
    // takes clicks.
    void enterName(const std::string& name, bool replace = true) {
        auto* text = dynamic_cast<TextEditDialog*>(gui->getSection(TextEditDialog::kSectionId));
        ASSERT_NE(text, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return text->isVisible(); })) << "no text-entry dialog";
        if (replace) erase(40);
        type(name);
        CKickButton* ok = text->getButton(0);
        ASSERT_TRUE(pumpUntil([&] { return ok->getMouseEnabled(); })) << "OK stays disabled: " << text->getErrorLabel()->getText();
        clickView(ok);
    }
    // A Yes/No question answered Yes.
    void answerYes() {
        ASSERT_TRUE(pumpUntil([&] { return box->isVisible() && (box->getButtonMask() & DialogButtons::Yes) != 0; })) << "no question";
        clickView(box->getButton(3));  // Yes
    }
    // The top bar's save clicked: its panel, or null (a failure then).
    QuickPresetSaveDialog* openQuickSave() {
        // The top bar's save light follows the modified flag on the next idle passes; a press opens the
        // panel from the light the flag gave it.
        idle(5);
        clickView(gui->getSection(0)->getOnOffButton(CmnGUI::kSave));
        QuickPresetSaveDialog* panel = nullptr;
        pumpUntil([&] { return (panel = dynamic_cast<QuickPresetSaveDialog*>(frame->getModalView())) && panel->isOpen(); });
        EXPECT_NE(panel, nullptr) << "the top bar's save opened no panel";
        return panel;
    }
    // A button of the browser clicked once it takes clicks.
    void press(int32_t tag) {
        CKickButton* button = browser->getKickButton(tag);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return button->getMouseEnabled(); })) << "button " << tag << " stays disabled";
        clickView(button);
    }

    // The row of a folder in the folder list, of a preset in the preset table; -1 when not listed.
    int32_t folderRow(const std::string& name) {
        const auto& rows = browser->getFolderDelegate()->getRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name == name) return int32_t(i);
        return -1;
    }
    int32_t rowNamed(const std::string& name) {
        const std::vector<TableItem>& rows = browser->getPresetRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name == name) return int32_t(i);
        return -1;
    }
    // A click on the preset's row of the table.
    void clickPreset(const std::string& name) {
        const int32_t row = rowNamed(name);
        ASSERT_GE(row, 0) << name;
        clickRow(browser->getTableBrowser(), row);
    }
    // A click on the preset's row; returns once the row is selected and the editor has taken it.
    void selectPreset(const std::string& name) {
        ASSERT_NO_FATAL_FAILURE(clickPreset(name));
        ASSERT_TRUE(pumpUntil([&] {
            const int32_t now = rowNamed(name);
            return now >= 0 && browser->getPresetRows()[size_t(now)].isSelected;
        })) << name;
        for (int i = 0; i < 5; ++i) gui->TimerWakeup();
    }
    // A click on the folder in the tree; returns once it is the selected one.
    void selectFolder(const std::string& name) {
        const int32_t row = folderRow(name);
        ASSERT_GE(row, 0) << name;
        clickRow(browser->getLeftBrowser(), row);
        ASSERT_TRUE(pumpUntil([&] { return browser->getModel()->selectedFolder.name == name; })) << name;
        idle(5);
    }
    // RESCAN clicked; returns once the rescan is over, its box closed and the browser refreshed.
    void rescan() {
        ASSERT_NO_FATAL_FAILURE(press(PresetManager::kRescanTag));
        ASSERT_TRUE(pumpUntil([&] { return box->isVisible(); })) << "RESCAN showed no box";
        RescanWorkspaceThread& thread = browser->getOperations()->rescan();
        if (thread.isRunning()) thread.wait();
        ASSERT_TRUE(pumpUntil([&] { return !thread.isRunning() && browser->getIdleQueue().size() == 0 && !box->isVisible(); }))
            << "the rescan did not end: " << box->getMessage();
    }
    // A click on the folder; returns once the table lists its presets.
    void openFolder(const std::string& name, size_t presets) {
        const int32_t row = folderRow(name);
        ASSERT_GE(row, 0) << name;
        clickRow(browser->getLeftBrowser(), row);
        ASSERT_TRUE(pumpUntil([&] { return browser->getPresetRows().size() == presets; })) << name;
    }

    // The window's pixels as the X server shows them (the picture the user sees), as 0xRRGGBB.
    std::vector<uint32_t> picture() {
        XWindowAttributes a;
        std::vector<uint32_t> out;
        if (!XGetWindowAttributes(input, window(), &a)) return out;
        XImage* image = XGetImage(input, window(), 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (!image) return out;
        width = a.width;
        out.reserve(size_t(a.width) * size_t(a.height));
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) out.push_back(uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
        XDestroyImage(image);
        return out;
    }
    // A picture written as a PNG in the run's folder (gtest's TempDir()), for a look.
    void writePng(const std::vector<uint32_t>& pixels, const std::string& name) {
        if (width <= 0 || pixels.empty()) return;
        const int h = int(pixels.size()) / width;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, h);
        unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < h; ++y)
            std::copy_n(pixels.begin() + ptrdiff_t(y) * width, width, reinterpret_cast<uint32_t*>(data + y * stride));
        cairo_surface_mark_dirty(s);
        cairo_surface_write_to_png(s, zelvo::test::screenshotPath(name).c_str());
        cairo_surface_destroy(s);
    }
    // The share of the pixels inside r that differ between two pictures.
    double changedShare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const CRect& r) {
        if (a.size() != b.size() || width <= 0) return 0.0;
        const int h = int(a.size()) / width;
        size_t changed = 0, all = 0;
        for (int y = std::max(0, int(r.top)); y < std::min(h, int(r.bottom)); ++y)
            for (int x = std::max(0, int(r.left)); x < std::min(width, int(r.right)); ++x) {
                ++all;
                changed += a[size_t(y) * size_t(width) + size_t(x)] != b[size_t(y) * size_t(width) + size_t(x)];
            }
        return all ? double(changed) / double(all) : 0.0;
    }
};

}  // namespace zelvo::test
