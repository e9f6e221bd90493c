// A second stop always ends the run: `play` (with and without its editor), `render` and `editor --png`,
// each with one of its outputs a full pipe nobody reads (standard output, standard error, both, or the
// state or picture on /dev/stdout, /dev/stderr or /dev/fd/3), stopped twice (Ctrl-C then SIGTERM, or
// Ctrl-C then a close request of the editor's window; for the player also both signals at once). The pipes are never read until the program has
// ended, so a program that waited for its reader would never end: each ends by the stops alone, with
// the status and the state the README names for it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "JackTestSupport.h"
#include "ProgramRun.h"
#include "support/HangBound.h"
#include "support/Preload.h"
#include "support/TempDir.h"
#include "support/TestMounts.h"
#include "support/TestProcess.h"
// Last: Xlib's macros clash with other headers' names.
#include "support/PrivateXServer.h"
#include "support/XTestServer.h"
#include "EditorWindowSupport.h"

namespace fs = std::filesystem;
using zelvo::test::readFile;
using zelvo::test::writeFile;
using hosttest::editorWindow;
using hosttest::UnreadPipe;
using hosttest::waitUntil;
using zelvo::test::kHangSeconds;

namespace {

// Starts the program with standard output, standard error and descriptor 3 on the given pipes.
pid_t startOn(const std::vector<std::string>& args, const UnreadPipe& out, const UnreadPipe& err, const UnreadPipe& three,
              const std::vector<std::string>& env) {
    return hosttest::startWith(args, {.descriptors = {{1, out.writeEnd()}, {2, err.writeEnd()}, {3, three.writeEnd()}},
                                      .folder = {},
                                      .env = env,
                                      .envReplaces = false,
                                      .pipeSignalDefault = true});
}

bool running(pid_t pid, int* status) { return ::waitpid(pid, status, WNOHANG) == 0; }

// The program's end in words, once it has ended by itself; "still running" when it has not within
// `seconds` (it is killed then): the pipes are never read meanwhile, so only the stops can end it.
std::string endOf(pid_t pid, int seconds, std::optional<int> status = std::nullopt) {
    int s = status.value_or(0);
    if (!status && !waitUntil([&] { return ::waitpid(pid, &s, WNOHANG) == pid; }, seconds)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &s, 0);
        return "still running";
    }
    return WIFEXITED(s) ? "status " + std::to_string(WEXITSTATUS(s)) : std::string("by ") + strsignal(WTERMSIG(s));
}

// Whether the main thread waits for room on an output together with a stop: a state's save, a line.
bool savingWaits(pid_t pid) { return hosttest::waitsInPollForever(pid, 2); }

// Whether `signal`, sent to a program held by HoldBetweenSwaps.cc, was taken by a handler or waits for
// a thread that blocks it (see the swaps' tests in HostProgramTest.cpp).
bool signalTaken(const fs::path& hold, pid_t pid, int signal) {
    if (fs::exists(hold / "handled")) return true;
    const auto has = [signal](const std::string& text, const char* field) {
        const size_t at = text.find(field);
        return at != std::string::npos && (std::stoull(text.substr(at + std::strlen(field), 16), nullptr, 16) >> (signal - 1) & 1);
    };
    bool pending = false, blockedByAll = true;
    std::error_code error;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const std::string text = readFile(task.path() / "status");
        if (text.empty()) continue;
        if (has(text, "\nSigPnd:\t") && has(text, "\nSigBlk:\t")) return true;
        pending = pending || has(text, "\nShdPnd:\t");
        blockedByAll = blockedByAll && has(text, "\nSigBlk:\t");
    }
    return pending && blockedByAll;
}

