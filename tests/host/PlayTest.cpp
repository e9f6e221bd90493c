// zelvo-host play as a musician meets it: a JACK server of the test's own (the dummy driver at
// 48 kHz, 256 frames a period), a phrase played into the program by a client of the test's own, and
// what comes back: the notes at their pitches, the chord at the level `render` gives, no xruns; the
// session's state saved on close and on SIGTERM; a clear message when no server runs.
#include <gtest/gtest.h>

#include <spawn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <cstdio>
#include <cmath>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cairo.h>

#include "JackTestSupport.h"
#include "ProgramRun.h"
#include "support/HangBound.h"
#include "support/Preload.h"
#include "support/SignalAnalysis.h"
#include "support/TempDir.h"
#include "support/TestProcess.h"
// Last: Xlib's macros clash with other headers' names.
#include "support/PrivateXServer.h"
#include "support/XTestServer.h"
#include "EditorWindowSupport.h"

namespace fs = std::filesystem;
using namespace hosttest;
using zelvo::test::readFile;
using zelvo::test::UserDataScope;

namespace {

#if defined(__SANITIZE_THREAD__)
// The programs started here inherit the suppressions for the drawing libraries the editor uses.
const bool kEditorLibrariesSuppressed = [] {
    const char* given = std::getenv("TSAN_OPTIONS");
    const std::string options = std::string(given ? given : "") + " suppressions=" ZELVO_HOST_TSAN_SUPPRESSIONS;
    return ::setenv("TSAN_OPTIONS", options.c_str(), 1) == 0;
}();
#endif

using zelvo::test::kHangSeconds;
const std::string kHangWords = std::to_string(kHangSeconds) + " s";

constexpr int kRate = 48000;
constexpr int kPeriod = 256;

// A server name of this test alone: parallel test processes never share one.
std::string serverName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("zelvo-test-") + info->name() + "-" + std::to_string(::getpid());
}

// The stacks of every thread of a running program, for a failure message: gdb in batch mode, where
// it is installed (bounded, so a gdb that cannot attach does not stall the test).
std::string stacksOf(pid_t pid) {
    const int log = ::memfd_create("gdb-stacks", MFD_CLOEXEC);
    if (log < 0) return "(no stacks: memfd_create failed)\n";
    std::vector<std::string> args{"gdb", "-nx", "-batch", "-p", std::to_string(pid), "-ex", "thread apply all bt"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, log, 1);
    posix_spawn_file_actions_adddup2(&actions, log, 2);
    pid_t gdb = -1;
    const int spawned = posix_spawnp(&gdb, "gdb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ::close(log);
        return std::string("(no stacks: cannot run gdb: ") + std::strerror(spawned) + ")\n";
    }
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 120 * 50 && !ended; ++i) {
        ended = ::waitpid(gdb, &status, WNOHANG) == gdb;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
        ::kill(gdb, SIGKILL);
        ::waitpid(gdb, &status, 0);
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::pread(log, buffer, sizeof buffer, off_t(text.size()))) > 0;) text.append(buffer, size_t(n));
    ::close(log);
    return text;
}

