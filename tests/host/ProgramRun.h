#pragma once
// Running zelvo-host as a user or script runs it, and reading what it writes: shared by the host
// program's tests.
#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

extern char** environ;

namespace hosttest {

namespace fs = std::filesystem;

struct Result {
    int exitCode = -1;   // -1 when ended by a signal
    std::string out, err;
};

// One of the program's descriptors: opened on `path` with `flags`, or closed when `path` is empty.
struct Descriptor {
    int fd;
    fs::path path;
    int flags = O_WRONLY;
};

// How the program is started beside its arguments. `env`: NAME=VALUE entries put before the test's
// environment; with `envReplaces` the test's entries of the same names are left out. The program gets
// the default handling of SIGINT, SIGTERM and SIGHUP whatever the test runner ignores, and of SIGPIPE
// too with `pipeSignalDefault`.
struct Launch {
    std::vector<Descriptor> descriptors;
    fs::path folder;
    std::vector<std::string> env;
    bool envReplaces = true;
    bool pipeSignalDefault = false;
};

inline pid_t startWith(const std::vector<std::string>& args, const Launch& how) {
    std::vector<std::string> all{ZELVO_HOST_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const Descriptor& d : how.descriptors)
        if (d.path.empty())
            posix_spawn_file_actions_addclose(&actions, d.fd);
        else
            posix_spawn_file_actions_addopen(&actions, d.fd, d.path.c_str(), d.flags, 0644);
    if (!how.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, how.folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
    if (how.pipeSignalDefault) sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> entries = how.env;
    for (char** e = environ; *e; ++e)
        if (!how.envReplaces || std::none_of(how.env.begin(), how.env.end(), [e](const std::string& given) {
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

// Starts the program with its output and errors into files; in `folder` when one is given, for the
// names a user gives relative to where the program runs. An empty `outFile` starts it as `>&-` does:
// with no standard output at all. `env`: NAME=VALUE entries that are added to the test's environment or
// replace the ones of the same name.
inline pid_t start(const std::vector<std::string>& args, const fs::path& outFile, const fs::path& errFile,
                   const fs::path& folder = {}, bool appendToOut = false, const std::vector<std::string>& env = {}) {
    return startWith(args, {.descriptors = {{1, outFile, O_WRONLY | O_CREAT | (appendToOut ? O_APPEND : O_TRUNC)},
                                            {2, errFile, O_WRONLY | O_CREAT | O_TRUNC}},
                            .folder = folder,
                            .env = env});
}

// Polls `what` every 20 ms for at most `seconds`.
inline bool waitUntil(const std::function<bool()>& what, int seconds) {
    for (int i = 0; i < seconds * 50; ++i) {
        if (what()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The descriptor the process's main thread waits in a write(2) to; -1 when it waits in none.
inline int descriptorWrittenBy(pid_t pid) {
    std::string number, to;
    std::istringstream(zelvo::test::readFile("/proc/" + std::to_string(pid) + "/syscall")) >> number >> to;
    return number == std::to_string(SYS_write) ? int(std::strtol(to.c_str(), nullptr, 16)) : -1;
}

// Whether the process's main thread waits in poll(2) with no time limit, on `descriptors` of them (0:
// any number): a save or a line that waits for room on its output and for a stop, or the X library
// that waits for its server to read.
inline bool waitsInPollForever(pid_t pid, int descriptors = 0) {
    std::string number, fds, count, timeout;
    std::istringstream(zelvo::test::readFile("/proc/" + std::to_string(pid) + "/syscall")) >> number >> fds >> count >> timeout;
    // poll's timeout is an int: the register's upper half may be anything.
    return number == std::to_string(SYS_poll) && (descriptors == 0 || std::strtol(count.c_str(), nullptr, 16) == descriptors) &&
           timeout.size() >= 10 && timeout.compare(timeout.size() - 8, 8, "ffffffff") == 0;
}

// A pipe nobody reads: the test's ends never block, the program opens the write end anew (blocking
// there). Filled on demand.
class UnreadPipe {
public:
    UnreadPipe() { ::pipe2(ends_, O_CLOEXEC | O_NONBLOCK); }
    ~UnreadPipe() {
        for (int fd : ends_)
            if (fd >= 0) ::close(fd);
    }
    UnreadPipe(const UnreadPipe&) = delete;
    UnreadPipe& operator=(const UnreadPipe&) = delete;

    bool made() const { return ends_[1] >= 0; }
    fs::path writeEnd() const { return "/proc/self/fd/" + std::to_string(ends_[1]); }
    // What the program wrote before is kept, and said() gives it first.
    void fill() {
        before_ += drain();
        const std::string filling(4096, 'x');
        while (::write(ends_[1], filling.data(), filling.size()) > 0) {
        }
    }
    // What the program wrote in it, once it has ended: without the filling.
    std::string said() {
        std::string text = drain();
        const size_t from = text.find_first_not_of('x');
        return before_ + (from == std::string::npos ? std::string() : text.substr(from));
    }
    // Everything in it.
    std::string drain() {
        std::string text;
        char buffer[65536];
        for (ssize_t n; (n = ::read(ends_[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
        return text;
    }
    // Whether the process's main thread waits in a write(2) to this pipe, through whichever descriptor.
    bool writtenBy(pid_t pid) const {
        const int fd = descriptorWrittenBy(pid);
        if (fd < 0) return false;
        std::error_code error, ours;
        const fs::path target = fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error);
        return !error && target == fs::read_symlink(writeEnd(), ours) && !ours;
    }

private:
    int ends_[2] = {-1, -1};
    std::string before_;
};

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

// What a render says on stderr without its progress lines, which a slow machine shows and a fast one
// does not.
inline std::string withoutProgress(const std::string& err) {
    std::string kept;
    for (size_t at = 0, end; at < err.size(); at = end + 1) {
        end = std::min(err.find('\n', at), err.size());
        const std::string line = err.substr(at, end - at);
        if (line.rfind("zelvo-host: rendering ", 0) != 0) kept += line + "\n";
    }
    return kept;
}

}  // namespace hosttest