// Which output is full: the report's and error streams, or the state's (the picture's) own pipe.
enum Full { Out, Err, Both, StateOnOut, StateOnErr, StateOnThree };
const char* fullWords(Full full) {
    switch (full) {
        case Out: return "stdout full";
        case Err: return "stderr full";
        case Both: return "stdout and stderr full";
        case StateOnOut: return "the state on /dev/stdout, stdout and stderr full";
        case StateOnErr: return "the state on /dev/stderr, stderr full";
        case StateOnThree: return "the state on /dev/fd/3, it and stderr full";
    }
    return "";
}
const char* stateTarget(Full full) {
    return full == StateOnOut ? "/dev/stdout" : full == StateOnErr ? "/dev/stderr" : full == StateOnThree ? "/dev/fd/3" : nullptr;
}

// How the second stop comes: once the player waits (SIGTERM, or a close request of the editor's
// window), or together with the first, before the player has seen either.
enum class Second { Signal, CloseRequest, AtOnce };

// The pid of the bindfs daemon that serves the mount at `point`; -1 when none does.
pid_t bindfsServing(const fs::path& point) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string line = readFile(entry.path() / "cmdline");
        std::vector<std::string> args;
        for (size_t from = 0; from < line.size();) {
            const size_t end = line.find('\0', from);
            args.push_back(line.substr(from, end - from));
            from = end == std::string::npos ? line.size() : end + 1;
        }
        if (!args.empty() && fs::path(args[0]).filename() == "bindfs" && args.back() == point.string()) return pid_t(std::stoi(name));
    }
    return -1;
}

// A folder of the test's own mounted through bindfs, whose daemon a test halts to make a file system
// that does not answer; whatever becomes of the test, the daemon goes on at the end, so that the mount
// can go. `refused` says why there is no mount here.
struct HaltableShare {
    fs::path backing, point;
    zelvo::test::Mounts mounts;
    std::string refused;
    pid_t daemon = -1;
    HaltableShare(fs::path backingFolder, fs::path mountPoint) : backing(std::move(backingFolder)), point(std::move(mountPoint)) {
        fs::create_directories(backing);
        refused = mounts.fuse(backing, point);
        if (refused.empty()) daemon = bindfsServing(point);
    }
    ~HaltableShare() {
        if (daemon > 0) ::kill(daemon, SIGCONT);
    }
};

// Whether the process's main thread waits for a FUSE daemon's answer.
bool waitsOnFuse(pid_t pid) { return readFile("/proc/" + std::to_string(pid) + "/wchan") == "request_wait_answer"; }

// Halts the daemon `pid` (support/Halt.h): a thread of it not yet stopped would still take a request,
// and a request taken and never answered holds its caller in the kernel where even SIGKILL does not
// reach it, until the daemon goes on.
bool halt(pid_t pid) { return zelvo::test::haltProcess(pid); }

// A line the program wrote before the pipe was filled (a player's wait for its turn to open, say) is
// what it wrote, not part of the filling.
TEST(UnreadPipe, WhatWasWrittenBeforeTheFillingIsKept) {
    UnreadPipe pipe;
    ASSERT_TRUE(pipe.made());
    const std::string line = "a line before\n";
    const int fd = ::open(pipe.writeEnd().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(::write(fd, line.data(), line.size()), ssize_t(line.size()));
    pipe.fill();
    ::close(fd);
    EXPECT_EQ(pipe.said(), line);
}

class SecondStop : public ::testing::Test {
protected:
    zelvo::test::UserDataScope scope;
    fs::path dir = scope.root() / "files";
    void SetUp() override { fs::create_directories(dir); }
};

}  // namespace

