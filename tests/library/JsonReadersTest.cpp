// Every reader of JSON the plug-in meets (configuration, preset files, the workspace index, the
// session state, the browser's part of it) against hostile documents: nested 200,000 levels deep
// (a recursive parse would overflow the stack and take the test process down), larger than any real
// file, and cut short. Each is refused and leaves what it would have changed as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BrowserWorkspaceFixture.h"
#include "library/PresetManagerModel.h"
#include "platform/kit/CompressedText.h"
#include "platform/kit/Json.h"
#include "support/NestedJson.h"

using zelvo::test::BrowserWorkspaceFixture;

namespace {

std::string oversized() {
    std::string text = "{\"notes\":\"" + std::string(kit::kJsonMaxBytes, 'x') + "\"}";
    return text;
}

class JsonReadersTest : public ::testing::Test, public BrowserWorkspaceFixture {
protected:
    void SetUp() override {
        writePreset("Leads/Lead A.zvp2", "Jane", 0.25f);
        index();
        chunk.setBank(bank.get());
        chunk.setConfig(&config);
        chunk.setMetadataStorage(&storage);
        model = std::make_unique<PresetManagerModel>(&bus, bank.get(), &config, &storage, &chunk);
        model->filterText = "kept";
        config.defaultAuthor = "Kept Author";
    }

    struct Reader {
        const char* name;
        std::function<bool(const std::string&)> accepts;   // reads the text; true when it took it
        std::function<std::string()> state;                // what the reader could change
    };

    std::vector<Reader> readers() {
        const std::string configPath = (scope.appData() / "TovlinDarir" / "zelvo_config.json").string();
        const std::string presetPath = (workspace / "Leads" / "Hostile.zvp2").string();
        auto parameters = [this] {
            const float* p = bank->getCurrentWorkingPreset()->getParameters();
            return std::string(reinterpret_cast<const char*>(p), sizeof(float) * Preset::kMaxParameters);
        };
        return {
            {"configuration file",
             [this, configPath](const std::string& text) {
                 zelvo::test::writeFile(configPath, text);
                 config.load(true);
                 return config.lastError.empty();
             },
             [this] { return config.defaultAuthor + "|" + config.workspaceDir; }},
            {"preset file",
             [this, presetPath](const std::string& text) {
                 zelvo::test::writeFile(presetPath, text);
                 std::string error;
                 return readPresetFile(presetPath, *bank, &error) != nullptr;
             },
             [] { return std::string(); }},
            {"workspace index",
             [this, presetPath](const std::string& text) {
                 zelvo::test::writeFile(presetPath, text);
                 storage.reindex(true, true, "");
                 return idOf("Hostile") != -1;
             },
             [this] { return std::to_string(idOf("Lead A") != -1); }},
            {"session state",
             [this](const std::string& text) {
                 const std::string chunkText = kit::deflateToBase64(text);
                 return chunk.deserialize(chunkText.c_str(), chunkText.size() + 1) != 0;
             },
             [this, parameters] { return parameters() + std::to_string(chunk.getThemeId()); }},
            {"browser state", [this](const std::string& text) { return model->restoreState(text), false; },
             [this] { return model->filterText; }},
        };
    }

    std::unique_ptr<PresetManagerModel> model;
};

}  // namespace

TEST_F(JsonReadersTest, HostileDocumentsAreRefusedAndChangeNothing) {
    const struct {
        const char* what;
        std::string text;
    } documents[] = {
        {"nested 200,000 levels", zelvo::test::deeplyNestedJson(200000)},
        {"larger than the limit", oversized()},
        {"cut short", R"({"author":"Someone","tags":["Lead","Pa)"},
    };
    for (Reader& reader : readers()) {
        for (const auto& document : documents) {
            const std::string before = reader.state();
            EXPECT_FALSE(reader.accepts(document.text)) << reader.name << ", " << document.what;
            EXPECT_TRUE(reader.state() == before) << reader.name << " changed by a document " << document.what;
        }
    }
    // The readers still take good documents afterwards.
    EXPECT_NE(idOf("Lead A"), -1);
    EXPECT_TRUE(readers()[0].accepts(R"({"default_author":"Next"})"));
}
