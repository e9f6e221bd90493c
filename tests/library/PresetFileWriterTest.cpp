// Preset files as the browser writes them, and the new init preset in a folder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "BrowserWorkspaceFixture.h"
#include "core/ParameterIndexes.h"
#include "core/PresetEvents.h"
#include "library/BrowserIdleWorkers.h"
#include "library/IdleWorkerQueue.h"
#include "library/PresetFileWriter.h"
#include "library/PresetManagerModel.h"

using zelvo::test::BrowserWorkspaceFixture;
using zelvo::test::RecordingWorkspace;

namespace {

// The parsed copy is an ordered_json because it keeps the keys in the order of the file. The key
// list comparison below therefore checks the order in which members are written, and not just
// which ones exist.
TEST(PresetFileWriter, WritesTheBrowsersFileForm) {
    zelvo::test::TempDir dir;
    auto bank = std::make_unique<Bank>();
    bank->initPresets();
    Preset preset;
    preset.setFavorite(1);
    preset.setAuthor("Jane");
    preset.setParameter(P::mode, 0.1f);
    preset.setParameter(P::poly, 1.0f / 3.0f);
    preset.setParameter(P::bend_up, 0.00001f);
    preset.setFilePath((dir / "Glass.zvp2").string());
    // With a null storage there is no index to ask for the favourite mark, so the preset's own
    // mark of 1 decides and the file says "yes".
    ASSERT_TRUE(writeBrowserPresetFile(preset, *bank, nullptr));

    const std::string text = zelvo::test::readFile(dir / "Glass.zvp2");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.find("\n  \"author\": \"Jane\""), std::string::npos);  // two-space indentation
    const auto json = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"author", "vendor", "bank", "notes", "icon", "favorite", "tags", "parameters"}));
    EXPECT_EQ(json["favorite"], "yes");
    EXPECT_TRUE(json["tags"].is_array() && json["tags"].empty());
    // The count alone would not show which parameters were left out, so three of the omitted ones
    // are also looked up by the name the bank gives them.
    EXPECT_EQ(json["parameters"].size(), 722u);
    EXPECT_FALSE(json["parameters"].contains(bank->getParameterName(P::bend_wheel)));
    EXPECT_FALSE(json["parameters"].contains(bank->getParameterName(P::osc_all_pt)));
    EXPECT_FALSE(json["parameters"].contains(bank->getParameterName(P::lfo_all_rt)));
    // Numbers are written with six significant digits: the float 0.1f, which is really about
    // 0.100000001, comes out as 0.1, one third as 0.333333 and 0.00001 as 1e-05. The comma in each
    // pattern marks the end of the number, so a longer form such as 0.10000000149 would not match.
    EXPECT_NE(text.find(": 0.1,"), std::string::npos);
    EXPECT_NE(text.find(": 0.333333,"), std::string::npos);
    EXPECT_NE(text.find(": 1e-05,"), std::string::npos);
    EXPECT_EQ(json.find("name"), json.end());  // the name is the file name

    // The folders in this path were never created, and the writer has to report that with false.
    preset.setFilePath((dir / "missing/folder/x.zvp2").string());
    EXPECT_FALSE(writeBrowserPresetFile(preset, *bank, nullptr));
}

// The favourite mark a written file gets is the one the index holds for that very file, whatever the
// preset in memory carries; a file the index does not list keeps the preset's own mark.
class WrittenMarkTest : public ::testing::Test, public BrowserWorkspaceFixture {};

// In the first four cases the preset carries the opposite of the mark in the index, so a writer
// that just copied the preset's mark would fail them.
TEST_F(WrittenMarkTest, IsTheIndexsMarkOfThatFile) {
    writePreset("Top.zvp2", "Jane");
    writePreset("Leads/Lead.zvp2", "Jane");
    writePreset("Leads/Plain.zvp2", "Jane");
    index();
    ASSERT_FALSE(storage.setFavorite({idOf("Top"), idOf("Lead")}, true).isError());
    const std::string root = workspace.string();
    const std::filesystem::path outside = scope.root() / "Outside.zvp2";
    struct Case {
        std::string path;
        int presetMark;
        const char* written;
    } cases[] = {
        {root + "/Top.zvp2", 0, "yes"},          // in the workspace's top folder
        {root + "/Leads/Lead.zvp2", 0, "yes"},   // in a folder
        {root + "//Leads//Lead.zvp2", 0, "yes"},  // the same file, written another way
        {root + "/Leads/Plain.zvp2", 1, "no"},   // listed unmarked
        {root + "/Leads/New.zvp2", 1, "yes"},    // not listed: the preset's own mark
        {root + "/Leads/New.zvp2", 0, "no"},
        {outside.string(), 1, "yes"},            // outside the workspace
    };
    // The order matters for New.zvp2, which is written twice. The second write expects "no" from a
    // mark of 0, which also shows that the first write did not list the file in the index as a
    // favourite.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " from a preset marked " + std::to_string(c.presetMark));
        Preset preset;
        preset.setFavorite(c.presetMark);
        preset.setFilePath(c.path);
        ASSERT_TRUE(writeBrowserPresetFile(preset, *bank, &storage));
        const auto json = nlohmann::ordered_json::parse(zelvo::test::readFile(c.path));
        EXPECT_EQ(json["favorite"], c.written);
    }
}

