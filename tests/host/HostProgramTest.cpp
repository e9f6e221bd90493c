// zelvo-host run as users and scripts run it, on the bundle of this build: what it does with the
// files it is given, how long a render lasts, and what it applies before the music starts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/aax/AaxChunk.h"
#include "platform/kit/Base64.h"
#include "platform/kit/Deflate.h"
#include "support/HangBound.h"
#include "support/NestedJson.h"
#include "support/TempDir.h"
#include "support/TestMounts.h"
#include "NoExchangeFolder.h"
#include "ProgramRun.h"

namespace fs = std::filesystem;
using zelvo::test::readFile;
using zelvo::test::UserDataScope;
using zelvo::test::writeFile;

using namespace hosttest;

namespace {

const std::vector<std::array<uint32_t, 4>> kChordAtTickZero = {
    {0, 0x90, 60, 100}, {0, 0x90, 64, 100}, {0, 0x90, 67, 100}, {960, 0x80, 60, 0}, {960, 0x80, 64, 0}, {960, 0x80, 67, 0}};

class HostProgram : public ::testing::Test {
protected:
    UserDataScope scope;   // the plug-in's configuration and workspace stay in the scratch folder
    fs::path dir = scope.root() / "files";

    void SetUp() override { fs::create_directories(dir); }

    // A run that waits for ever (on a pipe nobody opens, on a device that never ends) is ended after
    // `limit`, far beyond any run's time, so that it fails instead of holding the suite.
    Result run(const std::vector<std::string>& args, std::chrono::seconds limit = std::chrono::seconds(900)) {
        const pid_t pid = start(args, scope.root() / "stdout", scope.root() / "stderr");
        const int status = waitOrKill(pid, limit);
        Result r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = readFile(scope.root() / "stdout");
        r.err = readFile(scope.root() / "stderr");
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            r.err += "(still running after " + std::to_string(limit.count()) + " s)";
        return r;
    }
    // The same with standard output a pipe the test reads, as in 'zelvo-host ... | other-program'.
    Result runIntoPipe(const std::vector<std::string>& args) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return {};
        const pid_t pid = start(args, "/proc/self/fd/" + std::to_string(ends[1]), scope.root() / "stderr");
        ::close(ends[1]);
        Result r;
        char buffer[1 << 16];
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;)
            if (n > 0) r.out.append(buffer, size_t(n));
            else if (errno != EINTR) break;
        ::close(ends[0]);
        const int status = waitOrKill(pid, std::chrono::seconds(900));
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = readFile(scope.root() / "stderr");
        return r;
    }
    static int waitOrKill(pid_t pid, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return status;
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::vector<std::string> filesInDir() const { return zelvo::test::fileNames(dir); }
};

}  // namespace

TEST_F(HostProgram, EveryCommandHasHelp) {
    for (const std::string command : {"", "describe", "params", "render", "play", "editor", "state"}) {
        std::vector<std::string> args;
        if (!command.empty()) args.push_back(command);
        args.push_back("--help");
        Result r = run(args);
        EXPECT_EQ(r.exitCode, 0) << command << ": " << r.err;
        EXPECT_EQ(r.out.rfind("usage: zelvo-host " + command, 0), 0u) << r.out;
    }
    EXPECT_NE(run({"render", "--help"}).out.find("--seconds S"), std::string::npos);
    const std::string play = run({"play", "--help"}).out;
    for (const char* option : {"--state", "--save-state", "--preset", "--set", "--connect", "--no-editor", "jackd"})
        EXPECT_NE(play.find(option), std::string::npos) << option;
}

