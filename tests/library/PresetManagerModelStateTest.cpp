// The browser's part of the plug-in state: what the model writes under "preset_manager", how it comes
// back through the session state, and what it refuses to take back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "BrowserWorkspaceFixture.h"
#include "core/PresetEvents.h"
#include "library/PresetManagerModel.h"
#include "platform/kit/CompressedText.h"
#include "storage/FolderItem.h"

using zelvo::test::BrowserWorkspaceFixture;
using Json = nlohmann::ordered_json;

namespace {

// Most tests compare the model with rows and folders read from a real index of three presets in
// two folders. Expected ids are looked up by preset name and never written as fixed numbers.
class PresetManagerModelStateTest : public ::testing::Test, public BrowserWorkspaceFixture {
protected:
    void SetUp() override {
        writePreset("Leads/Lead A.zvp2", "Jane", 0.25f);
        writePreset("Leads/Lead B.zvp2", "Max", 0.5f);
        writePreset("Pads/Pad C.zvp2", "Jane", 0.75f);
        index();
        chunk.setBank(bank.get());
        chunk.setConfig(&config);
        chunk.setMetadataStorage(&storage);
        // The model is given the chunk, which is how its part gets into the session state:
        // chunk.serialize() carries it under "preset_manager", and chunk.deserialize() hands it
        // back.
        model = std::make_unique<PresetManagerModel>(&bus, bank.get(), &config, &storage, &chunk);
    }

    // A failed lookup is reported with EXPECT because ASSERT cannot be used in a function that
    // returns a value. The test then goes on with a default folder.
    FolderItem folderOf(const std::string& presetName) {
        FolderItem folder;
        EXPECT_FALSE(storage.getFolderOfPreset(idOf(presetName), folder).isError());
        return folder;
    }
    TableItem rowOf(const std::string& name) {
        PresetRecord record;
        EXPECT_FALSE(storage.getPresetById(idOf(name), record).isError());
        return TableItem::fromPresetRecord(record, record.dirId, false);
    }
    // The whole session state as JSON, and back to the chunk's text form.
    Json serialized() {
        // The text is base64 over deflated JSON. If it cannot be decoded, the result is a null
        // Json, on which contains() is false, so the first test stops at its ASSERT and reads no
        // further.
        const char* text = nullptr;
        EXPECT_GT(chunk.serialize(&text), 0u);
        std::optional<std::string> json = kit::inflateFromBase64(text);
        EXPECT_TRUE(json.has_value());
        return json ? Json::parse(*json) : Json();
    }
    // The length passed on counts the terminating zero, hence the + 1. A result of 1 means that
    // the session state as a whole was accepted; the browser's part may still have been ignored,
    // as with a state of another workspace.
    bool restore(const Json& state) {
        const std::string text = kit::deflateToBase64(state.dump());
        return chunk.deserialize(text.c_str(), text.size() + 1) == 1;
    }
    // Goes straight to the model, without the chunk, its compression or its workspace check.
    void restoreObject(const std::string& json) { model->restoreState(json); }

    // Fills every saved field of the model with something other than its default.
    void selectEverything() {
        model->filterText = "lead";
        model->favoritesOnly = true;
        model->selectedFolder = BrowserFolder::fromFolderItem(folderOf("Lead A"), false);
        model->leftViewIndex = 2;
        model->fromHistory = true;
        model->showHistory = true;
        // The rows are deliberately not in alphabetical order, so a restore that sorted them would
        // be noticed. Index 1 is Lead B, the same row as selectedPreset below.
        model->browseList = {rowOf("Pad C"), rowOf("Lead B"), rowOf("Lead A")};
        model->browseIndex = 1;
        model->selectedPreset = rowOf("Lead B");
        // Slot 0 gets an item but no folder, while slot 1 gets both. That way one round trip
        // covers a folder left at its default type of -1 as well as a filled one.
        model->metadataSelection[0].item.id = 7;
        model->metadataSelection[0].item.kind = 1;
        model->metadataSelection[0].item.value = "Jane";
        model->metadataSelection[1].item.id = 3;
        model->metadataSelection[1].item.kind = 0;
        model->metadataSelection[1].item.value = "Lead";
        model->metadataSelection[1].folder.metadataId = 3;
        model->metadataSelection[1].folder.folderId = folderOf("Lead A").id;
        model->metadataSelection[1].folder.type = 0;
        model->metadataSelection[1].folder.isFactory = true;
    }
    // Resets each field that selectEverything() sets, so what the checks find after a restore can
    // only come from the saved state. A newly saved field belongs in both methods.
    void forgetEverything() {
        model->filterText.clear();
        model->favoritesOnly = false;
        model->selectedFolder = BrowserFolder();
        model->leftViewIndex = 0;
        model->fromHistory = model->showHistory = false;
        model->browseList.clear();
        model->browseIndex = -1;
        model->selectedPreset = TableItem();
        model->metadataSelection = {};
    }