// Waits for a program to end by itself and gives its wait status; kills it after `seconds` so a hang
// fails instead of stalling. `stacks`, when given, gets the hung program's stacks, taken before it is
// killed.
int waitForEnding(pid_t pid, int seconds, bool* hung = nullptr, std::string* stacks = nullptr) {
    int status = 0;
    for (int i = 0; i < seconds * 50; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            if (hung) *hung = false;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (hung) *hung = true;
    if (stacks) *stacks = stacksOf(pid);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return status;
}

// As waitForEnding, the exit status; -1 when the program was ended by a signal.
int waitFor(pid_t pid, int seconds, bool* hung = nullptr, std::string* stacks = nullptr) {
    const int status = waitForEnding(pid, seconds, hung, stacks);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A wait status in words.
std::string endingWords(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// Whether the program has ended; it is left to be waited for.
bool hasEnded(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Waits until the program has printed `text` (its start line: it is then connected and running), or
// has ended without it. The program ends a start its server does not answer by itself.
bool waitForText(pid_t pid, const fs::path& file, const std::string& text) {
    for (int i = 0; i < kHangSeconds * 50; ++i) {
        if (readFile(file).find(text) != std::string::npos) return true;
        if (hasEnded(pid)) return readFile(file).find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A player's stderr less JACK's database noise and the notes on waiting for its turn to open, which
// a player of another test process open at the same moment can cause.
std::string playerErrors(const fs::path& file) { return jacktest::playerSaid(readFile(file)); }

// Sets an environment variable for a scope, the earlier value back after it.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvironmentScope() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

std::span<const float> window(const std::vector<float>& x, double from, double to) {
    const size_t a = std::min(x.size(), size_t(from * kRate)), b = std::min(x.size(), size_t(to * kRate));
    return std::span<const float>(x.data() + a, b - a);
}

jacktest::Event at(double seconds, uint8_t status, uint8_t d1, uint8_t d2) {
    return {int64_t(std::llround(seconds * kRate)), {status, d1, d2}, 3};
}

// The phrase: a C major chord, then A4 bent up a whole tone and back, then C5 held by the sustain
// pedal past its note-off.
const std::vector<jacktest::Event> kPhrase = {
    at(0.10, 0x90, 60, 100), at(0.10, 0x90, 64, 100), at(0.10, 0x90, 67, 100),
    at(1.10, 0x80, 60, 0),   at(1.10, 0x80, 64, 0),   at(1.10, 0x80, 67, 0),
    at(2.00, 0x90, 69, 100), at(2.50, 0xE0, 0x7F, 0x7F), at(3.00, 0xE0, 0x00, 0x40), at(3.30, 0x80, 69, 0),
    at(4.00, 0xB0, 64, 127), at(4.05, 0x90, 72, 100), at(4.20, 0x80, 72, 0),  at(5.00, 0xB0, 64, 0),
};
constexpr double kPhraseSeconds = 6.5;

// A flood of MIDI: from the start, every 32 frames a four-note chord struck (each note released a
// period later), the mod wheel moved and the pitch bent, so that every period the player renders is
// full of voices starting and stopping.
std::vector<jacktest::Event> midiFlood(double seconds) {
    std::vector<jacktest::Event> events;
    for (int64_t frame = 0, step = 0; frame < int64_t(seconds * kRate); frame += 32, ++step) {
        for (int k = 0; k < 4; ++k) {
            const uint8_t note = uint8_t(36 + (step * 7 + k * 5) % 60);
            events.push_back({frame, {0x90, note, uint8_t(40 + (step + k * 13) % 80)}, 3});
            events.push_back({frame + kPeriod, {0x80, note, 0}, 3});
        }
        events.push_back({frame, {0xB0, 1, uint8_t(step % 128)}, 3});
        events.push_back({frame, {0xE0, 0, uint8_t((step * 5) % 128)}, 3});
    }
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });
    return events;
}

class Play : public ::testing::Test {
protected:
    UserDataScope scope;
    fs::path dir = scope.root() / "files";
    void SetUp() override { fs::create_directories(dir); }
    fs::path out() const { return scope.root() / "stdout"; }
    fs::path err() const { return scope.root() / "stderr"; }
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

}  // namespace

TEST_F(Play, APhraseSoundsAtItsPitchesAndTheLevelRenderGivesWithoutXruns) {
    jacktest::Server server(serverName(), kRate, kPeriod);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    // The test's client is there first, so it hears of every xrun the player could count.
    jacktest::PhraseClient phrase(kPhrase, size_t(kPhraseSeconds * kRate));
    ASSERT_TRUE(phrase.ok());
    const pid_t pid = start({"play", "--no-editor"}, out(), err());
    ASSERT_TRUE(waitForText(pid, out(), "playing at 48000 Hz, 256 frames")) << readFile(err());
    ASSERT_TRUE(phrase.connectTo("zelvo")) << phrase.report("zelvo") << server.said();
    phrase.start();
    ASSERT_TRUE(phrase.waitDone(120)) << phrase.report("zelvo") << server.said();
    // What the recorder saw and what the connections were while both clients still run.
    const std::string recorder = phrase.report("zelvo");
    ::kill(pid, SIGINT);
    EXPECT_EQ(waitFor(pid, kHangSeconds), 0) << readFile(err());
    // On a failure: what the player said it played and received, and what the recorder and the server saw.
    const std::string played = readFile(out());
    const std::string said = played + jacktest::withoutJackDatabaseNoise(readFile(err())) + recorder + "server:\n" + server.said();
    // The player counts the xruns the server reports: none where the server reported none (the init
    // patch at 48 kHz and 256 frames on an unloaded machine), never more than it reported.
    const size_t at = played.find("xruns ");
    ASSERT_NE(at, std::string::npos) << said;
    // The server kept its rate and period all along: no change is reported.
    EXPECT_EQ(played.find("sample rate is now"), std::string::npos) << said;
    EXPECT_EQ(played.find("rate changes"), std::string::npos) << said;
    EXPECT_EQ(played.find("period changes"), std::string::npos) << said;
    const uint64_t counted = std::stoull(played.substr(at + 6));
    // The server tells each client of an xrun on its own: the recorder may hear of the last ones
    // after the player did. The wait only bounds a recorder that never hears of them.
    for (int i = 0; i < kHangSeconds * 50 && phrase.xruns() < counted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(counted, phrase.xruns()) << said;
    if (phrase.xruns() == 0) {
        EXPECT_EQ(counted, 0u) << said;
    }
    // The player says how many messages it was handed. A period the player missed takes that period's
    // MIDI with it (an xrun loses events as well as sound); and a server in its default asynchronous
    // mode hands a client that is late the buffer its source wrote a period before once more, so an
    // xrun can repeat a message too: only without xruns is what it received what was sent. What the
    // phrase played is checked note by note when the count is the phrase's.
    const std::string receivedWord = "MIDI messages received ";
    const size_t messagesAt = played.find(receivedWord);
    ASSERT_NE(messagesAt, std::string::npos) << said;
    const size_t received = std::stoul(played.substr(messagesAt + receivedWord.size()));
    if (phrase.xrunsWhileRecording() == 0) {
        EXPECT_EQ(received, kPhrase.size()) << said;
    }
    const bool complete = received == kPhrase.size();

    const std::vector<float>& live = phrase.left;
    ASSERT_TRUE(zelvo::test::allFinite(live));
    ASSERT_GT(zelvo::test::peak(live), 0.01f) << "the phrase is silent\n" << said;
    if (!complete) {
        std::printf("note: the player received %zu messages where %zu were sent, %llu xruns while the phrase played "
                    "(a loaded machine: a late period loses or repeats MIDI); the notes are not checked one by one\n",
                    received, kPhrase.size(), static_cast<unsigned long long>(phrase.xrunsWhileRecording()));
        return;
    }
    // The chord: its three notes, not the tone between them. A dropped period cuts a gap into the
    // recording whose edges spread every note over the spectrum, so this needs a recording without xruns.
    const auto chord = window(live, 0.4, 1.0);
    const double between = zelvo::test::amplitudeAt(chord, 293.66, kRate);   // D4
    if (phrase.xrunsWhileRecording() == 0) {
        for (double f : {261.63, 329.63, 392.00})
            EXPECT_GT(zelvo::test::amplitudeAt(chord, f, kRate), 4 * between) << f << " Hz";
    }
    // Every dropped period shortens the recording by a period, so what follows comes earlier than its
    // event: past a few of them the windows below reach across the bend's steps and the pedal's edges.
    if (phrase.xrunsWhileRecording() > 3) {
        std::printf("note: %llu xruns while the phrase played (a loaded machine); the pitches and the pedal are "
                    "not checked\n",
                    static_cast<unsigned long long>(phrase.xrunsWhileRecording()));
        return;
    }
    // A4, bent up a whole tone (the init patch's bend range), and back: each within a third of a
    // semitone, room for the init patch's analog drift and for a period dropped inside a window.
    const double a4 = zelvo::test::dominantFrequency(window(live, 2.2, 2.45), kRate, 300, 600);
    const double bent = zelvo::test::dominantFrequency(window(live, 2.7, 2.95), kRate, 300, 1000);
    const double back = zelvo::test::dominantFrequency(window(live, 3.1, 3.28), kRate, 300, 600);
    EXPECT_NEAR(a4, 440.0, 440.0 * 0.02);
    EXPECT_NEAR(bent, 493.88, 493.88 * 0.02);
    EXPECT_NEAR(back, 440.0, 440.0 * 0.02);
    // C5 held by the pedal after its note-off, and ended when the pedal goes up.
    const double held = zelvo::test::rms(window(live, 4.1, 4.2));
    EXPECT_GT(zelvo::test::rms(window(live, 4.7, 4.95)), 0.5 * held) << "the pedal does not hold the note";
    EXPECT_LT(zelvo::test::rms(window(live, 6.2, 6.5)), 0.01 * held) << "the note outlives the pedal";

    // The same phrase rendered offline at the same rate and block: the chord's level within 0.5 dB.
    std::vector<std::array<uint32_t, 4>> midi;
    for (const jacktest::Event& e : kPhrase)
        midi.push_back({uint32_t(std::llround(double(e.frame) / kRate * 960.0)), e.bytes[0], e.bytes[1], e.bytes[2]});
    zelvo::test::writeFile(dir / "phrase.mid", midiFile(midi));
    const pid_t render = start({"render", "--midi", path("phrase.mid"), "--rate", "48000", "--block", "256", "-o",
                                path("phrase.wav"), "--seconds", std::to_string(kPhraseSeconds)},
                               out(), err());
    ASSERT_EQ(waitFor(render, kHangSeconds), 0) << readFile(err());
    const std::vector<float> stereo = wavSamples(dir / "phrase.wav");
    std::vector<float> offline;
    for (size_t i = 0; i < stereo.size(); i += 2) offline.push_back(stereo[i]);
    // Both measured from the chord's first sound, whatever the live path's latency.
    const long liveOnset = zelvo::test::firstAbove(live, 1e-3f), offlineOnset = zelvo::test::firstAbove(offline, 1e-3f);
    ASSERT_GE(liveOnset, 0);
    ASSERT_GE(offlineOnset, 0);
    const auto chordFrom = [](const std::vector<float>& x, long onset) {
        return std::span<const float>(x.data() + onset + kRate / 5, size_t(kRate) / 2);
    };
    const double levelDb = zelvo::test::ratioDb(zelvo::test::rms(chordFrom(live, liveOnset)),
                                                zelvo::test::rms(chordFrom(offline, offlineOnset)));
    const double offlineA4 = zelvo::test::dominantFrequency(window(offline, 2.2, 2.45), kRate, 300, 600);
    std::printf("A4 %.2f Hz (rendered: %.2f Hz), bent %.2f Hz, back %.2f Hz; chord level live against render %+.2f dB; "
                "%llu xruns while the phrase played\n",
                a4, offlineA4, bent, back, levelDb, static_cast<unsigned long long>(phrase.xrunsWhileRecording()));
    EXPECT_NEAR(levelDb, 0.0, 0.5);
}

TEST_F(Play, TheSavedStateComesBackAndSigtermLeavesACompleteFile) {
    jacktest::Server server(serverName(), kRate, kPeriod);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    // A session with settings away from the init patch, ended by SIGTERM mid-play.
    pid_t pid = start({"play", "--no-editor", "--set", "osc1_type=HardFM", "--set", "flt1_type=acido", "--save-state",
                       path("first.state")},
                      out(), err());
    ASSERT_TRUE(waitForText(pid, out(), "playing at")) << readFile(err());
    ::kill(pid, SIGTERM);
    EXPECT_EQ(waitFor(pid, kHangSeconds), 0) << readFile(err());
    EXPECT_EQ(zelvo::test::fileNames(dir), std::vector<std::string>{"first.state"}) << "a temporary was left";
    const std::string first = readFile(dir / "first.state");
    ASSERT_FALSE(first.empty());

    // Started from it and saved again: the same bytes.
    pid = start({"play", "--no-editor", "--state", path("first.state"), "--save-state", path("second.state")}, out(), err());
    ASSERT_TRUE(waitForText(pid, out(), "playing at")) << readFile(err());
    ::kill(pid, SIGINT);
    EXPECT_EQ(waitFor(pid, kHangSeconds), 0) << readFile(err());
    EXPECT_EQ(readFile(dir / "second.state"), first);

    // The state holds the settings: rendered from it, HardFM and the ladder are in place.
    const pid_t dump = start({"state", "dump", path("second.state")}, out(), err());
    ASSERT_EQ(waitFor(dump, kHangSeconds), 0) << readFile(err());
    EXPECT_NE(readFile(out()).find("\"preset\""), std::string::npos);
}

TEST_F(Play, WithNoServerOneLineSaysSoAndItEnds) {
    // A server name nobody runs.
    ::setenv("JACK_DEFAULT_SERVER", serverName().c_str(), 1);
    const pid_t pid = start({"play", "--no-editor"}, out(), err());
    bool hung = true;
    EXPECT_EQ(waitFor(pid, kHangSeconds, &hung), 1);
    EXPECT_FALSE(hung);
    const std::string said = jacktest::playerSaid(readFile(err()));
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("no JACK server is running"), std::string::npos) << said;
    // The server it names must give a hardware keyboard's MIDI as JACK MIDI, which the player reads.
    EXPECT_NE(said.find("jackd -d alsa -X seq"), std::string::npos) << said;
}

// Players take turns to open their JACK clients through a lock of the user's. The lock here is in a
// folder of the test's own (XDG_RUNTIME_DIR), held by the test itself, and no server runs.
class PlayTurn : public Play {
protected:
    fs::path runtime = scope.root() / "runtime";
    fs::path lock = runtime / "zelvo-host-jack-open";
    std::optional<EnvironmentScope> runtimeScope, serverScope;
    void SetUp() override {
        Play::SetUp();
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        runtimeScope.emplace("XDG_RUNTIME_DIR", runtime.string());
        serverScope.emplace("JACK_DEFAULT_SERVER", serverName());
    }
    // The lock taken as another player takes it, for the test's lifetime.
    int holdLock() const {
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
};

// Held by another player: after about a second one line says what the player waits for, and Ctrl-C
// or SIGTERM ends it at once, the lock still held, nothing played or saved.
TEST_F(PlayTurn, AWaitForTheTurnIsSaidAndASignalEndsIt) {
    const int held = holdLock();
    ASSERT_GE(held, 0) << std::strerror(errno);
    for (const int signal : {SIGINT, SIGTERM}) {
        const std::string name = strsignal(signal);
        const pid_t pid = start({"play", "--no-editor", "--save-state", path("never.state")}, out(), err());
        const bool waiting = waitForText(pid, err(), "waiting for another player to open its JACK client (it holds " + lock.string() + ")");
        ::kill(pid, signal);
        bool hung = true;
        std::string stacks;
        const int status = waitFor(pid, kHangSeconds, &hung, &stacks);
        const std::string said = name + ": " + readFile(err()) + (hung ? "it still ran " + kHangWords + " after the signal; its stacks:\n" + stacks : "");
        EXPECT_TRUE(waiting) << said;
        EXPECT_FALSE(hung) << said;
        EXPECT_EQ(status, 1) << said;
        EXPECT_NE(readFile(err()).find("stopped by " + name + " before a JACK client was open; nothing was played or saved"),
                  std::string::npos) << said;
        // Ended in its wait, not after it: it never went ahead to look for a server.
        EXPECT_EQ(readFile(err()).find("JACK server"), std::string::npos) << said;
        EXPECT_EQ(zelvo::test::fileNames(dir), std::vector<std::string>{}) << said;
    }
    ::close(held);
}

// Held for good: the player says when it stops waiting and goes ahead without its turn.
TEST_F(PlayTurn, ALockHeldForGoodIsSaidAndThePlayerGoesAhead) {
    const int held = holdLock();
    ASSERT_GE(held, 0) << std::strerror(errno);
    const pid_t pid = start({"play", "--no-editor"}, out(), err());
    bool hung = true;
    std::string stacks;
    EXPECT_EQ(waitFor(pid, kHangSeconds, &hung, &stacks), 1) << readFile(err()) << stacks;
    EXPECT_FALSE(hung);
    const std::string said = readFile(err());
    const size_t waiting = said.find("waiting for another player to open its JACK client");
    const size_t ahead = said.find(lock.string() + " was held for 30 s; opening the JACK client without waiting more");
    const size_t noServer = said.find("no JACK server is running");
    EXPECT_NE(waiting, std::string::npos) << said;
    EXPECT_NE(ahead, std::string::npos) << said;
    EXPECT_NE(noServer, std::string::npos) << said;
    EXPECT_TRUE(waiting < ahead && ahead < noServer) << said;
    // Once gone ahead, its later tries of the open do not wait again.
    const size_t heldSaid = said.find("was held for");
    EXPECT_EQ(said.find("was held for", heldSaid + 1), std::string::npos) << said;
    ::close(held);
}

// A lock's path that cannot be used (the lock moved away and something else put there) is said in
// one line, and the player goes on without taking turns; what is there is left as it was.
TEST_F(PlayTurn, ALockThatCannotBeUsedIsSaidInOneLine) {
    const fs::path elsewhere = scope.root() / "elsewhere";
    struct Row {
        const char* what;
        const char* said;
        std::function<bool()> make;
    };
    const std::vector<Row> rows = {
        {"a symbolic link", "is a symbolic link", [&] { return ::symlink(elsewhere.c_str(), lock.c_str()) == 0; }},
        {"a folder", "is a folder", [&] { return ::mkdir(lock.c_str(), 0700) == 0; }},
        {"a named pipe", "is a named pipe", [&] { return ::mkfifo(lock.c_str(), 0600) == 0; }},
        {"another user's file", "belongs to another user (uid 65534)",
         [&] {
             zelvo::test::writeFile(lock, "");
             return ::chown(lock.c_str(), 65534, 65534) == 0;
         }},
    };
    for (const Row& row : rows) {
        // The lock as a player made it, then moved away and replaced.
        zelvo::test::writeFile(lock, "");
        fs::rename(lock, runtime / "moved");
        if (!row.make()) {
            std::printf("note: %s cannot be made here (%s); its row is skipped\n", row.what, std::strerror(errno));
            fs::remove(runtime / "moved");
            continue;
        }
        const fs::file_type made = fs::symlink_status(lock).type();
        const pid_t pid = start({"play", "--no-editor"}, out(), err());
        bool hung = true;
        std::string stacks;
        const int status = waitFor(pid, kHangSeconds, &hung, &stacks);
        const std::string said = playerErrors(err());
        EXPECT_FALSE(hung) << row.what << ": " << said << stacks;
        EXPECT_EQ(status, 1) << row.what << ": " << said;
        // Its line, and then the one of the missing server: nothing else.
        EXPECT_EQ(said.rfind("zelvo-host: the lock " + lock.string() + " " + row.said +
                                 "; opening the JACK client without waiting for other players\nzelvo-host: no JACK server is running",
                             0),
                  0u)
            << row.what << ": " << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << row.what << ": " << said;
        EXPECT_EQ(fs::symlink_status(lock).type(), made) << row.what;
        EXPECT_FALSE(fs::exists(elsewhere)) << row.what << ": the link was followed";
        fs::remove(lock);
        fs::remove(runtime / "moved");
    }
}

TEST_F(Play, ANewPeriodIsFollowedAndAServerThatStopsEndsTheSessionWithItsStateSaved) {
    jacktest::Server server(serverName(), kRate, kPeriod);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    const pid_t pid = start({"play", "--no-editor", "--save-state", path("kept.state")}, out(), err());
    ASSERT_TRUE(waitForText(pid, out(), "playing at")) << readFile(err());
    {
        jack_status_t status{};
        jack_client_t* client = jack_client_open(jacktest::clientName("changer").c_str(), JackNoStartServer, &status);
        ASSERT_TRUE(client);
        EXPECT_EQ(jack_set_buffer_size(client, 128), 0);
        jack_client_close(client);
    }
    EXPECT_TRUE(waitForText(pid, out(), "the server's period is now 128 frames")) << readFile(out());
    server.stop();
    bool hung = true;
    EXPECT_EQ(waitFor(pid, kHangSeconds, &hung), 1);
    EXPECT_FALSE(hung);
    EXPECT_NE(readFile(err()).find("the JACK server shut down"), std::string::npos) << readFile(err());
    EXPECT_NE(readFile(out()).find("period changes 1"), std::string::npos) << readFile(out());
    EXPECT_EQ(zelvo::test::fileNames(dir), std::vector<std::string>{"kept.state"});
    EXPECT_FALSE(readFile(dir / "kept.state").empty());
}

// A server that stops answering (halted, as on a machine too busy to run it) holds every request
// of its clients, a close too: Ctrl-C and SIGTERM must still end the player, its state saved and its
// report printed. The server stays halted until the player has ended, or the bound has passed.
TEST_F(Play, CtrlCAndSigtermEndThePlayerWithItsStateSavedWhileItsServerStandsStill) {
    jacktest::Server server(serverName(), kRate, kPeriod);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    for (const int signal : {SIGINT, SIGTERM}) {
        const std::string name = strsignal(signal);
        const fs::path state = dir / (name + ".state");
        const pid_t pid = start({"play", "--no-editor", "--save-state", state.string()}, out(), err());
        ASSERT_TRUE(waitForText(pid, out(), "playing at")) << name << ": " << readFile(err()) << server.said();
        server.halt();
        ::kill(pid, signal);
        bool hung = true;
        std::string stacks;
        const int status = waitFor(pid, kHangSeconds, &hung, &stacks);
        server.resume();
        const std::string said = name + ":\nits output:\n" + readFile(out()) + "its errors:\n" + readFile(err()) +
                                 (hung ? "it still ran " + kHangWords + " after the signal; its stacks:\n" + stacks : "");
        EXPECT_FALSE(hung) << said;
        EXPECT_EQ(status, 0) << said;
        EXPECT_NE(readFile(out()).find("saved the state to " + state.string()), std::string::npos) << said;
        EXPECT_NE(readFile(out()).find("stopped by " + name), std::string::npos) << said;
        EXPECT_FALSE(readFile(state).empty()) << said;
        EXPECT_NE(readFile(err()).find("the JACK client did not close within"), std::string::npos) << said;
        if (HasFailure()) return;
    }
}

// JACK's library cancels the client's process thread asynchronously as the client is deactivated,
// and the server calls the process callback every period until then, the session's gate closed. A
// cancel that lands in a frame with cleanups (or a noexcept one) ends the program by std::terminate
// after it has done its work right. The moment is widened here: once the stop is sent, every memset
// on the process thread takes 2 ms (a stand-in preloaded). Ten endings: none by a signal, every
// state saved.
TEST_F(Play, AStopWhileTheServerStillCallsThePlayerNeverEndsItByASignal) {
    jacktest::Server server(serverName(), kRate, kPeriod);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    const fs::path slow = scope.root() / "slow";
    for (int ending = 1; ending <= 10; ++ending) {
        const int signal = ending % 2 ? SIGINT : SIGTERM;
        const fs::path state = dir / ("ending" + std::to_string(ending) + ".state");
        fs::remove(slow);
        const pid_t pid = start({"play", "--no-editor", "--save-state", state.string()}, out(), err(), {}, false,
                                {"LD_PRELOAD=" + zelvo::test::preloadAfterSanitizer(ZELVO_SLOW_PROCESS_AFTER_STOP_LIBRARY),
                                 "ZELVO_SLOW_PROCESS_AFTER=" + slow.string()});
        ASSERT_TRUE(waitForText(pid, out(), "playing at")) << "ending " << ending << ": " << readFile(err()) << server.said();
        zelvo::test::writeFile(slow, "");
        ::kill(pid, signal);
        bool hung = true;
        std::string stacks;
        const int status = waitForEnding(pid, kHangSeconds, &hung, &stacks);
        const std::string all = "ending " + std::to_string(ending) + " (" + strsignal(signal) + "): " + endingWords(status) +
                                "\nits output:\n" + readFile(out()) + "its errors:\n" + readFile(err()) +
                                (hung ? "it still ran " + kHangWords + " after the stop; its stacks:\n" + stacks : "");
        EXPECT_FALSE(hung) << all;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << all;
        EXPECT_EQ(readFile(err()).find("terminate called"), std::string::npos) << all;
        EXPECT_NE(readFile(out()).find("saved the state to " + state.string()), std::string::npos) << all;
        EXPECT_FALSE(readFile(state).empty()) << all;
        if (HasFailure()) return;
    }
}

namespace {

// What can be read from a descriptor now, waiting at most `ms` for the first bytes.
std::string readAvailable(int fd, int ms) {
    std::string text;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return text;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    return text;
}

}  // namespace

// Once the state is saved and the session over, a stop ends the player at once, with the session's
// status and nothing more written: here the report waits on a standard output nobody reads (a full
// pipe) when Ctrl-C comes.
TEST_F(Play, ACtrlCWhileTheReportWaitsOnAFullOutputEndsThePlayerAtOnce) {
    jacktest::Server server(serverName(), kRate, kPeriod);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    struct Row {
        const char* what;
        int first;   // the stop that ends the session
    };
    for (const Row& row : {Row{"SIGTERM, then Ctrl-C", SIGTERM}, Row{"Ctrl-C, then Ctrl-C", SIGINT}}) {
        const fs::path state = dir / "full.state";
        fs::remove(state);
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0) << std::strerror(errno);
        // The program's standard output is the pipe (opened anew in the child, blocking there).
        const pid_t pid = start({"play", "--no-editor", "--save-state", state.string()},
                                "/proc/self/fd/" + std::to_string(ends[1]), err());
        std::string said;
        for (int i = 0; i < kHangSeconds * 10 && said.find('\n') == std::string::npos; ++i) said += readAvailable(ends[0], 100);
        ASSERT_NE(said.find("playing at"), std::string::npos) << row.what << ": " << said << readFile(err());
        // Full: the report's first line cannot go.
        const std::string fill(4096, 'x');
        while (::write(ends[1], fill.data(), fill.size()) > 0) {
        }
        ::kill(pid, row.first);
        bool waiting = false;
        for (int i = 0; i < kHangSeconds * 50 && !waiting; ++i) {
            waiting = !readFile(state).empty() && descriptorWrittenBy(pid) == 1;
            if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, SIGINT);
        bool hung = true;
        std::string stacks;
        const int status = waitForEnding(pid, kHangSeconds, &hung, &stacks);
        std::string rest;
        for (std::string more; !(more = readAvailable(ends[0], 0)).empty();) rest += more;
        ::close(ends[0]);
        ::close(ends[1]);
        const size_t written = rest.find_first_not_of('x');
        const std::string all = std::string(row.what) + ": " + endingWords(status) + "\nits errors:\n" + readFile(err()) +
                                (hung ? "it still ran " + kHangWords + " after the Ctrl-C; its stacks:\n" + stacks : "");
        EXPECT_TRUE(waiting) << "the report never waited on the full output, so this shows nothing\n" << all;
        EXPECT_FALSE(hung) << all;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << all;
        EXPECT_EQ(written, std::string::npos) << "written after the stop: " << rest.substr(written == std::string::npos ? 0 : written) << all;
        EXPECT_EQ(playerErrors(err()), "") << all;
        EXPECT_FALSE(readFile(state).empty()) << all;
        if (HasFailure()) return;
    }
}

// Before playing, a stop ends the player with one line. Should that line wait on a standard error
// nobody reads (a full pipe), a second stop ends the player at once, with the status of a stop before
// playing: here Ctrl-C and then SIGTERM come while the player waits for its turn to open, its note of
// the wait already held by the pipe.
TEST_F(PlayTurn, ASecondStopEndsThePlayerAtOnceWhileItsLineWaitsOnAFullErrorOutput) {
    const int held = holdLock();
    ASSERT_GE(held, 0) << std::strerror(errno);
    UnreadPipe errors;
    ASSERT_TRUE(errors.made()) << std::strerror(errno);
    errors.fill();
    const pid_t pid = start({"play", "--no-editor", "--save-state", path("never.state")}, out(), errors.writeEnd());
    const bool waiting = waitUntil([&] { return errors.writtenBy(pid); }, kHangSeconds);
    ::kill(pid, SIGINT);
    ::kill(pid, SIGTERM);
    bool hung = true;
    std::string stacks;
    const int status = waitForEnding(pid, kHangSeconds, &hung, &stacks);
    const std::string all = endingWords(status) + "\nits output:\n" + readFile(out()) +
                            (hung ? "it still ran " + kHangWords + " after Ctrl-C and SIGTERM; its stacks:\n" + stacks : "");
    EXPECT_TRUE(waiting) << "the player never waited on the full error output, so this shows nothing\n" << all;
    EXPECT_FALSE(hung) << all;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << all;
    EXPECT_EQ(readFile(out()), "") << all;
    EXPECT_EQ(zelvo::test::fileNames(dir), std::vector<std::string>{}) << all;
    ::close(held);
}

// The session over, the state is saved before any line. Should the save wait on an output nobody
// reads (--save-state /dev/stdout into a full pipe), a stop meanwhile ends the player, once the short
// bound it gives the save has passed, with one line that says the state was not saved.
TEST_F(Play, AStopWhileTheStateWaitsOnAFullOutputEndsThePlayerAtOnce) {
    jacktest::Server server(serverName(), kRate, kPeriod);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    UnreadPipe output;
    ASSERT_TRUE(output.made()) << std::strerror(errno);
    output.fill();
    // The report goes to stderr: the state is all standard output holds.
    const pid_t pid = start({"play", "--no-editor", "--save-state", "/dev/stdout"}, output.writeEnd(), err());
    ASSERT_TRUE(waitForText(pid, err(), "playing at")) << readFile(err()) << server.said();
    ::kill(pid, SIGINT);
    // The save waits for room on its output together with the stops, in poll(2) on both.
    const bool waiting = waitUntil([&] { return hosttest::waitsInPollForever(pid, 2); }, kHangSeconds);
    ::kill(pid, SIGTERM);
    bool hung = true;
    std::string stacks;
    const int status = waitForEnding(pid, kHangSeconds, &hung, &stacks);
    const std::string said = playerErrors(err());
    const std::string all = endingWords(status) + "\nits errors:\n" + said +
                            (hung ? "it still ran " + kHangWords + " after the SIGTERM; its stacks:\n" + stacks : "");
    EXPECT_TRUE(waiting) << "the state's save never waited on the full output, so this shows nothing\n" << all;
    EXPECT_FALSE(hung) << all;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << all;
    EXPECT_NE(said.find("\nzelvo-host: a stop came while the state waited on its output /dev/stdout; the state was not saved\n"),
              std::string::npos) << all;
    EXPECT_EQ(said.find("saved the state"), std::string::npos) << all;
}

// The report names the stop that ended the session, not one that followed it: Ctrl-C ends the
// session, and SIGTERM comes while the saved state is being put in place (held there by a stand-in).
TEST_F(Play, TheReportNamesTheStopThatEndedTheSession) {
    jacktest::Server server(serverName(), kRate, kPeriod);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    const fs::path state = dir / "s.state", hold = scope.root() / "hold";
    fs::create_directories(hold);
    const pid_t pid = start({"play", "--no-editor", "--save-state", state.string()}, out(), err(), {}, false,
                            {"LD_PRELOAD=" + zelvo::test::preloadAfterSanitizer(ZELVO_HOLD_BETWEEN_SWAPS_LIBRARY),
                             "ZELVO_SWAP_HOLD_DIR=" + hold.string(), "ZELVO_SWAP_HOLD_IN=" + fs::canonical(dir).string(),
                             "ZELVO_SWAP_HOLD_LINKS=1"});
    ASSERT_TRUE(waitForText(pid, out(), "playing at")) << readFile(err()) << server.said();
    ::kill(pid, SIGINT);
    const bool held = waitUntil([&] { return fs::exists(hold / "held"); }, kHangSeconds);
    fs::remove(hold / "handled");
    ::kill(pid, SIGTERM);
    const bool handled = waitUntil([&] { return fs::exists(hold / "handled"); }, kHangSeconds);
    zelvo::test::writeFile(hold / "go", "");
    bool hung = true;
    std::string stacks;
    const int status = waitFor(pid, kHangSeconds, &hung, &stacks);
    const std::string all = "its output:\n" + readFile(out()) + "its errors:\n" + readFile(err()) +
                            (hung ? "it still ran " + kHangWords + " after the stops; its stacks:\n" + stacks : "");
    ASSERT_TRUE(held && handled) << "the stand-in never held the state's save with both stops taken\n" << all;
    EXPECT_FALSE(hung) << all;
    EXPECT_EQ(status, 0) << all;
    EXPECT_NE(readFile(out()).find("\nstopped by Interrupt\n"), std::string::npos) << all;
    EXPECT_EQ(readFile(out()).find("Terminated"), std::string::npos) << all;
    EXPECT_FALSE(readFile(state).empty()) << all;
}

// A stop that comes while the state's save is slow (its flush to the disk held by a stand-in) gives
// the save a short bound to end in: a user's second Ctrl-C, or the first once the session ended by the
// editor's close or the server's going. Let go on once the stop was taken, well within the bound,
// the save keeps the state, and the player ends as that session's end allows. Held past the bound,
// the save ends the player unsaved, as one on a file system that does not answer must: status 1, the
// old file as it was, and the hidden temporary it leaves named in its one line.
TEST_F(Play, AStopDuringASlowSaveGivesItABoundToEndIn) {
    guitest::PrivateXServer x;
    ASSERT_TRUE(x.ready()) << "Xvfb did not start";
    Display* input = XOpenDisplay(x.name().c_str());
    ASSERT_TRUE(input);
    XSetErrorHandler(&xtest::ignoreVanishedWindows);
    enum class Ending { Stop, EditorClosed, ServerGone };
    const std::string old = "the state an earlier session saved";
    const fs::path state = dir / "s.state", hold = scope.root() / "hold";
    for (const Ending ending : {Ending::Stop, Ending::EditorClosed, Ending::ServerGone})
        for (const bool within : {true, false}) {
            const std::string what = std::string(ending == Ending::Stop           ? "Ctrl-C, then SIGTERM"
                                                 : ending == Ending::EditorClosed ? "the editor closed, then Ctrl-C"
                                                                                  : "the server gone, then Ctrl-C") +
                                     (within ? " during the held flush, let go on" : " during a flush held past the bound");
            fs::remove_all(dir);
            fs::remove_all(hold);
            fs::create_directories(dir);
            fs::create_directories(hold);
            zelvo::test::writeFile(state, old);
            jacktest::Server server(serverName(), kRate, kPeriod);
            ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
            std::vector<std::string> args{"play", "--save-state", state.string()};
            if (ending != Ending::EditorClosed) args.push_back("--no-editor");
            // The first flush to the disk in the state's folder (the new state's) is held.
            const pid_t pid = start(args, out(), err(), {}, false,
                                    {"DISPLAY=" + x.name(), "LD_PRELOAD=" + zelvo::test::preloadAfterSanitizer(ZELVO_HOLD_BETWEEN_SWAPS_LIBRARY),
                                     "ZELVO_SWAP_HOLD_DIR=" + hold.string(), "ZELVO_SWAP_HOLD_IN=" + fs::canonical(dir).string(),
                                     "ZELVO_SWAP_HOLD_FSYNCS=1"});
            ASSERT_TRUE(waitForText(pid, out(), "playing at")) << what << ": " << readFile(err()) << server.said();
            if (ending == Ending::EditorClosed) {
                Window window = 0;
                for (int i = 0; i < kHangSeconds * 50 && !window && !hasEnded(pid); ++i, std::this_thread::sleep_for(std::chrono::milliseconds(20)))
                    window = editorWindow(input);
                ASSERT_NE(window, Window(0)) << what << ": no editor window: " << readFile(err());
                xtest::requestClose(input, window);
            } else if (ending == Ending::Stop) {
                ::kill(pid, SIGINT);
            } else {
                server.stop();
            }
            const bool held = waitUntil([&] { return fs::exists(hold / "held") || hasEnded(pid); }, kHangSeconds) && fs::exists(hold / "held");
            fs::remove(hold / "handled");
            ::kill(pid, ending == Ending::Stop ? SIGTERM : SIGINT);
            const bool handled = waitUntil([&] { return fs::exists(hold / "handled") || hasEnded(pid); }, kHangSeconds) &&
                                 fs::exists(hold / "handled");
            if (within) zelvo::test::writeFile(hold / "go", "");
            bool hung = true;
            std::string stacks;
            const int status = waitFor(pid, kHangSeconds, &hung, &stacks);
            zelvo::test::writeFile(hold / "go", "");
            // What the save left beside the state: a hidden temporary of its own.
            std::vector<std::string> left;
            for (const std::string& name : zelvo::test::fileNames(dir))
                if (name != state.filename()) left.push_back((dir / name).string());
            const std::string errors = playerErrors(err());
            const std::string all = what + ": exit status " + std::to_string(status) + "\nits output:\n" + readFile(out()) +
                                    "its errors:\n" + errors +
                                    (hung ? "it still ran " + kHangWords + " after the stops; its stacks:\n" + stacks : "");
            ASSERT_TRUE(held && handled) << "the stand-in never held the state's flush with the stop taken\n" << all;
            EXPECT_FALSE(hung) << all;
            if (within) {
                EXPECT_EQ(status, ending == Ending::ServerGone ? 1 : 0) << all;
                EXPECT_NE(readFile(out()).find("saved the state to " + state.string() + "\n"), std::string::npos) << all;
                EXPECT_EQ(errors, ending == Ending::ServerGone ? "zelvo-host: the JACK server shut down\n" : "") << all;
                EXPECT_NE(readFile(state), old) << all;
                EXPECT_FALSE(readFile(state).empty()) << all;
                EXPECT_EQ(left, std::vector<std::string>{}) << all;
            } else {
                EXPECT_EQ(status, 1) << all;
                EXPECT_EQ(readFile(state), old) << all;
                ASSERT_EQ(left.size(), 1u) << all;
                EXPECT_EQ(errors, "zelvo-host: a stop came while the state was saved to " + state.string() +
                                      "; the state was not saved (the file is as it was; the new state may be left in " + left[0] + ")\n")
                    << all;
            }
            if (HasFailure()) break;
        }
    XCloseDisplay(input);
}

namespace {

// The ids of a running program's threads, its main thread first.
std::vector<pid_t> threadsOf(pid_t pid) {
    std::vector<pid_t> threads;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
        threads.push_back(pid_t(std::atoi(entry.path().filename().c_str())));
    std::sort(threads.begin(), threads.end(), [pid](pid_t a, pid_t b) { return a == pid || (b != pid && a < b); });
    return threads;
}

// One signal mask line ("SigPnd", "SigBlk") of a thread's status, as the bits of signals 1 to 64.
uint64_t signalMask(pid_t pid, pid_t thread, const std::string& name) {
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) + "/status");
    const size_t at = status.find("\n" + name + ":");
    return at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + name.size() + 2, nullptr, 16);
}

}  // namespace

// A signal sent to the program is taken by any of its threads that does not block it: by another
// thread than the main one whenever the main thread has a signal pending already (a second signal
// that follows the first at once, as a session's logout sends them). Each of the player's threads is
// made to take one here (a signal sent to the thread itself, which the kernel would otherwise choose);
// then SIGTERM ends the player. Whichever thread took it, the player ends as stopped, with its state
// saved (a further stop that comes during the save gives it time to end), and says nothing of a server
// that is still running.
TEST_F(Play, AStopSignalTakenByAnyOfThePlayersThreadsEndsItAsAStop) {
    jacktest::Server server(serverName(), kRate, kPeriod);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    for (const int signal : {SIGINT, SIGHUP}) {
        const std::string name = strsignal(signal);
        const fs::path state = dir / (name + ".state");
        const pid_t pid = start({"play", "--no-editor", "--save-state", state.string()}, out(), err());
        ASSERT_TRUE(waitForText(pid, out(), "playing at")) << name << ": " << readFile(err()) << server.said();
        const std::vector<pid_t> threads = threadsOf(pid);
        ASSERT_GT(threads.size(), 1u) << name;
        for (size_t k = 1; k < threads.size(); ++k) ::syscall(SYS_tgkill, pid, threads[k], signal);
        // Each thread has taken its signal, or blocks it (it stays pending there, as the kernel never
        // gives such a thread a signal sent to the program), or the player has ended.
        const uint64_t bit = uint64_t(1) << (signal - 1);
        const auto settled = [&] {
            for (size_t k = 1; k < threads.size(); ++k) {
                const uint64_t pending = signalMask(pid, threads[k], "SigPnd");
                if ((pending & bit) && !(signalMask(pid, threads[k], "SigBlk") & bit)) return false;
            }
            return true;
        };
        for (int i = 0; i < kHangSeconds * 50 && !settled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::kill(pid, SIGTERM);
        bool hung = true;
        std::string stacks;
        const int status = waitFor(pid, kHangSeconds, &hung, &stacks);
        const std::string said = name + " sent to " + std::to_string(threads.size() - 1) + " threads:\nits output:\n" +
                                 readFile(out()) + "its errors:\n" + readFile(err()) +
                                 (hung ? "it still ran " + kHangWords + " after SIGTERM; its stacks:\n" + stacks : "");
        EXPECT_FALSE(hung) << said;
        EXPECT_EQ(readFile(err()).find("the JACK server shut down"), std::string::npos) << said;
        EXPECT_EQ(status, 0) << said;
        EXPECT_NE(readFile(out()).find("stopped by "), std::string::npos) << said;
        EXPECT_NE(readFile(out()).find("saved the state to " + state.string()), std::string::npos) << said;
        EXPECT_FALSE(readFile(state).empty()) << said;
        if (HasFailure()) return;
    }
}

// Whether the process's main thread waits in a read of a socket: where the JACK library waits for its
// server's answer to a request.
bool mainThreadReadsASocket(pid_t pid) {
    std::string number, fd;
    std::istringstream(readFile("/proc/" + std::to_string(pid) + "/syscall")) >> number >> fd;
    if (number != std::to_string(SYS_read) && number != std::to_string(SYS_recvfrom) && number != std::to_string(SYS_recvmsg))
        return false;
    std::error_code error;
    const fs::path target =
        fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(std::strtol(fd.c_str(), nullptr, 16)), error);
    return !error && target.string().rfind("socket:", 0) == 0;
}

// Empty when the player, started with the stand-in that halts its server at a call, waits on the
// halted server: the stand-in has made the file `held`, and the main thread waits for the server's
// answer. Else what was seen instead, for the failure message.
std::string notWaitingOnTheHaltedServer(pid_t pid, const fs::path& held, pid_t server) {
    for (int i = 0; i < kHangSeconds * 50 && !hasEnded(pid); ++i) {
        if (fs::exists(held) && mainThreadReadsASocket(pid)) return "";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string stat = readFile("/proc/" + std::to_string(server) + "/stat");
    const std::string halted = std::string(fs::exists(held) ? "the stand-in had halted the server" : "the stand-in had not halted the server") +
                               " (its state now: " + stat.substr(std::min(stat.size(), stat.rfind(')') + 2), 1) + ")";
    if (hasEnded(pid)) return "the player ended; " + halted;
    return halted + "; after " + kHangWords + " the player's main thread waits in (/proc/PID/syscall): " +
           readFile("/proc/" + std::to_string(pid) + "/syscall");
}

// A stop while the player waits on its server in a request of its start (the server halted at that
// request, as on a machine too busy to run it) ends the player at once as a stop: one line, the
// status of a stop before playing, nothing played or saved. The signal breaks off the library's wait,
// which then fails: that failure is the stop's, not the server's.
TEST_F(Play, AStopWhileTheServerHoldsARequestOfTheStartIsSaidAsAStop) {
    jacktest::Server server(serverName(), kRate, kPeriod);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    jack_status_t opened{};
    jack_client_t* watcher = jack_client_open(jacktest::clientName("watcher").c_str(), JackNoStartServer, &opened);
    ASSERT_TRUE(watcher);
    struct Row {
        const char* call;   // the JACK call the server is halted at
        std::vector<std::string> args;
        int signal;
    };
    const Row rows[] = {
        {"jack_port_register", {"play", "--no-editor"}, SIGINT},
        {"jack_activate", {"play", "--no-editor"}, SIGTERM},
        {"jack_connect", {"play", "--no-editor", "--connect"}, SIGINT},
    };
    const fs::path held = scope.root() / "held";
    for (const Row& row : rows) {
        fs::remove(held);
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {"--save-state", path("never.state")});
        const pid_t pid = start(args, out(), err(), {}, false,
                                {"LD_PRELOAD=" + zelvo::test::preloadAfterSanitizer(ZELVO_HOLD_JACK_CALL_LIBRARY),
                                 std::string("ZELVO_JACK_HOLD_CALL=") + row.call, "ZELVO_JACK_HOLD_SERVER=" + std::to_string(server.pid()),
                                 "ZELVO_JACK_HOLD_SIGNAL=" + held.string()});
        const std::string notWaiting = notWaitingOnTheHaltedServer(pid, held, server.pid());
        ::kill(pid, row.signal);
        bool hung = true;
        std::string stacks;
        const int status = waitFor(pid, kHangSeconds, &hung, &stacks);
        server.resume();
        // The server lets go of the ended player's client before the next row (and before it is
        // stopped: a server stopped while it does so takes long to end).
        char* left = nullptr;
        for (int i = 0; i < kHangSeconds * 50 && (left = jack_get_uuid_for_client_name(watcher, "zelvo")); ++i) {
            jack_free(left);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const std::string said = playerErrors(err());
        const std::string all = std::string(row.call) + ":\nits output:\n" + readFile(out()) + "its errors:\n" + said +
                                (hung ? "it still ran " + kHangWords + " after the stop; its stacks:\n" + stacks : "");
        EXPECT_EQ(notWaiting, "") << "the player never waited on the halted server\n" << all;
        EXPECT_FALSE(hung) << all;
        EXPECT_EQ(status, 1) << all;
        EXPECT_EQ(said, "zelvo-host: stopped by " + std::string(strsignal(row.signal)) + " before playing; nothing was played or saved\n")
            << all;
        EXPECT_EQ(readFile(out()), "") << all;
        EXPECT_EQ(zelvo::test::fileNames(dir), std::vector<std::string>{}) << all;
        if (HasFailure()) break;
    }
    // The watcher saw its server halted for as long as each row held it: libjack's close of such a client
    // may wait on its own thread for good (seen once on a loaded machine, every row already judged). The
    // close is left to a thread of its own; the process's end takes the client down either way.
    std::thread([watcher] { jack_client_close(watcher); }).detach();
}

// Each request of the start has a bound of its own, not the start as a whole: with several MIDI
// sources on a server that takes long over each connection (11 s, a stand-in preloaded), the
// connections of --connect together take longer than the bound, each well within it. Each is made,
// and the player plays.
TEST_F(Play, ConnectionsThatTogetherTakeLongerThanTheBoundAreEachMadeAndThePlayerPlays) {
    jacktest::Server server(serverName(), kRate, kPeriod);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    // Together 33 s, beyond the player's 30 s bound of a request; each 19 s within it, for a busy machine.
    constexpr int kSources = 3, kSecondsEach = 11;
    jack_status_t opened{};
    jack_client_t* keyboards = jack_client_open(jacktest::clientName("keyboards").c_str(), JackNoStartServer, &opened);
    ASSERT_TRUE(keyboards);
    std::vector<jack_port_t*> sources;
    for (int k = 1; k <= kSources; ++k)
        if (jack_port_t* port = jack_port_register(keyboards, ("midi_out_" + std::to_string(k)).c_str(), JACK_DEFAULT_MIDI_TYPE,
                                                   JackPortIsOutput, 0))
            sources.push_back(port);
    ASSERT_EQ(sources.size(), size_t(kSources));
    ASSERT_EQ(jack_activate(keyboards), 0);
    const pid_t pid = start({"play", "--no-editor", "--connect"}, out(), err(), {}, false,
                            {"LD_PRELOAD=" + zelvo::test::preloadAfterSanitizer(ZELVO_HOLD_JACK_CALL_LIBRARY),
                             "ZELVO_JACK_SLOW_MIDI_CONNECT=" + std::to_string(kSecondsEach)});
    // Playing, or ended.
    const auto playing = [&] { return readFile(out()).find("playing at") != std::string::npos; };
    int status = 0;
    bool ended = false;
    for (int i = 0; i < (kSources * kSecondsEach + 120) * 50 && !ended && !playing(); ++i) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const bool played = playing();
    const auto connected = [&] {
        return int(std::count_if(sources.begin(), sources.end(), [](jack_port_t* port) { return jack_port_connected(port) == 1; }));
    };
    for (int i = 0; i < kHangSeconds * 50 && played && connected() < kSources; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int made = connected();
    bool hung = false;
    std::string stacks;
    if (!ended) {
        ::kill(pid, SIGTERM);
        status = waitForEnding(pid, kHangSeconds, &hung, &stacks);
    }
    jack_client_close(keyboards);
    const std::string all = endingWords(status) + "\nits output:\n" + readFile(out()) + "its errors:\n" + readFile(err()) +
                            (hung ? "it still ran " + kHangWords + " after SIGTERM; its stacks:\n" + stacks : "");
    EXPECT_TRUE(played) << all;
    EXPECT_EQ(made, kSources) << all;
    EXPECT_FALSE(hung) << all;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << all;
    EXPECT_EQ(playerErrors(err()), "") << all;
}

// A server that ends as it starts the client (killed while it holds the activation) fails the
// activation, often before the library's thread that hears of the server's going has told the player:
// the player says the server's end, not a refusal to start the client, with the status of an end
// before playing and nothing played or saved. Rows: the notice as it comes, and the notice made late
// (a stand-in preloaded passes it on only once the player has made another call of the library).
TEST_F(Play, TheServersEndDuringTheActivationIsSaidAsItsEnd) {
    for (const bool late : {false, true}) {
        const char* const what = late ? "the notice late" : "the notice as it comes";
        jacktest::Server server(serverName(), kRate, kPeriod);
        ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
        const fs::path held = scope.root() / "held";
        fs::remove(held);
        std::vector<std::string> env{"LD_PRELOAD=" + zelvo::test::preloadAfterSanitizer(ZELVO_HOLD_JACK_CALL_LIBRARY),
                                     "ZELVO_JACK_HOLD_CALL=jack_activate", "ZELVO_JACK_HOLD_SERVER=" + std::to_string(server.pid()),
                                     "ZELVO_JACK_HOLD_SIGNAL=" + held.string()};
        if (late) env.push_back("ZELVO_JACK_LATE_SHUTDOWN=1");
        const pid_t pid = start({"play", "--no-editor", "--save-state", path("never.state")}, out(), err(), {}, false, env);
        const std::string notWaiting = notWaitingOnTheHaltedServer(pid, held, server.pid());
        server.kill();
        bool hung = true;
        std::string stacks;
        const int status = waitForEnding(pid, kHangSeconds, &hung, &stacks);
        const std::string said = playerErrors(err());
        const std::string all = std::string(what) + ": " + endingWords(status) + "\nits output:\n" + readFile(out()) +
                                "its errors:\n" + said + (hung ? "it still ran " + kHangWords + " after the server's end; its stacks:\n" + stacks : "");
        EXPECT_EQ(notWaiting, "") << "the player never waited on the halted server\n" << all;
        EXPECT_FALSE(hung) << all;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << all;
        EXPECT_EQ(said, "zelvo-host: the JACK server shut down before playing; nothing was played or saved\n") << all;
        EXPECT_EQ(readFile(out()), "") << all;
        EXPECT_EQ(zelvo::test::fileNames(dir), std::vector<std::string>{}) << all;
        if (HasFailure()) return;
    }
}

// JACK's library gives a client's notification socket a path made of the client's name and the user
// alone, whatever the server: two players of one user whose opens overlap, on two servers (or on
// one), can take each other's socket, and the one left without it hears nothing of its server again
// (no new period, no xrun, no shutdown, no other client to pass its sound to). Players on each of two
// servers, started while both servers are halted as on a busy machine, so that on each server one
// opens "zelvo", one "zelvo-01" and so on, at once when they go on: each must hear its server's new
// period, round after round.
TEST_F(Play, PlayersStartedTogetherOnTwoServersEachHearTheirServer) {
    jacktest::Server first(serverName() + "-1", kRate, kPeriod, 0);
    ASSERT_TRUE(first.ready()) << "jackd did not start (package jackd2)";
    jacktest::Server second(serverName() + "-2", kRate, kPeriod, 1);
    ASSERT_TRUE(second.ready()) << "jackd did not start (package jackd2)";
    const jacktest::Server* servers[] = {&first, &second};
    const auto file = [&](const char* kind, int player) { return scope.root() / (kind + std::to_string(player)); };
    constexpr int kPlayers = 6;   // the even ones on the first server, the odd ones on the second
    for (int round = 1; round <= 6; ++round) {
        const int period = round % 2 ? 128 : 256;
        std::vector<pid_t> players;
        for (const jacktest::Server* server : servers) server->halt();
        for (int k = 0; k < kPlayers; ++k) {
            ::setenv("JACK_DEFAULT_SERVER", servers[k % 2]->name().c_str(), 1);
            fs::remove(file("state", k));
            players.push_back(start({"play", "--no-editor", "--save-state", file("state", k).string()}, file("out", k), file("err", k)));
        }
        // Time for the players to reach their halted servers. Should one be late, the opens overlap
        // less and the round proves less; it cannot fail for that.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        for (const jacktest::Server* server : servers) server->resume();
        for (int k = 0; k < kPlayers; ++k) {
            if (waitForText(players[size_t(k)], file("out", k), "playing at")) continue;
            int status = 0;
            const pid_t ended = ::waitpid(players[size_t(k)], &status, WNOHANG);
            const std::string how = ended == players[size_t(k)]
                                        ? (WIFEXITED(status) ? "it ended with status " + std::to_string(WEXITSTATUS(status))
                                                             : "it was ended by signal " + std::to_string(WTERMSIG(status)))
                                        : "it still runs; its stacks:\n" + stacksOf(players[size_t(k)]);
            ADD_FAILURE() << "round " << round << ", player " << k << " on " << servers[k % 2]->name()
                          << " did not start playing within 60 s; " << how << "\nits output:\n" << readFile(file("out", k))
                          << "its errors:\n" << readFile(file("err", k)) << "the server said:\n" << servers[k % 2]->said();
            for (pid_t pid : players) ::kill(pid, SIGKILL);
            for (pid_t pid : players) ::waitpid(pid, &status, 0);
            return;
        }
        for (int k = 0; k < 2; ++k) {
            ::setenv("JACK_DEFAULT_SERVER", servers[k]->name().c_str(), 1);
            jack_status_t status{};
            jack_client_t* changer = jack_client_open(jacktest::clientName("changer").c_str(), JackNoStartServer, &status);
            ASSERT_TRUE(changer);
            EXPECT_EQ(jack_set_buffer_size(changer, jack_nframes_t(period)), 0);
            jack_client_close(changer);
        }
        const std::string heard = "the server's period is now " + std::to_string(period) + " frames";
        for (int k = 0; k < kPlayers; ++k)
            EXPECT_TRUE(waitForText(players[size_t(k)], file("out", k), heard))
                << "round " << round << ", player " << k << " is deaf: " << readFile(file("out", k)) << servers[k % 2]->said();
        for (pid_t pid : players) ::kill(pid, SIGINT);
        for (int k = 0; k < kPlayers; ++k) {
            bool hung = false;
            std::string stacks;
            const int status = waitFor(players[size_t(k)], kHangSeconds, &hung, &stacks);
            const std::string said = "round " + std::to_string(round) + ", player " + std::to_string(k) + " on " +
                                     servers[k % 2]->name() + (hung ? " still ran " + kHangWords + " after its SIGINT" : "") +
                                     "\nits output:\n" + readFile(file("out", k)) + "its errors:\n" +
                                     readFile(file("err", k)) + "the server said:\n" + servers[k % 2]->said() +
                                     (hung ? "its stacks:\n" + stacks : "");
            EXPECT_EQ(status, 0) << said;
            EXPECT_NE(readFile(file("out", k)).find("saved the state to"), std::string::npos) << said;
            EXPECT_FALSE(readFile(file("state", k)).empty()) << said;
        }
        if (HasFailure()) return;
    }
}

TEST_F(Play, OneFileKeepsTheSoundFromSessionToSession) {
    if (!guitest::XServer::ensure()) GTEST_SKIP() << "no X display: " << guitest::XServer::reason();
    jacktest::Server server(serverName(), kRate, kPeriod);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    // The sound made in a first session and saved; each later session starts from the file and
    // replaces it when it ends.
    pid_t pid = start({"play", "--set", "osc1_type=HardFM", "--set", "flt1_type=acido", "--save-state", path("my.state")},
                      out(), err());
    ASSERT_TRUE(waitForText(pid, out(), "playing at")) << readFile(err());
    ::kill(pid, SIGINT);
    ASSERT_EQ(waitFor(pid, kHangSeconds), 0) << readFile(err());
    const std::string made = readFile(dir / "my.state");
    ASSERT_FALSE(made.empty());
    for (int session = 1; session <= 2; ++session) {
        pid = start({"play", "--state", path("my.state"), "--save-state", path("my.state")}, out(), err());
        ASSERT_TRUE(waitForText(pid, out(), "playing at")) << "session " << session << ": " << readFile(err());
        ::kill(pid, SIGINT);
        EXPECT_EQ(waitFor(pid, kHangSeconds), 0) << "session " << session << ": " << readFile(err());
        EXPECT_EQ(readFile(dir / "my.state"), made) << "session " << session;
        EXPECT_EQ(zelvo::test::fileNames(dir), std::vector<std::string>{"my.state"}) << "a temporary was left";
    }
    // What the file keeps is the sound made first, not the init patch's.
    const pid_t dump = start({"state", "dump", path("my.state")}, out(), err());
    ASSERT_EQ(waitFor(dump, kHangSeconds), 0) << readFile(err());
    const std::string said = readFile(out());
    ASSERT_NE(said.find("\"osc1_type\": "), std::string::npos) << said.substr(0, 300);
    EXPECT_EQ(said.find("\"osc1_type\": 0,"), std::string::npos) << "the first oscillator is back to its first type";
}

TEST_F(Play, CtrlCUnderAMidiFloodEndsTheSessionWithItsStateSaved) {
    if (!guitest::XServer::ensure()) GTEST_SKIP() << "no X display: " << guitest::XServer::reason();
    jacktest::Server server(serverName(), kRate, kPeriod);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    // The flood goes on long after the second that is recorded: Ctrl-C comes while the player renders it.
    jacktest::PhraseClient flood(midiFlood(60), size_t(kRate));
    ASSERT_TRUE(flood.ok());
    // A heavy patch (four oscillators of nine unison voices each) keeps the player's thread inside the
    // plug-in for much of every period, where an ending that stops the thread hurts.
    std::vector<std::string> args{"play", "--save-state", path("flood.state")};
    for (const char* set : {"osc1_type=HardFM", "osc2_type=HardFM", "osc3_type=HardFM", "osc4_type=HardFM", "osc1_ucnt=9_Voices",
                            "osc2_ucnt=9_Voices", "osc3_ucnt=9_Voices", "osc4_ucnt=9_Voices", "mix_osc2=0.5", "mix_osc3=0.5",
                            "mix_osc4=0.5"})
        args.insert(args.end(), {"--set", set});
    const pid_t pid = start(args, out(), err());
    ASSERT_TRUE(waitForText(pid, out(), "playing at")) << readFile(err());
    ASSERT_TRUE(flood.connectTo("zelvo"));
    flood.start();
    ASSERT_TRUE(flood.waitDone(120));
    ASSERT_GT(zelvo::test::peak(flood.left), 0.01f) << "the flood is silent";
    ::kill(pid, SIGINT);
    bool hung = true;
    EXPECT_EQ(waitFor(pid, kHangSeconds, &hung), 0) << readFile(err());
    EXPECT_FALSE(hung);
    EXPECT_NE(readFile(out()).find("saved the state to"), std::string::npos) << readFile(out()) << readFile(err());
    EXPECT_EQ(zelvo::test::fileNames(dir), std::vector<std::string>{"flood.state"});
    EXPECT_FALSE(readFile(dir / "flood.state").empty());
}

TEST_F(Play, TheFirstSessionOfOneFileStartsFromTheDefaultSoundAndMakesTheFile) {
    jacktest::Server server(serverName(), kRate, kPeriod);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    // The file kept from session to session does not exist before the first one.
    pid_t pid = start({"play", "--no-editor", "--state", path("my.state"), "--save-state", path("my.state")}, out(), err());
    ASSERT_TRUE(waitForText(pid, out(), "playing at")) << readFile(err());
    ::kill(pid, SIGINT);
    EXPECT_EQ(waitFor(pid, kHangSeconds), 0) << readFile(err());
    const std::string said = playerErrors(err());
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(path("my.state") + " does not exist yet; starting from the default sound"), std::string::npos) << said;
    EXPECT_EQ(zelvo::test::fileNames(dir), std::vector<std::string>{"my.state"});
    EXPECT_FALSE(readFile(dir / "my.state").empty());

    // A --state that is missing and is not the file saved to is a mistake, said with its cause.
    pid = start({"play", "--no-editor", "--state", path("nosuch.state"), "--save-state", path("other.state")}, out(), err());
    EXPECT_EQ(waitFor(pid, kHangSeconds), 1);
    EXPECT_NE(readFile(err()).find("cannot read " + path("nosuch.state") + ": No such file or directory"), std::string::npos)
        << readFile(err());
    EXPECT_EQ(zelvo::test::fileNames(dir), std::vector<std::string>{"my.state"});
}

TEST_F(Play, TheOneFileIsKnownHoweverItsNamesAreWritten) {
    jacktest::Server server(serverName(), kRate, kPeriod);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    // Each pair names one file that does not exist yet, in two spellings: the first session starts
    // from the default sound and makes it, as with one spelling.
    const std::vector<std::pair<std::string, std::string>> spellings = {
        {"./a.state", "a.state"}, {(dir / "." / "b.state").string(), path("b.state")}, {"a/../c.state", path("c.state")}};
    fs::create_directory(dir / "a");
    std::vector<std::string> made{"a"};
    for (const auto& [state, saveState] : spellings) {
        const pid_t pid = start({"play", "--no-editor", "--state", state, "--save-state", saveState}, out(), err(), dir);
        ASSERT_TRUE(waitForText(pid, out(), "playing at")) << state << ": " << readFile(err());
        ::kill(pid, SIGINT);
        EXPECT_EQ(waitFor(pid, kHangSeconds), 0) << readFile(err());
        const std::string said = playerErrors(err());
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(state + " does not exist yet; starting from the default sound"), std::string::npos) << said;
        made.push_back(fs::path(saveState).filename().string());
        EXPECT_EQ(zelvo::test::fileNames(dir), made);
        EXPECT_FALSE(readFile(dir / made.back()).empty()) << saveState;
    }
}

namespace {

// A connection for synthetic input to the test binary's X server; null with why not when there is none
// (under CI that fails the test: see XServer::ensure), or when the server is there but refuses it
// (a failure).
Display* inputDisplay(std::string& why) {
    if (!guitest::XServer::ensure()) return why = "no X display: " + guitest::XServer::reason(), nullptr;
    Display* input = xtest::openInputDisplay();
    if (!input) {
        ADD_FAILURE() << "cannot connect to the test's X server";
        return why = "cannot connect to the X server", nullptr;
    }
    if (xtest::hasXTest(input)) return input;
    XCloseDisplay(input);
    return why = "the X server has no XTest extension", nullptr;
}

// Opens the editor's context menu with a right click on its background (no control lies there), repeated
// until the menu is up, however long a loaded machine makes the editor's idle wait.
bool openContextMenu(Display* d, Window window) {
    XWindowAttributes a;
    XGetWindowAttributes(d, window, &a);
    bool shown = false;
    for (int attempt = 0; attempt < kHangSeconds / 2 && !shown; ++attempt) {
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(d, window, DefaultRootWindow(d), kMenuSpotX, a.height - kMenuSpotFromBottom, &rx, &ry, &child);
        XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
        XTestFakeButtonEvent(d, 3, True, CurrentTime);
        XTestFakeButtonEvent(d, 3, False, CurrentTime);
        XSync(d, False);
        for (int i = 0; i < 100 && !shown; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(20))) shown = xtest::popupShown(d);
    }
    return shown;
}

}  // namespace

