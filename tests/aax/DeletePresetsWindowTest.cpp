// DELETE of presets in the real editor window, asked about and answered as a user does: a Retry acts on the
// presets its box names, whatever the table shows by then, and says again what still fails; a preset that
// is a symbolic link goes to the trash as the link itself, never the file it points to; a home trash that
// takes no preset (its folder a file, its disk full) is said with its cause.
#include <gtest/gtest.h>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser/CRightDataBrowserDelegate.h"
#include "browser/PresetManager.h"
#include "core/DialogEvents.h"
#include "core/EventBus.h"
#include "editor/dialogs/MessageBoxDialog.h"
#include "library/BrowserOperations.h"
#include "library/PresetManagerModel.h"
#include "library/RescanWorkspaceThread.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CTextLabel.h"
#include "storage/Bank.h"
#include "storage/Preset.h"
#include "support/FolderWatch.h"
#include "support/TempDir.h"
#include "support/TestMounts.h"
#include "support/TrashRecord.h"

// Last: Xlib's macros would clash with the headers above.
#include "BrowserWindowRig.h"

namespace zelvo::test {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kLibButton = 4;
constexpr int32_t kDeletePresetsDialog = 18;

// Counts the boxes shown under one dialog id.
struct BoxCounter : IEventProcessor {
    explicit BoxCounter(int32_t dialogId) : dialogId(dialogId) {}
    void process(IEvent* event) override {
        if (event->getType() == EventIds::ShowMessageDialog &&
            static_cast<ShowMessageDialogEvent*>(event)->getContextId() == dialogId)
            ++shown;
    }
    int32_t dialogId;
    int shown = 0;
};

class DeletePresetsWindow : public BrowserWindowRig {
protected:
    void SetUp() override {
        BrowserWindowRig::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Presets of our own, copies of one factory sound under their names: three in one folder, one in
        // another, and many in a third.
        const fs::path source = workspace / "Pad" / "Warm Blanket.zvp2";
        ASSERT_TRUE(fs::exists(source));
        std::vector<std::string> files = {"Retry/Bravo", "Retry/Charlie", "Retry/Xray", "Other/Yankee"};
        for (const std::string& name : kMany) files.push_back("Many/" + name);
        for (const std::string& file : files) {
            fs::create_directories((workspace / file).parent_path());
            fs::copy_file(source, workspace / (file + ".zvp2"));
        }
        ASSERT_FALSE(core->getMetadataStorage()->reindex(true, true, "").isError());
        ASSERT_NO_FATAL_FAILURE(openBrowserEditor(1));
        clickView(gui->getSection(0)->getOnOffButton(kLibButton));
        ASSERT_TRUE(pumpUntil([&] { return browser->isVisible(); }));
        core->getEventBus()->subscribe(EventIds::ShowMessageDialog, &boxes);
    }
    void TearDown() override {
        if (core) core->getEventBus()->unsubscribeAll(&boxes);
        closeEditor();
        mounts.undo();
        BrowserWindowRig::TearDown();
    }

    // A click on the preset's row: it is loaded.
    void load(const std::string& name) {
        ASSERT_NO_FATAL_FAILURE(clickPreset(name));
        ASSERT_TRUE(pumpUntil([&] { return loadedName() == name; })) << name << " not loaded: " << loadedName();
        idle(5);
    }
    std::string loadedName() { return core->getBank()->getWorkingPreset(-1)->getName(); }
    std::vector<std::string> selectedNames() {
        std::vector<std::string> names;
        for (const TableItem& row : browser->getPresetRows())
            if (row.isSelected) names.push_back(row.name);
        return names;
    }
    // DELETE pressed and its question answered Yes.
    void deleteAndAnswerYes() {
        ASSERT_NO_FATAL_FAILURE(press(PresetManager::kDeletePresetsTag));
        ASSERT_NO_FATAL_FAILURE(answerYes());
    }
    bool retryBoxShown() { return box->isVisible() && (box->getButtonMask() & DialogButtons::Retry) != 0; }
    // Retry clicked on the box; returns once the action ran (a box of its own again, or none).
    void retry() {
        ASSERT_TRUE(retryBoxShown());
        const int before = boxes.shown;
        clickView(box->getButton(2));  // Retry
        ASSERT_TRUE(pumpUntil([&] { return boxes.shown > before || !box->isVisible(); })) << "Retry did nothing";
        idle(10);
    }
    // The files left in the home trash, and what the index holds of a user folder.
    std::vector<std::string> trashed() { return fileNames(scope.dataHome() / "Trash" / "files"); }
    std::string listed(const std::string& folder, const std::string& name) { return presetId(folder, name); }