// The player: the first stop (Ctrl-C, once it plays and the outputs are full) ends the session, the
// second comes while the state's save or the report waits on a full output. Where the state is saved
// (to a file) the player ends with the session's status, 0; where the state was to go to a full pipe,
// with status 1 and none of it out, once the short bound the stop gives the save has passed. Where the
// line that says so cannot go (a full standard error), it is not waited for.
TEST_F(SecondStop, ThePlayerEndsAtTheSecondStopWhateverOutputIsFull) {
    jacktest::Server server("zelvo-test-second-stop-" + std::to_string(::getpid()), 48000, 256);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    guitest::PrivateXServer x;
    ASSERT_TRUE(x.ready()) << "Xvfb did not start";
    Display* input = XOpenDisplay(x.name().c_str());
    ASSERT_TRUE(input);
    XSetErrorHandler(&xtest::ignoreVanishedWindows);
    for (const bool editor : {false, true})
        for (const Full full : {Out, Err, Both, StateOnOut, StateOnErr, StateOnThree})
            for (const Second second : {Second::Signal, Second::CloseRequest, Second::AtOnce}) {
                const bool closeRequest = second == Second::CloseRequest;
                if (closeRequest && !editor) continue;
                const std::string what = std::string(editor ? "with the editor, " : "without the editor, ") + fullWords(full) +
                                         (closeRequest                ? ", Ctrl-C then a close request"
                                          : second == Second::AtOnce ? ", Ctrl-C and SIGTERM at once"
                                                                     : ", Ctrl-C then SIGTERM");
                UnreadPipe out, err, three;
                ASSERT_TRUE(out.made() && err.made() && three.made()) << std::strerror(errno);
                const fs::path file = dir / "s.state";
                fs::remove(file);
                const std::string state = stateTarget(full) ? stateTarget(full) : file.string();
                std::vector<std::string> args{"play", "--save-state", state};
                if (!editor) args.push_back("--no-editor");
                const pid_t pid = startOn(args, out, err, three, {"DISPLAY=" + x.name()});
                // The report goes to stderr where the state is on standard output.
                UnreadPipe& report = full == StateOnOut ? err : out;
                std::string said;
                int status = 0;
                const bool playing = waitUntil(
                    [&] {
                        said += report.drain();
                        return said.find("playing at") != std::string::npos || !running(pid, &status);
                    },
                    120);
                ASSERT_TRUE(playing && said.find("playing at") != std::string::npos)
                    << what << ": " << said << err.said() << server.said();
                Window window = 0;
                if (editor) {
                    ASSERT_TRUE(waitUntil([&] { return (window = editorWindow(input)) != 0; }, kHangSeconds)) << what << ": no window";
                }
                if (full == Out || full == Both || full == StateOnOut) out.fill();
                if (full != Out) err.fill();
                if (full == StateOnThree) three.fill();
                ::kill(pid, SIGINT);
                if (second == Second::AtOnce) ::kill(pid, SIGTERM);
                // The second stop comes while the player waits on the full output, or once it has ended.
                const bool waits = second == Second::AtOnce || waitUntil(
                    [&] {
                        return !running(pid, &status) || out.writtenBy(pid) || err.writtenBy(pid) || three.writtenBy(pid) ||
                               savingWaits(pid);
                    },
                    120);
                const bool ranOn = running(pid, &status);
                if (ranOn && closeRequest) xtest::requestClose(input, window);
                if (ranOn && second == Second::Signal) ::kill(pid, SIGTERM);
                const std::string end = endOf(pid, kHangSeconds, ranOn ? std::nullopt : std::optional<int>(status));
                const bool saved = !stateTarget(full);
                // What the state's pipe holds beyond its filling, and what the player said on stderr.
                UnreadPipe& target = full == StateOnOut ? out : full == StateOnErr ? err : three;
                const std::string stateOut = saved ? std::string() : jacktest::playerSaid(target.said());
                const std::string errors = full == StateOnErr ? std::string() : jacktest::playerSaid(err.said());
                const std::string all = what + ": " + end + "\nits errors:\n" + errors;
                EXPECT_TRUE(waits) << all;
                // Sent at once, the SIGTERM may come only once the save to the file has begun: the save
                // ends within the bound that stop gives it, and the state is saved all the same.
                EXPECT_EQ(end, saved ? "status 0" : "status 1") << all;
                if (saved) {
                    EXPECT_FALSE(readFile(file).empty()) << all;
                }
                // A state that was to go to a full pipe: none of it went out. Standard error, full or not,
                // holds no line: the stops are no failure, and a line that could not go is not waited for.
                EXPECT_EQ(stateOut, "") << all;
                EXPECT_EQ(errors, "") << all;
                if (HasFailure()) break;
            }
    XCloseDisplay(input);
}