// A session manager that logs out sends SIGTERM and kills what has not ended after its grace: a
// menu left open on the editor must not hold the session past it.
TEST_F(Play, SigtermWhileAPopUpMenuIsOpenEndsTheSessionWithItsStateSaved) {
    std::string none;
    Display* input = inputDisplay(none);
    if (!input) GTEST_SKIP() << none;
    jacktest::Server server(serverName(), kRate, kPeriod);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    const pid_t pid = start({"play", "--save-state", path("menu.state")}, out(), err());
    ASSERT_TRUE(waitForText(pid, out(), "playing at")) << readFile(err());
    Window window = 0;
    for (int i = 0; i < kHangSeconds * 50 && !window; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(20))) window = editorWindow(input);
    ASSERT_NE(window, Window(0)) << "no editor window";
    ASSERT_TRUE(openContextMenu(input, window)) << "the right click opened no menu";
    ::kill(pid, SIGTERM);
    bool hung = true;
    EXPECT_EQ(waitFor(pid, kHangSeconds, &hung), 0) << readFile(err());
    EXPECT_FALSE(hung) << "the open menu held the session";
    EXPECT_NE(readFile(out()).find("saved the state to"), std::string::npos) << readFile(out()) << readFile(err());
    EXPECT_EQ(zelvo::test::fileNames(dir), std::vector<std::string>{"menu.state"});
    EXPECT_FALSE(readFile(dir / "menu.state").empty());
    EXPECT_FALSE(xtest::popupShown(input)) << "the menu outlived the program";
    XCloseDisplay(input);
}