    Mounts mounts;
    BoxCounter boxes{kDeletePresetsDialog};
    const std::vector<std::string> kMany = {"Alfa Glass Keys", "Bravo Warm Strings", "Charlie Deep Bass", "Delta Soft Choir",
                                            "Echo Bright Lead", "Foxtrot Wide Pad", "Golf Dark Drone", "Hotel Brass Stab",
                                            "India Bell Pluck", "Juliett Noise Sweep", "Kilo Sub Bass", "Lima Slow Arp",
                                            "Mike Hollow Flute", "November Tape Keys", "Oscar Metal Hit", "Papa Rubber Bass"};
};

struct Loaded {
    const char* name;
    const char* folder;  // where the loaded preset lies
    const char* preset;
};

void PrintTo(const Loaded& loaded, std::ostream* out) { *out << loaded.name; }

class DeleteRetryWindow : public DeletePresetsWindow, public ::testing::WithParamInterface<Loaded> {};

// Bravo and Charlie selected, another preset loaded and not selected, Bravo's file held in place (a file
// mounted over it: no rename takes it, for root and an ordinary user alike). DELETE trashes Charlie and its
// box names Bravo alone; Retry while Bravo is held says the same and changes nothing; Retry once it is let
// go trashes Bravo and nothing else. The loaded preset is never touched.
TEST_P(DeleteRetryWindow, RetryActsOnThePresetsItsBoxNamesAndSaysAgainWhatStillFails) {
    const Loaded& loaded = GetParam();
    const fs::path bravo = workspace / "Retry/Bravo.zvp2", charlie = workspace / "Retry/Charlie.zvp2";
    const fs::path loadedFile = workspace / loaded.folder / (std::string(loaded.preset) + ".zvp2");
    const std::string bravoBytes = readFile(bravo), loadedBytes = readFile(loadedFile);
    if (std::string refused = mounts.readOnly(bravo); !refused.empty()) GTEST_SKIP() << refused;

    ASSERT_NO_FATAL_FAILURE(openFolder(loaded.folder, std::string(loaded.folder) == "Retry" ? 3 : 1));
    ASSERT_NO_FATAL_FAILURE(load(loaded.preset));
    if (std::string(loaded.folder) == "Retry") {
        ASSERT_NO_FATAL_FAILURE(controlClick(loaded.preset));  // loaded, no longer selected
    } else {
        ASSERT_NO_FATAL_FAILURE(openFolder("Retry", 3));
    }
    ASSERT_NO_FATAL_FAILURE(controlClick("Bravo"));
    ASSERT_NO_FATAL_FAILURE(controlClick("Charlie"));
    ASSERT_EQ(selectedNames(), (std::vector<std::string>{"Bravo", "Charlie"}));
    ASSERT_EQ(loadedName(), loaded.preset);

    // Charlie goes; the box names Bravo, with the cause.
    ASSERT_NO_FATAL_FAILURE(deleteAndAnswerYes());
    ASSERT_TRUE(pumpUntil([&] { return retryBoxShown(); })) << "no box; Bravo: " << listed("Retry", "Bravo");
    const std::string said = box->getMessage();
    EXPECT_EQ(said.rfind("Failed to delete preset 'Bravo'\n", 0), 0u) << said;
    EXPECT_NE(said.find(bravo.string()), std::string::npos) << "no cause: " << said;
    EXPECT_EQ(said.find("Charlie"), std::string::npos) << said;
    EXPECT_EQ(trashed(), std::vector<std::string>{"Charlie.zvp2"});
    EXPECT_FALSE(fs::exists(charlie));
    EXPECT_EQ(listed("Retry", "Charlie"), "<none>");
    idle(20);
    writePng(picture(), std::string("delete_retry_") + loaded.name + ".png");

    // Retry with Bravo still held: the same box, and nothing changed.
    ASSERT_NO_FATAL_FAILURE(retry());
    ASSERT_TRUE(retryBoxShown()) << "Retry said nothing, and Bravo is " << (fs::exists(bravo) ? "still there" : "gone");
    EXPECT_EQ(box->getMessage(), said);
    EXPECT_EQ(readFile(bravo), bravoBytes);
    EXPECT_NE(listed("Retry", "Bravo"), "<none>");
    EXPECT_EQ(readFile(loadedFile), loadedBytes);
    EXPECT_NE(listed(loaded.folder, loaded.preset), "<none>");
    EXPECT_EQ(trashed(), std::vector<std::string>{"Charlie.zvp2"});

    // Retry once Bravo is let go: Bravo goes, and nothing else.
    mounts.undo();
    ASSERT_NO_FATAL_FAILURE(retry());
    EXPECT_FALSE(box->isVisible()) << box->getMessage();
    EXPECT_EQ(trashed(), (std::vector<std::string>{"Bravo.zvp2", "Charlie.zvp2"}));
    EXPECT_EQ(readFile(scope.dataHome() / "Trash/files/Bravo.zvp2"), bravoBytes);
    EXPECT_EQ(trashedFrom(scope.dataHome() / "Trash", "Bravo.zvp2", "/"), bravo);
    EXPECT_EQ(listed("Retry", "Bravo"), "<none>");
    EXPECT_EQ(readFile(loadedFile), loadedBytes) << "the loaded preset was touched";
    EXPECT_NE(listed(loaded.folder, loaded.preset), "<none>") << "the loaded preset lost its row";
    EXPECT_EQ(loadedName(), loaded.preset);
    EXPECT_TRUE(pumpUntil([&] { return rowNamed("Bravo") < 0; })) << "the table still lists Bravo";
}

const Loaded kLoaded[] = {
    {"LoadedInTheSameFolder", "Retry", "Xray"},
    {"LoadedInAnotherFolder", "Other", "Yankee"},
};

INSTANTIATE_TEST_SUITE_P(Delete, DeleteRetryWindow, ::testing::ValuesIn(kLoaded),
                         [](const ::testing::TestParamInfo<Loaded>& info) { return std::string(info.param.name); });

// Many presets no trash takes (a memory file system over their folder): the box names them, gives the
// cause and says they were not deleted, each on lines of its own, as the box of one preset does; the list
// names as many as the box shows, then how many more.
TEST_F(DeletePresetsWindow, TheBoxOfManyPresetsKeepsItsLines) {
    const fs::path many = workspace / "Many", aside = scope.root() / "many-aside";
    fs::copy(many, aside, fs::copy_options::recursive);
    if (std::string refused = mounts.tmpfs(many); !refused.empty()) GTEST_SKIP() << refused;
    fs::copy(aside, many, fs::copy_options::recursive);
    const std::vector<std::string>& names = kMany;
    ASSERT_NO_FATAL_FAILURE(openFolder("Many", names.size()));
    ASSERT_NO_FATAL_FAILURE(load(names.front()));
    for (size_t i = 1; i < names.size(); ++i) ASSERT_NO_FATAL_FAILURE(controlClick(names[i]));
    ASSERT_NO_FATAL_FAILURE(deleteAndAnswerYes());
    ASSERT_TRUE(pumpUntil([&] { return retryBoxShown(); })) << "no box; " << names.front() << ": " << listed("Many", names.front());
    const std::string said = box->getMessage();
    EXPECT_EQ(said.rfind("Failed to delete 16 presets: 'Alfa Glass Keys', 'Bravo Warm Strings'", 0), 0u) << said;
    EXPECT_NE(said.find("\nThey were not deleted."), std::string::npos) << said;
    for (const std::string& name : names) EXPECT_NE(listed("Many", name), "<none>") << name;
    idle(20);
    writePng(picture(), "delete_many_box.png");
    clickView(box->getButton(1));  // Cancel
    ASSERT_TRUE(pumpUntil([&] { return !box->isVisible(); }));
}

// Many presets in a folder bound read-only into the home disk, DELETE, Yes: no rename reaches the home
// trash from there, and GIO gives up on each too. The action makes the home trash once for all of them,
// not once for each (and takes it away again, as nothing went into it); each preset keeps its file and
// row, and the box gives the cause.
TEST_F(DeletePresetsWindow, ADeleteOfManyPresetsNoTrashTakesMakesTheTrashOnce) {
    const fs::path many = workspace / "Many";
    if (std::string refused = mounts.readOnly(many); !refused.empty()) GTEST_SKIP() << refused;
    const std::vector<std::string>& names = kMany;
    ASSERT_NO_FATAL_FAILURE(openFolder("Many", names.size()));
    ASSERT_NO_FATAL_FAILURE(load(names.front()));
    for (size_t i = 1; i < names.size(); ++i) ASSERT_NO_FATAL_FAILURE(controlClick(names[i]));
    fs::create_directories(scope.dataHome());
    ASSERT_FALSE(fs::exists(scope.dataHome() / "Trash"));
    FolderWatch watch(scope.dataHome());
    ASSERT_EQ(watch.why(), "");

    ASSERT_NO_FATAL_FAILURE(deleteAndAnswerYes());
    ASSERT_TRUE(pumpUntil([&] { return retryBoxShown(); })) << "no box; " << names.front() << ": " << listed("Many", names.front());
    watch.read();
    ASSERT_FALSE(watch.overflowed());
    EXPECT_EQ(watch.made("Trash"), 1) << "the home trash was made again for every preset";
    EXPECT_EQ(watch.removed("Trash"), 1);
    EXPECT_FALSE(fs::exists(scope.dataHome() / "Trash")) << "a trash left with nothing in it";
    const std::string said = box->getMessage();
    EXPECT_NE(said.find((many / (names.front() + ".zvp2")).string()), std::string::npos) << "no cause: " << said;
    for (const std::string& name : names) {
        EXPECT_TRUE(fs::exists(many / (name + ".zvp2"))) << name;
        EXPECT_NE(listed("Many", name), "<none>") << name;
    }
    clickView(box->getButton(1));  // Cancel
    ASSERT_TRUE(pumpUntil([&] { return !box->isVisible(); }));
}

// Ten thousand presets no trash takes (their folder bound read-only), all selected, DELETE, Yes, at each
// scale: the box's text names the first of them, as many as the box shows, then how many more, and the
// label shows it whole (laid out once, no line left out), however many there are.
class DeleteThousandsWindow : public BrowserWindowRig, public ::testing::WithParamInterface<int32_t> {
protected:
    void TearDown() override {
        closeEditor();
        mounts.undo();
        BrowserWindowRig::TearDown();
    }
    Mounts mounts;
};

TEST_P(DeleteThousandsWindow, TheBoxNamesThePresetsItShowsAndHowManyMore) {
    constexpr int kCount = 10000;
    const fs::path source = workspace / "Pad" / "Warm Blanket.zvp2", folder = workspace / "Thousands";
    ASSERT_TRUE(fs::exists(source));
    fs::create_directories(folder);
    std::vector<std::string> names;
    for (int i = 0; i < kCount; ++i) {
        names.push_back("Preset " + std::to_string(10000 + i) + " of a bank");
        fs::create_hard_link(source, folder / (names.back() + ".zvp2"));
    }
    ASSERT_FALSE(core->getMetadataStorage()->reindex(true, true, "").isError());
    if (std::string refused = mounts.readOnly(folder); !refused.empty()) GTEST_SKIP() << refused;
    ASSERT_NO_FATAL_FAILURE(openBrowserEditor(GetParam()));
    clickView(gui->getSection(0)->getOnOffButton(kLibButton));
    ASSERT_TRUE(pumpUntil([&] { return browser->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(openFolder("Thousands", kCount));
    browser->getTableDelegate()->selectAll();
    idle(5);
    ASSERT_NO_FATAL_FAILURE(press(PresetManager::kDeletePresetsTag));
    ASSERT_NO_FATAL_FAILURE(answerYes());
    ASSERT_TRUE(pumpUntil([&] { return box->isVisible() && (box->getButtonMask() & DialogButtons::Retry) != 0; })) << "no box";

    const std::string said = box->getMessage();
    const std::string list = said.substr(0, said.find('\n'));
    const std::string head = "Failed to delete 10000 presets: ";
    ASSERT_EQ(list.rfind(head, 0), 0u) << list.substr(0, 200);
    // The names in the text are the first of the selection, in its order.
    size_t named = 0;
    for (size_t at = head.size(); at < list.size() && list[at] == '\'';) {
        const size_t end = list.find('\'', at + 1);
        ASSERT_NE(end, std::string::npos) << list.substr(0, 200);
        ASSERT_LT(named, names.size());
        EXPECT_EQ(list.substr(at + 1, end - at - 1), names[named]);
        ++named;
        at = list.compare(end + 1, 2, ", ") == 0 ? end + 3 : end + 1;
    }
    EXPECT_GT(named, 0u);
    const std::string more = " \u2026 and " + std::to_string(kCount - int(named)) + " more.";
    EXPECT_TRUE(list.size() >= more.size() && list.compare(list.size() - more.size(), more.size(), more) == 0)
        << "not '" << more << "' after the " << named << " names: " << list.substr(0, 300) << " ... "
        << list.substr(list.size() - std::min<size_t>(list.size(), 80));
    EXPECT_NE(said.find(folder.string()), std::string::npos) << "no cause";
    EXPECT_EQ(said.substr(said.rfind('\n')), "\nThey were not deleted.");
    CTextLabel* message = box->getMessageLabel();
    // As many as the box shows: with one name more the text would not be shown whole.
    {
        std::string oneMore = head;
        for (size_t i = 0; i <= named && i < names.size(); ++i) oneMore += (i ? ", '" : "'") + names[i] + "'";
        if (named + 1 < names.size()) oneMore += " \u2026 and " + std::to_string(kCount - int(named) - 1) + " more.";
        oneMore += said.substr(said.find('\n'));
        EXPECT_FALSE(message->fitsWhole(oneMore)) << "the box names " << named << " presets and shows one more whole";
    }
    // Drawn whole: the message's label lays its text out once and finds it fits.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(message->getViewSize().right) + 1,
                                                          int(message->getViewSize().bottom) + 1);
    cairo_t* cr = cairo_create(surface);
    const uint64_t before = CTextLabel::wrapLayouts();
    {
        CDrawContext context(cr);
        message->draw(&context);
    }
    EXPECT_EQ(CTextLabel::wrapLayouts() - before, 1u) << "the label cut the text: lines left out";
    // Every line within the box: the text laid out in the label's font, broken at its width, is no taller
    // than the label, and no line holds more characters than the label is pixels wide (a glyph takes one
    // at least), as a list run on in one line off the box does.
    const CRect area = message->getViewSize();
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, message->getFont()->resolvedFamily().c_str());
    pango_font_description_set_absolute_size(font, message->getFont()->getSize() * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_width(layout, int(area.getWidth() * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_text(layout, said.c_str(), int(said.size()));
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    EXPECT_LE(height, area.getHeight());
    for (GSList* line = pango_layout_get_lines_readonly(layout); line; line = line->next)
        EXPECT_LE(static_cast<PangoLayoutLine*>(line->data)->length, area.getWidth()) << "a line runs off the box";
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    idle(20);
    writePng(picture(), "delete_thousands_scale" + std::to_string(GetParam()) + ".png");
    clickView(box->getButton(1));  // Cancel
    ASSERT_TRUE(pumpUntil([&] { return !box->isVisible(); }));
    EXPECT_NE(presetId("Thousands", names.back()), "<none>");
}

INSTANTIATE_TEST_SUITE_P(Scales, DeleteThousandsWindow, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int32_t>& info) { return "Scale" + std::to_string(info.param); });

// Presets no trash takes (the home trash's place a file) whose whole list is shorter than all names but one
// and "… and 1 more." (names of words, and a last one of a letter), as many (one more than a power of two)
// and as long as it takes for the whole list to fit this box and that one not: DELETE's box names them all.
TEST_F(DeletePresetsWindow, TheBoxNamesAllPresetsWhereTheWholeListFitsAndAShorterOneWouldNot) {
    const std::string cause = "Cannot create the trash folder " + (scope.dataHome() / "Trash/files").string() + ": Not a directory";
    const auto told = [&](const std::vector<std::string>& names, bool allButOne) {
        std::string list;
        for (size_t i = 0; i + (allButOne ? 1 : 0) < names.size(); ++i) list += (i ? ", '" : "'") + names[i] + "'";
        if (allButOne) list += " \u2026 and 1 more.";
        return "Failed to delete " + std::to_string(names.size()) + " presets: " + list + "\n" + cause + "\nThey were not deleted.";
    };
    const std::string words = "Xxslow evening strings over the warm tape";  // the first two letters give each name its place in the table
    // The box shown once (DELETE of one preset, Cancel): its label has the font and size it shows text in.
    writeFile(scope.dataHome() / "Trash", "not a folder");
    ASSERT_NO_FATAL_FAILURE(openFolder("Retry", 3));
    ASSERT_NO_FATAL_FAILURE(load("Xray"));
    ASSERT_NO_FATAL_FAILURE(deleteAndAnswerYes());
    ASSERT_TRUE(pumpUntil([&] { return retryBoxShown(); })) << "no box: " << box->getMessage();
    clickView(box->getButton(1));  // Cancel
    ASSERT_TRUE(pumpUntil([&] { return !box->isVisible(); }));
    CTextLabel* label = box->getMessageLabel();
    std::vector<std::string> names;
    // So many that a search by doubling from one name asks about all but one of them: 3, 5, 9 or 17.
    for (size_t count = 2; count <= 32 && names.empty(); count *= 2)
        for (size_t length = 3; length <= 24 && names.empty(); ++length) {
            if (words[length - 1] == ' ') continue;
            // The first name grown a letter at a time moves the list's last line by a letter at a time.
            // (The library lists a name of 24 characters at most.)
            for (size_t longer = 0; length + longer <= 24 && names.empty(); ++longer) {
                std::vector<std::string> all;
                for (size_t i = 0; i < count; ++i)
                    all.push_back(std::string{char('A' + i / 26), char('a' + i % 26)} + words.substr(2, length - 2) +
                                  (i == 0 ? std::string(longer, 'x') : std::string()));
                all.push_back("Zz");
                if (label->fitsWhole(told(all, false)) && !label->fitsWhole(told(all, true))) names = all;
            }
        }
    ASSERT_FALSE(names.empty()) << "no list of such names fits whole where all but one and how many more does not";
    const fs::path folder = workspace / "Listed";
    fs::create_directories(folder);
    for (const std::string& name : names) fs::copy_file(workspace / "Retry/Xray.zvp2", folder / (name + ".zvp2"));
    ASSERT_NO_FATAL_FAILURE(rescan());
    ASSERT_NO_FATAL_FAILURE(openFolder("Listed", names.size()));
    ASSERT_EQ(browser->getPresetRows().front().name, names[0]);
    browser->getTableDelegate()->selectAll();
    idle(5);
    ASSERT_NO_FATAL_FAILURE(deleteAndAnswerYes());
    ASSERT_TRUE(pumpUntil([&] { return retryBoxShown(); })) << "no box: " << box->getMessage();
    EXPECT_EQ(box->getMessage(), told(names, false));
    idle(20);
    writePng(picture(), "delete_all_named.png");
    clickView(box->getButton(1));  // Cancel
    ASSERT_TRUE(pumpUntil([&] { return !box->isVisible(); }));
    for (const std::string& name : names) EXPECT_NE(listed("Listed", name), "<none>") << name;
}

// A home trash that takes no preset, as each way of it lays the trash out: DELETE's box names the preset
// and, on a line of its own, what was refused and the system's cause; the preset stays, file and row.
class DeleteIntoATrashThatTakesNothing;
struct TrashThatTakesNothing {
    const char* name;
    std::string (DeleteIntoATrashThatTakesNothing::*layOut)();  // empty, or why not here
    const char* folder;                                          // the preset's,
    size_t presets;                                              // listing as many
    const char* preset;
    const char* refused;  // the box's line: what was refused, ...
    const char* where;    // ... below the data folder, ...
    const char* why;      // ... and the system's cause
    const char* picture;
};

void PrintTo(const TrashThatTakesNothing& trash, std::ostream* out) { *out << trash.name; }

class DeleteIntoATrashThatTakesNothing : public DeletePresetsWindow, public ::testing::WithParamInterface<TrashThatTakesNothing> {
public:
    // A file where the home trash would be: its folders cannot be made.
    std::string fileForTheTrash() {
        writeFile(scope.dataHome() / "Trash", "not a folder");
        return std::string();
    }
    // The data folder on a small disk filled to its last byte, holding the home trash's folders and the
    // preset's folder (bound into the workspace, where the index lists it): the preset lies on the trash's
    // disk, and the record of its trashing finds no room.
    std::string trashOnAFullDisk() {
        const fs::path data = scope.dataHome(), folder = workspace / "Other";
        fs::create_directories(data / "Trash/files");
        fs::create_directories(data / "Trash/info");
        fs::copy(folder, data / "Other", fs::copy_options::recursive);
        if (std::string refused = mounts.fullDisk(data, scope.root() / "data-aside"); !refused.empty()) return refused;
        return mounts.bind(data / "Other", folder);
    }
};

TEST_P(DeleteIntoATrashThatTakesNothing, TheBoxSaysWhyAndThePresetStays) {
    const TrashThatTakesNothing& trash = GetParam();
    if (std::string refused = (this->*trash.layOut)(); !refused.empty()) GTEST_SKIP() << refused;
    ASSERT_NO_FATAL_FAILURE(openFolder(trash.folder, trash.presets));
    ASSERT_NO_FATAL_FAILURE(load(trash.preset));
    ASSERT_NO_FATAL_FAILURE(deleteAndAnswerYes());
    ASSERT_TRUE(pumpUntil([&] { return retryBoxShown(); })) << "no box: " << box->getMessage();
    EXPECT_EQ(box->getMessage(), "Failed to delete preset '" + std::string(trash.preset) + "'\n" + trash.refused +
                                     (scope.dataHome() / trash.where).string() + ": " + trash.why + "\nThe preset was not deleted.");
    const fs::path file = workspace / trash.folder / (std::string(trash.preset) + ".zvp2");
    EXPECT_TRUE(fs::exists(file));
    EXPECT_NE(listed(trash.folder, trash.preset), "<none>");
    idle(20);
    writePng(picture(), trash.picture);
    clickView(box->getButton(1));  // Cancel
    ASSERT_TRUE(pumpUntil([&] { return !box->isVisible(); }));
    EXPECT_TRUE(fs::exists(file));
}

const TrashThatTakesNothing kTrashesThatTakeNothing[] = {
    {"AFileWhereItsFolderWouldBe", &DeleteIntoATrashThatTakesNothing::fileForTheTrash, "Retry", 3, "Xray",
     "Cannot create the trash folder ", "Trash/files", "Not a directory", "delete_no_trash_folder.png"},
    {"OnAFullDisk", &DeleteIntoATrashThatTakesNothing::trashOnAFullDisk, "Other", 1, "Yankee",
     "Cannot write the trash record ", "Trash/info/Yankee.zvp2.trashinfo", "No space left on device", "delete_trash_full_disk.png"},
};

INSTANTIATE_TEST_SUITE_P(Trash, DeleteIntoATrashThatTakesNothing, ::testing::ValuesIn(kTrashesThatTakeNothing),
                         [](const ::testing::TestParamInfo<TrashThatTakesNothing>& info) { return std::string(info.param.name); });

// A preset file that is a symbolic link to a file outside the workspace: DELETE moves the link itself to
// the trash, and the file it points to stays as it was; the index lets the row go and a rescan does not
// list it again.
TEST_F(DeletePresetsWindow, APresetThatIsALinkGoesToTheTrashAsTheLinkItself) {
    const fs::path target = scope.root() / "elsewhere" / "Kept.zvp2";
    fs::create_directories(target.parent_path());
    fs::copy_file(workspace / "Retry/Xray.zvp2", target);
    const std::string bytes = readFile(target);
    const fs::path link = workspace / "Retry/Linked.zvp2";
    fs::create_symlink(target, link);
    ASSERT_FALSE(core->getMetadataStorage()->reindex(true, true, "").isError());
    ASSERT_NE(listed("Retry", "Linked"), "<none>") << "the library lists no link";

    ASSERT_NO_FATAL_FAILURE(openFolder("Retry", 4));
    ASSERT_NO_FATAL_FAILURE(load("Linked"));
    ASSERT_NO_FATAL_FAILURE(deleteAndAnswerYes());
    const bool answered = pumpUntil([&] { return retryBoxShown() || listed("Retry", "Linked") == "<none>"; });
    if (!answered) writePng(picture(), "delete_link_unanswered.png");
    ASSERT_TRUE(answered) << "DELETE neither let the row go nor said why; the box: '" << box->getMessage() << "'";
    ASSERT_FALSE(retryBoxShown()) << box->getMessage();
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the link stays in the folder";
    const fs::path inTrash = scope.dataHome() / "Trash/files/Linked.zvp2";
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(inTrash))) << "the trash holds no link";
    EXPECT_EQ(fs::read_symlink(inTrash), target);
    EXPECT_EQ(trashedFrom(scope.dataHome() / "Trash", "Linked.zvp2", "/"), link);
    EXPECT_EQ(readFile(target), bytes) << "the file it points to changed";
    EXPECT_TRUE(pumpUntil([&] { return rowNamed("Linked") < 0; })) << "the table still lists it";

    // RESCAN: files and index agree, the link does not come back.
    BoxCounter progress{RescanWorkspaceThread::kProgressDialog};
    core->getEventBus()->subscribe(EventIds::ShowMessageDialog, &progress);
    ASSERT_NO_FATAL_FAILURE(press(PresetManager::kRescanTag));
    RescanWorkspaceThread& rescan = browser->getOperations()->rescan();
    const bool rescanned = pumpUntil([&] {
        return progress.shown > 0 && !rescan.isRunning() && browser->getIdleQueue().size() == 0 && !box->isVisible();
    });
    core->getEventBus()->unsubscribeAll(&progress);
    ASSERT_TRUE(rescanned) << "RESCAN did not end: " << box->getMessage();
    EXPECT_EQ(listed("Retry", "Linked"), "<none>");
    ASSERT_NO_FATAL_FAILURE(openFolder("Retry", 3));
    EXPECT_LT(rowNamed("Linked"), 0);
    idle(20);
    writePng(picture(), "delete_link.png");
}

}  // namespace
}  // namespace zelvo::test
