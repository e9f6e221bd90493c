// The same MIDI through the same patch gives the same bytes: twice in one process while another
// thread competes for the processor, and in a fresh process. The phrase's notes lie 0.5, 1.2 and
// 2 s apart, so each of the engine's time rules (the LFOs' fresh phase after 1 s, the unison
// start phase after 1.5 s, the envelopes' 0.25 s restart window) is met on both sides.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestHost.h"

extern char** environ;

namespace {

using zelvo::test::TempDir;
using zelvo::test::TestHost;
using zelvo::test::UserDataScope;

using Patch = std::vector<std::pair<std::string, double>>;

// "--set ID=VALUE" lines, as the host program takes them.
Patch readPatch(const std::string& path) {
    Patch patch;
    std::ifstream in(path);
    std::string flag, setting;
    while (in >> flag >> setting) {
        const size_t eq = setting.find('=');
        if (flag == "--set" && eq != std::string::npos) patch.emplace_back(setting.substr(0, eq), std::stod(setting.substr(eq + 1)));
    }
    return patch;
}

const Patch& heavyPatch() {
    static const Patch patch = readPatch(ZELVO_TEST_DATA "/patches/heavy.args");
    return patch;
}

constexpr int kRate = 44100, kBlock = 512;

// Both channels of the phrase through a new instance with patch, interleaved.
std::vector<float> renderPhrase(const Patch& patch) {
    struct Event {
        double seconds;
        uint8_t status, note;
    };
    const Event events[] = {
        {0.0, 0x90, 48}, {0.0, 0x90, 60}, {0.4, 0x80, 60},
        {0.5, 0x90, 60},                                     // 0.5 s on: a restart in the release
        {1.5, 0x80, 60}, {1.5, 0x80, 48},
        {1.7, 0x90, 55},                                     // 1.2 s on, from silence
        {2.5, 0x80, 55},
        {4.5, 0x90, 60}, {4.5, 0x90, 67},                    // 2 s on
        {4.7, 0x80, 67}, {4.85, 0x90, 67},                   // again within 0.25 s of its start
        {5.3, 0x80, 60}, {5.3, 0x80, 67},
    };
    TestHost host;
    host.rate = float(kRate);
    host.playing = false;
    auto plugin = host.makeInstance();
    if (!plugin) return {};
    for (const auto& [id, value] : patch) EXPECT_EQ(plugin->UpdateParameterNormalizedValue(id.c_str(), value, kAaxFromParameter), kAaxOk) << id;
    const int64_t total = int64_t(5.8 * kRate);
    std::vector<float> out;
    out.reserve(size_t(total) * 2);
    for (int64_t start = 0; start < total; start += kBlock) {
        for (const Event& e : events) {
            const int64_t frame = int64_t(e.seconds * kRate);
            if (frame >= start && frame < start + kBlock) host.midi(uint32_t(frame - start), {e.status, e.note, 100});
        }
        host.render(*plugin, kBlock);
        for (int i = 0; i < kBlock; ++i) out.push_back(host.left[size_t(i)]), out.push_back(host.right[size_t(i)]);
    }
    return out;
}

std::vector<float> renderBoth() {
    std::vector<float> all = renderPhrase({});
    const std::vector<float> heavy = renderPhrase(heavyPatch());
    all.insert(all.end(), heavy.begin(), heavy.end());
    return all;
}

std::string bytesOf(const std::vector<float>& v) {
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float));
}

// Where two renders part, for the failure message: patch and seconds into the phrase.
std::string firstDifference(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    const size_t at = size_t(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
    if (at == a.size()) return "none";
    const size_t frame = at / (2 * sizeof(float)), perPatch = a.size() / (4 * sizeof(float));
    return std::string(frame < perPatch ? "init" : "heavy") + " patch at " + std::to_string(double(frame % perPatch) / kRate) + " s";
}

constexpr const char* kChildOutput = "ZELVO_SAME_BYTES_OUTPUT";

}  // namespace

TEST(SameBytes, PhraseRendersIdenticallyUnderLoadAndInAnotherProcess) {
    UserDataScope scope;
    ASSERT_GT(heavyPatch().size(), 100u) << "the heavy patch fixture is read";
    if (const char* path = std::getenv(kChildOutput)) {
        // The child process: render once and hand the bytes back.
        zelvo::test::writeFile(path, bytesOf(renderBoth()));
        return;
    }

    // A competitor renders the heavy patch on another thread the whole time, so blocks here take
    // longer and their timing wanders.
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        while (!stop.load()) renderPhrase(heavyPatch());
    });
    const std::string first = bytesOf(renderBoth());
    const std::string second = bytesOf(renderBoth());
    stop = true;
    busy.join();

    TempDir dir;
    const std::string output = (dir / "child.raw").string();
    const std::string filter = "--gtest_filter=" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
                               "." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    environment.push_back(std::string(kChildOutput) + "=" + output);
    std::vector<char*> envp, argv;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    argv = {self.data(), const_cast<char*>(filter.c_str()), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's render failed";
    const std::string third = zelvo::test::readFile(output);

    const size_t perPatch = size_t(5.8 * kRate / kBlock + 1) * kBlock * 2 * sizeof(float);
    ASSERT_EQ(first.size(), 2 * perPatch) << "both patches rendered";
    // Sound, not silence, on both patches.
    std::vector<float> samples(first.size() / sizeof(float));
    std::memcpy(samples.data(), first.data(), first.size());
    for (size_t half : {size_t(0), samples.size() / 2}) {
        float peak = 0.0f;
        for (size_t i = half; i < half + samples.size() / 2; ++i) peak = std::max(peak, std::fabs(samples[i]));
        EXPECT_GT(peak, 0.01f) << (half ? "heavy patch" : "init patch");
    }
    EXPECT_TRUE(first == second) << "two renders in one process differ: " << firstDifference(first, second);
    EXPECT_TRUE(first == third) << "a render in another process differs: " << firstDifference(first, third);
}
