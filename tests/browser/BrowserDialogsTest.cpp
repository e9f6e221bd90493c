// The quick-save panel and the preset info dialog on an offscreen editor frame over a temporary
// workspace: what they show, what they refuse and what they write.
#include <gtest/gtest.h>

#include <cairo.h>

#include <array>
#include <filesystem>

#include "../editor/DialogTestRig.h"
#include "../library/BrowserWorkspaceFixture.h"
#include "browser/EditPresetInfoSectionDialog.h"
#include "browser/QuickPresetSaveDialog.h"
#include "library/IdleWorkerBase.h"
#include "library/PresetManagerModel.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/CTextLabel.h"
#include "platform/kit/Base64.h"
#include "storage/FolderItem.h"
#include "tools/imagegen/LibraryImages.h"
#include "support/BusyOnNthRead.h"
#include "support/TestMounts.h"
#include "support/TestProcess.h"

using zelvo::test::BrowserWorkspaceFixture;
using zelvo::test::BusyOnNthRead;
using zelvo::test::readFile;
namespace fs = std::filesystem;

namespace {

// Where the top bar puts the quick-save panel at 100 %.
const CRect kQuickSaveRect(20, 20, 350, 244);

// Answers the dialogs' requests for bank, config, storage and model with the fixture's own
// objects. Both pointers are borrowed and set in SetUp; the first three getters dereference
// workspace without a check, so it must be set before a dialog asks for anything.
struct BrowserEffect : edtest::BusEffect {
    BrowserWorkspaceFixture* workspace = nullptr;
    PresetManagerModel* model = nullptr;
    Bank* getBank() override { return workspace->bank.get(); }
    Config* getConfig() override { return &workspace->config; }
    MetadataStorage* getMetadataStorage() override { return &workspace->storage; }
    PresetManagerModel* getPresetManagerModel() override { return model; }
};

// Writes a PNG of the size, with a comment chunk that pads it to about `bytes`.
std::string writePng(const fs::path& path, int width, int height, std::size_t padTo = 0) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.8, 0.2, 0.1);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string bytes;
    // Cairo hands over the encoded PNG in pieces; the closure pointer is the string they are
    // appended to, so the whole image is in memory before its size is compared with padTo.
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    cairo_surface_destroy(s);
    // Trailing bytes after IEND are ignored by readers: exact file sizes without another encoder.
    if (padTo > bytes.size()) bytes.append(padTo - bytes.size(), '\0');
    zelvo::test::writeFile(path, bytes);
    // The padded bytes go back to the caller, which compares them with what the dialog stored.
    return bytes;
}

