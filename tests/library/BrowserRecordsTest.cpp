// Browser folder labels and action masks, metadata selections and record helpers.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/Config.h"
#include "core/PresetMetadata.h"
#include "library/BrowserFolder.h"
#include "library/BrowserRecords.h"
#include "library/MetadataSelection.h"
#include "storage/FolderItem.h"
#include "storage/Preset.h"
#include "support/TempDir.h"

namespace {

// Builds FolderItem records by hand and checks how the browser turns them into labels, names,
// action masks and workspace paths, then covers metadata selection keys, item ordering and the
// copy of preset fields into a PresetMetadata. The folder tests take their input from row(), which
// derives the path from the level: level 0 gives an empty path, any other level gives "Leads/"
// plus the name. Its default counts serve tests that do not look at the label. The last test also
// needs a saved configuration, because absolute paths are built from the workspace directory.
FolderItem row(const std::string& name, int32_t type, int32_t level, bool factory, int32_t presets = 3, int32_t favourites = 1) {
    FolderItem item;
    item.id = 7;
    item.name = name;
    item.type = type;
    item.level = level;
    item.isFactory = factory;
    item.path = level == 0 ? "" : "Leads/" + name;
    item.presetCount = presets;
    item.favoritePresetCount = favourites;
    return item;
}

TEST(BrowserFolder, CountLabels) {
    struct Case {
        int32_t presets;
        int32_t favourites;
        bool favouritesOnly;
        std::string label;
    };
    // The count is clamped at both ends: -5 shows as 0, and 9998 is the last exact number before
    // "9999+" takes over. The last two rows have the same counts and differ only in the flag,
    // which picks 2 or 40.
    const Case cases[] = {
        {-5, 0, false, "Pads (0)"},       {9998, 0, false, "Pads (9998)"}, {9999, 0, false, "Pads (9999+)"},
        {120000, 0, false, "Pads (9999+)"}, {40, 2, true, "Pads (2)"},       {40, 2, false, "Pads (40)"},
    };
    for (const auto& c : cases) {
        const BrowserFolder folder = BrowserFolder::fromFolderItem(row("Pads", 0, 1, false, c.presets, c.favourites), c.favouritesOnly);
        EXPECT_EQ(folder.label, c.label) << c.presets;
    }
}

TEST(BrowserFolder, InProgressLabelRestoresTheRecordedCountChoice) {
    // The folder must remember the favourites choice made here, since setInProgress receives only
    // the new flag. Counts of 12 and 4 differ so that the final label shows which one was kept.
    BrowserFolder folder = BrowserFolder::fromFolderItem(row("Pads", 0, 1, false, 12, 4), true);
    folder.setInProgress(true);
    EXPECT_EQ(folder.label, "Pads (in progress)");
    // A label set by hand makes a rebuild visible: relabelling would bring back "Pads (in
    // progress)".
    folder.label = "changed";
    folder.setInProgress(true);  // no change of flag: no relabel
    EXPECT_EQ(folder.label, "changed");
    folder.setInProgress(false);
    EXPECT_EQ(folder.label, "Pads (4)");
}

TEST(BrowserFolder, BanksAndActionMasks) {
    const BrowserFolder bank = BrowserFolder::fromFolderItem(row("Pads.zvk", 1, 1, false), false);
    EXPECT_EQ(bank.name, "Pads");
    EXPECT_TRUE(bank.isBank);
    EXPECT_EQ(bank.actions, 54u);
    // The bank extension is matched with its case, so ".ZVK" stays part of the name.
    EXPECT_EQ(BrowserFolder::fromFolderItem(row("Pads.ZVK", 1, 1, false), false).name, "Pads.ZVK");

    const BrowserFolder root = BrowserFolder::fromFolderItem(row("User", 0, 0, false), false);
    const BrowserFolder sub = BrowserFolder::fromFolderItem(row("Mono", 0, 2, false), false);
    const BrowserFolder factory = BrowserFolder::fromFolderItem(row("Mono", 0, 2, true), false);
    // In bits, root is 64+32+4+1 = 101, and the subfolder adds 16 and 2 to reach 119. The factory
    // folder keeps only 32+4 = 36, and the bank above has 32+16+4+2 = 54.
    EXPECT_EQ(root.actions, 101u);
    EXPECT_EQ(sub.actions, 119u);
    EXPECT_EQ(factory.actions, 36u);

    BrowserFolder nothingCopied;
    EXPECT_EQ(sub.actionMask(nothingCopied), 119u);
    // A copied folder adds bit 8, giving 127; the factory folder below does not gain it.
    EXPECT_EQ(sub.actionMask(root), 119u | 8u);
    EXPECT_EQ(factory.actionMask(root), 36u);
    // Works on a copy because sub is const. The flag clears the whole mask, even with a copied
    // folder at hand.
    BrowserFolder pending = sub;
    pending.setInProgress(true);
    EXPECT_EQ(pending.actionMask(root), 0u);
}

TEST(BrowserRecords, MetadataSelectionKeysAndOrdering) {
    MetadataSelection selection;
    EXPECT_EQ(selection.folder.type, -1);
    EXPECT_EQ(selection.item.id, -1);
    // Value and label differ on purpose: the key takes the value, the display text takes the label
    // with its count.
    selection.item.value = "Pad";
    selection.item.label = "Pad  (3)";
    EXPECT_EQ(selection.key(), "Pad:");
    EXPECT_EQ(selection.displayText(), "Pad  (3)");
    EXPECT_TRUE(selection.isExpandableRow());
    // With the folder filled in, its path follows the colon in the key and its label replaces the
    // item's.
    selection.folder.type = 0;
    selection.folder.path = "Leads/Mono";
    selection.folder.label = "Mono  (1)";
    EXPECT_EQ(selection.key(), "Pad:Leads/Mono");
    EXPECT_EQ(selection.displayText(), "Mono  (1)");
    EXPECT_FALSE(selection.isExpandableRow());

    // Plain byte order would put "Bright" before "bass", since capitals sort first.
    std::vector<MetadataItem> items(3);
    items[0].value = "bass";
    items[1].value = "Acid";
    items[2].value = "Bright";
    std::sort(items.begin(), items.end(), caseInsensitiveLess);
    EXPECT_EQ(items[0].value, "Acid");
    EXPECT_EQ(items[1].value, "bass");
    EXPECT_EQ(items[2].value, "Bright");
    // std::sort needs a strict ordering, so an item must not be less than itself.
    EXPECT_FALSE(caseInsensitiveLess(items[0], items[0]));
}

TEST(BrowserRecords, PresetMetadataIsFilledFromThePreset) {
    // Each text field gets a different value, so a mix-up between two fields would show.
    Preset preset;
    preset.setName("Glass");
    preset.setAuthor("Jane");
    preset.setVendor("Tovlin");
    preset.setNotes("soft");
    preset.setBank("Pads");
    preset.setIcon("iVBO");
    preset.setTags({"Pad", "Wide"});
    PresetMetadata metadata;
    fillPresetMetadata(metadata, preset);
    EXPECT_EQ(metadata.name, "Glass");
    EXPECT_EQ(metadata.author, "Jane");
    EXPECT_EQ(metadata.vendor, "Tovlin");
    EXPECT_EQ(metadata.notes, "soft");
    EXPECT_EQ(metadata.bank, "Pads");
    EXPECT_EQ(metadata.icon, "iVBO");
    EXPECT_EQ(metadata.tags, (std::vector<std::string>{"Pad", "Wide"}));
}

}  // namespace

