// Host calls on the main thread while the audio thread renders. Run under ThreadSanitizer by
// `make tsan`: the engine and the parameter records are each written by one thread only.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TestHost.h"

namespace {

using zelvo::test::TestHost;
using zelvo::test::UserDataScope;

TEST(Concurrency, HostParameterChangesWhileRendering) {
    UserDataScope scope;
    TestHost host;
    auto plugin = host.makeInstance();
    ASSERT_TRUE(plugin);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        TestHost audioHost;
        std::vector<float> l(256), r(256);
        float* outputs[2] = {l.data(), r.data()};
        int32_t frames = 256;
        AaxRenderInfo info{nullptr, outputs, &frames, &audioHost, nullptr, &audioHost};
        while (!done.load()) plugin->RenderAudio(&info);
    });
    for (int i = 0; i < 2000; ++i) plugin->SetParameterNormalizedValue("volume", (i % 100) / 100.0);
    done.store(true);
    audio.join();
}

}  // namespace