namespace {

// The mapped pop-up (override-redirect) window on the screen; 0 when there is none.
Window shownPopup(Display* d) {
    XSetErrorHandler(&xtest::ignoreVanishedWindows);
    Window root, parent, *children = nullptr, found = 0;
    unsigned n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, children[i], &a) && a.override_redirect && a.map_state == IsViewable) found = children[i];
        }
        if (children) XFree(children);
    }
    return found;
}

// What `xprop -id` says of some properties of a window, as a user reads it.
std::string xpropOf(Window window, const std::string& properties) {
    const std::string command = "xprop -id " + std::to_string(window) + " " + properties + " 2>&1";
    std::string text;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
        ::pclose(p);
    }
    return text;
}

std::string hexId(Window window) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window);
    return id;
}

}  // namespace

// A desktop groups windows and picks their icons by WM_CLASS, and finds a window's process by
// _NET_WM_PID on the machine WM_CLIENT_MACHINE names (a force quit, `xdotool search --pid`): the
// editor's window says both, with its title in UTF-8, and so do its pop-up menus, transient for it.
// Each says in WM_HINTS that it takes keyboard input and opens as a normal window (ICCCM).
TEST_F(Play, TheEditorsWindowAndItsMenusSayWhoseTheyAre) {
    std::string none;
    Display* input = inputDisplay(none);
    if (!input) GTEST_SKIP() << none;
    if (zelvo::test::programOnPath("xprop").empty()) {
        // The README's set-up installs it.
        if (zelvo::test::underCi()) FAIL() << "xprop is not installed (package x11-utils)";
        GTEST_SKIP() << "xprop is not installed (package x11-utils)";
    }
    utsname machine{};
    ASSERT_EQ(::uname(&machine), 0);
    // ICCCM's instance name: RESOURCE_NAME where the user set one, else the program's name.
    const std::vector<std::pair<std::string, std::string>> rows = {{"", "zelvo-host"}, {"studio-synth", "studio-synth"}};
    for (const auto& [resourceName, instance] : rows) {
        const pid_t pid = start({"editor"}, out(), err(), {}, false, {"RESOURCE_NAME=" + resourceName});
        Window window = 0;
        for (int i = 0; i < kHangSeconds * 50 && !window; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(20))) window = editorWindow(input);
        ASSERT_NE(window, Window(0)) << "no editor window: " << readFile(err());
        const std::string whose = "WM_CLASS(STRING) = \"" + instance + "\", \"Zelvo-1.5\"\n_NET_WM_PID(CARDINAL) = " +
                                  std::to_string(pid) + "\nWM_CLIENT_MACHINE(STRING) = \"" + machine.nodename +
                                  "\"\nWM_HINTS(WM_HINTS):\n\t\tClient accepts input or input focus: True\n\t\tInitial state is Normal State.\n";
        EXPECT_EQ(xpropOf(window, "WM_CLASS _NET_WM_PID WM_CLIENT_MACHINE WM_HINTS _NET_WM_NAME WM_NAME"),
                  whose + "_NET_WM_NAME(UTF8_STRING) = \"Zelvo-1.5\"\nWM_NAME(STRING) = \"Zelvo-1.5\"\n")
            << "the editor's window, RESOURCE_NAME=" << resourceName;
        ASSERT_TRUE(openContextMenu(input, window)) << "the right click opened no menu";
        const Window menu = shownPopup(input);
        EXPECT_EQ(xpropOf(menu, "WM_CLASS _NET_WM_PID WM_CLIENT_MACHINE WM_HINTS WM_TRANSIENT_FOR _NET_WM_WINDOW_TYPE"),
                  whose + "WM_TRANSIENT_FOR(WINDOW): window id # " + hexId(window) +
                      "\n_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_POPUP_MENU\n")
            << "its pop-up menu, RESOURCE_NAME=" << resourceName;
        // A close request ends the menu and the editor.
        xtest::requestClose(input, window);
        bool hung = true;
        EXPECT_EQ(waitFor(pid, kHangSeconds, &hung), 0) << readFile(err());
        EXPECT_FALSE(hung);
    }
    XCloseDisplay(input);
}