class HighlightRecorder : public IEventProcessor {
public:
    // The cast is unchecked, so this recorder may be subscribed to HighlightLoadedPreset events
    // only.
    void process(IEvent* event) override { flags.push_back(static_cast<HighlightLoadedPresetEvent*>(event)->highlight); }
    std::vector<bool> flags;
};

class CountingWorker : public IdleWorkerBase {
public:
    // The count lives with the caller and is held by reference, so the int must still exist
    // whenever run() is called.
    explicit CountingWorker(int& runs) : runs_(runs) {}
    void run() override { ++runs_; }
private:
    int& runs_;
};

class NewInitPresetTest : public ::testing::Test, public BrowserWorkspaceFixture {
protected:
    void SetUp() override {
        // These two files take the names "init" and "init (1)" in Leads, which makes "init (2)"
        // the next free one there. The top of the workspace holds no such file, so plain "init" is
        // still free in it.
        writePreset("Leads/init.zvp2", "Jane");
        writePreset("Leads/init (1).zvp2", "Jane");
        index();
        model = std::make_unique<PresetManagerModel>(&bus, bank.get(), &config, &storage, &chunk,
                                                     std::make_unique<RecordingWorkspace>(&storage));
        bus.subscribe(EventIds::HighlightLoadedPreset, &highlights);
    }
    // The recorder is a member of this class and is destroyed before the base fixture that holds
    // the bus, so the bus must drop its pointer first.
    void TearDown() override { bus.unsubscribeAll(&highlights); }
    std::unique_ptr<PresetManagerModel> model;
    HighlightRecorder highlights;
    IdleWorkerQueue queue;
};

TEST_F(NewInitPresetTest, TakesTheNextFreeNameAndIndexesIt) {
    model->selectedFolder.relativePath = "Leads";
    model->selectedFolder.isFactory = false;
    // Starts as true so that the check further down proves that creating the preset clears it.
    model->presetModified = true;
    int chainedRuns = 0;
    ASSERT_TRUE(createInitPresetInFolder(*model, *bank, config, bus, queue, new CountingWorker(chainedRuns)));

    EXPECT_TRUE(std::filesystem::exists(workspace / "Leads/init (2).zvp2"));
    Preset* working = bank->getCurrentWorkingPreset();
    EXPECT_STREQ(working->getName(), "init (2)");
    EXPECT_EQ(working->getFilePath(), normalizeSlashes(workspace.string() + "/Leads/init (2).zvp2"));
    const int32_t id = idOf("init (2)");
    // idOf gives a negative number for a name the index does not hold, so this shows that the new
    // file was listed at once, without another index() call.
    ASSERT_GE(id, 0);
    EXPECT_EQ(working->getDatabaseId(), id);
    EXPECT_NE(working->getLocationJson().find("\"filename\":\"init (2).zvp2\""), std::string::npos);
    EXPECT_FALSE(model->presetModified);
    EXPECT_EQ(highlights.flags, (std::vector<bool>{true}));

    // The recount and the worker chained behind it run in one idle tick.
    EXPECT_EQ(queue.size(), 1u);
    queue.onIdle();
    EXPECT_EQ(chainedRuns, 1);
}

// The relative path still says "Leads", but the factory flag overrides it: the file lands in the
// top folder with an empty rel_path. It is called plain "init" because the names taken in Leads do
// not count there.
TEST_F(NewInitPresetTest, FactoryFolderSendsTheNewPresetToTheWorkspaceTop) {
    model->selectedFolder.relativePath = "Leads";
    model->selectedFolder.isFactory = true;
    ASSERT_TRUE(createInitPresetInFolder(*model, *bank, config, bus, queue));
    EXPECT_TRUE(std::filesystem::exists(workspace / "init.zvp2"));
    const Preset* working = bank->getCurrentWorkingPreset();
    EXPECT_GE(working->getDatabaseId(), 0);
    EXPECT_NE(working->getLocationJson().find("\"rel_path\":\"\",\"filename\":\"init.zvp2\""), std::string::npos)
        << working->getLocationJson();
}

}  // namespace