// Joins the temporary workspace with an offscreen frame and an effect for the dialogs. Two buses
// are in play: the model is built on the fixture's bus, while the event log listens on the
// effect's, where the tests also publish the dialog events.
class BrowserDialogsTest : public ::testing::Test, public BrowserWorkspaceFixture {
protected:
    void SetUp() override {
        // The presets have to be on disk before index() runs, because the helpers below find them
        // by their rows in the index.
        writePreset("Leads/Lead.zvp2", "Jane");
        writePreset("Pads/Warm.zvp2", "Ann");
        index();
        model = std::make_unique<PresetManagerModel>(&bus, bank.get(), &config, &storage, &chunk);
        EXPECT_TRUE(LibraryImages::registerWithToolkit());
        effect.workspace = this;
        effect.model = model.get();
        effect.scale = 1.f;
        effect.theme = 0;
        // Returns the x and y it is given unchanged, so no theme rule shifts the layout under
        // test.
        effect.themedRule = [](int32_t, int32_t, double x, double y, int32_t) { return CPoint(x, y); };
        for (int32_t id : {905, 906, 907, 908, 910, 912})
            effect.giveBitmap(id, new CBitmap(CResourceDescription(BitmapIds::effectiveTheme(id, 0), BitmapIds::resourceId(id, 0, 1))));
        // The same 912 x 535 area is passed to the info dialog as its rectangle, so that dialog
        // covers the whole frame.
        frame = new CFrame(CRect(0, 0, 912, 535));
        log = std::make_unique<edtest::EventLog>(&effect.bus);
    }
    // Runs after the test has given up its own panel or dialog; what is left here is the frame's
    // reference and the log on the effect's bus.
    void TearDown() override {
        frame->forget();
        log.reset();
    }
    // Loads a preset as the browser would: the working preset carries its row id.
    void loadWorking(const std::string& name) {
        // A failed ASSERT leaves this helper but not the test that called it, so the test would go
        // on with the previous working preset.
        std::unique_ptr<Preset> preset = model->loadPresetById(idOf(name));
        ASSERT_TRUE(preset);
        bank->loadPreset(preset.get(), false);
        // Set by hand so that tests can tell the outcomes apart: a finished save clears the flag,
        // a refused one leaves it set.
        model->presetModified = true;
    }
    // Lists the preset names the index holds for a folder, not the files on disk. It walks the
    // folder rows with a stack: start from the roots, pop a row, collect its presets if its path
    // matches, then push its children. An unknown folder gives an empty list.
    std::vector<std::string> namesIn(const std::string& folder) {
        std::vector<FolderItem> pending;
        storage.getChildFolders(pending, false, -1);
        std::vector<PresetListItem> items;
        while (!pending.empty()) {
            // Copied before pop_back, which destroys the element; the row's id is still needed to
            // fetch its presets and children.
            FolderItem row = pending.back();
            pending.pop_back();
            // Compares the whole path and not the last name, so an empty string asks for presets
            // at the top of the workspace.
            if (row.path == folder) storage.getPresetsOfFolder(items, row.id, false, false, "");
            storage.getChildFolders(pending, false, row.id);
        }
        std::vector<std::string> names;
        for (const auto& item : items) names.push_back(item.name);
        // Sorted so that expectations don't depend on the order in which storage returns rows.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Works the button's value directly, without a mouse event, so it fires even where the mouse
    // is disabled; tests check getMouseEnabled separately. The button is touched again after
    // valueChanged, so the panel must survive its own closing, which the test's reference sees to.
    void press(CControl* button) {
        button->setValue(1.f);
        button->valueChanged();
        button->setValue(0.f);
    }
    void png(const std::string& name) {
        const fs::path at = zelvo::test::screenshotPath(name);
        EXPECT_TRUE(frame->renderToPng(at.string())) << at;
    }

    BrowserEffect effect;
    // Released with forget() in TearDown, not deleted.
    CFrame* frame = nullptr;
    // Declared after effect, whose bus it listens on, so it is also destroyed before it.
    std::unique_ptr<edtest::EventLog> log;
    std::unique_ptr<PresetManagerModel> model;
};

// The panel opens over the browser: it is painted opaque, and its buttons lie wholly inside it.
TEST_F(BrowserDialogsTest, QuickSavePanelIsOpaqueAndHoldsItsButtons) {
    // Magenta is far from the panel's colour, so a see-through spot would show up in the pixels
    // sampled below.
    frame->setBackgroundColor(CColor{255, 0, 255, 255});
    auto* panel = new QuickPresetSaveDialog(&effect, kQuickSaveRect, frame);
    loadWorking("Lead");
    panel->setPresetName("Lead");
    panel->setNotesVisible(true);
    panel->refreshTarget();
    // Button rectangles are relative to the panel, so the bounds start at 0,0 and not at the
    // panel's place in the frame.
    const CRect inside(0, 0, panel->getWidth(), panel->getHeight());
    for (CKickButton* b : {panel->getSaveButton(), panel->getCancelButton()}) {
        ASSERT_NE(b, nullptr);
        CRect r = b->getViewSize();
        // Clipping a rectangle to the bounds leaves it unchanged only if it was already inside.
        // The clip is done on a copy, so r keeps the original for comparison.
        EXPECT_EQ(CRect(r).bound(inside), r) << "a button is cut by the panel's edge";
    }
    CBitmap* shot = frame->renderToBitmap();
    // Samples 24,24 and 346,240, four pixels in from two opposite corners, and 180,90 inside the
    // panel.
    for (CPoint p : {CPoint(kQuickSaveRect.left + 4, kQuickSaveRect.top + 4), CPoint(kQuickSaveRect.right - 4, kQuickSaveRect.bottom - 4),
                     CPoint(kQuickSaveRect.left + 160, kQuickSaveRect.top + 70)}) {
        const CColor c = shot->getPixel(int(p.x), int(p.y));
        EXPECT_EQ((std::array<int, 3>{c.red, c.green, c.blue}), (std::array<int, 3>{28, 32, 38})) << p.x << "," << p.y;
    }
    shot->forget();
    png("quick_save_panel_full.png");
    panel->close();
    panel->forget();
}

TEST_F(BrowserDialogsTest, QuickSaveChecksNamesAndSavesIntoTheRightFolder) {
    auto* panel = new QuickPresetSaveDialog(&effect, kQuickSaveRect, frame);
    std::vector<IdleWorkerBase*> queued;
    // Workers are collected and not run, so the test can count what the save queued; it then has
    // to release them itself.
    panel->enqueueWorker = [&](IdleWorkerBase* w) { queued.push_back(w); };
    loadWorking("Lead");
    panel->setPresetName("Lead");
    panel->setNotes("");
    panel->setNotesVisible(true);
    panel->refreshTarget();
    EXPECT_EQ(frame->getModalView(), panel);
    EXPECT_TRUE(panel->getSaveButton()->getMouseEnabled());

    const struct {
        std::string name, message;
    } checks[] = {
        {"", "Preset name should contain at least 1 character"},
        {"a/b", "Preset name contains invalid character"},
        {std::string(25, 'x'), "Preset name is too long"},
        {"Lead", ""},  // keeping the name overwrites the file
        {"LEAD", "Preset 'LEAD' is already exists in target folder"},
        {"Bright Lead", ""},
    };
    // Each name is typed into the same open panel, and Save must be enabled exactly when the
    // message is empty. The order matters at the end: the last row's valid name stays in the field
    // and is the one saved below.
    for (const auto& c : checks) {
        panel->getNameField()->setText(c.name);
        panel->valueChanged(nullptr, panel->getNameField());
        EXPECT_EQ(panel->getMessageLabel()->getText(), c.message) << c.name;
        EXPECT_EQ(panel->getSaveButton()->getMouseEnabled(), c.message.empty()) << c.name;
    }
    png("quick_save_panel.png");
    panel->getNotesField()->setText("brighter");
    press(panel->getSaveButton());
    EXPECT_FALSE(panel->isOpen());
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_EQ(namesIn("Leads"), (std::vector<std::string>{"Bright Lead", "Lead"}));
    // Looks for the notes as plain text in the written file, which shows that the edited field was
    // saved and not the empty notes set at the start.
    EXPECT_NE(readFile(workspace / "Leads/Bright Lead.zvp2").find("brighter"), std::string::npos);
    EXPECT_FALSE(model->presetModified);
    // After the save the working preset stands for the new file, so a later quick save would start
    // from Bright Lead and not from Lead.
    EXPECT_EQ(bank->getWorkingPreset(-1)->getDatabaseId(), idOf("Bright Lead"));
    EXPECT_EQ(model->selectedPreset.name, "Bright Lead");
    ASSERT_EQ(queued.size(), 1u);
    for (IdleWorkerBase* w : queued) w->forget();
    panel->forget();
}

TEST_F(BrowserDialogsTest, QuickSaveOfAFactoryOrBankPresetGoesToTheUserLibrary) {
    auto* panel = new QuickPresetSaveDialog(&effect, kQuickSaveRect, frame);
    // Releases the worker at once without running it; this test looks at the files and the index
    // alone.
    panel->enqueueWorker = [](IdleWorkerBase* w) { w->forget(); };
    // The built-in init preset has no folder: it goes to the top of the workspace.
    bank->getWorkingPreset(-1)->setDatabaseId(-2);
    panel->setPresetName("Fresh");
    panel->refreshTarget();
    press(panel->getSaveButton());
    EXPECT_TRUE(fs::exists(workspace / "Fresh.zvp2"));
    EXPECT_EQ(namesIn(""), std::vector<std::string>{"Fresh"});

    // A legacy bank's entry: beside the bank, never inside its file name.
    ASSERT_TRUE(bank->saveLegacyBank((workspace / "Pads/Old.zvk").string()));
    // The bank was written behind the index's back; its entries have no rows to search for until
    // this runs.
    storage.reindex(true, true, "");
    std::vector<PresetListItem> found;
    storage.searchPresets(found, "init");
    ASSERT_FALSE(found.empty());
    // Switching the row id is enough: refreshTarget works out from it that the preset lives in a
    // bank, as isPresetInBank confirms below.
    bank->getWorkingPreset(-1)->setDatabaseId(found.front().id);
    panel->setPresetName("Beside");
    panel->refreshTarget();
    EXPECT_TRUE(panel->isPresetInBank());
    press(panel->getSaveButton());
    EXPECT_TRUE(fs::is_regular_file(workspace / "Pads/Old.zvk"));
    EXPECT_TRUE(fs::exists(workspace / "Pads/Beside.zvp2"));

    // A name taken in the target folder is refused as soon as the panel opens.
    loadWorking("Warm");
    // Warm comes from Pads, but the init id moves the target back to the top of the workspace.
    // Fresh was saved there earlier in this test, and FRESH differs from it in letter case alone.
    bank->getWorkingPreset(-1)->setDatabaseId(-2);
    bank->getWorkingPreset(-1)->setName("FRESH");
    panel->setPresetName("FRESH");
    panel->refreshTarget();
    EXPECT_EQ(panel->getMessageLabel()->getText(), "Preset 'FRESH' is already exists in target folder");
    EXPECT_FALSE(panel->getSaveButton()->getMouseEnabled());
    press(panel->getCancelButton());
    EXPECT_FALSE(panel->isOpen());
    panel->forget();
}

TEST_F(BrowserDialogsTest, QuickSaveWriteFailureKeepsThePanelOpenAndSaysSo) {
    auto* panel = new QuickPresetSaveDialog(&effect, kQuickSaveRect, frame);
    panel->enqueueWorker = [](IdleWorkerBase* w) { w->forget(); };
    loadWorking("Lead");
    // Something already has the name on disk: refused before anything is written.
    fs::create_directories(workspace / "Leads/Blocked.zvp2");
    panel->setPresetName("Lead");
    panel->refreshTarget();
    // The index has no row for Blocked, since the folder was made after indexing; the clash exists
    // on disk alone, and its message differs from the one for a name taken in the index.
    panel->getNameField()->setText("Blocked");
    press(panel->getSaveButton());
    EXPECT_TRUE(panel->isOpen());
    EXPECT_EQ(panel->getMessageLabel()->getText(), "Preset 'Blocked' is already exists");
    EXPECT_EQ(namesIn("Leads"), std::vector<std::string>{"Lead"});
    // The folder is gone (a file in its place): refused before anything is written, with the cause.
    fs::rename(workspace / "Leads", workspace / "Leads moved");
    // With a plain file at the folder's path, opening it as a directory fails with the system's
    // "Not a directory", which the message must pass on.
    zelvo::test::writeFile(workspace / "Leads", "a file where the folder was");
    panel->getNameField()->setText("Unwritable");
    press(panel->getSaveButton());
    fs::remove(workspace / "Leads");
    fs::rename(workspace / "Leads moved", workspace / "Leads");
    EXPECT_TRUE(panel->isOpen());
    EXPECT_EQ(panel->getMessageLabel()->getText(), "The folder 'Leads' cannot be opened: Not a directory.\nThe preset was not saved.");
    EXPECT_EQ(namesIn("Leads"), std::vector<std::string>{"Lead"});  // no row was added
    EXPECT_TRUE(model->presetModified);
    press(panel->getCancelButton());
    panel->forget();
}

// Another instance holds the index while the panel opens and saves a preset that has no folder of the
// workspace (the init preset): each statement run refused in turn. The panel says the lock and nothing
// is written, or the preset is saved whole, the loaded preset at its new place.
TEST_F(BrowserDialogsTest, QuickSaveUnderTheLockSavesWholeOrSaysTheLock) {
    const std::string locked = "Workspace is locked by another Zelvo. Please try later.";
    auto* panel = new QuickPresetSaveDialog(&effect, kQuickSaveRect, frame);
    panel->enqueueWorker = [](IdleWorkerBase* w) { w->forget(); };
    // Makes the working preset an unsaved init preset again, then opens the panel and saves with
    // the n-th statement run refused; 0 refuses none. Returns how many runs were counted, read
    // before the hook is disarmed.
    const auto saveAs = [&](const std::string& name, BusyOnNthRead& busy, int n) {
        bank->getWorkingPreset(-1)->setDatabaseId(-2);
        bank->getWorkingPreset(-1)->setLocationJson("");
        bank->getWorkingPreset(-1)->setName(name.c_str());
        model->presetModified = true;
        panel->setPresetName(name);
        busy.arm(n);
        panel->refreshTarget();
        // If opening the panel already met the lock, Save is disabled and must be left alone,
        // because press() would fire it regardless.
        if (panel->getSaveButton()->getMouseEnabled()) press(panel->getSaveButton());
        const int asked = busy.asked();
        busy.arm(0);
        return asked;
    };
    int runs = 0;
    {
        BusyOnNthRead busy;
        // A pass without refusals counts the runs, which sets the range of the loop below.
        runs = saveAs("Fresh", busy, 0);
    }
    ASSERT_TRUE(fs::exists(workspace / "Fresh.zvp2"));
    ASSERT_GT(runs, 0);
    int refused = 0;
    for (int n = 1; n <= runs; ++n) {
        SCOPED_TRACE("busy for run " + std::to_string(n) + " of " + std::to_string(runs));
        // A name of its own for each pass, such as "Fresh 3" for n = 3, so a preset saved in an
        // earlier pass cannot cause a name clash.
        const std::string name = "Fresh " + std::to_string(n);
        {
            // Scoped so that the hook is gone before idOf reads the index for the checks.
            BusyOnNthRead busy;
            saveAs(name, busy, n);
        }
        const std::string said = panel->getMessageLabel()->getText();
        const bool saved = fs::exists(workspace / (name + ".zvp2"));
        const int32_t row = idOf(name);
        // There are two permitted outcomes. With the lock named, there must be no file, no row
        // (-1) and the modified flag still set; otherwise file, row, working preset and selection
        // must agree. A half-done save fails in either branch.
        if (said.find(locked) != std::string::npos) {
            ++refused;
            EXPECT_TRUE(panel->isOpen());
            EXPECT_FALSE(saved);
            EXPECT_EQ(row, -1);
            EXPECT_TRUE(model->presetModified);
        } else {
            EXPECT_EQ(said, "");
            EXPECT_FALSE(panel->isOpen());
            EXPECT_TRUE(saved) << "neither saved nor the lock said";
            EXPECT_GE(row, 0);
            EXPECT_EQ(bank->getWorkingPreset(-1)->getDatabaseId(), row);
            const std::string place = bank->getWorkingPreset(-1)->getLocationJson();
            // The quotes are part of the search, so the location must hold the complete file name:
            // "Fresh 1.zvp2" does not match inside "Fresh 11.zvp2".
            EXPECT_NE(place.find("\"" + name + ".zvp2\""), std::string::npos) << place;
            EXPECT_EQ(model->selectedPreset.id, row);
        }
        if (panel->isOpen()) press(panel->getCancelButton());
    }
    // Without this the loop could pass with no refusal ever reaching the panel.
    EXPECT_GT(refused, 0);
    panel->forget();
}

// A write the disk refuses after every check passed: the panel says the write's cause, as SAVE does,
// whether the file was to be replaced or made.
TEST_F(BrowserDialogsTest, QuickSaveWriteFailureSaysTheWritesCause) {
    zelvo::test::Mounts mounts;
    // A non-empty result is the reason the full disk could not be set up. The test is skipped
    // before the panel exists, so nothing is left to release.
    if (std::string refused = mounts.fullDisk(workspace / "Leads", scope.root() / "leads-aside"); !refused.empty())
        GTEST_SKIP() << refused;
    auto* panel = new QuickPresetSaveDialog(&effect, kQuickSaveRect, frame);
    panel->enqueueWorker = [](IdleWorkerBase* w) { w->forget(); };
    // The loaded preset's own name replaces its file and the other name makes a new one; the
    // closing sentence of the message differs accordingly.
    const struct {
        const char* name;
        const char* after;
    } cases[] = {
        {"Lead", "The preset file was not changed."},
        {"Twenty Four Characters!", "The preset was not saved."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loadWorking("Lead");
        panel->setPresetName("Lead");
        panel->refreshTarget();
        panel->getNameField()->setText(c.name);
        panel->valueChanged(nullptr, panel->getNameField());
        press(panel->getSaveButton());
        EXPECT_TRUE(panel->isOpen());
        EXPECT_EQ(panel->getMessageLabel()->getText(),
                  std::string("Failed to save preset '") + c.name + "'\nNo space left on device. " + c.after);
        // The index must not gain a row for a file that could not be written.
        EXPECT_EQ(namesIn("Leads"), std::vector<std::string>{"Lead"});
        EXPECT_TRUE(model->presetModified);
        png(std::string("quick_save_full_disk_") + c.name + ".png");
        press(panel->getCancelButton());
    }
    panel->forget();
}

TEST_F(BrowserDialogsTest, InfoDialogShowsAndSendsFiveTags) {
    auto* dialog = new EditPresetInfoSectionDialog(&effect, 37, CRect(0, 0, 912, 535), frame, nullptr);
    frame->addView(dialog);
    // Keeps what the dialog sends when it closes. The metadata is copied out of the event during
    // the call; a null parameter, as sent on Cancel, leaves the earlier copy in place and sets got
    // to false.
    struct EndRecorder : IEventProcessor {
        void process(IEvent* e) override {
            auto* end = static_cast<EndEditPresetInfoEvent*>(e);
            accepted = end->accepted;
            got = end->getParam() != nullptr;
            if (got) metadata = *end->getParam();
        }
        bool accepted = false, got = false;
        PresetMetadata metadata;
    } ends;
    effect.bus.subscribe(EventIds::EndEditPresetInfo, &ends);

    PresetMetadata metadata;
    metadata.name = "Lead";
    metadata.author = "Jane";
    // The escaped bytes are the UTF-8 form of U+2028, the line separator; the dialog sends it back
    // as an ordinary newline.
    metadata.notes = "line one\xE2\x80\xA8line two";
    metadata.tags = {"Bass", "lead", "Dark", "mine", "yours", "sixth"};
    metadata.icon = "not an image";
    BeginEditPresetInfoEvent begin(&metadata, false);
    effect.bus.publish(&begin);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->getTitle(), "Edit preset \"Lead\" details");
    EXPECT_EQ(dialog->getMenu(EditPresetInfoSectionDialog::kTag1)->getCurrent()->getTitle(), "Bass");
    EXPECT_EQ(dialog->getMenu(EditPresetInfoSectionDialog::kTag2)->getCurrentIndex(), 0);  // other letter case
    EXPECT_EQ(dialog->getField(EditPresetInfoSectionDialog::kTag5)->getText(), "yours");
    EXPECT_TRUE(dialog->getIconText().empty());  // dropped: not an image
    png("preset_info_dialog.png");

    dialog->getField(EditPresetInfoSectionDialog::kVendor)->setText("Studio");
    press(dialog->getKickButton(EditPresetInfoSectionDialog::kOk));
    ASSERT_TRUE(ends.got);
    EXPECT_TRUE(ends.accepted);
    // The second tag matched no menu entry and comes back as an empty string, so the later tags
    // keep their positions; the sixth has no place in the dialog and is dropped.
    EXPECT_EQ(ends.metadata.tags, (std::vector<std::string>{"Bass", "", "Dark", "mine", "yours"}));
    EXPECT_EQ(ends.metadata.notes, "line one\nline two");
    EXPECT_EQ(ends.metadata.vendor, "Studio");
    EXPECT_FALSE(dialog->isVisible());

    // Several presets: empty fields; Cancel sends nothing.
    BeginEditPresetInfoEvent several(&metadata, true);
    effect.bus.publish(&several);
    EXPECT_EQ(dialog->getTitle(), "Only filed elements will be updated for selected presets");
    EXPECT_EQ(dialog->getField(EditPresetInfoSectionDialog::kAuthor)->getText(), "");
    press(dialog->getKickButton(EditPresetInfoSectionDialog::kCancel));
    // Both flags were true after OK, so finding them false proves that Cancel published an end
    // event of its own, without metadata.
    EXPECT_FALSE(ends.accepted);
    EXPECT_FALSE(ends.got);
    // The recorder lives on this test's stack while the bus belongs to the fixture; it must be
    // unsubscribed before it goes out of scope.
    effect.bus.unsubscribeAll(&ends);
    frame->removeView(dialog, true);
}

TEST_F(BrowserDialogsTest, InfoDialogIconLimits) {
    // Not added to the frame, unlike in the previous test, so the test releases it with forget()
    // at the end.
    auto* dialog = new EditPresetInfoSectionDialog(&effect, 37, CRect(0, 0, 912, 535), frame, nullptr);
    zelvo::test::TempDir dir;
    // Sits on both sides of the limits: 32768 bytes (32 x 1024) passes and 32769 does not; 200
    // pixels wide passes and 201 does not. A size of 0 leaves the PNG unpadded.
    const struct {
        const char* file;
        int width, height;
        std::size_t bytes;
        const char* error;  // null: accepted
    } cases[] = {
        {"exact.png", 200, 200, 32768, nullptr},
        {"large.png", 20, 20, 32769,
         "Error: File is too large. \nMaximum file size: 32 Kb      Maximum image size: 200x200 px \nFile format: PNG  "},
        {"wide.png", 201, 200, 0, "Error: Image size is incorrect: 201x200) px \n    Maximum image size: 200x200 px"},
        {"small.png", 16, 16, 0, nullptr},
    };
    for (const auto& c : cases) {
        const std::string bytes = writePng(dir / c.file, c.width, c.height, c.bytes);
        // A refused file must leave the icon from the last accepted one, so the state before the
        // import is kept for comparison.
        const std::string before = dialog->getIconText();
        // Cleared before the import so that the joined log holds this file's message and nothing
        // from earlier rows.
        log->lines.clear();
        EXPECT_EQ(dialog->importIconFile((dir / c.file).string()), c.error == nullptr) << c.file;
        if (c.error) {
            EXPECT_EQ(log->joined(), std::string("show 0 1 ") + c.error) << c.file;
            EXPECT_EQ(dialog->getIconText(), before);
        } else {
            EXPECT_EQ(dialog->getIconText(), kit::base64Encode(bytes)) << c.file;  // the file's own bytes
        }
    }
    zelvo::test::writeFile(dir / "fake.png", "not a png");
    log->lines.clear();
    // The extension is right but the content is plain text, so the refusal must come from reading
    // the file.
    EXPECT_FALSE(dialog->importIconFile((dir / "fake.png").string()));
    EXPECT_EQ(log->joined(), "show 0 1 Error: Image is not recognized as valid png image");

    // Removing asks first; Yes to the question empties the icon.
    MessageDialogCloseResultEvent yes(DialogResults::Yes, EditPresetInfoSectionDialog::kRemoveIconQuestion);
    // The answer is published directly, tagged with the question it belongs to. The icon from
    // small.png is still set at this point, so an empty text afterwards shows that the answer
    // removed it.
    effect.bus.publish(&yes);
    EXPECT_TRUE(dialog->getIconText().empty());
    dialog->forget();
}

}  // namespace