// `render` and `editor --png`, their outputs put in place while an old file's removal is held (the
// removal then fails, which leaves a note to say on standard error), stopped twice during the hold:
// the run ends at once with the status its outcome calls for, the note said as far as standard error
// takes it. A run that waits on a full output before its outputs are put in place (its summary, or
// its data on a pipe) ends at the first stop by that signal, every old file as it was.
TEST_F(SecondStop, RenderAndEditorPngEndAtTheSecondStopWhateverOutputIsFull) {
    for (const bool editor : {false, true})
        for (const Full full : {Out, Err, Both, StateOnOut, StateOnErr, StateOnThree}) {
            const std::string what = std::string(editor ? "editor --png, " : "render, ") + fullWords(full);
            const fs::path folder = dir / "out", hold = scope.root() / "hold";
            fs::remove_all(folder);
            fs::remove_all(hold);
            fs::create_directories(folder);
            fs::create_directories(hold);
            const std::string target = editor ? "e.png" : "out.wav";
            writeFile(folder / target, "old");
            std::vector<std::string> args =
                editor ? std::vector<std::string>{"editor", "--png", stateTarget(full) ? stateTarget(full) : (folder / target).string()}
                       : std::vector<std::string>{"render", "--seconds", "0.5", "--rate", "8000", "-o", (folder / target).string()};
            if (!editor && stateTarget(full)) args.insert(args.end(), {"--save-state", stateTarget(full)});
            UnreadPipe out, err, three;
            ASSERT_TRUE(out.made() && err.made() && three.made()) << std::strerror(errno);
            // Standard error, where it is not the data's, is filled once the run waits: a loaded machine
            // may make a render slow enough to show its progress there.
            if (full == Out || full == Both || full == StateOnOut) out.fill();
            if (full == StateOnErr) err.fill();
            if (full == StateOnThree) three.fill();
            // Held at the old file's removal (after the exchange that put the new one in place), which
            // then fails.
            const pid_t pid = startOn(args, out, err, three,
                                      {"LD_PRELOAD=" + zelvo::test::preloadAfterSanitizer(ZELVO_HOLD_BETWEEN_SWAPS_LIBRARY),
                                       "ZELVO_SWAP_HOLD_DIR=" + hold.string(), "ZELVO_SWAP_HOLD_IN=" + fs::canonical(folder).string(),
                                       "ZELVO_SWAP_HOLD_AFTER=2", "ZELVO_SWAP_HOLD_UNLINKS=1", "ZELVO_SWAP_FAIL_AFTER_HOLD=unlink"});
            int status = 0;
            const bool waits = waitUntil(
                [&] {
                    return fs::exists(hold / "held") || out.writtenBy(pid) || err.writtenBy(pid) || three.writtenBy(pid) ||
                           !running(pid, &status);
                },
                120);
            const bool held = fs::exists(hold / "held");
            if (full != Out && full != StateOnErr) err.fill();
            bool ranOn = running(pid, &status);
            for (const int stop : {SIGINT, SIGTERM}) {
                if (!ranOn) break;
                fs::remove(hold / "handled");
                ::kill(pid, stop);
                // Held, the stop is taken and kept; waiting on an output, the first stop ends the run.
                waitUntil([&] { return (held && signalTaken(hold, pid, stop)) || !running(pid, &status); }, kHangSeconds);
                ranOn = ranOn && running(pid, &status);
            }
            if (held) writeFile(hold / "go", "");
            const std::string end = endOf(pid, kHangSeconds, ranOn ? std::nullopt : std::optional<int>(status));
            const std::string all = what + ": " + end + (held ? ", held" : ", not held") + "\nits errors:\n" + err.said();
            EXPECT_TRUE(waits) << all;
            // The outputs are put in place unless the run waits on an output before.
            const bool reachesSwaps = editor ? !stateTarget(full) : full == Err;
            EXPECT_EQ(held, reachesSwaps) << all;
            EXPECT_EQ(end, reachesSwaps ? "status 0" : std::string("by ") + strsignal(SIGINT)) << all;
            EXPECT_EQ(readFile(folder / target) != "old", reachesSwaps) << all;
            if (HasFailure()) break;
        }
}