TEST_F(HostProgram, TargetsThatAreNotRegularFilesAreNeverReplaced) {
    struct stat before{}, after{};
    ASSERT_EQ(::stat("/dev/null", &before), 0);
    Result r = run({"render", "-o", "/dev/null", "--seconds", "0.2", "--save-state", "/dev/null"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(::stat("/dev/null", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);

    // A pipe gets the whole WAV file in one pass, and nothing else: the summary goes to stderr.
    r = runIntoPipe({"render", "-o", "/dev/stdout", "--seconds", "0.25", "--rate", "8000"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    writeFile(dir / "copy.wav", r.out);
    EXPECT_EQ(wavSamples(dir / "copy.wav").size(), 2u * 2000u);
    EXPECT_EQ(r.out.find("wrote "), std::string::npos) << "the summary is in the WAV stream";
    EXPECT_NE(r.err.find("wrote /dev/stdout"), std::string::npos) << r.err;

    // A link keeps pointing where it did; the file it points to gets the render.
    writeFile(dir / "target.wav", "old");
    fs::create_symlink("target.wav", dir / "link.wav");
    r = run({"render", "-o", path("link.wav"), "--seconds", "0.1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
    EXPECT_EQ(wavSamples(dir / "target.wav").size(), 2u * 4410u);

    r = run({"render", "-o", dir.string(), "--seconds", "0.1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("it is a folder"), std::string::npos) << r.err;
    EXPECT_EQ(filesInDir(), (std::vector<std::string>{"copy.wav", "link.wav", "target.wav"}));
}

TEST_F(HostProgram, DataWrittenToStandardOutputIsAllThatStreamHolds) {
    // A WAV file, a state, block times or a PNG file piped on is the whole stream; the summary goes to
    // stderr.
    struct Case {
        std::vector<std::string> args;
        std::string begins;    // what the stream begins with
        std::string summary;   // on stderr
    } cases[] = {
        {{"render", "--seconds", "0.1", "-o", "/dev/stdout"}, "RIFF", "wrote /dev/stdout"},
        {{"render", "--seconds", "0.1", "-o", "/dev/null", "--block-times", "/dev/stdout"}, "0\t512\t",
         "wrote /dev/null"},
        {{"render", "--seconds", "0.1", "-o", "/dev/null", "--save-state", "/dev/fd/1"}, "", "wrote /dev/null"},
        {{"editor", "--png", "/dev/stdout"}, "\x89PNG\r\n\x1a\n", "editor drawn to /dev/stdout"},
    };
    for (const Case& c : cases) {
        Result r = runIntoPipe(c.args);
        const std::string label = c.args[0] + " " + c.args.back();
        EXPECT_EQ(r.exitCode, 0) << label << ": " << r.err;
        EXPECT_EQ(r.out.rfind(c.begins, 0), 0u) << label << ": " << r.out.substr(0, 40);
        EXPECT_EQ(r.out.find(c.summary), std::string::npos) << label << ": the summary is in the stream";
        EXPECT_NE(r.err.find(c.summary), std::string::npos) << label << ": " << r.err;
    }
    // A standard output that takes nothing is a failure that is said.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"describe"}, {"params"}}) {
        const pid_t pid = start(args, "/dev/full", scope.root() / "stderr");
        const int status = waitOrKill(pid, std::chrono::seconds(900));
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << args[0];
        EXPECT_EQ(readFile(scope.root() / "stderr"),
                  "zelvo-host: cannot write the standard output: No space left on device\n");
    }
    // The state in the stream is the state whole.
    Result r = runIntoPipe(
        {"render", "--seconds", "0.1", "-o", "/dev/null", "--set", "volume=0.25", "--save-state", "/dev/stdout"});
    writeFile(dir / "piped.state", r.out);
    r = run({"state", "dump", path("piped.state")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"volume\": 0.25"), std::string::npos);
    // Standard output is known as the same file, not only by its name.
    r = run({"render", "--seconds", "0.1", "-o", (scope.root() / "stdout").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("RIFF", 0), 0u) << r.out.substr(0, 40);
    EXPECT_NE(r.err.find("wrote " + (scope.root() / "stdout").string()), std::string::npos) << r.err;
    // A file the shell appends standard output to keeps what it held: every output's data follows it,
    // whether named as standard output or by the file's own name.
    const fs::path log = dir / "log";
    const struct {
        std::vector<std::string> args;  // the output's name is added last
        std::string begins;
    } appended[] = {
        {{"render", "--seconds", "0.1", "-o"}, "RIFF"},
        {{"render", "--seconds", "0.1", "-o", "/dev/null", "--block-times"}, "0\t512\t"},
        {{"render", "--seconds", "0.1", "-o", "/dev/null", "--save-state"}, ""},
        {{"editor", "--png"}, "\x89PNG\r\n\x1a\n"},
    };
    for (const auto& c : appended)
        for (const std::string& name : {std::string("/dev/stdout"), log.string()}) {
            std::vector<std::string> args = c.args;
            args.push_back(name);
            const std::string label = c.args[0] + " " + c.args[c.args.size() - 1] + " " + name;
            writeFile(log, "an earlier line\n");
            const pid_t pid = start(args, log, scope.root() / "stderr", {}, true);
            const int status = waitOrKill(pid, std::chrono::seconds(900));
            EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << label << ": " << readFile(scope.root() / "stderr");
            const std::string held = readFile(log);
            EXPECT_EQ(held.rfind("an earlier line\n" + c.begins, 0), 0u) << label << ": " << held.substr(0, 40);
            EXPECT_GT(held.size(), std::string("an earlier line\n").size() + c.begins.size()) << label;
            EXPECT_EQ(held.find("wrote "), std::string::npos) << label << ": the summary is in the stream";
            EXPECT_EQ(held.find("editor drawn"), std::string::npos) << label << ": the summary is in the stream";
            fs::remove(log);
        }
}

TEST_F(HostProgram, AnOutputThatIsAnInputIsRefused) {
    writeFile(dir / "song.mid", midiFile(kChordAtTickZero));
    fs::create_symlink("song.mid", dir / "alias.mid");
    ASSERT_EQ(run({"render", "-o", path("out.wav"), "--seconds", "0.1", "--save-state", path("a.state")}).exitCode, 0);
    const std::string song = readFile(dir / "song.mid"), state = readFile(dir / "a.state");
    const std::vector<std::vector<std::string>> cases = {
        {"--midi", path("song.mid"), "-o", path("song.mid")},
        {"--midi", path("alias.mid"), "-o", path("song.mid")},
        {"--midi", path("song.mid"), "--save-state", path("alias.mid")},
        {"--state", path("a.state"), "-o", path("a.state")},
        {"--state", path("a.state"), "--save-state", path("a.state")},
        {"-o", path("out.wav"), "--save-state", path("out.wav")},
        // Two outputs not made yet, one file however its name is written.
        {"-o", path("new.wav"), "--save-state", (dir / "." / "new.wav").string()},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"render", "--seconds", "0.1"};
        args.insert(args.end(), c.begin(), c.end());
        Result r = run(args);
        EXPECT_EQ(r.exitCode, 1) << c[1] << " " << c[3];
        EXPECT_NE(r.err.find("same file"), std::string::npos) << r.err;
    }
    EXPECT_EQ(readFile(dir / "song.mid"), song);
    EXPECT_EQ(readFile(dir / "a.state"), state);
    EXPECT_EQ(filesInDir(), (std::vector<std::string>{"a.state", "alias.mid", "out.wav", "song.mid"}));
}

TEST_F(HostProgram, AFailedRenderLeavesEveryFileAsItWas) {
    // One output that cannot be written (a full device) fails the render: no other output is put in
    // place, whichever is written first, and the line says why.
    const std::vector<std::vector<std::string>> cases = {
        {"-o", "/dev/null", "--set", "flt1_cut=0.9", "--save-state", path("ok.state"), "--block-times", "/dev/full"},
        {"-o", path("out.wav"), "--save-state", path("ok.state"), "--block-times", "/dev/full"},
        {"-o", path("out.wav"), "--save-state", "/dev/full", "--block-times", path("times.txt")},
        {"-o", "/dev/full", "--save-state", path("ok.state"), "--block-times", path("times.txt")},
    };
    for (const auto& c : cases) {
        for (const char* name : {"ok.state", "out.wav", "times.txt"}) writeFile(dir / name, std::string("old ") + name);
        std::vector<std::string> args{"render", "--seconds", "0.2"};
        args.insert(args.end(), c.begin(), c.end());
        Result r = run(args);
        std::string label;
        for (const std::string& a : c) label += " " + a;
        EXPECT_EQ(r.exitCode, 1) << label;
        EXPECT_NE(r.err.find("/dev/full: "), std::string::npos) << label << ": " << r.err;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << label << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << label << ": " << r.err;
        for (const char* name : {"ok.state", "out.wav", "times.txt"})
            EXPECT_EQ(readFile(dir / name), std::string("old ") + name) << label << " replaced " << name;
        EXPECT_EQ(filesInDir(), (std::vector<std::string>{"ok.state", "out.wav", "times.txt"})) << label;
    }
}

TEST_F(HostProgram, AnOutputWhoseFolderGoesAwayMidRenderLeavesEveryOutputAsItWas) {
    // Each output in turn goes to a folder of its own, which is removed or moved away once the
    // output's temporary is there; the others go to a folder that stays. The render is far longer
    // than the test waits for the temporary, so the folder goes while the render runs.
    const fs::path kept = dir / "n", van = dir / "van", moved = dir / "van2";
    const std::pair<const char*, const char*> outputs[] = {
        {"-o", "out.wav"}, {"--save-state", "s.state"}, {"--block-times", "bt.txt"}};
    for (const auto& [option, name] : outputs)
        for (const bool move : {false, true}) {
            const std::string label = std::string(option) + (move ? ", folder moved" : ", folder removed");
            fs::remove_all(kept);
            fs::remove_all(moved);
            fs::create_directories(kept);
            fs::create_directories(van);
            std::vector<std::string> args{"render", "--seconds", "3600", "--rate", "8000", "--block", "8"};
            for (const auto& [o, n] : outputs) {
                writeFile(kept / n, std::string("old ") + n);
                args.insert(args.end(), {o, ((o == std::string(option) ? van : kept) / n).string()});
            }
            writeFile(van / name, std::string("old ") + name);
            const pid_t pid = start(args, scope.root() / "stdout", scope.root() / "stderr");
            const std::string temporary = std::string(".") + name + ".tmp";
            bool seen = false;
            for (int i = 0; i < 30000 && !seen; ++i) {   // at most 300 s
                for (const std::string& f : zelvo::test::fileNames(van)) seen = seen || f.rfind(temporary, 0) == 0;
                if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_TRUE(seen) << label << ": no temporary appeared";
            if (move) fs::rename(van, moved);
            else fs::remove_all(van);
            const int status = waitOrKill(pid, std::chrono::seconds(900));
            EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << label;
            EXPECT_EQ(withoutProgress(readFile(scope.root() / "stderr")),
                      "zelvo-host: cannot write " + (van / name).string() + ": No such file or directory\n")
                << label;
            // Compared whole, shown only by name: a replaced file is a long render.
            for (const auto& [o, n] : outputs)
                if (o != std::string(option)) {
                    EXPECT_TRUE(readFile(kept / n) == std::string("old ") + n) << label << " replaced " << n;
                }
            const std::vector<std::string> left = move ? std::vector<std::string>{"n", "van2"} : std::vector<std::string>{"n"};
            EXPECT_EQ(filesInDir(), left) << label;
            EXPECT_EQ(zelvo::test::fileNames(kept), (std::vector<std::string>{"bt.txt", "out.wav", "s.state"})) << label;
            if (move) {
                EXPECT_EQ(zelvo::test::fileNames(moved), std::vector<std::string>{name}) << label << ": a temporary was left";
                EXPECT_TRUE(readFile(moved / name) == std::string("old ") + name) << label << " replaced " << name;
            }
        }
}

TEST_F(HostProgram, AStandardOutputThatCannotTakeTheSummaryLeavesEveryOutputAsItWas) {
    // The summary is what the program answers: when it cannot be written, no output is put in place
    // and the exit says so. Every failure reads "cannot write X: CAUSE", in the system's words.
    const fs::path kept = dir / "n";
    fs::create_directories(kept);
    ASSERT_EQ(run({"render", "--seconds", "0.1", "-o", "/dev/null", "--save-state", path("s.state")}).exitCode, 0);
    const std::string out = (kept / "out.wav").string(), state = (kept / "s.state").string(),
                      times = (kept / "bt.txt").string(), png = (kept / "e.png").string();
    struct Case {
        std::vector<std::string> args;
        std::string full, closed;   // the line on stderr with standard output full, and closed
    } cases[] = {
        {{"render", "--seconds", "0.2", "-o", out, "--save-state", state, "--block-times", times},
         "cannot write the standard output: No space left on device", "cannot write the standard output: Bad file descriptor"},
        {{"state", "dump", path("s.state")}, "cannot write the standard output: No space left on device",
         "cannot write the standard output: Bad file descriptor"},
        {{"describe"}, "cannot write the standard output: No space left on device",
         "cannot write the standard output: Bad file descriptor"},
        {{"render", "--seconds", "0.1", "-o", "/dev/stdout"}, "cannot write /dev/stdout: No space left on device",
         "cannot write /dev/stdout: Bad file descriptor"},
        {{"render", "--seconds", "0.1", "-o", "/dev/null", "--save-state", "/dev/stdout"},
         "cannot write /dev/stdout: No space left on device", "cannot write /dev/stdout: Bad file descriptor"},
        {{"render", "--seconds", "0.1", "-o", "/dev/full"}, "cannot write /dev/full: No space left on device",
         "cannot write /dev/full: No space left on device"},
    };
    for (const Case& c : cases)
        for (const bool closed : {false, true}) {
            for (const fs::path f : {out, state, times, png}) writeFile(f, "old " + f.filename().string());
            const pid_t pid = closed ? start(c.args, {}, scope.root() / "stderr")
                                     : start(c.args, "/dev/full", scope.root() / "stderr");
            const int status = waitOrKill(pid, std::chrono::seconds(900));
            std::string label = closed ? ">&-" : "> /dev/full";
            for (const std::string& a : c.args) label += " " + a;
            EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << label;
            EXPECT_EQ(withoutProgress(readFile(scope.root() / "stderr")), "zelvo-host: " + (closed ? c.closed : c.full) + "\n")
                << label;
            for (const fs::path f : {out, state, times, png})
                EXPECT_TRUE(readFile(f) == "old " + f.filename().string()) << label << " replaced " << f;
            EXPECT_EQ(zelvo::test::fileNames(kept), (std::vector<std::string>{"bt.txt", "e.png", "out.wav", "s.state"}))
                << label;
        }
}

TEST_F(HostProgram, AnInterruptedRenderLeavesNoTemporaryBehind) {
    // A quit signal would leave a core file wherever the test runs.
    const struct rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1}) {
        // Far longer than the test waits: the program is stopped while it renders.
        const pid_t pid = start({"render", "-o", path("long.wav"), "--seconds", "3600", "--rate", "384000"},
                                scope.root() / "stdout", scope.root() / "stderr");
        bool temporarySeen = false;
        for (int i = 0; i < zelvo::test::kHangSeconds * 100 && !temporarySeen; ++i) {
            for (const std::string& name : filesInDir()) temporarySeen = temporarySeen || name.find(".long.wav.tmp") == 0;
            if (!temporarySeen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(temporarySeen);
        ::kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << strsignal(signal);
        EXPECT_EQ(filesInDir(), std::vector<std::string>{}) << strsignal(signal);
    }
}

namespace {

// The libraries to preload into the program, after a sanitizer's runtime where the test program runs
// with one (it must come first).
std::string preloadList(const std::vector<std::string>& libraries) {
    std::string list;
    const std::string maps = readFile("/proc/self/maps");
    if (const size_t at = maps.find("/libasan.so"); at != std::string::npos) {
        const size_t from = maps.rfind(' ', at) + 1;
        list = maps.substr(from, maps.find('\n', at) - from);
    }
    for (const std::string& library : libraries)
        if (!library.empty()) list += (list.empty() ? "" : " ") + library;
    return list;
}

// Waits until `file` exists or the program has ended (its status then in *status).
bool waitForFileOrEnd(const fs::path& file, pid_t pid, int* status) {
    for (int i = 0; i < 60000; ++i) {   // at most 600 s
        if (fs::exists(file)) return true;
        if (::waitpid(pid, status, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(file);
}

// A render into three outputs in `folder`, each there before with "old NAME".
const char* const kSwapped[] = {"out.wav", "s.state", "bt.txt"};
std::vector<std::string> renderInto(const fs::path& folder) {
    return {"render", "--seconds", "0.5", "--rate", "8000", "-o", (folder / "out.wav").string(), "--save-state",
            (folder / "s.state").string(), "--block-times", (folder / "bt.txt").string()};
}
void putOldFiles(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const char* name : kSwapped) writeFile(folder / name, std::string("old ") + name);
}

// Where the outputs are swapped in: a folder on a file system that exchanges two names, on one that
// cannot (a FUSE mount or its preloaded stand-in), or on one that has no hard links either (the
// stand-in, with links refused by HoldBetweenSwaps.cc).
struct SwapPlace {
    fs::path folder, backing;   // where the files are seen, and where they really are
    std::vector<std::string> preload, env;
    std::string what;
};
std::vector<SwapPlace> swapPlaces(const fs::path& dir, const NoExchangeFolder& noExchange) {
    return {{dir / "n", dir / "n", {}, {}, "exchange"},
            {dir / "fuse" / "n", noExchange.backing() / "n", {noExchange.preload()}, {}, "no exchange, " + noExchange.what()},
            {dir / "nolinks", dir / "nolinks", {ZELVO_NO_RENAME_FLAGS_LIBRARY}, {"ZELVO_SWAP_NO_LINKS=1"},
             "no exchange and no hard links (preloaded)"}};
}

// A program held once it has renamed `after` of its outputs in (HoldBetweenSwaps.cc), in a hold folder
// of its own.
struct HeldRun {
    pid_t pid = -1;
    fs::path hold;
    int status = 0;
    bool ended = false;   // before it was held

    HeldRun(const std::vector<std::string>& args, const fs::path& runRoot, const SwapPlace& place, int after,
            const fs::path& outFile, const std::string& label)
        : hold(runRoot / ("hold " + label)) {
        fs::remove_all(hold);
        fs::create_directories(hold);
        std::vector<std::string> preload{ZELVO_HOLD_BETWEEN_SWAPS_LIBRARY};
        preload.insert(preload.end(), place.preload.begin(), place.preload.end());
        std::vector<std::string> env{"LD_PRELOAD=" + preloadList(preload), "ZELVO_SWAP_HOLD_DIR=" + hold.string(),
                                     "ZELVO_SWAP_HOLD_IN=" + fs::canonical(place.folder).string(),
                                     "ZELVO_SWAP_HOLD_AFTER=" + std::to_string(after)};
        env.insert(env.end(), place.env.begin(), place.env.end());
        pid = start(args, outFile, runRoot / "stderr", {}, false, env);
        ended = !waitForFileOrEnd(hold / "held", pid, &status);
    }
    // Lets it go on and waits for its end.
    int finish() {
        if (ended) return status;
        writeFile(hold / "go", "");
        ::waitpid(pid, &status, 0);
        ended = true;
        return status;
    }
};

// The files left in an outputs' folder beside its targets: how many, and how many hold a target's old
// content ("old NAME"), in all and for each target.
struct FilesLeft {
    size_t all = 0, olds = 0;
    std::vector<std::string> oldTargets;
    size_t oldsOf(const std::string& target) const { return size_t(std::count(oldTargets.begin(), oldTargets.end(), target)); }
};
// Checks that `err` names each file left beside `targets` in `folder` after what it holds: a new file
// left ("the new content of TARGET is left in PATH"), an old one that could not be removed once its new
// one was in place ("the old content of TARGET is left in PATH"), or, with `putBackFailed`, an old one
// that could not be put back ("its old content is kept in PATH").
FilesLeft expectEveryFileLeftNamed(const fs::path& folder, const std::vector<std::string>& targets, const std::string& err, bool putBackFailed,
                                   const std::string& label) {
    FilesLeft left;
    for (const std::string& name : zelvo::test::fileNames(folder)) {
        if (std::find(targets.begin(), targets.end(), name) != targets.end()) continue;
        ++left.all;
        const std::string path = (folder / name).string();
        std::string target;
        for (const std::string& t : targets)
            if (name.rfind("." + t + ".", 0) == 0) target = t;
        const bool old = readFile(folder / name) == "old " + target;
        if (old) ++left.olds, left.oldTargets.push_back(target);
        const std::string said = !old            ? "the new content of " + (folder / target).string() + " is left in " + path
                                 : putBackFailed ? "its old content is kept in " + path
                                                 : "the old content of " + (folder / target).string() + " is left in " + path;
        EXPECT_NE(err.find(said), std::string::npos) << label << ": " << name << " is not named as it is: " << err;
    }
    return left;
}

// Sets or clears the immutable flag of a file; false where the file system or user cannot.
bool setImmutable(const fs::path& file, bool on) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0) ::close(fd);
    return done;
}

}  // namespace

TEST_F(HostProgram, ASignalWhileTheOutputsAreSwappedInLeavesEveryOutputAsItWas) {
    // SIGTERM comes from outside while the program is held after the first, second or last of its three
    // outputs is renamed in. Its main thread has the signals blocked there, so a thread of the plug-in's
    // pool takes it: the outputs are all put back as they were before the program ends by the signal,
    // with no temporary and no kept old file left, on a file system that exchanges two names, on one
    // that cannot, and on one that has no hard links either (where an old file is moved aside: the
    // second rename is the new file's).
    const NoExchangeFolder noExchange(dir / "fuse", scope.root() / "fuse-backing");
    for (const SwapPlace& place : swapPlaces(dir, noExchange))
        for (const int after : {1, 2, 3}) {
            const fs::path& folder = place.folder;
            const std::string label = place.what + ", after rename " + std::to_string(after);
            putOldFiles(folder);
            HeldRun run(renderInto(folder), scope.root(), place, after, scope.root() / "stdout", label);
            EXPECT_FALSE(run.ended) << label << ": ended before its outputs were renamed: "
                                    << readFile(scope.root() / "stderr");
            if (!run.ended) {
                ::kill(run.pid, SIGTERM);
                int status = 0;
                if (!waitForFileOrEnd(run.hold / "handled", run.pid, &status)) run.ended = true, run.status = status;
            }
            const int status = run.finish();
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << label << ": status " << status;
            for (const char* name : kSwapped)
                EXPECT_TRUE(readFile(folder / name) == std::string("old ") + name) << label << ": replaced " << name;
            EXPECT_EQ(zelvo::test::fileNames(folder), (std::vector<std::string>{"bt.txt", "out.wav", "s.state"})) << label;
            EXPECT_EQ(readFile(scope.root() / "stdout").find("wrote "), std::string::npos) << label;
        }
}

TEST_F(HostProgram, AnOutputThatCannotBePutInPlaceLeavesTheOthersAsTheyWereAndIsNotSaidWritten) {
    // The state or the block times file is a read-only bind mount, which no rename may replace: every
    // check before the renames passes, the output's rename fails, and the ones renamed in before it
    // are put back, on a file system that exchanges two names and on one that cannot (where the old
    // file is kept under a second name meanwhile, or moved aside under it where there are no hard links). The summary is said, "wrote" is not. Where putting
    // one back fails too (the new file made immutable meanwhile), the line says which output was
    // replaced and where its old content is kept.
    zelvo::test::Mounts mounts;
    const NoExchangeFolder noExchange(dir / "fuse", scope.root() / "fuse-backing");
    struct Case {
        const char* bound;   // the output whose rename fails
        bool blockUndo;      // out.wav's new file is made immutable once renamed in
    } cases[] = {{"s.state", false}, {"bt.txt", false}, {"s.state", true}};
    for (const SwapPlace& place : swapPlaces(dir, noExchange))
        for (const Case& c : cases) {
            const fs::path& folder = place.folder;
            const std::string label = place.what + ", " + c.bound + " bound" + (c.blockUndo ? ", out.wav cannot be put back" : "");
            mounts.undo();
            putOldFiles(folder);
            const std::string why = mounts.readOnly(folder / c.bound);
            if (!why.empty()) GTEST_SKIP() << why;
            // Held once out.wav's new file is in place: with no hard links, its old one is moved aside first.
            const bool noLinks = !place.env.empty();
            HeldRun run(renderInto(folder), scope.root(), place, noLinks ? 2 : 1, scope.root() / "stdout", label);
            EXPECT_FALSE(run.ended) << label << ": ended before its outputs were renamed: "
                                    << readFile(scope.root() / "stderr");
            bool blocked = false;
            if (c.blockUndo && !run.ended) blocked = setImmutable(place.backing / "out.wav", true);
            const int status = run.finish();
            if (blocked) setImmutable(place.backing / "out.wav", false);
            if (c.blockUndo && !blocked) {
                std::cout << label << ": skipped: out.wav was not made immutable (the file system or user cannot)\n";
                continue;
            }
            EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << label;
            const std::string err = withoutProgress(readFile(scope.root() / "stderr"));
            const std::string failure = "zelvo-host: cannot write " + (folder / c.bound).string() + ": Device or resource busy";
            const std::string out = readFile(scope.root() / "stdout");
            EXPECT_NE(out.find("rendered 0.500 s"), std::string::npos) << label << ": " << out;
            EXPECT_EQ(out.find("wrote "), std::string::npos) << label << ": " << out;
            mounts.undo();
            if (!c.blockUndo) {
                EXPECT_EQ(err, failure + "\n") << label;
                for (const char* name : kSwapped)
                    EXPECT_TRUE(readFile(folder / name) == std::string("old ") + name) << label << ": replaced " << name;
                EXPECT_EQ(zelvo::test::fileNames(folder), (std::vector<std::string>{"bt.txt", "out.wav", "s.state"})) << label;
                continue;
            }
            // The old file is kept under a hidden name beside it, which the line gives.
            const std::string replaced = "; " + (folder / "out.wav").string() +
                                         " was replaced all the same (cannot put the old file back: Operation not "
                                         "permitted), its old content is kept in ";
            EXPECT_EQ(err.rfind(failure + replaced, 0), 0u) << label << ": " << err;
            const std::string kept = err.rfind(failure + replaced, 0) == 0
                                         ? err.substr(failure.size() + replaced.size(),
                                                      err.size() - failure.size() - replaced.size() - 1)
                                         : std::string();
            EXPECT_EQ(fs::path(kept).parent_path(), folder) << label;
            EXPECT_EQ(fs::path(kept).filename().string().rfind(".out.wav.", 0), 0u) << label << ": " << kept;
            EXPECT_TRUE(!kept.empty() && readFile(kept) == "old out.wav") << label << ": " << kept;
            EXPECT_EQ(wavSamples(folder / "out.wav").size(), 2u * 4000u) << label;
            for (const char* name : {"s.state", "bt.txt"})
                EXPECT_TRUE(readFile(folder / name) == std::string("old ") + name) << label << ": replaced " << name;
            EXPECT_EQ(zelvo::test::fileNames(folder).size(), 4u) << label;
        }
}

TEST_F(HostProgram, AStandardOutputThatGoesAwayAfterTheSummaryLeavesTheRunASuccess) {
    // The summary is taken before the renames; the reader goes away while the outputs are renamed in,
    // so "wrote" cannot be said once they are all in place. The run has succeeded all the same: status
    // 0, every output new, and one line says what standard output could not take. The program is
    // started as from a shell, with SIGPIPE at its default (which would end it at that write), and as
    // from one that ignores SIGPIPE (the write fails with EPIPE).
    const fs::path folder = dir / "n";
    for (const bool ignored : {false, true}) {
        const std::string label = ignored ? "SIGPIPE ignored" : "SIGPIPE at its default";
        putOldFiles(folder);
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        struct sigaction given{}, previous{};
        given.sa_handler = ignored ? SIG_IGN : SIG_DFL;
        ::sigaction(SIGPIPE, &given, &previous);
        HeldRun run(renderInto(folder), scope.root(), SwapPlace{folder, folder, {}, {}, "exchange"}, 1,
                    "/proc/self/fd/" + std::to_string(ends[1]), label);
        ::sigaction(SIGPIPE, &previous, nullptr);
        ::close(ends[1]);
        EXPECT_FALSE(run.ended) << label << ": ended before its outputs were renamed: " << readFile(scope.root() / "stderr");
        std::string summary;
        char buffer[4096];
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) summary.append(buffer, size_t(n));
        ::close(ends[0]);
        const int status = run.finish();
        EXPECT_NE(summary.find("rendered 0.500 s"), std::string::npos) << label << ": " << summary;
        EXPECT_EQ(summary.find("wrote "), std::string::npos) << label << ": " << summary;
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << label << ": status " << status;
        std::string names;
        for (const char* name : kSwapped) names += (names.empty() ? "" : ", ") + (folder / name).string();
        EXPECT_EQ(withoutProgress(readFile(scope.root() / "stderr")),
                  "zelvo-host: cannot write the standard output: Broken pipe (after every output was put in place: " + names +
                      ")\n")
            << label;
        EXPECT_EQ(wavSamples(folder / "out.wav").size(), 2u * 4000u) << label;
        for (const char* name : {"s.state", "bt.txt"})
            EXPECT_NE(readFile(folder / name), std::string("old ") + name) << label << ": " << name;
        EXPECT_EQ(zelvo::test::fileNames(folder), (std::vector<std::string>{"bt.txt", "out.wav", "s.state"})) << label;
    }
}

TEST_F(HostProgram, AStopOnceEveryOutputIsInPlaceLeavesTheRunASuccess) {
    // SIGTERM or SIGINT comes once "wrote" is said, while the program unloads the plug-in (held there):
    // every output is in place, so the run has succeeded and says so by its status, 0, whatever the
    // signal, and says nothing more.
    const fs::path folder = dir / "n";
    for (const int signal : {SIGTERM, SIGINT}) {
        const std::string label = strsignal(signal);
        putOldFiles(folder);
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        const SwapPlace place{folder, folder, {}, {"ZELVO_SWAP_HOLD_UNLOADING=Zelvo-1.5.so"}, "exchange"};
        HeldRun run(renderInto(folder), scope.root(), place, 0, "/proc/self/fd/" + std::to_string(ends[1]), label);
        ::close(ends[1]);
        EXPECT_FALSE(run.ended) << label << ": ended before it unloaded the plug-in: " << readFile(scope.root() / "stderr");
        std::string said;
        char buffer[4096];
        for (ssize_t n; said.find("wrote ") == std::string::npos && (n = ::read(ends[0], buffer, sizeof buffer)) != 0;)
            if (n > 0) said.append(buffer, size_t(n));
            else if (errno != EINTR) break;
        EXPECT_NE(said.find("wrote " + (folder / "out.wav").string() + "\n"), std::string::npos) << label << ": " << said;
        if (!run.ended) ::kill(run.pid, signal);
        const int status = run.finish();
        ::close(ends[0]);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0)
            << label << ": " << (WIFSIGNALED(status) ? std::string("ended by ") + strsignal(WTERMSIG(status)) : "status");
        EXPECT_EQ(withoutProgress(readFile(scope.root() / "stderr")), "") << label;
        EXPECT_EQ(wavSamples(folder / "out.wav").size(), 2u * 4000u) << label;
        for (const char* name : {"s.state", "bt.txt"})
            EXPECT_NE(readFile(folder / name), std::string("old ") + name) << label << ": " << name;
        EXPECT_EQ(zelvo::test::fileNames(folder), (std::vector<std::string>{"bt.txt", "out.wav", "s.state"})) << label;
    }
}

namespace {

// Fills a pipe, through an opening of its own that does not wait, so that the next write to it waits
// until something reads.
bool fillPipe(int writeEnd) {
    const int fd = ::open(("/proc/self/fd/" + std::to_string(writeEnd)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, "x", 1) > 0) {
    }
    const bool full = errno == EAGAIN;
    ::close(fd);
    return full;
}

// Waits until the program's main thread waits in a write to its descriptor `fd`, or has ended (false,
// its status then in *status).
bool waitForWriteTo(pid_t pid, int fd, int* status) {
    for (int i = 0; i < 60000; ++i) {   // at most 600 s
        if (descriptorWrittenBy(pid) == fd) return true;
        if (::waitpid(pid, status, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// What is in a pipe now, without waiting for more.
std::string drainPipe(int readEnd) {
    std::string text;
    char buffer[1 << 16];
    ::fcntl(readEnd, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = ::read(readEnd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    return text;
}

}  // namespace

TEST_F(HostProgram, AStopWhileTheLastLineWaitsOnAFullPipeEndsTheRunAtOnceAsASuccess) {
    // Standard output is a pipe nobody reads, full by the time the program says its last line ("wrote",
    // "editor drawn to"): every output is in place, so Ctrl-C ends the program at once, with status 0,
    // the outputs new and nothing more written. `render` has written its summary before it put its
    // outputs in place: it is held once its last output is renamed in, and the pipe filled then.
    const fs::path folder = dir / "n";
    for (const bool render : {true, false}) {
        const std::string label = render ? "render" : "editor --png";
        putOldFiles(folder);
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        const std::string out = "/proc/self/fd/" + std::to_string(ends[1]);
        pid_t pid = -1;
        bool ended = false;
        int status = 0;
        if (render) {
            HeldRun run(renderInto(folder), scope.root(), SwapPlace{folder, folder, {}, {}, "exchange"}, 3, out, label);
            pid = run.pid, ended = run.ended, status = run.status;
            EXPECT_FALSE(ended) << label << ": ended before its outputs were renamed: " << readFile(scope.root() / "stderr");
            EXPECT_TRUE(fillPipe(ends[1])) << label;
            writeFile(run.hold / "go", "");
        } else {
            writeFile(folder / "e.png", "old e.png");
            EXPECT_TRUE(fillPipe(ends[1])) << label;
            pid = start({"editor", "--png", (folder / "e.png").string()}, out, scope.root() / "stderr");
        }
        ::close(ends[1]);
        if (!ended && waitForWriteTo(pid, 1, &status)) ::kill(pid, SIGINT);
        else ended = true;
        EXPECT_FALSE(ended) << label << ": ended before it waited on the pipe: " << readFile(scope.root() / "stderr");
        // Bounds only a program that holds the stop to its end (it would wait for ever).
        if (!ended) status = waitOrKill(pid, std::chrono::seconds(120));
        const std::string said = drainPipe(ends[0]);
        ::close(ends[0]);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0)
            << label << ": "
            << (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? std::string("still running 120 s after Ctrl-C")
                : WIFSIGNALED(status)                              ? std::string("ended by ") + strsignal(WTERMSIG(status))
                                                                   : "status");
        EXPECT_EQ(withoutProgress(readFile(scope.root() / "stderr")), "") << label;
        EXPECT_EQ(said.find("wrote "), std::string::npos) << label;
        EXPECT_EQ(said.find("editor drawn to"), std::string::npos) << label;
        if (render) {
            EXPECT_NE(said.find("rendered 0.500 s"), std::string::npos) << label;
            EXPECT_EQ(wavSamples(folder / "out.wav").size(), 2u * 4000u) << label;
            for (const char* name : {"s.state", "bt.txt"})
                EXPECT_NE(readFile(folder / name), std::string("old ") + name) << label << ": " << name;
            EXPECT_EQ(zelvo::test::fileNames(folder), (std::vector<std::string>{"bt.txt", "out.wav", "s.state"})) << label;
        } else {
            EXPECT_EQ(readFile(folder / "e.png").rfind("\x89PNG\r\n\x1a\n", 0), 0u) << label;
        }
    }
}

TEST_F(HostProgram, AFolderMadeImmutableDuringTheSwapsHasEveryFileLeftInItNamed) {
    // The outputs' folder is made immutable while the program is held: after out.wav's old file is
    // given its second name (where names cannot be exchanged and there are hard links), after out.wav's
    // new file is renamed in, or after the last output's. Before the last, the next rename fails and
    // nothing can be put back or removed; after it, no old file can be removed. Each file left beside
    // the outputs is named on stderr with what it holds, and the status tells what the outputs hold: 1
    // when the run failed (the old s.state and bt.txt), 0 when every output is new.
    enum Stage { FirstLink, FirstRename, LastRename };
    const NoExchangeFolder noExchange(dir / "fuse", scope.root() / "fuse-backing");
    int rowsRun = 0;
    for (SwapPlace place : swapPlaces(dir, noExchange))
        for (const Stage stage : {FirstLink, FirstRename, LastRename}) {
            const bool keepsLinks = !place.preload.empty() && place.env.empty();
            if (stage == FirstLink && !keepsLinks) continue;
            const fs::path& folder = place.folder;
            const std::string label = place.what + (stage == FirstLink     ? ", after out.wav's old file is linked"
                                                    : stage == FirstRename ? ", after out.wav's rename"
                                                                           : ", after the last rename");
            putOldFiles(folder);
            // With no hard links each old file is moved aside first: two renames an output.
            const int renames = place.env.empty() ? 1 : 2;
            if (stage == FirstLink) place.env.push_back("ZELVO_SWAP_HOLD_LINKS=1");
            const int after = stage == FirstLink ? 1 : stage == FirstRename ? renames : 3 * renames;
            HeldRun run(renderInto(folder), scope.root(), place, after, scope.root() / "stdout", label);
            if (stage == FirstLink) place.env.pop_back();
            EXPECT_FALSE(run.ended) << label << ": ended before its outputs were renamed: " << readFile(scope.root() / "stderr");
            const bool blocked = !run.ended && setImmutable(place.backing, true);
            const int status = run.finish();
            if (blocked) setImmutable(place.backing, false);
            if (!blocked) {
                std::cout << label << ": skipped: the folder was not made immutable (the file system or user cannot)\n";
                continue;
            }
            ++rowsRun;
            const std::string err = withoutProgress(readFile(scope.root() / "stderr"));
            const bool succeeded = stage == LastRename;
            EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, succeeded ? 0 : 1) << label << ": " << err;
            EXPECT_EQ(readFile(scope.root() / "stdout").find("wrote ") != std::string::npos, succeeded) << label;
            if (stage == FirstLink) {
                EXPECT_EQ(readFile(folder / "out.wav"), "old out.wav") << label;
            } else {
                EXPECT_EQ(wavSamples(folder / "out.wav").size(), 2u * 4000u) << label;
            }
            for (const char* name : {"s.state", "bt.txt"})
                EXPECT_EQ(readFile(folder / name) == std::string("old ") + name, !succeeded) << label << ": " << name;
            // Every other file is named, after what it holds: an old file's content (out.wav's, or all
            // three once all are in place), or a new file (each one not in place; out.wav's too where
            // its rename failed).
            const FilesLeft left = expectEveryFileLeftNamed(folder, {std::begin(kSwapped), std::end(kSwapped)}, err, stage == FirstRename, label);
            EXPECT_EQ(left.all, stage == FirstLink ? 4u : 3u) << label << ": " << err;
            EXPECT_EQ(left.olds, succeeded ? 3u : 1u) << label;
            EXPECT_TRUE(succeeded || left.olds == left.oldsOf("out.wav")) << label;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), succeeded ? 3 : 1) << label << ": " << err;
        }
    if (rowsRun == 0) GTEST_SKIP() << "this file system or user cannot make a folder immutable: no row ran";
}

namespace {

// Waits until `signal`, sent to a program held by HoldBetweenSwaps.cc, has been taken by a handler, or
// waits for the held thread that blocks it; false where the program ended first (its status then in
// *status).
bool waitForSignalTaken(const fs::path& hold, pid_t pid, int signal, int* status) {
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    const auto has = [signal](const std::string& text, const char* field) {
        const size_t at = text.find(field);
        return at != std::string::npos && (std::stoull(text.substr(at + std::strlen(field), 16), nullptr, 16) >> (signal - 1) & 1);
    };
    for (int i = 0; i < 60000; ++i) {   // at most 600 s
        if (fs::exists(hold / "handled")) return true;
        // Waiting for the program counts only where every thread blocks it: where one does not, the
        // signal is on its way to that thread's handler, which then makes "handled".
        bool pending = false, blockedByAll = true;
        std::error_code error;
        for (const fs::directory_entry& task : fs::directory_iterator(tasks, error)) {
            const std::string text = readFile(task.path() / "status");
            if (text.empty()) continue;   // a thread that just ended
            if (has(text, "\nSigPnd:\t") && has(text, "\nSigBlk:\t")) return true;   // waiting for a thread that blocks it
            pending = pending || has(text, "\nShdPnd:\t");
            blockedByAll = blockedByAll && has(text, "\nSigBlk:\t");
        }
        if (pending && blockedByAll) return true;
        if (::waitpid(pid, status, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

TEST_F(HostProgram, AStopDuringTheSwapsEndsTheRunOnlyOnceEveryFileLeftIsNamed) {
    // The outputs' disk fails once the program is held (a preloaded stand-in: from then on each rename,
    // link or removal in their folder, as the row says, fails with EIO). Held after out.wav is renamed
    // in, the next output cannot be, out.wav's old file cannot be put back and the others' temporaries
    // cannot be removed: the run fails. Held after the last rename, no old file can be removed: the run
    // succeeds, or, stopped there, has every output put back and cannot remove a new file that was
    // exchanged out. Held at the first old file's removal, a stop comes once every output is in place: the
    // run succeeds. With no stop, and with SIGTERM sent while the program is held (taken once the swaps
    // are over), each file left beside the outputs is named on stderr with what it holds before the
    // program ends, and the status tells what the outputs hold: 0 when all are new (the stop then ends
    // the run with nothing more said), else 1, or the stop's end. `editor --png` puts its picture in
    // place the same way.
    enum Hold { AfterFirstRename, AfterLastRename, AtFirstRemoval };
    struct Row {
        bool editor;
        Hold hold;
        bool stop;
    } rows[] = {{false, AfterFirstRename, false}, {false, AfterFirstRename, true}, {false, AfterLastRename, false},
                {false, AfterLastRename, true},   {false, AtFirstRemoval, true},   {true, AfterLastRename, false},
                {true, AfterLastRename, true},    {true, AtFirstRemoval, true}};
    const NoExchangeFolder noExchange(dir / "fuse", scope.root() / "fuse-backing");
    for (const SwapPlace& place : swapPlaces(dir, noExchange))
        for (const Row& row : rows) {
            const fs::path& folder = place.folder;
            const std::string label = std::string(row.editor ? "editor --png" : "render") + ", " + place.what +
                                      (row.hold == AfterFirstRename  ? ", fails after out.wav's rename"
                                       : row.hold == AfterLastRename ? ", fails after the last rename"
                                                                     : ", fails at the first removal") +
                                      (row.stop ? ", SIGTERM" : "");
            std::vector<std::string> targets(std::begin(kSwapped), std::end(kSwapped)), args = renderInto(folder);
            if (row.editor) targets = {"e.png"}, args = {"editor", "--png", (folder / "e.png").string()};
            fs::remove_all(folder);
            fs::create_directories(folder);
            for (const std::string& name : targets) writeFile(folder / name, "old " + name);
            // With no hard links each old file is moved aside first: two renames an output.
            const int renames = place.env.empty() ? 1 : 2;
            const int after =
                row.hold == AfterFirstRename ? renames : int(targets.size()) * renames + (row.hold == AtFirstRemoval ? 1 : 0);
            SwapPlace failing = place;
            failing.env.push_back(std::string("ZELVO_SWAP_FAIL_AFTER_HOLD=") +
                                  (row.hold == AfterFirstRename ? "rename link unlink" : "unlink"));
            if (row.hold == AtFirstRemoval) failing.env.push_back("ZELVO_SWAP_HOLD_UNLINKS=1");
            HeldRun run(args, scope.root(), failing, after, scope.root() / "stdout", label);
            EXPECT_FALSE(run.ended) << label << ": ended before it was held: " << readFile(scope.root() / "stderr");
            if (row.stop && !run.ended) {
                ::kill(run.pid, SIGTERM);
                int status = 0;
                if (!waitForSignalTaken(run.hold, run.pid, SIGTERM, &status)) run.ended = true, run.status = status;
            }
            const int status = run.finish();
            const std::string err = withoutProgress(readFile(scope.root() / "stderr"));
            const bool succeeded = row.hold == AtFirstRemoval || (row.hold == AfterLastRename && !row.stop);
            const std::string ended = WIFEXITED(status)     ? "status " + std::to_string(WEXITSTATUS(status))
                                      : WIFSIGNALED(status) ? std::string("ended by ") + strsignal(WTERMSIG(status))
                                                            : "?";
            EXPECT_EQ(ended, succeeded ? "status 0" : row.stop ? std::string("ended by ") + strsignal(SIGTERM) : "status 1")
                << label << ": " << err;
            EXPECT_EQ(readFile(scope.root() / "stdout").find(row.editor ? "editor drawn to " : "wrote ") != std::string::npos,
                      succeeded && !row.stop)
                << label;
            // What is left: every old file once all are in place; out.wav's old file and the others' new
            // ones where the next rename failed; where all were put back, the new files exchanged out.
            const FilesLeft left = expectEveryFileLeftNamed(folder, targets, err, row.hold == AfterFirstRename, label);
            const bool exchanged = place.what == "exchange";
            const size_t lines = succeeded ? targets.size() : row.hold == AfterFirstRename || exchanged ? 1 : 0;
            EXPECT_EQ(left.all, succeeded || row.hold == AfterFirstRename || exchanged ? targets.size() : 0u)
                << label << ": " << err;
            EXPECT_EQ(left.olds, succeeded ? targets.size() : row.hold == AfterFirstRename ? 1u : 0u) << label;
            EXPECT_EQ(left.oldsOf(targets[0]), succeeded || row.hold == AfterFirstRename ? 1u : 0u) << label;
            EXPECT_EQ(size_t(std::count(err.begin(), err.end(), '\n')), lines) << label << ": " << err;
            const std::string failure = row.hold == AfterFirstRename
                                            ? "zelvo-host: cannot write " + (folder / "s.state").string() + ": Input/output error; "
                                            : "zelvo-host: stopped by " + std::string(strsignal(SIGTERM)) + "; ";
            if (!succeeded && lines) {
                EXPECT_EQ(err.rfind(failure, 0), 0u) << label << ": " << err;
            }
            // The outputs: out.wav is new unless it was put back, the others only when all are.
            const bool firstNew = succeeded || row.hold == AfterFirstRename;
            const bool firstIsNew = row.editor ? readFile(folder / "e.png").rfind("\x89PNG\r\n\x1a\n", 0) == 0
                                               : wavSamples(folder / "out.wav").size() == 2u * 4000u;
            EXPECT_EQ(firstIsNew, firstNew) << label;
            for (size_t k = 1; k < targets.size(); ++k)
                EXPECT_EQ(readFile(folder / targets[k]) == "old " + targets[k], !succeeded) << label << ": " << targets[k];
        }
}

TEST_F(HostProgram, AStopWhileWhatTheSwapsLeftIsSaidEndsTheRunByTheStop) {
    // Every output is in place, but no old file can be removed (the disk fails each removal once the
    // program is held before the first), and standard error is a pipe nobody reads, full before the
    // first old file is named: SIGTERM then comes before the run has succeeded, which it does only once
    // every file left is named, so the program ends by the signal, not with the status of a success.
    for (const bool editor : {false, true}) {
        const std::string label = editor ? "editor --png" : "render";
        const fs::path folder = dir / "m", root = scope.root() / "full stderr";
        std::vector<std::string> targets(std::begin(kSwapped), std::end(kSwapped)), args = renderInto(folder);
        if (editor) targets = {"e.png"}, args = {"editor", "--png", (folder / "e.png").string()};
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const std::string& name : targets) writeFile(folder / name, "old " + name);
        fs::remove_all(root);
        fs::create_directories(root);
        ASSERT_EQ(::mkfifo((root / "stderr").c_str(), 0600), 0) << label;
        const int reader = ::open((root / "stderr").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0) << label;
        const SwapPlace place{folder, folder, {}, {"ZELVO_SWAP_FAIL_AFTER_HOLD=unlink", "ZELVO_SWAP_HOLD_UNLINKS=1"}, "exchange"};
        HeldRun run(args, root, place, int(targets.size()) + 1, scope.root() / "stdout", label);
        EXPECT_FALSE(run.ended) << label << ": ended before it was held";
        const int writer = ::open((root / "stderr").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_TRUE(writer >= 0 && fillPipe(writer)) << label;
        if (writer >= 0) ::close(writer);
        int status = run.status;
        bool ended = run.ended;
        if (!ended) {
            writeFile(run.hold / "go", "");
            ended = !waitForWriteTo(run.pid, 2, &status);
        }
        EXPECT_FALSE(ended) << label << ": ended before it said what the swaps left";
        if (!ended) {
            // In place, and the first old file is being named.
            EXPECT_TRUE(editor ? readFile(folder / "e.png").rfind("\x89PNG\r\n\x1a\n", 0) == 0
                               : wavSamples(folder / "out.wav").size() == 2u * 4000u)
                << label;
            ::kill(run.pid, SIGTERM);
            // Bounds only a program that holds the stop while the line waits (it would wait for ever).
            status = waitOrKill(run.pid, std::chrono::seconds(120));
        }
        run.ended = true;
        const std::string said = drainPipe(reader);
        ::close(reader);
        const std::string end = WIFSIGNALED(status) ? std::string("ended by ") + strsignal(WTERMSIG(status))
                                                    : "status " + std::to_string(WEXITSTATUS(status));
        const size_t lines = said.find_first_not_of('x');
        EXPECT_EQ(end, std::string("ended by ") + strsignal(SIGTERM))
            << label << "; said on stderr: " << (lines == std::string::npos ? std::string() : said.substr(lines));
        EXPECT_EQ(readFile(scope.root() / "stdout").find(editor ? "editor drawn to " : "wrote "), std::string::npos) << label;
        // Ended by the stop, it leaves every output new: nothing is put back once all are in place.
        EXPECT_TRUE(editor ? readFile(folder / "e.png").rfind("\x89PNG\r\n\x1a\n", 0) == 0
                           : wavSamples(folder / "out.wav").size() == 2u * 4000u)
            << label;
        for (size_t k = 1; k < targets.size(); ++k) EXPECT_NE(readFile(folder / targets[k]), "old " + targets[k]) << label << ": " << targets[k];
    }
}

TEST_F(HostProgram, ARenderEndsWhenItsTailHasDiedAway) {
    // One second of a chord, then its release: the longer the release, the longer the file, and it
    // always ends in silence instead of being cut.
    writeFile(dir / "chord.mid", midiFile(kChordAtTickZero));
    size_t previousFrames = 0;
    for (const char* release : {"env1_rel=0.07", "env1_rel=0.8"}) {
        Result r = run({"render", "--midi", path("chord.mid"), "-o", path("out.wav"), "--set", release});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        int rate = 0;
        const std::vector<float> s = wavSamples(dir / "out.wav", &rate);
        const size_t frames = s.size() / 2;
        EXPECT_GT(frames, size_t(rate) + previousFrames) << release;
        EXPECT_GT(peakOf(s, 2 * size_t(rate) - 2000, 2 * size_t(rate)), 0.01f) << "the chord sounds before its note-off";
        EXPECT_LE(peakOf(s, s.size() - size_t(rate) / 5, s.size()), 1e-5f) << release << " ends in silence";
        previousFrames = frames - size_t(rate);
    }
    // A stray event far away: the render stops at the limit and says so.
    writeFile(dir / "stray.mid", midiFile({{0, 0x90, 60, 100}, {960, 0x80, 60, 0}, {38u * 3600u * 960u, 0xB0, 7, 100}}));
    Result r = run({"render", "--midi", path("stray.mid"), "-o", "/dev/null", "--rate", "8000"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("rendered 600.000 s"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("the last MIDI event is at 136800.0 s; the render stops at the limit of 600 s"), std::string::npos)
        << r.err;
}

TEST_F(HostProgram, SettingsAndStateApplyBeforeTheFirstNote) {
    // The arpeggiator switched on from the command line or from a saved state plays the chord that
    // starts the file.
    writeFile(dir / "chord.mid", midiFile(kChordAtTickZero));
    ASSERT_EQ(run({"render", "--seconds", "0.1", "-o", "/dev/null", "--set", "arp_on=1", "--save-state", path("arp.state")})
                  .exitCode,
              0);
    const std::vector<std::vector<std::string>> ways = {{"--set", "arp_on=1"}, {"--state", path("arp.state")}};
    for (const auto& way : ways) {
        std::vector<std::string> args{"render", "--midi", path("chord.mid"), "-o", path("arp.wav"), "--seconds", "1"};
        args.insert(args.end(), way.begin(), way.end());
        Result r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        int rate = 0;
        const std::vector<float> s = wavSamples(dir / "arp.wav", &rate);
        EXPECT_GT(peakOf(s, 0, size_t(rate)), 0.01f) << way[0] << ": the chord at tick 0 is silent";
    }
}

TEST_F(HostProgram, TheSummaryCountsOvers) {
    writeFile(dir / "chord.mid", midiFile(kChordAtTickZero));
    struct Case {
        std::vector<std::string> sets;
        bool overs;
    } cases[] = {
        {{}, false},
        {{"--set", "volume=1", "--set", "eq_power=1", "--set", "eq_hi_lev=1"}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"render", "--midi", path("chord.mid"), "-o", "/dev/null"};
        args.insert(args.end(), c.sets.begin(), c.sets.end());
        Result r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.find("overs 0\n") == std::string::npos, c.overs) << r.out;
        EXPECT_NE(r.out.find("overs "), std::string::npos) << r.out;
    }
}

TEST_F(HostProgram, PluginIsTheLibraryOrItsBundleFolder) {
    Result r = run({"--plugin", ZELVO_BUNDLE_DIR, "describe"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Zelvo-1.5.so"), std::string::npos);
    fs::create_directories(dir / "Other.bundle");
    r = run({"--plugin", path("Other.bundle"), "describe"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("tried " + path("Other.bundle") + "/Contents/x86_64-linux/Other.so"), std::string::npos) << r.err;
}

TEST_F(HostProgram, AStateNestedTooDeeplyIsRefusedWithoutACrash) {
    ASSERT_EQ(run({"render", "--seconds", "0.1", "-o", "/dev/null", "--save-state", path("good.state")}).exitCode, 0);
    // The plug-in chunk's JSON replaced by one nested 200,000 levels deep.
    std::string bytes = readFile(dir / "good.state"), hostile;
    const std::string deep = zelvo::test::deeplyNestedJson(200000);
    for (size_t pos = 0; pos + sizeof(AaxChunkHeader) <= bytes.size();) {
        AaxChunkHeader h;
        std::memcpy(&h, bytes.data() + pos, sizeof h);
        std::string data = bytes.substr(pos + sizeof h, size_t(h.dataSize));
        pos += sizeof h + size_t(h.dataSize);
        if (h.chunkId == h.productId) {
            data = kit::base64Encode(kit::deflateRaw(deep));
            data.resize((data.size() + 8) / 8 * 8, '\0');
            h.dataSize = int32_t(data.size());
        }
        hostile.append(reinterpret_cast<const char*>(&h), sizeof h).append(data);
    }
    writeFile(dir / "deep.state", hostile);
    Result r = run({"render", "--state", path("deep.state"), "-o", path("never.wav"), "--seconds", "0.1"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("refused"), std::string::npos) << r.err;
    r = run({"state", "dump", path("deep.state")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("nested deeper than 128 levels"), std::string::npos) << r.err;
    EXPECT_EQ(filesInDir(), (std::vector<std::string>{"deep.state", "good.state"}));
}

TEST_F(HostProgram, NoOutputMayReplaceThePluginLibrary) {
    // A copy of this build's library, loaded from where it lies, and a link to it.
    fs::copy_file(fs::path(ZELVO_BUNDLE_DIR) / "Contents" / "x86_64-linux" / "Zelvo-1.5.so", dir / "plugin.so");
    fs::create_symlink("plugin.so", dir / "alias.wav");
    const std::string library = readFile(dir / "plugin.so");
    for (const char* option : {"-o", "--save-state", "--block-times"})
        for (const char* name : {"plugin.so", "alias.wav"}) {
            Result r = run({"--plugin", path("plugin.so"), "render", "--seconds", "0.1", option, path(name)});
            EXPECT_EQ(r.exitCode, 1) << option << " " << name;
            EXPECT_NE(r.err.find("the plug-in library"), std::string::npos) << r.err;
        }
    EXPECT_EQ(readFile(dir / "plugin.so"), library);
    EXPECT_EQ(filesInDir(), (std::vector<std::string>{"alias.wav", "plugin.so"}));
}

TEST_F(HostProgram, ParametersTakeTheWordsTheyShow) {
    // The words of the first oscillator's type, as params lists them.
    Result r = run({"params", "osc1_type"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const size_t at = r.out.find("words (");
    ASSERT_NE(at, std::string::npos) << r.out;
    const int count = std::stoi(r.out.substr(at + 7));
    std::vector<std::string> words;
    for (size_t p = r.out.find(": ", at) + 2, end = r.out.find('\n', at); p < end;) {
        const size_t comma = std::min(r.out.find(", ", p), end);
        words.push_back(r.out.substr(p, comma - p));
        p = comma + 2;
    }
    ASSERT_EQ(int(words.size()), count) << r.out;
    const auto hardFm = std::find(words.begin(), words.end(), "HardFM");
    ASSERT_NE(hardFm, words.end()) << r.out;
    EXPECT_NE(r.out.find("default: "), std::string::npos) << r.out;

    // A word, in any case, sets the state its normalised value sets: state k of a parameter of n steps
    // (as the parameter list gives them) is k / (n - 1).
    r = run({"params"});
    const size_t line = r.out.find("\tosc1_type\t");
    ASSERT_NE(line, std::string::npos) << r.out.substr(0, 300);
    std::vector<std::string> fields;
    for (size_t p = r.out.rfind('\n', line) + 1, end = r.out.find('\n', line); p < end;) {
        const size_t tab = std::min(r.out.find('\t', p), end);
        fields.push_back(r.out.substr(p, tab - p));
        p = tab + 1;
    }
    ASSERT_GE(fields.size(), 5u);
    const int steps = std::stoi(fields[4]);
    writeFile(dir / "chord.mid", midiFile(kChordAtTickZero));
    const std::string value = std::to_string(double(hardFm - words.begin()) / double(steps - 1));
    const std::vector<std::pair<std::string, std::string>> ways = {
        {"word.wav", "osc1_type=HardFM"}, {"lower.wav", "osc1_type=hardfm"}, {"number.wav", "osc1_type=" + value}};
    for (const auto& [file, set] : ways) {
        r = run({"render", "--midi", path("chord.mid"), "--seconds", "0.5", "-o", path(file), "--set", set, "--set",
                 "flt1_type=Acido"});
        ASSERT_EQ(r.exitCode, 0) << set << ": " << r.err;
    }
    EXPECT_EQ(readFile(dir / "word.wav"), readFile(dir / "number.wav"));
    EXPECT_EQ(readFile(dir / "lower.wav"), readFile(dir / "number.wav"));
    r = run({"render", "--midi", path("chord.mid"), "--seconds", "0.5", "-o", path("init.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(readFile(dir / "init.wav"), readFile(dir / "word.wav")) << "the word changed nothing";

    // A wrong word names the right ones; an unknown parameter is named.
    r = run({"render", "--seconds", "0.1", "-o", path("never.wav"), "--set", "osc1_type=Banjo"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Banjo"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("HardFM"), std::string::npos) << r.err;
    r = run({"params", "no_such_knob"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no_such_knob"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "never.wav"));
}

TEST_F(HostProgram, EveryFactoryPresetRendersFromItsFile) {
    std::vector<fs::path> presets;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(ZELVO_BUNDLE_DIR) / "Contents" / "Factory Presets"))
        if (e.is_regular_file() && e.path().extension() == ".zvp2") presets.push_back(e.path());
    std::sort(presets.begin(), presets.end());
    ASSERT_FALSE(presets.empty());
    writeFile(dir / "chord.mid", midiFile(kChordAtTickZero));
    ASSERT_EQ(run({"render", "--midi", path("chord.mid"), "--seconds", "1", "-o", path("init.wav")}).exitCode, 0);
    const std::string init = readFile(dir / "init.wav");
    for (const fs::path& preset : presets) {
        Result r = run({"render", "--midi", path("chord.mid"), "--seconds", "1", "-o", path("preset.wav"), "--preset",
                        preset.string()});
        ASSERT_EQ(r.exitCode, 0) << preset << ": " << r.err;
        const std::vector<float> s = wavSamples(dir / "preset.wav");
        EXPECT_GT(peakOf(s, 0, s.size()), 1e-3f) << preset << " is silent";
        EXPECT_NE(readFile(dir / "preset.wav"), init) << preset << " sounds like the init patch";
    }
    // A preset file given as a state is recognised and the right option named.
    Result r = run({"render", "--seconds", "0.1", "-o", path("never.wav"), "--state", presets.front().string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("--preset"), std::string::npos) << r.err;
    // A damaged preset file is refused with the browser's message, and nothing is written.
    writeFile(dir / "broken.zvp2", "{\"parameters\": ");
    r = run({"render", "--seconds", "0.1", "-o", path("never.wav"), "--preset", path("broken.zvp2")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Error loading preset"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "never.wav"));
}

TEST_F(HostProgram, TheSummaryShowsTheSlowestBlockAndBlockTimesAreWritten) {
    writeFile(dir / "chord.mid", midiFile(kChordAtTickZero));
    Result r = run({"render", "--midi", path("chord.mid"), "--seconds", "1", "--block", "1000", "-o", "/dev/null",
                    "--block-times", path("times.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // 44100 frames in blocks of 1000: 44 whole blocks and one of 100, whose deadline is its own.
    const size_t at = r.out.find("slowest block ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    EXPECT_TRUE(line.find("% of 22.68 ms)") != std::string::npos || line.find("% of 2.27 ms)") != std::string::npos)
        << line;
    const std::string times = readFile(dir / "times.txt");
    EXPECT_EQ(std::count(times.begin(), times.end(), '\n'), 45) << times.substr(0, 200);
    EXPECT_EQ(times.rfind("0\t1000\t", 0), 0u) << times.substr(0, 200);
    EXPECT_NE(times.find("\n44000\t100\t"), std::string::npos);
}

TEST_F(HostProgram, ASwitchTakesOnOffYesNoTrueFalse) {
    writeFile(dir / "chord.mid", midiFile(kChordAtTickZero));
    const auto renderWith = [&](const std::string& set) {
        Result r = run({"render", "--midi", path("chord.mid"), "--seconds", "0.5", "-o", path("arp.wav"), "--set", set});
        EXPECT_EQ(r.exitCode, 0) << set << ": " << r.err;
        return readFile(dir / "arp.wav");
    };
    const std::string on = renderWith("arp_on=1"), off = renderWith("arp_on=0");
    ASSERT_NE(on, off) << "the arpeggiator switch changed nothing";
    for (const char* word : {"on", "ON", "yes", "true"}) EXPECT_EQ(renderWith(std::string("arp_on=") + word), on) << word;
    for (const char* word : {"off", "No", "false"}) EXPECT_EQ(renderWith(std::string("arp_on=") + word), off) << word;
}

TEST_F(HostProgram, AWordThatLooksLikeANumberIsTheWord) {
    // Each parameter whose words look like numbers, given one of those words or a number equal to one
    // in value, ends with the value that word selects: the same as its normalised value written as a
    // number. A number that is none of the words is still a normalised number.
    struct Case {
        const char* name;
        const char* word;
        const char* normalized;
    } cases[] = {
        {"poly", "1", "0"},           {"bend_up", "01", "0.001001"},  {"bend_dn", "01", "0.001001"},
        {"bend_up", "00", "0"},       {"chr_mode", "01", "0"},        {"stp1_start", "01", "0"},
        {"stp1_stop", "01", "0"},     {"stp2_start", "01", "0"},      {"stp2_stop", "01", "0"},
        {"arp_octave", "01", "0"},    {"arp_wrap", "01", "0"},        {"poly", "0.5", "0.5"},
        // Numbers equal to a word, however written, are the word; one that is no word is normalised.
        {"arp_octave", "1", "0"},     {"poly", "1.0", "0"},           {"bend_up", "1", "0.001001"},
        {"stp1_start", "1", "0"},     {"arp_octave", "0", "0"},
    };
    const auto savedValue = [&](const std::string& name, const std::string& value) {
        const std::string state = path(name + ".state");
        Result r = run({"render", "--seconds", "0", "-o", "/dev/null", "--set", name + "=" + value, "--save-state", state});
        EXPECT_EQ(r.exitCode, 0) << name << "=" << value << ": " << r.err;
        r = run({"state", "dump", state});
        const nlohmann::json dump = nlohmann::json::parse(r.out, nullptr, false);
        const nlohmann::json* v = dump.is_discarded() ? nullptr : &dump["preset"]["params"][name];
        return v && v->is_number() ? v->get<double>() : -1.0;
    };
    for (const Case& c : cases) {
        const double byWord = savedValue(c.name, c.word), byNumber = savedValue(c.name, c.normalized);
        EXPECT_GE(byNumber, 0.0) << c.name << " is not in the dump";
        EXPECT_EQ(byWord, byNumber) << c.name << "=" << c.word << " is not the state that " << c.normalized << " selects";
    }
    // A number above 1 that is one of the words is taken as that word, as its word is.
    for (const auto& [number, word] : {std::pair{"2", "02"}, {"3.0", "03"}, {"4", "04"}})
        EXPECT_EQ(savedValue("arp_octave", number), savedValue("arp_octave", word)) << "arp_octave=" << number;
    EXPECT_NE(savedValue("arp_octave", "2"), savedValue("arp_octave", "01"));
}

TEST_F(HostProgram, CommandLineErrorsSayWhatIsWrongInOneLine) {
    writeFile(dir / "bad.mid", "MThx, not a MIDI file");
    writeFile(dir / "broken.zvp2", "{\"parameters\": ");
    writeFile(dir / "empty.state", "");
    writeFile(dir / "empty.zvp2", "");
    writeFile(dir / "other.json", "{\"name\": \"not a preset\", \"values\": [1, 2]}");
    fs::create_directory(dir / "folder.state");
    constexpr int kRowLimit = 120;   // seconds; each row takes a fraction of one
    const std::string fifo = path("named.pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A play row that is wrongly let through meets no server, instead of playing on one the user runs.
    const char* const server = std::getenv("JACK_DEFAULT_SERVER");
    const std::string previousServer = server ? server : "";
    ::setenv("JACK_DEFAULT_SERVER", ("zelvo-no-server-" + std::to_string(::getpid())).c_str(), 1);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> said;   // each somewhere in the line on stderr
    };
    const Case cases[] = {
        {{"render", "--rate", "400000"}, 1, {"--rate 400000: expected a number from 8000 to 384000"}},
        {{"render", "--block", "0.5"}, 1, {"--block 0.5: expected a number from 1 to 8192"}},
        {{"render", "--block", "2.5"}, 1, {"--block 2.5: expected a whole number of frames from 1 to 8192"}},
        {{"play", "--tempo", "1000"}, 1, {"--tempo 1000: expected a number from 1 to 999"}},
        {{"render", "--preset", path("missing.zvp2")}, 1, {path("missing.zvp2"), "No such file or directory"}},
        {{"render", "--preset", path("broken.zvp2")}, 1, {path("broken.zvp2"), "Error loading preset", "not valid JSON"}},
        {{"render", "--midi", path("bad.mid")}, 1, {path("bad.mid"), "not a standard MIDI file"}},
        {{"render", "--midi", path("missing.mid")}, 1, {path("missing.mid"), "No such file or directory"}},
        {{"frob"}, 2, {"unknown command 'frob'"}},
        {{"render", "--frob"}, 2, {"unknown option --frob"}},
        {{"editor", "--frob", "1"}, 2, {"unknown option --frob"}},
        {{"play", "--tempo"}, 2, {"--tempo needs a value"}},
        {{"state", "load", "x"}, 2, {"usage: zelvo-host state dump FILE"}},
        {{"editor", "--scale", "3"}, 1, {"--scale 3: expected 1, 1.5 or 2"}},
        // A rate is a whole number of hertz, written in decimal digits: the WAV header holds it as such.
        {{"render", "--rate", "8000.5"}, 1, {"--rate 8000.5: expected a whole number from 8000 to 384000"}},
        {{"render", "--rate", "0x1F40"}, 1, {"--rate 0x1F40: expected a whole number from 8000 to 384000"}},
        {{"render", "--rate", "1e4"}, 1, {"--rate 1e4: expected a whole number from 8000 to 384000"}},
        {{"render", "--rate", " 48000"}, 1, {"--rate  48000: expected a whole number from 8000 to 384000"}},
        {{"render", "--rate", "48000x"}, 1, {"--rate 48000x: expected a whole number from 8000 to 384000"}},
        {{"render", "--rate", "-8000"}, 1, {"--rate -8000: expected a whole number from 8000 to 384000"}},
        // An input that cannot be read says why.
        {{"state", "dump", path("nosuch.state")}, 1, {"cannot read " + path("nosuch.state") + ": No such file or directory"}},
        {{"state", "dump", path("folder.state")}, 1, {"cannot read " + path("folder.state") + ": it is a folder"}},
        {{"state", "dump", path("empty.state")}, 1, {"cannot read " + path("empty.state") + ": it is empty"}},
        {{"render", "--state", path("nosuch.state")}, 1, {"cannot read " + path("nosuch.state") + ": No such file or directory"}},
        {{"render", "--state", "/dev/null"}, 1, {"cannot read /dev/null: it is not a regular file"}},
        {{"render", "--preset", "/dev/null"}, 1, {"cannot read the preset file /dev/null: it is not a regular file"}},
        {{"render", "--preset", path("empty.zvp2")}, 1, {"cannot read the preset file " + path("empty.zvp2") + ": it is empty"}},
        {{"render", "--preset", path("folder.state")}, 1, {"cannot read the preset file " + path("folder.state") + ": it is a folder"}},
        // An empty file name (a script's unset variable) is an error, not "not given".
        {{"play", "--save-state", ""}, 1, {"--save-state: the file name is empty"}},
        {{"play", "--state", ""}, 1, {"--state: the file name is empty"}},
        {{"play", "--preset", ""}, 1, {"--preset: the file name is empty"}},
        {{"render", "--save-state", ""}, 1, {"--save-state: the file name is empty"}},
        {{"render", "--state", ""}, 1, {"--state: the file name is empty"}},
        {{"render", "--midi", ""}, 1, {"--midi: the file name is empty"}},
        {{"render", "--preset", ""}, 1, {"--preset: the file name is empty"}},
        {{"render", "--block-times", ""}, 1, {"--block-times: the file name is empty"}},
        {{"render", "-o", ""}, 1, {"-o: the file name is empty"}},
        {{"--plugin", "", "describe"}, 1, {"--plugin: the file name is empty"}},
        {{"editor", "--png", ""}, 1, {"--png: the file name is empty"}},
        {{"state", "dump", ""}, 1, {"state dump: the file name is empty"}},
        {{"params", ""}, 1, {"params: the parameter name is empty"}},
        // An option is never the value of the option before it.
        {{"play", "--save-state", "--no-editor"}, 2, {"--save-state needs a value"}},
        {{"play", "--tempo", "--no-editor"}, 2, {"--tempo needs a value"}},
        {{"render", "--midi"}, 2, {"--midi needs a value"}},
        {{"render", "--block-times", "-o", path("times.txt")}, 2, {"--block-times needs a value"}},
        {{"editor", "--png", "--scale", "1"}, 2, {"--png needs a value"}},
        {{"--plugin"}, 2, {"--plugin needs a value"}},
        {{"--plugin", "--help"}, 2, {"--plugin needs a value"}},
        // Every number is read as --rate is: decimal digits, a point where fractions are allowed.
        {{"render", "--block", "0x100"}, 1, {"--block 0x100: expected a whole number of frames from 1 to 8192"}},
        {{"render", "--block", "+256"}, 1, {"--block +256: expected a whole number of frames from 1 to 8192"}},
        {{"render", "--block", "256.0"}, 1, {"--block 256.0: expected a whole number of frames from 1 to 8192"}},
        {{"render", "--seconds", "0x10"}, 1, {"--seconds 0x10: expected a number from 0 to 3600"}},
        {{"render", "--seconds", "1e1"}, 1, {"--seconds 1e1: expected a number from 0 to 3600"}},
        {{"render", "--tempo", "0x78"}, 1, {"--tempo 0x78: expected a number from 1 to 999"}},
        {{"play", "--tempo", "0x78"}, 1, {"--tempo 0x78: expected a number from 1 to 999"}},
        {{"play", "--tempo", "+120"}, 1, {"--tempo +120: expected a number from 1 to 999"}},
        {{"render", "--set", "flt1_cut=0x1"}, 1, {"--set flt1_cut=0x1: flt1_cut takes a normalised value from 0 to 1", "not '0x1'"}},
        {{"render", "--set", "flt1_cut= 0.5"}, 1, {"--set flt1_cut= 0.5: flt1_cut takes a normalised value from 0 to 1", "not ' 0.5'"}},
        // A PNG file that cannot be made says why before anything is drawn.
        {{"editor", "--png", dir.string()}, 1, {"cannot write " + dir.string() + ": it is a folder"}},
        {{"editor", "--png", path("nosuch/editor.png")}, 1, {"cannot write " + path("nosuch/editor.png"), "No such file or directory"}},
        // sysfs takes no new files, not even from root; the system says why.
        {{"editor", "--png", "/sys/zelvo-host-test.png"}, 1, {"cannot write /sys/zelvo-host-test.png: cannot create a temporary file in /sys: "}},
        // An input is a regular file: a named pipe would hold the program until a writer comes,
        // /dev/zero never ends. Either is refused before it is read.
        {{"render", "--midi", fifo}, 1, {"cannot read the MIDI file " + fifo + ": it is not a regular file"}},
        {{"render", "--midi", "/dev/zero"}, 1, {"cannot read the MIDI file /dev/zero: it is not a regular file"}},
        {{"render", "--state", fifo}, 1, {"cannot read " + fifo + ": it is not a regular file"}},
        {{"render", "--preset", fifo}, 1, {"cannot read the preset file " + fifo + ": it is not a regular file"}},
        {{"state", "dump", fifo}, 1, {"cannot read " + fifo + ": it is not a regular file"}},
        {{"--plugin", fifo, "describe"}, 1, {"cannot load plug-in " + fifo + ": it is not a regular file"}},
        {{"--plugin", "/dev/zero", "describe"}, 1, {"cannot load plug-in /dev/zero: it is not a regular file"}},
        // An output that is a named pipe is refused before anything is done: it would hold the
        // program until a reader comes, and play's state at the end would be lost.
        {{"render", "-o", fifo}, 1, {"cannot write " + fifo + ": it is a named pipe"}},
        {{"render", "--save-state", fifo}, 1, {"cannot write " + fifo + ": it is a named pipe"}},
        {{"render", "--block-times", fifo}, 1, {"cannot write " + fifo + ": it is a named pipe"}},
        {{"play", "--save-state", fifo}, 1, {"cannot write " + fifo + ": it is a named pipe"}},
        {{"editor", "--png", fifo}, 1, {"cannot write " + fifo + ": it is a named pipe"}},
        // A full disk is named as the reason.
        {{"editor", "--png", "/dev/full"}, 1, {"cannot write /dev/full: No space left on device"}},
        // JSON that is neither a state nor a preset is not called a preset.
        {{"render", "--state", path("other.json")}, 1, {path("other.json") + " holds JSON that is neither a saved state nor a preset file"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        if (args[0] == "render") args.insert(args.end(), {"--seconds", "0.1"});
        if (args[0] == "render" && std::find(args.begin(), args.end(), "-o") == args.end())
            args.insert(args.end(), {"-o", path("never.wav")});
        Result r = run(args, std::chrono::seconds(kRowLimit));
        std::string label;
        for (const std::string& a : c.args) label += (label.empty() ? "" : " ") + (a.empty() ? "''" : a);
        EXPECT_EQ(r.exitCode, c.exitCode) << label << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << label << ": " << r.err;
        for (const std::string& text : c.said) EXPECT_NE(r.err.find(text), std::string::npos) << text << " in: " << r.err;
        EXPECT_TRUE(r.out.empty()) << label << ": " << r.out.substr(0, 200);
    }
    if (server) ::setenv("JACK_DEFAULT_SERVER", previousServer.c_str(), 1);
    else ::unsetenv("JACK_DEFAULT_SERVER");
    EXPECT_EQ(filesInDir(), (std::vector<std::string>{"bad.mid", "broken.zvp2", "empty.state", "empty.zvp2", "folder.state",
                                                      "named.pipe", "other.json"}));
    EXPECT_FALSE(fs::exists("/sys/zelvo-host-test.png"));
}

TEST_F(HostProgram, TheRateGivenIsTheRateInTheWavFile) {
    for (const char* rate : {"8000", "08000", "44100", "384000"}) {
        Result r = run({"render", "--rate", rate, "--seconds", "0.05", "-o", path("rate.wav")});
        ASSERT_EQ(r.exitCode, 0) << rate << ": " << r.err;
        int written = 0;
        EXPECT_FALSE(wavSamples(dir / "rate.wav", &written).empty()) << rate;
        EXPECT_EQ(written, std::stoi(rate)) << rate;
    }
}

TEST_F(HostProgram, NumbersWrittenInDecimalAreTaken) {
    // What was valid before every number was read one way stays valid: decimal digits, with a point
    // where a fraction means something.
    const std::vector<std::vector<std::string>> lines = {
        {"--seconds", "0.05", "--tempo", "97.5"}, {"--seconds", ".05", "--block", "0256"}, {"--seconds", "0", "--tempo", "120."},
        {"--seconds", "0.05", "--set", "flt1_cut=0.5", "--set", "flt1_cut=1", "--set", "flt1_cut=.25", "--set", "flt1_cut=0"}};
    for (const auto& line : lines) {
        std::vector<std::string> args{"render", "-o", path("n.wav")};
        args.insert(args.end(), line.begin(), line.end());
        Result r = run(args);
        EXPECT_EQ(r.exitCode, 0) << line[0] << " " << line[1] << " " << line[2] << " " << line[3] << ": " << r.err;
    }
    for (const char* theme : {"0", "4"}) {
        Result r = run({"editor", "--png", path("e.png"), "--theme", theme});
        EXPECT_EQ(r.exitCode, 0) << theme << ": " << r.err;
    }
}

TEST_F(HostProgram, TheEditorIsDrawnToAWholePngFile) {
    writeFile(dir / "editor.png", "old");
    Result r = run({"editor", "--png", path("editor.png"), "--scale", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(dir / "editor.png").rfind("\x89PNG\r\n\x1a\n", 0), 0u);
    EXPECT_NE(r.out.find("editor drawn to " + path("editor.png")), std::string::npos) << r.out;
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"editor.png"}) << "a temporary was left";
}

TEST_F(HostProgram, TheEditorIsSaidDrawnOnlyOnceItsFileIsInPlace) {
    // A PNG file that is a read-only bind mount passes every check and cannot be renamed over: the
    // run fails with the old file as it was, and nothing says it was drawn.
    writeFile(dir / "e.png", "old e.png");
    {
        zelvo::test::Mounts mounts;
        const std::string why = mounts.readOnly(dir / "e.png");
        if (!why.empty()) {
            std::cout << "the read-only row is skipped: " << why << "\n";
        } else {
            Result r = run({"editor", "--png", path("e.png")});
            mounts.undo();
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "zelvo-host: cannot write " + path("e.png") + ": Device or resource busy\n");
            EXPECT_EQ(readFile(dir / "e.png"), "old e.png");
            EXPECT_EQ(filesInDir(), std::vector<std::string>{"e.png"}) << "a temporary was left";
        }
    }
    // A standard output that cannot take the line once the file is in place leaves the run a success,
    // with one line that says so.
    for (const bool closed : {false, true}) {
        writeFile(dir / "e.png", "old e.png");
        const pid_t pid = closed ? start({"editor", "--png", path("e.png")}, {}, scope.root() / "stderr")
                                 : start({"editor", "--png", path("e.png")}, "/dev/full", scope.root() / "stderr");
        const int status = waitOrKill(pid, std::chrono::seconds(900));
        const std::string label = closed ? ">&-" : "> /dev/full";
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << label;
        EXPECT_EQ(readFile(scope.root() / "stderr"),
                  std::string("zelvo-host: cannot write the standard output: ") +
                      (closed ? "Bad file descriptor" : "No space left on device") +
                      " (after every output was put in place: " + path("e.png") + ")\n")
            << label;
        EXPECT_EQ(readFile(dir / "e.png").rfind("\x89PNG\r\n\x1a\n", 0), 0u) << label;
        EXPECT_EQ(filesInDir(), std::vector<std::string>{"e.png"}) << label << ": a temporary was left";
    }
}

TEST_F(HostProgram, AFileSystemThatKeepsNoModesIsWrittenAllTheSame) {
    // fchmod fails as on a file system that keeps no modes (a FAT image through FUSE; a preloaded
    // stand-in here): every output, new or replaced, is written all the same with the mode it was made
    // with. Any other failure still fails the run and leaves every old file.
    const fs::path folder = dir / "n";
    struct Case {
        const char* error;
        int exitCode;
        std::string said;
    } cases[] = {
        {"ENOSYS", 0, ""},
        {"EPERM", 0, ""},
        {"EOPNOTSUPP", 0, ""},
        {"EIO", 1, "zelvo-host: cannot write " + (folder / "out.wav").string() + ": Input/output error\n"},
    };
    for (const Case& c : cases) {
        putOldFiles(folder);
        std::vector<std::string> args = renderInto(folder);
        fs::remove(folder / "bt.txt");
        const pid_t pid = start(args, scope.root() / "stdout", scope.root() / "stderr", {}, false,
                                {"LD_PRELOAD=" + preloadList({ZELVO_NO_CHMOD_LIBRARY}), std::string("ZELVO_NO_CHMOD_ERRNO=") + c.error});
        const int status = waitOrKill(pid, std::chrono::seconds(900));
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.exitCode) << c.error;
        EXPECT_EQ(withoutProgress(readFile(scope.root() / "stderr")), c.said) << c.error;
        const bool written = c.exitCode == 0;
        EXPECT_EQ(wavSamples(folder / "out.wav").size(), written ? 2u * 4000u : 0u) << c.error;
        EXPECT_EQ(readFile(folder / "s.state") == "old s.state", !written) << c.error;
        EXPECT_EQ(fs::exists(folder / "bt.txt"), written) << c.error;
        const std::vector<std::string> names =
            written ? std::vector<std::string>{"bt.txt", "out.wav", "s.state"} : std::vector<std::string>{"out.wav", "s.state"};
        EXPECT_EQ(zelvo::test::fileNames(folder), names) << c.error;
    }
}

TEST_F(HostProgram, ATargetNameAsLongAsAFolderTakesIsWritten) {
    // Names of 250 and 255 bytes (the most a name may have; one of two-byte characters), replaced or
    // made, where two names can be exchanged, where they cannot, and where there are no hard links
    // either: the names of the temporaries and of the old files kept meanwhile fit beside them.
    const std::string wav = std::string(246, 'w') + ".wav", times = std::string(255, 't');
    std::string twoByte;
    for (int i = 0; i < 125; ++i) twoByte += "\xc3\xa9";   // é
    const std::string stateName = twoByte + "state";
    ASSERT_EQ(wav.size(), 250u);
    ASSERT_EQ(stateName.size(), 255u);
    const NoExchangeFolder noExchange(dir / "fuse", scope.root() / "fuse-backing");
    for (const SwapPlace& place : swapPlaces(dir, noExchange)) {
        const fs::path& folder = place.folder;
        fs::remove_all(folder);
        fs::create_directories(folder);
        writeFile(folder / wav, "old wav");
        writeFile(folder / stateName, "old state");
        // The stand-in that refuses hard links where the place has none.
        std::vector<std::string> preload{ZELVO_HOLD_BETWEEN_SWAPS_LIBRARY};
        preload.insert(preload.end(), place.preload.begin(), place.preload.end());
        std::vector<std::string> env{"LD_PRELOAD=" + preloadList(preload)};
        env.insert(env.end(), place.env.begin(), place.env.end());
        const pid_t pid = start({"render", "--seconds", "0.5", "--rate", "8000", "-o", (folder / wav).string(), "--save-state",
                                 (folder / stateName).string(), "--block-times", (folder / times).string()},
                                scope.root() / "stdout", scope.root() / "stderr", {}, false, env);
        const int status = waitOrKill(pid, std::chrono::seconds(900));
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << place.what << ": " << readFile(scope.root() / "stderr");
        EXPECT_EQ(wavSamples(folder / wav).size(), 2u * 4000u) << place.what;
        EXPECT_NE(readFile(folder / stateName), "old state") << place.what;
        EXPECT_NE(readFile(folder / times), "") << place.what;
        std::vector<std::string> names{stateName, times, wav};
        std::sort(names.begin(), names.end());
        EXPECT_EQ(zelvo::test::fileNames(folder), names) << place.what;
    }
}

TEST_F(HostProgram, AStateDumpNamesTheParameters) {
    ASSERT_EQ(run({"render", "--seconds", "0.1", "-o", "/dev/null", "--set", "volume=0.25", "--set", "osc1_type=HardFM",
                   "--save-state", path("a.state")})
                  .exitCode,
              0);
    Result r = run({"state", "dump", path("a.state")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const size_t params = r.out.find("\"params\": {");
    ASSERT_NE(params, std::string::npos) << r.out.substr(0, 400);
    // The first value is the plug-in's first parameter, named as params lists it.
    Result list = run({"params"});
    const std::string first = list.out.substr(list.out.find("\n1\t") + 3);
    const std::string firstId = first.substr(0, first.find('\t'));
    EXPECT_EQ(r.out.find("\"" + firstId + "\": "), r.out.find('"', params + 11)) << r.out.substr(params, 200);
    EXPECT_NE(r.out.find("\"volume\": 0.25"), std::string::npos);
    EXPECT_NE(r.out.find("\"osc1_type\": "), std::string::npos);
}

TEST_F(HostProgram, ARenderWhoseWorkspaceIsTheFactoryLibrarySaysItOnceAndWritesNothingThere) {
    // A configuration an older build could save: the workspace is the bundle's factory library. The library
    // is a copy on a disk of the test's own, laid over the build's in the test's mount namespace, so that a
    // write lands in the copy.
    const fs::path factory = fs::path(ZELVO_BUNDLE_DIR) / "Contents" / "Factory Presets";
    const fs::path aside = scope.root() / "factory copy";
    fs::copy(factory, aside, fs::copy_options::recursive);
    zelvo::test::Mounts mounts;
    if (const std::string why = mounts.tmpfs(factory); !why.empty()) GTEST_SKIP() << why;
    fs::copy(aside, factory, fs::copy_options::recursive);
    const std::vector<std::string> render{"render", "-o", path("out.wav"), "--seconds", "0.1"};
    ASSERT_EQ(run(render).exitCode, 0);
    fs::path configFile;
    for (const auto& entry : fs::recursive_directory_iterator(scope.root()))
        if (entry.path().filename() == "zelvo_config.json") configFile = entry.path();
    ASSERT_FALSE(configFile.empty()) << "the render saved no configuration";
    nlohmann::json config = nlohmann::json::parse(readFile(configFile));
    config["workspace_dir"] = factory.string();
    writeFile(configFile, config.dump(2));
    const std::string configuration = readFile(configFile);

    const Result r = run(render);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string line = "Workspace action error: Failed to open the workspace directory: '" + factory.string() +
                             "' is in the factory library, which is never written.\n";
    const std::string err = withoutProgress(r.err);
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(err.find(line), err.rfind(line)) << "said more than once: " << err;
    EXPECT_FALSE(fs::exists(factory / "workspace.db")) << "an index was made in the factory library";
    EXPECT_EQ(zelvo::test::fileNames(factory), zelvo::test::fileNames(aside)) << "the factory library changed";
    EXPECT_EQ(readFile(configFile), configuration) << "the configuration changed";
}