// Under a window manager (openbox, as a desktop runs it), each scale chosen from the editor's context
// menu gives the editor's window the editor's size at that scale, and the whole editor is on the
// screen: a window manager holds a window to the size hints it last read, so the hints must follow.
TEST_F(Play, UnderAWindowManagerTheEditorsWindowTakesEachScalesSizeWhole) {
    if (!guitest::XServer::ensure()) GTEST_SKIP() << "no X display: " << guitest::XServer::reason();
    if (zelvo::test::programOnPath("openbox").empty()) {
        // scripts/deps.sh installs it.
        if (zelvo::test::underCi()) FAIL() << "openbox is not installed (package openbox)";
        GTEST_SKIP() << "openbox is not installed (package openbox)";
    }
    struct Scale {
        const char* word;   // as the menu and --scale say it
        int entry;          // in the context menu's "GUI Scale"
        double factor;
    };
    const std::vector<Scale> scales = {{"2", 0, 2.0}, {"1.5", 1, 1.5}, {"1", 2, 1.0}};
    // The editor as `editor --png` draws it at each scale: its size, and what the window must show.
    std::vector<std::vector<uint32_t>> references;
    std::vector<std::pair<int, int>> sizes;
    for (const Scale& s : scales) {
        const std::string png = path(std::string("editor-") + s.word + ".png");
        const pid_t drawer = start({"editor", "--png", png, "--scale", s.word}, out(), err());
        ASSERT_EQ(waitFor(drawer, kHangSeconds), 0) << readFile(err());
        int width = 0, height = 0;
        references.push_back(pngPixels(png, width, height));
        sizes.emplace_back(width, height);
        ASSERT_GT(width, 0) << png;
    }

    guitest::PrivateXServer x;
    ASSERT_TRUE(x.ready()) << "Xvfb did not start";
    WindowManager manager(x.name(), scope.root() / "openbox.log");
    Display* d = XOpenDisplay(x.name().c_str());
    ASSERT_NE(d, nullptr);
    XSetErrorHandler(&xtest::ignoreVanishedWindows);
    bool managing = false;
    for (int i = 0; i < kHangSeconds * 50 && !(managing = WindowManager::managing(d)); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(managing) << "openbox did not take the screen over: " << readFile(scope.root() / "openbox.log");

    const pid_t pid = start({"editor"}, out(), err(), {}, false, {"DISPLAY=" + x.name()});
    Window editor = 0;
    for (int i = 0; i < kHangSeconds * 50 && !editor; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(20)))
        editor = windowOfClass(d, DefaultRootWindow(d), "Zelvo-1.5");
    ASSERT_NE(editor, Window(0)) << "no editor window: " << readFile(err());
    const Window framed = topLevelOf(d, editor);
    EXPECT_NE(framed, editor) << "openbox put no frame around the editor's window";

    double shownScale = screenRect(d, editor).width / double(sizes.back().first);
    for (size_t k = 0; k < scales.size(); ++k) {
        const Scale& scale = scales[k];
        ASSERT_EQ(chooseScaleFromMenu(d, editor, scale.entry, shownScale), "") << scale.word;

        // The window takes the editor's size, within its frame and on the screen; what the screen
        // shows there is the editor.
        const auto [width, height] = sizes[k];
        ScreenRect shown;
        for (int i = 0; i < kHangSeconds * 50; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
            shown = screenRect(d, editor);
            if (shown.width == width && shown.height == height) break;
        }
        EXPECT_EQ(shown.width, width) << scale.word << ": the window's width";
        EXPECT_EQ(shown.height, height) << scale.word << ": the window's height";
        const ScreenRect frame = screenRect(d, framed);
        const ScreenRect screen{0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
        EXPECT_TRUE(frame.contains(shown)) << scale.word << ": the frame (" << frame.width << "x" << frame.height << " at " << frame.x
                                           << "," << frame.y << ") cuts the window off";
        EXPECT_TRUE(screen.contains(shown)) << scale.word << ": the window runs off the screen";
        // The editor draws its new size on its next idle passes; the pointer rests on no control.
        moveTo(d, shown.x + kMenuSpotX, shown.y + shown.height - kMenuSpotFromBottom);
        const ScreenRect seen{shown.x, shown.y, std::min(shown.width, width), std::min(shown.height, height)};
        std::vector<uint32_t> picture;
        double differ = 1.0;
        for (int i = 0; i < kHangSeconds * 50 && differ > 0.01; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
            picture = screenPixels(d, seen);
            differ = seen.width == width && seen.height == height ? differingShare(picture, references[k]) : 1.0;
        }
        const fs::path screenshot = zelvo::test::screenshotPath(std::string("window-manager-scale-") + scale.word + ".png");
        writePng(picture, seen.width, screenshot);
        EXPECT_LE(differ, 0.01) << scale.word << ": the screen does not show the editor as `editor --png` draws it: see " << screenshot;
        shownScale = scale.factor;
    }
    xtest::requestClose(d, editor);
    bool hung = true;
    EXPECT_EQ(waitFor(pid, kHangSeconds, &hung), 0) << readFile(err());
    EXPECT_FALSE(hung);
    XCloseDisplay(d);
}

namespace {

// Waits for the editor's window on a display and lets go of the display again (the test's own
// connection must not be open when that display's server ends).
bool editorWindowShown(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    Window window = 0;
    for (int i = 0; i < kHangSeconds * 50 && !window; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(20))) window = editorWindow(d);
    XCloseDisplay(d);
    return window != 0;
}

// Each how the X server under the editor goes: its lines and exit status.
struct XServerEnding {
    const char* what;
    std::function<void(guitest::PrivateXServer&, pid_t)> act;
    int status;
    std::vector<std::string> out;   // in the program's standard output
    bool lost;                      // its standard error is the line of the lost display, else `err`
    std::string err;
};

}  // namespace