    std::unique_ptr<PresetManagerModel> model;
};

// An ordered_json iterates in insertion order, so comparing these lists checks the order of the
// members too.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

TEST_F(PresetManagerModelStateTest, SelectionFiltersAndBrowseListTravelWithThePlugInState) {
    selectEverything();
    const Json state = serialized();
    ASSERT_TRUE(state.contains("preset_manager"));
    const Json& saved = state["preset_manager"];
    EXPECT_EQ(keysOf(saved), (std::vector<std::string>{"filter", "fav_only", "sel_folder", "from_history", "show_history",
                                                       "sel_preset", "metadata", "presets"}));
    // leftViewIndex and browseIndex have no key of their own at the top level; they travel as the
    // "index" members of sel_folder and sel_preset.
    EXPECT_EQ(keysOf(saved["sel_folder"]), (std::vector<std::string>{"id", "label", "index"}));
    EXPECT_EQ(saved["sel_folder"]["label"], "Leads");  // the name, without a count
    EXPECT_EQ(keysOf(saved["sel_preset"]), (std::vector<std::string>{"index", "id", "type", "name", "dir_id"}));
    ASSERT_EQ(saved["metadata"].size(), 2u);
    EXPECT_EQ(keysOf(saved["metadata"][1]), (std::vector<std::string>{"m_id", "m_type", "m_name", "md_id", "md_dir_id",
                                                                       "md_type", "md_is_factory"}));
    // Only ids are saved for the browse list. The names checked after the restore are therefore
    // read from the database again.
    EXPECT_EQ(saved["presets"], Json({idOf("Pad C"), idOf("Lead B"), idOf("Lead A")}));

    forgetEverything();
    ASSERT_TRUE(restore(state));
    EXPECT_EQ(model->filterText, "lead");
    EXPECT_TRUE(model->favoritesOnly);
    EXPECT_EQ(model->selectedFolder.id, folderOf("Lead A").id);
    EXPECT_EQ(model->selectedFolder.name, "Leads");
    EXPECT_EQ(model->leftViewIndex, 2);
    EXPECT_TRUE(model->fromHistory);
    EXPECT_TRUE(model->showHistory);
    EXPECT_EQ(model->browseIndex, 1);
    EXPECT_EQ(model->selectedPreset.id, idOf("Lead B"));
    EXPECT_EQ(model->selectedPreset.name, "Lead B");
    EXPECT_EQ(model->selectedPreset.dirId, folderOf("Lead B").id);
    EXPECT_FALSE(model->selectedPreset.isLoaded);
    ASSERT_EQ(model->browseList.size(), 3u);
    EXPECT_EQ(model->browseList[0].name, "Pad C");
    EXPECT_EQ(model->browseList[1].name, "Lead B");
    EXPECT_EQ(model->browseList[2].name, "Lead A");
    EXPECT_EQ(model->metadataSelection[0].item.value, "Jane");
    EXPECT_EQ(model->metadataSelection[0].item.kind, 1);
    EXPECT_EQ(model->metadataSelection[0].folder.type, -1);
    EXPECT_EQ(model->metadataSelection[1].item.id, 3);
    EXPECT_EQ(model->metadataSelection[1].folder.folderId, folderOf("Lead A").id);
    EXPECT_TRUE(model->metadataSelection[1].folder.isFactory);

    // A program change after the restore walks the restored list.
    SwitchPresetEvent next(2, 0, false, true, false);
    // Kind 2 steps to the next row: the restored index 1 becomes 2, the last of the three rows,
    // which is Lead A.
    bus.publish(&next);
    EXPECT_EQ(model->browseIndex, 2);
    EXPECT_EQ(model->selectedPreset.name, "Lead A");
}

TEST_F(PresetManagerModelStateTest, StateOfAnotherWorkspaceIsIgnored) {
    selectEverything();
    Json state = serialized();
    forgetEverything();
    model->filterText = "kept";
    // The state itself stays valid and restore() still succeeds. Only the browser's part is
    // skipped, because its ids would mean other rows in another workspace's database.
    state["uuid"] = "another-workspace";
    ASSERT_TRUE(restore(state));
    EXPECT_EQ(model->filterText, "kept");
    EXPECT_TRUE(model->browseList.empty());
    EXPECT_EQ(model->selectedFolder.id, -1);
}

TEST_F(PresetManagerModelStateTest, BrowseListIsCappedAndOnlyExistingRowsReturn) {
    // An empty list writes no ids, and restoring such a state empties the list.
    Json saved = Json::parse(model->saveState());
    EXPECT_FALSE(saved.contains("presets"));
    // Puts a row in the list first, so that finding it empty afterwards proves that a state
    // without "presets" clears it.
    model->browseList = {rowOf("Pad C")};
    model->restoreState(saved.dump());
    EXPECT_TRUE(model->browseList.empty());

    model->browseList.assign(200, rowOf("Lead A"));
    // The ids run from 1000 to 1199 and need no rows, since saving does not look them up. The
    // first 128 are kept, so the last one saved, at position 127, is 1127.
    for (int32_t i = 0; i < 200; ++i) model->browseList[std::size_t(i)].id = i + 1000;
    saved = Json::parse(model->saveState());
    ASSERT_EQ(saved["presets"].size(), 128u);
    EXPECT_EQ(saved["presets"][127], 1127);

    // Ids without a row drop out; the saved order holds.
    restoreObject(Json({{"presets", {idOf("Lead B"), 99999, idOf("Pad C"), "x", idOf("Lead A")}}}).dump());
    // Five entries go in and three come back: 99999 has no row and "x" is not a number. Neither
    // one stops the entries after it from being read.
    ASSERT_EQ(model->browseList.size(), 3u);
    EXPECT_EQ(model->browseList[0].name, "Lead B");
    EXPECT_EQ(model->browseList[1].name, "Pad C");
    EXPECT_EQ(model->browseList[2].name, "Lead A");
}

TEST_F(PresetManagerModelStateTest, RenamedOrChangedRowsAreNotTakenBack) {
    const FolderItem leads = folderOf("Lead A");
    const TableItem leadB = rowOf("Lead B");
    // Pads and Pad C are selected beforehand and each case offers something from Leads, so a
    // selection that is still on Pads shows that the offer was refused.
    model->selectedFolder = BrowserFolder::fromFolderItem(folderOf("Pad C"), false);
    model->selectedPreset = rowOf("Pad C");
    struct Case {
        const char* what;
        // A null Json means that the key is left out of the state altogether.
        Json folder, preset;
    };
    // Each of the first six cases differs from the index in one respect only, so a restore that
    // skipped that one comparison would accept it.
    const Case cases[] = {
        {"folder renamed since", {{"id", leads.id}, {"label", "Old Leads"}}, Json()},
        {"folder name in another case", {{"id", leads.id}, {"label", "leads"}}, Json()},
        {"folder gone", {{"id", 99999}, {"label", "Leads"}}, Json()},
        {"preset renamed since", Json(), {{"id", leadB.id}, {"type", leadB.type}, {"name", "Lead X"}, {"dir_id", leadB.dirId}}},
        {"preset moved", Json(), {{"id", leadB.id}, {"type", leadB.type}, {"name", "Lead B"}, {"dir_id", leadB.dirId + 100}}},
        {"preset of another type", Json(), {{"id", leadB.id}, {"type", leadB.type + 1}, {"name", "Lead B"}, {"dir_id", leadB.dirId}}},
        {"members of the wrong type", {{"id", "1"}, {"label", 5}}, {{"id", true}, {"name", "Lead B"}}},
    };
    for (const Case& c : cases) {
        Json state = Json::object();
        if (!c.folder.is_null()) state["sel_folder"] = c.folder;
        if (!c.preset.is_null()) state["sel_preset"] = c.preset;
        model->restoreState(state.dump());
        // Both selections are checked in every case. A state without sel_folder or sel_preset also
        // leaves the current one in place, unlike the members below that fall back to a default.
        EXPECT_EQ(model->selectedFolder.name, "Pads") << c.what;
        EXPECT_EQ(model->selectedPreset.name, "Pad C") << c.what;
    }

    // Missing members take their defaults; metadata is restored as written, without a database check.
    model->leftViewIndex = 3;
    model->showHistory = true;
    model->metadataSelection[0].folder.isFactory = true;
    // The entries fill the slots in order. The first has no md_is_factory, so the true set just
    // above must drop to false, and its missing m_type becomes -1.
    model->restoreState(R"({"metadata":[{"m_id":4,"m_name":"Nobody"},{"md_is_factory":true}]})");
    EXPECT_EQ(model->leftViewIndex, 0);
    EXPECT_FALSE(model->showHistory);
    EXPECT_EQ(model->browseIndex, -1);
    EXPECT_EQ(model->metadataSelection[0].item.id, 4);
    EXPECT_EQ(model->metadataSelection[0].item.value, "Nobody");
    EXPECT_EQ(model->metadataSelection[0].item.kind, -1);
    EXPECT_FALSE(model->metadataSelection[0].folder.isFactory);
    EXPECT_TRUE(model->metadataSelection[1].folder.isFactory);

    // Text that is not a JSON object changes nothing.
    model->filterText = "kept";
    model->restoreState("not json");
    // This text is valid JSON but an array, so it gets past the parser and has to be refused by
    // its type.
    model->restoreState("[1,2]");
    EXPECT_EQ(model->filterText, "kept");
}

}  // namespace