// A stop while the player's first line ("playing at") waits on a full standard output ends the session
// as any stop does: the line is left out, the state saved, and the report, once its reader reads,
// names the stop. No failure of the output is said, since none happened, and the status is 0.
TEST_F(SecondStop, AStopWhileThePlayersFirstLineWaitsIsNoFailureOfItsOutput) {
    jacktest::Server server("zelvo-test-first-line-" + std::to_string(::getpid()), 48000, 256);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    UnreadPipe out, err, three;
    ASSERT_TRUE(out.made() && err.made() && three.made()) << std::strerror(errno);
    out.fill();
    const fs::path file = dir / "s.state";
    const pid_t pid = startOn({"play", "--no-editor", "--save-state", file.string()}, out, err, three, {});
    int status = 0;
    // The line waits in a write(2) to the pipe, or in poll(2) on it and on the stops.
    const bool waits = waitUntil([&] { return out.writtenBy(pid) || savingWaits(pid) || !running(pid, &status); }, 120);
    const bool ranOn = running(pid, &status);
    ::kill(pid, SIGINT);
    // The reader reads only once the stop was taken and the session ended: the state is saved then.
    waitUntil([&] { return !readFile(file).empty() || !running(pid, &status); }, kHangSeconds);
    std::string said;
    const bool ended = !ranOn || waitUntil(
                                     [&] {
                                         said += out.drain();
                                         return !running(pid, &status);
                                     },
                                     kHangSeconds);
    said += out.drain();
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    const size_t from = said.find_first_not_of('x');
    said = from == std::string::npos ? std::string() : said.substr(from);
    const std::string errors = jacktest::playerSaid(err.said());
    const std::string all = "its output:\n" + said + "its errors:\n" + errors;
    EXPECT_TRUE(waits && ranOn) << "the first line never waited\n" << all;
    EXPECT_TRUE(ended) << all;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << all;
    EXPECT_EQ(errors, "") << all;
    EXPECT_EQ(said.find("playing at"), std::string::npos) << all;
    EXPECT_NE(said.find("saved the state to " + file.string() + "\n"), std::string::npos) << all;
    EXPECT_NE(said.find("\nstopped by Interrupt\n"), std::string::npos) << all;
    EXPECT_FALSE(readFile(file).empty()) << all;
}

