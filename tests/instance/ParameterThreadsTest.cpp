// A parameter record written by the host or editor thread and by the audio thread at once (the
// FromUI set-parameter handler): run under ThreadSanitizer by `make tsan`.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/ParameterTable.h"
#include "core/UIMessages.h"
#include "instance/PluginBase.h"
#include "support/TempDir.h"

namespace {

TEST(ParameterThreads, HostAndAudioThreadWriteTheSameRecords) {
    zelvo::test::UserDataScope scope;
    PluginBase core;
    core.initialize();
    ASSERT_TRUE(core.setActive(true));
    constexpr int kWheel = P::bend_wheel;   // continuous
    constexpr int kFilterType = P::flt1_type;   // stepped
    constexpr int kFilterMode = P::flt1_mode;   // stepped; its word list follows the type
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        for (int i = 0; !stop.load() || i < 4; ++i) {
            core.postFromUI({FromUIType::SetParameter, kWheel, 0.25});
            core.postFromUI({FromUIType::SetParameter, kFilterType, 0.0});
            core.postFromUI({FromUIType::SetParameter, kFilterMode, 0.002});
            core.beginBlock();
        }
    });
    char text[32];
    for (int i = 0; i < 500; ++i) {
        core.setParameter(kWheel, 0.75f, false);
        core.setParameter(kFilterType, 0.003f, false);
        core.getParameterText(kFilterType, core.getParameterInfo(kFilterType)->value, text, sizeof text, nullptr);
        core.getParameterText(kFilterMode, 0.0f, text, sizeof text, nullptr);
    }
    stop.store(true);
    audio.join();
    const float v = core.getParameterInfo(kWheel)->value;
    EXPECT_TRUE(v == 0.25f || v == 0.75f) << v;
}

}  // namespace