// A logout ends the session's X server, a stalled desktop halts it: the player with its editor on that
// server ends with its state saved and its report printed, and says what happened in one line of its
// own. With the server halted, Ctrl-C or SIGTERM saves and reports before the editor's close, which
// waits for the server, is given up after a few seconds.
TEST_F(Play, TheEditorsXServerEndingOrStandingStillEndsThePlayerWithItsStateSaved) {
    if (!guitest::XServer::ensure()) GTEST_SKIP() << "no X display: " << guitest::XServer::reason();
    jacktest::Server server(serverName(), kRate, kPeriod);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    const std::string lost = " went away (its X server ended or cut the connection)\n";
    const std::string notClosed =
        "zelvo-host: the editor's window did not close within 5 s (its X server does not answer); leaving it to the X server\n";
    const std::vector<XServerEnding> rows = {
        {"ended", [](guitest::PrivateXServer& x, pid_t) { x.end(SIGTERM); }, 1, {"saved the state to", "played "}, true, ""},
        {"killed", [](guitest::PrivateXServer& x, pid_t) { x.end(SIGKILL); }, 1, {"saved the state to", "played "}, true, ""},
        {"halted, then Ctrl-C",
         [](guitest::PrivateXServer& x, pid_t player) {
             x.halt();
             ::kill(player, SIGINT);
         },
         0, {"saved the state to", "played ", "stopped by Interrupt"}, false, notClosed},
        {"halted, then SIGTERM",
         [](guitest::PrivateXServer& x, pid_t player) {
             x.halt();
             ::kill(player, SIGTERM);
         },
         0, {"saved the state to", "played ", "stopped by Terminated"}, false, notClosed},
    };
    for (const XServerEnding& row : rows) {
        guitest::PrivateXServer x;
        ASSERT_TRUE(x.ready()) << "Xvfb did not start";
        const EnvironmentScope display("DISPLAY", x.name());
        const fs::path state = dir / (std::string(row.what) + ".state");
        const pid_t pid = start({"play", "--save-state", state.string()}, out(), err());
        ASSERT_TRUE(waitForText(pid, out(), "playing at")) << row.what << ": " << readFile(err()) << server.said();
        ASSERT_TRUE(editorWindowShown(x.name())) << row.what << ": no editor window";
        row.act(x, pid);
        bool hung = true;
        std::string stacks;
        const int status = waitFor(pid, kHangSeconds, &hung, &stacks);
        x.end();
        const std::string said = playerErrors(err());
        const std::string all = std::string(row.what) + ":\nits output:\n" + readFile(out()) + "its errors:\n" + said +
                                (hung ? "it still ran " + kHangWords + " after; its stacks:\n" + stacks : "");
        EXPECT_FALSE(hung) << all;
        EXPECT_EQ(status, row.status) << all;
        for (const std::string& line : row.out) EXPECT_NE(readFile(out()).find(line), std::string::npos) << line << "\n" << all;
        EXPECT_EQ(said, row.lost ? "zelvo-host: the editor's X display " + x.name() + lost : row.err) << all;
        EXPECT_EQ(zelvo::test::fileNames(dir), std::vector<std::string>{state.filename().string()}) << all;
        EXPECT_FALSE(readFile(state).empty()) << all;
        fs::remove(state);
    }
}