// A line the player says while it plays ("the server's period is now …") waits on a standard output
// nobody reads; the server then shuts down. The session ends as it does when the server goes: the
// line is dropped, the state saved, and the report that follows waits for its reader.
TEST_F(SecondStop, TheServersEndWhileALineOfThePlayWaitsEndsTheSessionWithItsStateSaved) {
    jacktest::Server server("zelvo-test-line-waits-" + std::to_string(::getpid()), 48000, 256);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    UnreadPipe out, err, three;
    ASSERT_TRUE(out.made() && err.made() && three.made()) << std::strerror(errno);
    const fs::path file = dir / "s.state";
    const pid_t pid = startOn({"play", "--no-editor", "--save-state", file.string()}, out, err, three, {});
    std::string said;
    int status = 0;
    ASSERT_TRUE(waitUntil([&] { return (said += out.drain()).find("playing at") != std::string::npos || !running(pid, &status); }, 120) &&
                said.find("playing at") != std::string::npos)
        << said << err.said() << server.said();
    out.fill();
    {
        jack_status_t opened{};
        jack_client_t* changer = jack_client_open(jacktest::clientName("changer").c_str(), JackNoStartServer, &opened);
        ASSERT_TRUE(changer);
        EXPECT_EQ(jack_set_buffer_size(changer, 128), 0);
        jack_client_close(changer);
    }
    const bool waits = waitUntil([&] { return savingWaits(pid) || !running(pid, &status); }, 120) && running(pid, &status);
    server.stop();
    const bool saved = waitUntil([&] { return !readFile(file).empty() || !running(pid, &status); }, kHangSeconds) && !readFile(file).empty();
    // The report may go now.
    said.clear();
    const bool ended = waitUntil(
        [&] {
            said += out.drain();
            return !running(pid, &status);
        },
        kHangSeconds);
    said += out.drain();
    const std::string errors = jacktest::playerSaid(err.said());
    const std::string all = "its output:\n" + said + "its errors:\n" + errors;
    EXPECT_TRUE(waits) << "the line never waited on the full output, so this shows nothing\n" << all;
    EXPECT_TRUE(saved) << all;
    ASSERT_TRUE(ended) << all;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << all;
    EXPECT_NE(errors.find("zelvo-host: the JACK server shut down\n"), std::string::npos) << all;
    EXPECT_EQ(errors.find("not saved"), std::string::npos) << all;
    EXPECT_NE(said.find("saved the state to " + file.string()), std::string::npos) << all;
    EXPECT_EQ(said.find("the server's period is now"), std::string::npos) << all;
}

// A save of the state to a file system that does not answer (a FUSE daemon halted, as a network share
// gone) holds the player inside the kernel, where no handler of its own runs. A further stop while it
// waits there (SIGTERM, or a close request of the editor's window) still ends it once the short bound
// that stop gives the save has passed, as it does for a pipe nobody reads: status 1, "the state was
// not saved", and the old file as it was, since the new state had not been renamed over it.
TEST_F(SecondStop, ASaveToAFileSystemThatDoesNotAnswerEndsAtTheSecondStop) {
    const HaltableShare share(scope.root() / "backing", dir / "share");
    if (!share.refused.empty()) GTEST_SKIP() << share.refused;
    ASSERT_GT(share.daemon, 0) << "no bindfs daemon serves " << share.point;
    const fs::path &backing = share.backing, &point = share.point;
    const pid_t daemon = share.daemon;
    jacktest::Server server("zelvo-test-fuse-save-" + std::to_string(::getpid()), 48000, 256);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    guitest::PrivateXServer x;
    ASSERT_TRUE(x.ready()) << "Xvfb did not start";
    Display* input = XOpenDisplay(x.name().c_str());
    ASSERT_TRUE(input);
    XSetErrorHandler(&xtest::ignoreVanishedWindows);
    const std::string old = "the state an earlier session saved";
    for (const Second second : {Second::Signal, Second::CloseRequest}) {
        const bool closeRequest = second == Second::CloseRequest;
        const std::string what = closeRequest ? "with the editor, Ctrl-C then a close request" : "without the editor, Ctrl-C then SIGTERM";
        writeFile(backing / "s.state", old);
        UnreadPipe out, err, three;
        ASSERT_TRUE(out.made() && err.made() && three.made()) << std::strerror(errno);
        std::vector<std::string> args{"play", "--save-state", (point / "s.state").string()};
        if (!closeRequest) args.push_back("--no-editor");
        const pid_t pid = startOn(args, out, err, three, {"DISPLAY=" + x.name()});
        std::string said;
        int status = 0;
        ASSERT_TRUE(waitUntil([&] { return (said += out.drain()).find("playing at") != std::string::npos || !running(pid, &status); }, 120) &&
                    said.find("playing at") != std::string::npos)
            << what << ": " << said << err.said() << server.said();
        Window window = 0;
        if (closeRequest) {
            ASSERT_TRUE(waitUntil([&] { return (window = editorWindow(input)) != 0; }, kHangSeconds)) << what << ": no window";
        }
        ASSERT_TRUE(halt(daemon)) << std::strerror(errno);
        ::kill(pid, SIGINT);
        // The session over, the save asks the halted daemon and waits for its answer.
        const bool waits = waitUntil([&] { return waitsOnFuse(pid) || !running(pid, &status); }, 120) && running(pid, &status);
        if (closeRequest)
            xtest::requestClose(input, window);
        else
            ::kill(pid, SIGTERM);
        // A player still held by the daemon is let go by it, so that it can be reaped.
        const bool ended = !running(pid, &status) || waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, kHangSeconds);
        const std::string kept = readFile(backing / "s.state");
        ::kill(daemon, SIGCONT);
        const std::string end = ended ? endOf(pid, 0, status) : (endOf(pid, 0), "still running");
        const std::string errors = jacktest::playerSaid(err.said());
        const std::string all = what + ": " + end + "\nits errors:\n" + errors;
        EXPECT_TRUE(waits) << "the save never waited on the halted daemon, so this shows nothing\n" << all;
        EXPECT_EQ(end, "status 1") << all;
        EXPECT_EQ(errors, "zelvo-host: a stop came while the state was saved to " + (point / "s.state").string() +
                              "; the state was not saved (the file is as it was)\n")
            << all;
        EXPECT_EQ(kept, old) << all;
        if (HasFailure()) break;
    }
    XCloseDisplay(input);
}

