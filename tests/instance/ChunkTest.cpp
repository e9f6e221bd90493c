// The state text's restore rules, on states written by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/kit/Base64.h"
#include "platform/kit/Deflate.h"
#include "storage/Bank.h"
#include "storage/Chunk.h"
#include "storage/Preset.h"

namespace {

// Packs a state the way deserialize reads it: JSON text, raw deflate, base64, then a closing NUL
// that counts in the size handed over.
std::string encode(const nlohmann::ordered_json& state) {
    std::string text = kit::base64Encode(kit::deflateRaw(state.dump()));
    text.push_back('\0');
    return text;
}

// Each test gets a fresh bank and chunk, but restores within one test build on each other. The
// bank is declared before the chunk, so it is destroyed after the chunk that holds its address.
class ChunkTest : public ::testing::Test {
protected:
    Bank bank;
    Chunk chunk;
    ChunkTest() {
        bank.initPresets();
        chunk.setBank(&bank);
    }
    int restore(const nlohmann::ordered_json& state) {
        std::string bytes = encode(state);
        return chunk.deserialize(bytes.data(), bytes.size());
    }
};

TEST_F(ChunkTest, SettingsOutOfRangeOrMissingRestoreAsDefaults) {
    struct Case {
        nlohmann::ordered_json state;
        int scale, theme, panel, expanded, current;
    } cases[] = {
        {{{"gui_scale", 0}, {"theme_id", 9}, {"factory_expanded", 2}, {"preset", {{"current", 200}}}}, 1, 0, 1, -1, 0},
        {{{"gui_scale", 7}, {"theme_id", -1}, {"factory_expanded", -1}}, 1, 0, 1, -1, 0},
        {{{"gui_scale", 3}, {"theme_id", 4}, {"aax_perf_panel_show", 0}, {"factory_expanded", 1}, {"preset", {{"current", 5}}}},
         3, 4, 0, 1, 5},
        {nlohmann::ordered_json::object(), 1, 0, 1, 0, 5},   // no "preset": the index stays
    };
    // The rows run in order on one chunk, and the last depends on the one before: with no "preset"
    // it keeps index 5, while its missing factory_expanded gives 0 and its missing panel flag
    // gives 1, not the 1 and 0 just restored.
    for (auto& c : cases) {
        ASSERT_EQ(restore(c.state), 1) << c.state.dump();
        EXPECT_EQ(chunk.getGuiScale(), c.scale) << c.state.dump();
        EXPECT_EQ(chunk.getThemeId(), c.theme) << c.state.dump();
        EXPECT_EQ(chunk.isPerfPanelShown(), c.panel) << c.state.dump();
        EXPECT_EQ(chunk.getFactoryExpanded(), c.expanded) << c.state.dump();
        EXPECT_EQ(chunk.getCurrentPresetIndex(), c.current) << c.state.dump();
    }
}

TEST_F(ChunkTest, ShortParameterArrayChangesOnlyWhatItCovers) {
    // Copied before the restore, since getParameters gives a pointer into the bank's own preset
    // and not a snapshot.
    std::vector<float> before(bank.getCurrentWorkingPreset()->getParameters(), bank.getCurrentWorkingPreset()->getParameters() + 725);
    nlohmann::ordered_json params = nlohmann::ordered_json::array();
    // 714 values cover indices 0 to 713, so the last 11 of the 725, 714 to 724, must keep what
    // they held.
    for (int i = 0; i < 714; ++i) params.push_back(i == 9 ? 0.25 : 0.0);
    ASSERT_EQ(restore({{"preset", {{"params", params}}}}), 1);
    const float* after = bank.getCurrentWorkingPreset()->getParameters();
    EXPECT_FLOAT_EQ(after[9], 0.25f);
    for (int i = 714; i < 725; ++i) EXPECT_EQ(after[i], before[size_t(i)]) << i;
}

TEST_F(ChunkTest, MetadataTagsAndWorkspaceRules) {
    // The name has 38 characters and is cut to 24; of the seven tags five stay.
    nlohmann::ordered_json state = {
        {"uuid", "another-workspace"},
        {"preset_path_obj", {{"id", 12}, {"name", "x"}}},
        {"preset_meta", {{"name", "A name that is longer than twenty-four"}, {"author", "Me"}, {"tags", {"a", "b", "c", "d", "e", "f", "g"}}}},
        {"plug_uuid", "saved-uuid"},
        {"selected_bank", "Bank A"},
    };
    ASSERT_EQ(restore(state), 1);
    const Preset& p = *bank.getCurrentWorkingPreset();
    EXPECT_EQ(std::string(p.getName()).size(), 24u);
    EXPECT_EQ(p.getAuthor(), "Me");
    EXPECT_EQ(p.getTags().size(), 5u);
    EXPECT_EQ(p.getLocationJson(), "") << "a location from another workspace is not taken";
    EXPECT_EQ(chunk.getPlugUuid(), "saved-uuid");
    EXPECT_EQ(chunk.getSelectedBank(), "Bank A");

    // Without a workspace the UUID is unknown: an empty saved UUID matches nothing, not even that.
    state["uuid"] = "";
    // The state still carries the location with id 12, so only the emptied UUID is put to the test
    // here.
    ASSERT_EQ(restore(state), 1);
    EXPECT_NE(bank.getCurrentWorkingPreset()->getDatabaseId(), 12);
    EXPECT_EQ(bank.getCurrentWorkingPreset()->getLocationJson(), "");
}

TEST_F(ChunkTest, SerializedLengthCountsTheNulAndHostNameIsFirstWordLowerCase) {
    const char* text = nullptr;
    size_t length = chunk.serialize(&text);
    // Stops the test before strlen reads the text if serialize gave nothing beyond a NUL.
    ASSERT_GT(length, 1u);
    // Equality also shows that no NUL stands inside the text, as strlen would stop there.
    EXPECT_EQ(std::strlen(text) + 1, length);
    EXPECT_EQ(chunk.getSerializedSize(), length);
    chunk.setHostName("ProTools Ultimate");
    EXPECT_EQ(chunk.getHostName(), "protools");
}

}  // namespace
