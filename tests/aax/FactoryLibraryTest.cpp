// The factory library the build writes into the bundle: every preset loads into an instance and
// plays a chord that is finite, audible and below full scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "TestHost.h"
#include "storage/Bank.h"
#include "storage/Preset.h"
#include "storage/PresetFile.h"
#include "browser/PresetManagerModel.h"
#include "core/EventBus.h"
#include "core/PresetEvents.h"
#include "support/TempDir.h"

namespace zelvo::test {
namespace {

TEST(FactoryLibrary, EveryPresetPlaysFiniteAudibleAndBelowFullScale) {
    UserDataScope scope;
    TestHost host;
    std::vector<std::filesystem::path> files;
    std::set<std::string> categories;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ZELVO_FACTORY_PRESETS_PATH))
        if (entry.is_regular_file() && entry.path().extension() == ".zvp2") {
            files.push_back(entry.path());
            categories.insert(entry.path().parent_path().filename().string());
        }
    std::sort(files.begin(), files.end());
    EXPECT_GE(files.size(), 32u);
    EXPECT_GE(categories.size(), 8u);
    for (const auto& file : files) {
        auto plugin = host.makeInstance();
        ASSERT_TRUE(plugin);
        PluginBase* core = plugin->getCore();
        std::string error;
        std::unique_ptr<Preset> preset = readPresetFile(file.string(), *core->getBank(), &error);
        ASSERT_TRUE(preset) << file << ": " << error;
        core->getBank()->loadPreset(preset.get(), false);
        core->reloadParameters(true);
        constexpr int kBlock = 512;
        float peak = 0.f;
        bool finite = true;
        for (int block = 0; block < 80; ++block) {
            if (block == 0) {
                host.midi(0, {0x90, 48, 110});
                host.midi(0, {0x90, 55, 110});
                host.midi(0, {0x90, 64, 110});
            }
            if (block == 40)
                for (uint8_t note : {48, 55, 64}) host.midi(0, {0x80, note, 0});
            host.render(*plugin, kBlock);
            for (int i = 0; i < kBlock; ++i)
                for (float v : {host.left[size_t(i)], host.right[size_t(i)]}) {
                    finite = finite && std::isfinite(v);
                    peak = std::max(peak, std::fabs(v));
                }
        }
        EXPECT_TRUE(finite) << file;
        EXPECT_GT(peak, 1e-3f) << file << " is silent";
        EXPECT_LT(peak, 1.f) << file << " reaches full scale";
    }
}

}  // namespace
}  // namespace zelvo::test

namespace zelvo::test {
namespace {

// A host's request to load a preset file gives the instance what picking the same file in the browser
// gives it: every factory preset, rendered after each kind of load, gives the same samples.
TEST(FactoryLibrary, AHostPresetLoadSoundsAsTheBrowsersLoad) {
    UserDataScope scope;
    TestHost host;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ZELVO_FACTORY_PRESETS_PATH))
        if (entry.is_regular_file() && entry.path().extension() == ".zvp2") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    auto play = [&](Zelvo_Parameters& plugin) {
        std::vector<float> out;
        for (int block = 0; block < 24; ++block) {
            if (block == 1)
                for (uint8_t note : {48, 55, 64}) host.midi(7, {0x90, note, 110});
            if (block == 16)
                for (uint8_t note : {48, 55, 64}) host.midi(0, {0x80, note, 0});
            host.render(plugin, 512);
            out.insert(out.end(), host.left.begin(), host.left.end());
            out.insert(out.end(), host.right.begin(), host.right.end());
            plugin.onIdle();
        }
        return out;
    };
    for (const auto& file : files) {
        auto byBrowser = host.makeInstance();
        auto byHost = host.makeInstance();
        ASSERT_TRUE(byBrowser && byHost);
        // The browser's reader, its clamping and its load notice on the instance's bus.
        PluginBase* core = byBrowser->getCore();
        std::string error;
        std::unique_ptr<Preset> preset = core->getPresetManagerModel()->loadPresetFile(file.string(), *core->getBank(), error);
        ASSERT_TRUE(preset) << file << ": " << error;
        preset->clampToParameterRanges(*core->getBank());
        OnPresetLoadedEvent loaded(preset.get(), 0, 1, true);
        core->getEventBus()->publish(&loaded);
        byBrowser->onIdle();
        ASSERT_EQ(byHost->loadPresetFile(file.string().c_str(), &error), kAaxOk) << file << ": " << error;
        byHost->onIdle();
        const std::vector<float> a = play(*byBrowser), b = play(*byHost);
        EXPECT_TRUE(a == b) << file;
        double value = -1;
        ASSERT_EQ(byHost->parameterValue("volume", &value), kAaxOk);
        EXPECT_FLOAT_EQ(float(value), core->getParameter(byHost->getParameterIndex("volume"))) << file;
    }
    // A file that is no preset is refused with the browser's message.
    TempDir dir;
    zelvo::test::writeFile(dir.path() / "broken.zvp2", "{\"parameters\": ");
    auto plugin = host.makeInstance();
    std::string error;
    EXPECT_NE(plugin->loadPresetFile((dir.path() / "broken.zvp2").c_str(), &error), kAaxOk);
    EXPECT_EQ(error, kPresetLoadErrorText);
}

}  // namespace
}  // namespace zelvo::test