namespace {

TEST(BrowserFolder, PathsInTheWorkspace) {
    zelvo::test::UserDataScope scope;
    Config config;
    // The trailing slash must not be doubled when a relative path is joined on.
    config.workspaceDir = "/data/ws/";
    config.save();
    BrowserFolder folder = BrowserFolder::fromFolderItem(row("Mono", 0, 2, false), false);  // "Leads/Mono"
    EXPECT_EQ(folder.absolutePath(config), "/data/ws/Leads/Mono");
    EXPECT_EQ(folder.folderPathInWorkspace(config), "/data/ws/Leads/Mono");
    EXPECT_EQ(folder.toWorkspacePath().getKey(), ":w:Leads/Mono");

    // A bank is a file, so its folder in the workspace is the parent, "Leads". A factory folder
    // falls back to the workspace root, returned with the configured trailing slash.
    BrowserFolder bank = BrowserFolder::fromFolderItem(row("Old.zvk", 1, 2, false), false);  // "Leads/Old.zvk"
    EXPECT_EQ(bank.folderPathInWorkspace(config), "/data/ws/Leads");
    BrowserFolder factory = BrowserFolder::fromFolderItem(row("Mono", 0, 2, true), false);
    EXPECT_EQ(factory.folderPathInWorkspace(config), "/data/ws/");
    EXPECT_EQ(factory.toWorkspacePath().getKey(), ":f:Leads/Mono");
}

}  // namespace