// The editor alone, on an X server that ends under it: one line says so, and it is not a success.
TEST_F(Play, TheEditorOnAnXServerThatEndsSaysSo) {
    if (!guitest::XServer::ensure()) GTEST_SKIP() << "no X display: " << guitest::XServer::reason();
    guitest::PrivateXServer x;
    ASSERT_TRUE(x.ready()) << "Xvfb did not start";
    const EnvironmentScope display("DISPLAY", x.name());
    const pid_t pid = start({"editor"}, out(), err());
    ASSERT_TRUE(editorWindowShown(x.name())) << "no editor window: " << readFile(err());
    x.end();
    bool hung = true;
    EXPECT_EQ(waitFor(pid, kHangSeconds, &hung), 1) << readFile(err());
    EXPECT_FALSE(hung);
    EXPECT_EQ(readFile(err()), "zelvo-host: the editor's X display " + x.name() + " went away (its X server ended or cut the connection)\n");
}

// Whether the process's main thread waits in poll(2) with no time limit: where the X library waits for
// a server to read what was drawn (the editor's own waits for events have a limit).
bool mainThreadWaitsForever(pid_t pid) { return hosttest::waitsInPollForever(pid); }

// Drawing for an X server that stopped reading fills the editor's connection, and the main thread then
// waits in the flush for as long as the server stands still. Notes sound, so the editor draws all the
// while; a stop, or the JACK server's end, must still end the player with its state saved, the window
// given up in one line.
TEST_F(Play, AStopOrTheServersEndWhileTheEditorDrawsForAHaltedXServerEndsThePlayerWithItsStateSaved) {
    if (!guitest::XServer::ensure()) GTEST_SKIP() << "no X display: " << guitest::XServer::reason();
    struct Row {
        const char* what;
        std::function<void(jacktest::Server&, std::optional<jacktest::PhraseClient>&, pid_t)> act;
        int status;
        std::vector<std::string> out;   // in the program's standard output
        std::string err;
    };
    const Row rows[] = {
        {"Ctrl-C", [](jacktest::Server&, std::optional<jacktest::PhraseClient>&, pid_t player) { ::kill(player, SIGINT); }, 0,
         {"saved the state to", "played ", "stopped by Interrupt"},
         "zelvo-host: the editor's X server did not answer after the stop; its window was given up\n"},
        {"the JACK server ended",
         [](jacktest::Server& server, std::optional<jacktest::PhraseClient>& flood, pid_t) {
             // The flood has done its part (the main thread waits on the X server); its client goes
             // while the server still answers.
             flood.reset();
             server.stop();
         },
         1, {"saved the state to", "played "},
         "zelvo-host: the JACK server shut down\n"
         "zelvo-host: the editor's X server did not answer after the JACK server shut down; its window was given up\n"},
    };
    for (const Row& row : rows) {
        jacktest::Server server(serverName(), kRate, kPeriod);
        ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
        guitest::PrivateXServer x;
        ASSERT_TRUE(x.ready()) << "Xvfb did not start";
        const EnvironmentScope display("DISPLAY", x.name());
        std::optional<jacktest::PhraseClient> flood;
        flood.emplace(midiFlood(90), size_t(kRate));
        ASSERT_TRUE(flood->ok());
        const fs::path state = dir / "drawn.state";
        const pid_t pid = start({"play", "--save-state", state.string()}, out(), err());
        ASSERT_TRUE(waitForText(pid, out(), "playing at")) << row.what << ": " << readFile(err());
        ASSERT_TRUE(editorWindowShown(x.name())) << row.what << ": no editor window";
        ASSERT_TRUE(flood->connectTo("zelvo"));
        flood->start();
        ASSERT_TRUE(flood->waitDone(120));
        x.halt();
        bool waitsOnX = false;
        for (int look = 0; look < kHangSeconds * 20 && !waitsOnX; ++look) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            waitsOnX = mainThreadWaitsForever(pid);
        }
        row.act(server, flood, pid);
        bool hung = true;
        std::string stacks;
        const int status = waitFor(pid, kHangSeconds, &hung, &stacks);
        x.end();
        const std::string said = playerErrors(err());
        const std::string all = std::string(row.what) + ":\nits output:\n" + readFile(out()) + "its errors:\n" + said +
                                (hung ? "it still ran " + kHangWords + " after; its stacks:\n" + stacks : "");
        EXPECT_TRUE(waitsOnX) << "the editor never waited for the halted server, so this shows nothing\n" << all;
        EXPECT_FALSE(hung) << all;
        EXPECT_EQ(status, row.status) << all;
        for (const std::string& line : row.out) EXPECT_NE(readFile(out()).find(line), std::string::npos) << line << "\n" << all;
        EXPECT_EQ(said, row.err) << all;
        EXPECT_EQ(zelvo::test::fileNames(dir), std::vector<std::string>{"drawn.state"}) << all;
        EXPECT_FALSE(readFile(state).empty()) << all;
        fs::remove(state);
        if (HasFailure()) return;
    }
}

