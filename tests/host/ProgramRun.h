#pragma once
// Running zelvo-host as a user or script runs it, and reading what it writes: shared by the host
// program's tests.
#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace hosttest {

namespace fs = std::filesystem;

struct Result {
    int exitCode = -1;   // -1 when ended by a signal
    std::string out, err;
};

// Starts the program with its output and errors into files; in `folder` when one is given, for the
// names a user gives relative to where the program runs. An empty `outFile` starts it as `>&-` does:
// with no standard output at all. `env`: NAME=VALUE entries that are added to the test's environment or
// replace the ones of the same name.
inline pid_t start(const std::vector<std::string>& args, const fs::path& outFile, const fs::path& errFile,
                   const fs::path& folder = {}, bool appendToOut = false, const std::vector<std::string>& env = {}) {
    std::vector<std::string> all{ZELVO_HOST_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFile.empty())
        posix_spawn_file_actions_addclose(&actions, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | (appendToOut ? O_APPEND : O_TRUNC), 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The program gets the default signal handling whatever the test runner ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> entries = env;
    for (char** e = environ; *e; ++e)
        if (std::none_of(env.begin(), env.end(), [e](const std::string& given) {
                const std::string name = given.substr(0, given.find('=') + 1);
                return std::strncmp(*e, name.c_str(), name.size()) == 0;
            }))
            entries.push_back(*e);
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// Samples of a WAV file, interleaved stereo; empty when it is not a readable WAV file.
inline std::vector<float> wavSamples(const fs::path& path, int* rate = nullptr) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    if (rate) *rate = info.samplerate;
    return samples;
}

inline float peakOf(const std::vector<float>& samples, size_t from, size_t to) {
    float peak = 0.0f;
    for (size_t i = from; i < std::min(to, samples.size()); ++i) peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

// A type 0 MIDI file at 480 ticks a quarter (120 bpm: 960 ticks a second): {tick, status, data1, data2}.
inline std::string midiFile(const std::vector<std::array<uint32_t, 4>>& events) {
    std::string track;
    uint32_t last = 0;
    auto vlq = [&track](uint32_t v) {
        std::string bytes(1, char(v & 0x7F));
        while (v >>= 7) bytes.insert(bytes.begin(), char(0x80 | (v & 0x7F)));
        track += bytes;
    };
    for (const auto& e : events) {
        vlq(e[0] - last);
        last = e[0];
        track += {char(e[1]), char(e[2]), char(e[3])};
    }
    track += std::string("\x00\xFF\x2F\x00", 4);
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    return std::string("MThd") + be32(6) + std::string("\x00\x00\x00\x01\x01\xE0", 6) + "MTrk" + be32(uint32_t(track.size())) +
           track;
}

}  // namespace hosttest
