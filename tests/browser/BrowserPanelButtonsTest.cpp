// The browser panel's buttons and information area: which buttons a selection, the modified flag and
// a folder allow, and how the loaded preset's details are shown.
#include <gtest/gtest.h>

#include "BrowserPanelRig.h"
#include "GatedStorage.h"
#include "browser/BrowserOperations.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CTextButton.h"
#include "platform/gui/CTextLabel.h"
#include "storage/Preset.h"

using zelvo::test::BrowserPanelRig;

namespace {

bool enabled(BrowserPanelRig& rig, int32_t tag) { return rig.panel->getKickButton(tag)->getMouseEnabled(); }

TEST(BrowserPanelButtons, SelectionAndModifiedFlagDecideThePresetButtons) {
    BrowserPanelRig rig({"Leads/Lead.zvp2", "Leads/Saw.zvp2"}, 1, {"Bass/Sub.zvp2"});
    using P = PresetManager;
    const struct {
        const char* folder;
        int32_t selected;
        bool modified;
        std::vector<int32_t> on;  // of create, save, rename, copy, paste, delete
    } cases[] = {
        {"Leads", 0, false, {P::kCreatePresetTag}},
        {"Leads", 1, false, {P::kCreatePresetTag, P::kRenamePresetTag, P::kCopyPresetsTag, P::kDeletePresetsTag}},
        {"Leads", 1, true, {P::kCreatePresetTag, P::kSavePresetTag}},
        {"Leads", 2, false, {P::kCreatePresetTag, P::kCopyPresetsTag, P::kDeletePresetsTag}},
        {"Bass", 1, false, {P::kCopyPresetsTag}},
        {"Bass", 1, true, {P::kCopyPresetsTag, P::kSavePresetTag}},
    };
    for (const auto& c : cases) {
        rig.selectFolder(c.folder);
        rig.model->presetModified = c.modified;
        PresetListSelectionChangeEvent selection(c.selected);
        rig.w.bus.publish(&selection);
        for (int32_t tag : {P::kCreatePresetTag, P::kSavePresetTag, P::kRenamePresetTag, P::kCopyPresetsTag,
                            P::kPastePresetsTag, P::kDeletePresetsTag}) {
            const bool expected = std::find(c.on.begin(), c.on.end(), tag) != c.on.end();
            EXPECT_EQ(enabled(rig, tag), expected) << c.folder << " " << c.selected << " " << c.modified << " tag " << tag;
        }
    }
    PresetListSelectionChangeEvent three(3);
    rig.w.bus.publish(&three);
    EXPECT_EQ(rig.panel->getNameButton()->getText(), "Selected 3 presets.");
}

TEST(BrowserPanelButtons, FolderMaskGovernsTheFolderButtons) {
    BrowserPanelRig rig({"Leads/Lead.zvp2"}, 1, {"Bass/Sub.zvp2"});
    using P = PresetManager;
    rig.selectFolder("Bass");  // factory: copy and export only
    for (int32_t tag = P::kCreateFolderTag; tag <= P::kImportTag; ++tag)
        EXPECT_EQ(enabled(rig, tag), tag == P::kCopyFolderTag || tag == P::kExportTag) << tag;
    EXPECT_TRUE(rig.panel->getOptionMenu(P::kExportMenuTag)->getMouseEnabled());
    EXPECT_FLOAT_EQ(rig.panel->getKickButton(P::kCreateFolderTag)->getAlphaValue(), 0.5f);
    // A copied factory folder may be pasted into a user folder only.
    rig.panel->copySelectedFolder();
    EXPECT_FALSE(enabled(rig, P::kPasteFolderTag));
    rig.selectFolder("Leads");
    EXPECT_TRUE(enabled(rig, P::kPasteFolderTag));
    EXPECT_TRUE(enabled(rig, P::kRenameFolderTag));
}

TEST(BrowserPanelButtons, InformationAreaCutsLongNamesAndRepeatsNoTag) {
    BrowserPanelRig rig({"Leads/Lead.zvp2"});
    const struct {
        std::string author, vendor, line;
    } cases[] = {
        {std::string(20, 'a'), std::string(20, 'v'), std::string(14, 'a') + ".. / " + std::string(14, 'v') + ".."},
        {std::string(30, 'a'), std::string(10, 'v'), std::string(14, 'a') + ".. / " + std::string(10, 'v') + ".."},
        {std::string(10, 'a'), std::string(30, 'v'), std::string(10, 'a') + " / " + std::string(14, 'v') + ".."},
        {std::string(20, 'a'), std::string(15, 'v'), std::string(20, 'a') + " / " + std::string(15, 'v')},
        {"", "Studio", "Studio"},
    };
    Preset preset;
    preset.setTags({"Pad", "pad", "", "Warm"});
    for (const auto& c : cases) {
        preset.setAuthor(c.author);
        preset.setVendor(c.vendor);
        rig.panel->showPresetInfo(&preset);
        EXPECT_EQ(rig.panel->getInfoLabel(0)->getText(), c.line) << c.author.size() << "+" << c.vendor.size();
    }
    EXPECT_EQ(rig.panel->getInfoLabel(2)->getText(), "Pad / Warm");
    rig.panel->showPresetInfo(static_cast<Preset*>(nullptr));
    EXPECT_EQ(rig.panel->getInfoLabel(0)->getText(), "");
    EXPECT_EQ(rig.panel->getNameButton()->getText(), "");
}

}  // namespace

namespace {

// The instance side with a database that a rescan can be caught in.
struct GatedCore : zelvo::test::PanelCore {
    zelvo::test::GatedStorage* gated = nullptr;
    MetadataStorage* getMetadataStorage() { return gated; }
};

TEST(BrowserPanelTeardown, ClosingTheEditorDuringARescanEndsIt) {
    static const bool ready = LibraryImages::registerWithToolkit();
    ASSERT_TRUE(ready);
    zelvo::test::BrowserWorkspaceFixture w;
    w.writePreset("Leads/Lead.zvp2", "Jane");
    w.index();
    zelvo::test::GatedStorage gated;
    gated.setWorkspace(w.bank.get(), w.workspace.string(), w.factory.string());
    w.writePreset("Leads/New.zvp2", "Jane");
    PresetManagerModel model(&w.bus, w.bank.get(), &w.config, &w.storage, &w.chunk);
    GatedCore core;
    core.w = &w;
    core.model = &model;
    core.gated = &gated;
    zelvo::test::PanelEditor editor;
    auto* effect = new EffectBaseImpl<GatedCore, zelvo::test::PanelEditor>(&core, &editor);
    auto* frame = new CFrame(CRect(0, 0, 900, 484));
    auto* panel = static_cast<PresetManager*>(PresetManager::make(effect, 34, -1, CRect(0, 0, 900, 484), frame, nullptr));
    frame->addView(panel);

    panel->rescanWorkspace();
    gated.waitUntilHalfWay();
    // The editor closes: the panel goes with its frame. A teardown that waited for the worker while
    // the worker waited for it would hang here.
    frame->forget();
    EXPECT_TRUE(gated.isAbortRequested());
    EXPECT_FALSE(gated.isOpen());
    std::vector<PresetListItem> found;
    w.storage.searchPresets(found, "New");
    EXPECT_TRUE(found.empty());  // rolled back
    delete effect;
}

}  // namespace