namespace {

// Whether `signal` waits in the process `pid`, for it or for one of its threads: sent and not yet taken.
bool signalWaits(pid_t pid, int signal) {
    const auto has = [signal](const std::string& text, const char* field) {
        const size_t at = text.find(field);
        return at != std::string::npos && (std::stoull(text.substr(at + std::strlen(field), 16), nullptr, 16) >> (signal - 1) & 1);
    };
    std::error_code error;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const std::string text = readFile(task.path() / "status");
        if (has(text, "\nSigPnd:\t") || has(text, "\nShdPnd:\t")) return true;
    }
    return false;
}

// Whether a thread of the process other than its main thread waits for a FUSE daemon's answer.
bool anotherThreadWaitsOnFuse(pid_t pid) {
    std::error_code error;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
        if (task.path().filename() != std::to_string(pid) && readFile(task.path() / "wchan") == "request_wait_answer") return true;
    return false;
}

}  // namespace

// `render -o`, `editor --png` and `play`'s look at its --save-state target before the session, each with
// its file on a FUSE mount whose daemon is halted (as a network share gone). Halted before the run, the
// daemon holds the main thread inside the kernel, where no handler of its own runs; halted while the
// render waits on a full standard output (its block times), it holds the end the first stop begins
// (the removal of the render's temporary there). Either way the first stop (Ctrl-C) is taken, and a
// second (SIGTERM) ends the run at once with the first stop's end, if that has not ended it yet:
// `render` and `editor --png` by its signal, `play` with status 1 and its line. The old file is as it
// was. The daemon is halted where it holds no request it took: one it took and never answers holds the
// program in the kernel whatever comes (the README says so).
TEST_F(SecondStop, ARunWhoseFileSystemDoesNotAnswerEndsAtTheSecondStopAsTheFirstEndsIt) {
    const HaltableShare share(scope.root() / "backing", dir / "share");
    if (!share.refused.empty()) GTEST_SKIP() << share.refused;
    ASSERT_GT(share.daemon, 0) << "no bindfs daemon serves " << share.point;
    const fs::path &backing = share.backing, &point = share.point;
    const pid_t daemon = share.daemon;
    const std::string byInterrupt = std::string("by ") + strsignal(SIGINT);
    struct Row {
        const char* what;
        std::vector<std::string> args;   // the file's name on the mount follows them
        const char* file;
        bool outputWaits;                // the daemon is halted once the output waits, else before the run
        std::string end, errors;
    };
    const Row rows[] = {
        {"render -o, the daemon halted before the run", {"render", "--seconds", "0.5", "--rate", "8000", "-o"}, "out.wav", false,
         byInterrupt, ""},
        {"render -o, the daemon halted while the render waits on its block times",
         {"render", "--seconds", "3600", "--rate", "8000", "--block", "1", "--block-times", "/dev/stdout", "-o"}, "out.wav", true,
         byInterrupt, ""},
        {"editor --png, the daemon halted before the run", {"editor", "--png"}, "e.png", false, byInterrupt, ""},
        {"play --save-state, the daemon halted before the run", {"play", "--no-editor", "--save-state"}, "s.state", false, "status 1",
         "zelvo-host: stopped by Interrupt before a JACK client was open; nothing was played or saved\n"},
    };
    for (const Row& row : rows) {
        // Through the mount, as the kernel knows its names.
        for (const std::string& name : zelvo::test::fileNames(point)) fs::remove_all(point / name);
        // The old file is written there as a run before made it. Its close asks the daemon to flush it,
        // which bindfs answers as a file system that keeps no flushes, so that the kernel asks it no more:
        // one that takes them holds the run's end on the temporary it holds open, as the README says.
        const std::string old = std::string("the old ") + row.file;
        writeFile(point / row.file, old);
        std::vector<std::string> args = row.args;
        args.push_back((point / row.file).string());
        UnreadPipe out, err, three;
        ASSERT_TRUE(out.made() && err.made() && three.made()) << std::strerror(errno);
        if (row.outputWaits) out.fill();
        if (!row.outputWaits) {
            ASSERT_TRUE(halt(daemon)) << std::strerror(errno);
        }
        const pid_t pid = startOn(args, out, err, three, {});
        int status = 0;
        // The run waits: on the daemon, or on its output with the daemon halted then.
        const bool waits = waitUntil([&] { return (row.outputWaits ? out.writtenBy(pid) : waitsOnFuse(pid)) || !running(pid, &status); }, 300) &&
                           running(pid, &status);
        if (row.outputWaits) {
            ASSERT_TRUE(halt(daemon)) << std::strerror(errno);
        }
        ::kill(pid, SIGINT);
        // The first stop is taken (its end begun) before the second comes; with the render's temporary on
        // the mount, that end waits on the daemon.
        const bool taken = waitUntil([&] { return !signalWaits(pid, SIGINT) || !running(pid, &status); }, 300);
        const bool endHeld =
            !row.outputWaits || (waitUntil([&] { return anotherThreadWaitsOnFuse(pid) || !running(pid, &status); }, 300) && running(pid, &status));
        const bool ranOn = running(pid, &status);
        if (ranOn) ::kill(pid, SIGTERM);
        // A run still held by the daemon is let go by it, so that it can be reaped.
        const bool ended = !ranOn || waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 300);
        ::kill(daemon, SIGCONT);
        const std::string end = ended ? endOf(pid, 0, status) : (endOf(pid, 0), "still running");
        const std::string errors = hosttest::withoutProgress(jacktest::playerSaid(err.said()));
        const std::string all = std::string(row.what) + ": " + end + "\nits errors:\n" + errors;
        EXPECT_TRUE(waits) << "the run never waited, so this shows nothing\n" << all;
        EXPECT_TRUE(taken) << "the first stop was never taken\n" << all;
        EXPECT_TRUE(endHeld) << "the first stop's end never waited on the daemon, so this shows nothing\n" << all;
        EXPECT_EQ(end, row.end) << all;
        EXPECT_EQ(errors, row.errors) << all;
        EXPECT_EQ(readFile(backing / row.file), old) << all;
        if (HasFailure()) break;
    }
}