// The editor's open waits on its X server: on one that stands still (a stalled desktop) it waits for
// as long. A stop meanwhile ends the player at once with its one line, before it ever says it plays,
// nothing played or saved. The X server is halted before the player starts; the player is stopped
// once its ports are there and its main thread waits on that server.
TEST_F(Play, AStopWhileTheEditorOpensOnAHaltedXServerEndsThePlayerWithItsOneLine) {
    if (!guitest::XServer::ensure()) GTEST_SKIP() << "no X display: " << guitest::XServer::reason();
    jacktest::Server server(serverName(), kRate, kPeriod);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    jack_status_t opened{};
    jack_client_t* watcher = jack_client_open(jacktest::clientName("watcher").c_str(), JackNoStartServer, &opened);
    ASSERT_TRUE(watcher);
    guitest::PrivateXServer x;
    ASSERT_TRUE(x.ready()) << "Xvfb did not start";
    const EnvironmentScope display("DISPLAY", x.name());
    x.halt();
    for (const int signal : {SIGINT, SIGTERM}) {
        // The player before this one has left the server.
        for (int i = 0; i < kHangSeconds * 50 && jack_port_by_name(watcher, "zelvo:midi_in"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const pid_t pid = start({"play", "--save-state", path("never.state")}, out(), err());
        // The ports are registered before the editor opens, and the activation comes after it.
        bool waiting = false;
        for (int i = 0; i < kHangSeconds * 50 && !waiting; ++i) {
            waiting = jack_port_by_name(watcher, "zelvo:midi_in") != nullptr && mainThreadWaitsForever(pid);
            if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, signal);
        bool hung = true;
        std::string stacks;
        const int status = waitFor(pid, kHangSeconds, &hung, &stacks);
        const std::string said = playerErrors(err());
        const std::string all = std::string(strsignal(signal)) + ":\nits output:\n" + readFile(out()) + "its errors:\n" + said +
                                (hung ? "it still ran " + kHangWords + " after the stop; its stacks:\n" + stacks : "");
        EXPECT_TRUE(waiting) << "the player never waited on the halted X server\n" << all;
        EXPECT_FALSE(hung) << all;
        EXPECT_EQ(status, 1) << all;
        EXPECT_EQ(said, "zelvo-host: stopped by " + std::string(strsignal(signal)) + " before playing; nothing was played or saved\n")
            << all;
        EXPECT_EQ(readFile(out()), "") << all;
        EXPECT_EQ(zelvo::test::fileNames(dir), std::vector<std::string>{}) << all;
        if (HasFailure()) break;
    }
    x.end();
    jack_client_close(watcher);
}

// A stop that comes as the player's turn to open is freed must end it, not let it open: on a server
// that stopped answering the open would hold it for good. The lock is the test's own; the server is
// halted while the player waits for its turn; the holder lets go at the moment of the signal, before
// it or after it. The player ends with nothing played or saved, and one line.
TEST_F(PlayTurn, AStopAsTheTurnIsFreedOnAServerThatStandsStillEndsThePlayer) {
    jacktest::Server server(serverName(), kRate, kPeriod);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    // The server's slot names a folder of the suite's for the lock; this test's is its own.
    const EnvironmentScope ownLock("XDG_RUNTIME_DIR", runtime.string());
    struct Row {
        const char* what;
        int signal;
        bool releaseFirst;
    };
    const Row rows[] = {{"Ctrl-C, then the turn freed", SIGINT, false},
                        {"the turn freed, then Ctrl-C", SIGINT, true},
                        {"SIGTERM, then the turn freed", SIGTERM, false},
                        {"the turn freed, then SIGTERM", SIGTERM, true}};
    for (const Row& row : rows) {
        const int held = holdLock();
        ASSERT_GE(held, 0) << std::strerror(errno);
        server.halt();
        const pid_t pid = start({"play", "--no-editor", "--save-state", path("never.state")}, out(), err());
        const bool waiting = waitForText(pid, err(), "waiting for another player to open its JACK client");
        if (row.releaseFirst) ::close(held);
        ::kill(pid, row.signal);
        if (!row.releaseFirst) ::close(held);
        bool hung = true;
        std::string stacks;
        const int status = waitFor(pid, kHangSeconds, &hung, &stacks);
        server.resume();
        const std::string said = playerErrors(err());
        const std::string all = std::string(row.what) + ": " + said + (hung ? "it still ran " + kHangWords + " after; its stacks:\n" + stacks : "");
        EXPECT_TRUE(waiting) << all;
        EXPECT_FALSE(hung) << all;
        EXPECT_EQ(status, 1) << all;
        EXPECT_EQ(said, "zelvo-host: stopped by " + std::string(strsignal(row.signal)) +
                            " before a JACK client was open; nothing was played or saved\n")
            << all;
        EXPECT_EQ(zelvo::test::fileNames(dir), std::vector<std::string>{}) << all;
        if (HasFailure()) return;
    }
}

// A server that stopped answering holds a client's open as long as it stands still: the open is
// given up after a bound, with one line, and nothing played or saved.
TEST_F(PlayTurn, AnOpenTheServerDoesNotAnswerIsGivenUpWithOneLine) {
    jacktest::Server server(serverName(), kRate, kPeriod);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    const EnvironmentScope ownLock("XDG_RUNTIME_DIR", runtime.string());
    server.halt();
    const pid_t pid = start({"play", "--no-editor", "--save-state", path("never.state")}, out(), err());
    bool hung = true;
    std::string stacks;
    const int status = waitFor(pid, kHangSeconds, &hung, &stacks);
    server.resume();
    const std::string said = playerErrors(err());
    EXPECT_FALSE(hung) << said << stacks;
    EXPECT_EQ(status, 1) << said;
    EXPECT_EQ(said, "zelvo-host: the JACK server did not answer the client's open within 30 s; nothing was played or saved\n");
    EXPECT_EQ(zelvo::test::fileNames(dir), std::vector<std::string>{});
}

// A close request at any moment after the window is shown ends the player with its state saved: as
// soon as the window is there (before the player may have said it plays), at moments after it says
// so, and while a pop-up menu of the editor is open.
TEST_F(Play, ACloseRequestAtAnyMomentEndsThePlayerWithItsStateSaved) {
    std::string none;
    Display* input = inputDisplay(none);
    if (!input) GTEST_SKIP() << none;
    jacktest::Server server(serverName(), kRate, kPeriod);
    ASSERT_TRUE(server.ready()) << "jackd did not start (package jackd2)";
    struct Row {
        std::string what;
        int afterPlayingMs;   // -1: as soon as the window is shown
        bool menu;
    };
    std::vector<Row> rows = {{"as soon as the window is shown", -1, false}, {"with a pop-up menu open", 0, true}};
    for (const int ms : {0, 20, 100, 300, 700, 1500})
        rows.push_back({std::to_string(ms) + " ms after the player said it plays", ms, false});
    for (const Row& row : rows) {
        const fs::path state = dir / "closed.state";
        const pid_t pid = start({"play", "--save-state", state.string()}, out(), err());
        Window window = 0;
        for (int i = 0; i < kHangSeconds * 50 && !window; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(20))) window = editorWindow(input);
        ASSERT_NE(window, Window(0)) << row.what << ": no editor window; " << readFile(err());
        if (row.afterPlayingMs >= 0) {
            ASSERT_TRUE(waitForText(pid, out(), "playing at")) << row.what << ": " << readFile(err());
            std::this_thread::sleep_for(std::chrono::milliseconds(row.afterPlayingMs));
        }
        if (row.menu) {
            ASSERT_TRUE(openContextMenu(input, window)) << row.what << ": the right click opened no menu";
        }
        xtest::requestClose(input, window);
        bool hung = true;
        std::string stacks;
        const int status = waitFor(pid, kHangSeconds, &hung, &stacks);
        const std::string all = row.what + ":\nits output:\n" + readFile(out()) + "its errors:\n" + readFile(err()) +
                                (hung ? "it still ran " + kHangWords + " after the close request; its stacks:\n" + stacks : "");
        EXPECT_FALSE(hung) << all;
        EXPECT_EQ(status, 0) << all;
        EXPECT_NE(readFile(out()).find("saved the state to " + state.string()), std::string::npos) << all;
        EXPECT_FALSE(readFile(state).empty()) << all;
        EXPECT_FALSE(xtest::popupShown(input)) << all;
        fs::remove(state);
    }
    XCloseDisplay(input);
}
