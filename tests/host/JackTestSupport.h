#pragma once
// A JACK server of the test's own (the dummy driver, no real-time scheduling, a name no other test
// uses) and a small client of the test's own that plays MIDI into another client and records what it
// sends back; and a program's stderr without what JACK's database library adds to it.
#include <dirent.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/Halt.h"
#include "support/HangBound.h"

extern char** environ;

namespace jacktest {

inline void quiet(const char*) {}

// A name for a client of the test's own. JACK's library makes a client's notification socket at a
// path of the client's name and the user alone, the same for every server: two processes that open
// clients of one name at once, on two servers of the user, can take each other's socket, and the
// client left without it hears nothing from its server (not even of the client it is to pass its
// sound to). The suite's processes run side by side, so each names its clients its own way.
inline std::string clientName(const std::string& role) { return role + "-" + std::to_string(::getpid()); }

// The JACK library's error messages in this process (its client side of an open, an activation or
// a connection that went wrong), kept for a failure message instead of printed.
class LibraryErrors {
public:
    static void keep(const char* message) {
        std::lock_guard<std::mutex> lock(mutex());
        std::string& kept = text();
        if (kept.size() < 64 * 1024) kept.append(message).append("\n");
    }
    static std::string said() {
        std::lock_guard<std::mutex> lock(mutex());
        return text();
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::string& text() {
        static std::string t;
        return t;
    }
};

// jackd lets one user run at most 8 servers at once, and a musician may run some of their own. The
// suite's own servers are kept to a few at a time, across all its test processes (ctest -j, runs of
// a test binary by hand, the plain and the sanitizer builds at once): a server first takes one of
// kServerSlots locks on files in a folder of this user's. The lock belongs to the open file, so a test
// that crashes or is killed frees its slot.
constexpr int kServerSlots = 2;

// Starting a server is waited for at most this long, slot and retries included. It only bounds a
// hang: a jackd that ends for another reason than the limit is given up after a few tries.
constexpr std::chrono::minutes kStartDeadline{10};

class ServerSlot {
public:
    // Waits until a slot is free or the deadline passes; held() tells which.
    // `only`, when given, is the one slot taken. A test that runs two servers at once takes slot 0
    // and then slot 1, each waited for: as every such test takes them in that order, and a test
    // of one server never waits while it holds one, no two tests wait for each other.
    explicit ServerSlot(std::chrono::steady_clock::time_point deadline, int only = -1) {
        // Shared by all the suite's test processes, so not the run's own temporary folder (support/TestProcess.h).
        const char* tmp = std::getenv("ZELVO_TEST_SHARED_TMPDIR");
        if (!tmp || !*tmp) tmp = std::getenv("TMPDIR");
        const std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelvo-test-jack-" + std::to_string(::getuid());
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            failure_ = "cannot make " + dir + ": " + std::strerror(errno);
            return;
        }
        for (;;) {
            for (int i = only < 0 ? 0 : only; i < (only < 0 ? kServerSlots : only + 1); ++i) {
                const std::string file = dir + "/slot" + std::to_string(i);
                const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                if (fd < 0) {
                    failure_ = "cannot open " + file + ": " + std::strerror(errno);
                    return;
                }
                if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                    fd_ = fd;
                    // Players of every test process take turns to open their JACK clients, as one
                    // user's players do: zelvo-host keeps that turn in XDG_RUNTIME_DIR, which each test
                    // process has of its own, and two opens at once, on any servers, can share
                    // libjack's notification socket, named after the client alone.
                    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
                    serverName_ = "zelvo-test-" + std::to_string(std::hash<std::string>{}(dir) % 1000000u) + "-slot" + std::to_string(i);
                    // The lock file names the slot's server, for the isolation check of the suite
                    // (support/watched_display_test.sh), which looks for what it left in /dev/shm.
                    const std::string line = serverName_ + "\n";
                    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, line.data(), line.size(), 0) != ssize_t(line.size())) {
                        failure_ = "cannot write " + file + ": " + std::strerror(errno);
                        ::close(fd);
                        fd_ = -1;
                        return;
                    }
                    return;
                }
                ::close(fd);
            }
            if (std::chrono::steady_clock::now() > deadline) {
                failure_ = "the suite's " + std::to_string(kServerSlots) + " JACK server slots in " + dir + " stayed taken" + holders(dir);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~ServerSlot() {
        if (fd_ >= 0) ::close(fd_);
    }
    ServerSlot(const ServerSlot&) = delete;
    ServerSlot& operator=(const ServerSlot&) = delete;
    bool held() const { return fd_ >= 0; }
    const std::string& failure() const { return failure_; }
    // The name of the slot's server. JACK keeps a server's name in a table of 8 until the server
    // ends cleanly, or until a server of the same name starts again: a jackd that was killed leaves
    // its row behind. With one name a slot, such a row is taken back by the slot's next server
    // instead of staying and filling the user's table row by row.
    const std::string& serverName() const { return serverName_; }

private:
    // Who holds the slots, from the kernel's table of locks: each holder's command line, its state and where
    // each of its threads waits, for the failure message of a test that waited for them in vain.
    static std::string holders(const std::string& dir) {
        const auto read = [](const std::string& path) {
            std::string text;
            if (FILE* f = std::fopen(path.c_str(), "re")) {
                char buffer[4096];
                for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
                std::fclose(f);
            }
            while (!text.empty() && text.back() == '\n') text.pop_back();
            return text;
        };
        const std::string locks = read("/proc/locks");
        std::string said;
        for (int i = 0; i < kServerSlots; ++i) {
            struct stat st {};
            if (::stat((dir + "/slot" + std::to_string(i)).c_str(), &st) != 0) continue;
            char id[64];
            std::snprintf(id, sizeof id, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev), static_cast<unsigned long long>(st.st_ino));
            for (size_t from = 0; from < locks.size();) {
                const size_t end = std::min(locks.find('\n', from), locks.size());
                const std::string line = locks.substr(from, end - from);
                from = end + 1;
                const size_t at = line.find(id);
                if (at == std::string::npos || line.find("->") != std::string::npos) continue;
                const std::string before = line.substr(0, at);
                const std::string pid = before.substr(before.find_last_of(' ') + 1);
                const std::string proc = "/proc/" + pid;
                const std::string stat = read(proc + "/stat");
                const size_t name = stat.rfind(") ");
                std::string command = read(proc + "/cmdline");
                while (!command.empty() && command.back() == '\0') command.pop_back();
                std::replace(command.begin(), command.end(), '\0', ' ');
                said += "\n  slot" + std::to_string(i) + ": process " + pid + " (" + command.substr(0, 300) + ", state " +
                        (name == std::string::npos ? std::string("gone") : stat.substr(name + 2, 1)) + "), its threads wait in:";
                if (DIR* tasks = ::opendir((proc + "/task").c_str())) {
                    while (const dirent* t = ::readdir(tasks))
                        if (t->d_name[0] != '.') said += " " + read(proc + "/task/" + t->d_name + "/wchan");
                    ::closedir(tasks);
                }
            }
        }
        return said;
    }

    int fd_ = -1;
    std::string failure_;
    std::string serverName_;
};

// jackd -n SLOTNAME --no-realtime -t 4000 -d dummy -r RATE -p PERIOD (the name is the slot's; the
// test's NAME is used only when no slot could be had, in the message), started by the constructor, which
// waits until a client can connect; JACK_DEFAULT_SERVER then names it for this process and its
// children. The long client timeout keeps a loaded test machine from failing a client's open (the
// server waits that long for the other clients to take notice of it).
// A jackd that ends at once because the user's limit is reached (by servers of the user's own) is
// started again until another has ended. When the server does not start, why is printed on stderr.
// Stopped by the destructor.
class Server {
public:
    // `slot`, when given, is the one slot the server takes (see ServerSlot).
    Server(const std::string& name, int rate, int period, int slot = -1)
        : name_(name), rate_(rate), period_(period), deadline_(std::chrono::steady_clock::now() + kStartDeadline),
          slot_(deadline_, slot) {
        jack_set_error_function(quiet);
        jack_set_info_function(quiet);
        if (slot_.held()) name_ = slot_.serverName();
        ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        const std::string why = start(rate, period);
        if (!ready_) std::fprintf(stderr, "jacktest: jackd -n %s did not start: %s\n", name_.c_str(), why.c_str());
    }
    ~Server() {
        stop();
        if (log_ >= 0) ::close(log_);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    // Stops the server as its user would (SIGTERM) and waits for it to end; then removes the
    // semaphores of the clients it still had (the tests' players, stopped with it or after it),
    // which a server ended so leaves behind.
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::kill(pid_, SIGCONT);   // a halted server takes its SIGTERM only once it goes on
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            removeWhatItLeft();
        }
    }
    // Ends the server as a crash does (SIGKILL), halted or not, and waits for it; then takes back
    // what a server ended so leaves: the sockets and semaphores it and its clients had in JACK's
    // folder, and its shared memory segments, which a server takes back as it starts (one of the
    // slot's is started and stopped here).
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        ready_ = false;
        removeWhatItLeft();
        if (log_ >= 0) ::close(log_);
        log_ = -1;
        deadline_ = std::chrono::steady_clock::now() + kStartDeadline;
        if (start(rate_, period_).empty()) stop();
        ready_ = false;
    }
    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }
    // The running server's process id; -1 when it does not run.
    pid_t pid() const { return pid_; }
    // Halts the server (SIGSTOP) and lets it go on (SIGCONT), as a machine too busy to run it does:
    // requests of clients meanwhile wait for it (once halt() returns, each of its threads stands still).
    void halt() const {
        if (pid_ > 0) zelvo::test::haltProcess(pid_);
    }
    void resume() const {
        if (pid_ > 0) ::kill(pid_, SIGCONT);
    }
    // What the running server has said (its errors: xruns, late clients, refused requests), for a
    // test's failure message: its beginning and its end when it is long.
    std::string said() const {
        std::string text = log_ >= 0 ? readAll(log_) : std::string();
        constexpr size_t kPart = 16 * 1024;
        if (text.size() > 2 * kPart)
            text = text.substr(0, kPart) + "\n[...]\n" + text.substr(text.size() - kPart);
        return text;
    }

private:
    // Starts the server and waits for it; why it did not start otherwise.
    std::string start(int rate, int period) {
        if (!slot_.held()) return slot_.failure();
        endOrphans();
        std::vector<std::string> args{"jackd", "-n", name_, "--no-realtime", "-t", "4000", "-d", "dummy", "-r", std::to_string(rate),
                                      "-p", std::to_string(period)};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string said;   // by the last jackd that ended early
        for (int otherFailures = 0;;) {
            // jackd's messages, read only when it ends early.
            const int log = ::memfd_create("jackd-log", MFD_CLOEXEC);
            if (log < 0) return std::string("memfd_create: ") + std::strerror(errno);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_adddup2(&actions, log, 2);
            const int spawned = posix_spawnp(&pid_, "jackd", &actions, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&actions);
            if (spawned != 0) {
                ::close(log);
                pid_ = -1;
                return std::string("cannot run jackd: ") + std::strerror(spawned);
            }
            bool ended = false;
            while (!ready_ && !ended && std::chrono::steady_clock::now() < deadline_) {
                jack_status_t status{};
                if (jack_client_t* c = jack_client_open(clientName("probe").c_str(), JackNoStartServer, &status)) {
                    jack_client_close(c);
                    ready_ = true;
                } else {
                    int wstatus = 0;
                    if (::waitpid(pid_, &wstatus, WNOHANG) == pid_) ended = true;
                    else std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            }
            if (ended) said = readAll(log);
            if (ready_) {
                log_ = log;
                return {};
            }
            ::close(log);
            if (!ended) {
                stop();
                return "no client could connect to it within " + std::to_string(kStartDeadline.count()) + " minutes" +
                       (said.empty() ? "" : "; an earlier start ended at once, saying:\n" + said);
            }
            pid_ = -1;
            // Another early end is tried again a few times, in case it was passing.
            const bool limit = said.find("Too many servers already active") != std::string::npos;
            if ((!limit && ++otherFailures == 3) || std::chrono::steady_clock::now() >= deadline_)
                return "it ended at once, saying:\n" + said;
            std::this_thread::sleep_for(std::chrono::milliseconds(limit ? 200 : 500));
        }
    }
    // The sockets and semaphores of the server's name in JACK's folder, once it has ended: the
    // slot is still held, so no other server of the name can have made them.
    void removeWhatItLeft() const {
        const std::string uid = std::to_string(::getuid());
        const std::string semaphores = "jack_sem." + uid + "_" + name_ + "_", sockets = "jack_" + name_ + "_" + uid + "_";
        if (DIR* folder = ::opendir("/dev/shm")) {
            while (const dirent* entry = ::readdir(folder)) {
                const std::string_view file = entry->d_name;
                if (file.substr(0, semaphores.size()) == semaphores || file.substr(0, sockets.size()) == sockets)
                    ::unlinkat(::dirfd(folder), entry->d_name, 0);
            }
            ::closedir(folder);
        }
    }
    // A jackd of this slot's name that still runs was left by a test that was killed (the slot is
    // ours now, so nothing else uses it): it is ended, or the new one could not take the name.
    void endOrphans() const {
        const std::string wanted = std::string("jackd") + '\0' + "-n" + '\0' + name_ + '\0';
        std::vector<pid_t> orphans;
        if (DIR* proc = ::opendir("/proc")) {
            while (const dirent* entry = ::readdir(proc)) {
                const pid_t pid = pid_t(std::atoi(entry->d_name));
                if (pid <= 0) continue;
                const int fd = ::open(("/proc/" + std::string(entry->d_name) + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) continue;
                const std::string cmdline = readAll(fd);
                ::close(fd);
                if (cmdline.compare(0, wanted.size(), wanted) == 0 && ::kill(pid, SIGTERM) == 0) {
                    ::kill(pid, SIGCONT);   // a halted one takes its SIGTERM only once it goes on
                    orphans.push_back(pid);
                }
            }
            ::closedir(proc);
        }
        for (pid_t pid : orphans)
            for (int i = 0; i < 500 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    static std::string readAll(int fd) {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, off_t(text.size()))) > 0;) text.append(buffer, size_t(n));
        return text;
    }

    std::string name_;
    int rate_, period_;
    std::chrono::steady_clock::time_point deadline_;
    ServerSlot slot_;   // released after the server has ended (the destructor's stop())
    pid_t pid_ = -1;
    int log_ = -1;   // the running server's stderr
    bool ready_ = false;
};

// A program's stderr less the lines JACK's metadata database library writes there itself (not
// through JACK's error function, which a program can silence) when a JACK client opens the database
// while another JACK server of the same user, shutting down, removes its files, such as
// "/dev/shm/jack_db-0/__db.001: No such file or directory" or "BDB0061 PANIC: ...". The client
// works all the same; those lines are not the program's.
inline std::string withoutJackDatabaseNoise(const std::string& text) {
    std::string kept;
    for (size_t from = 0; from < text.size();) {
        const size_t newline = text.find('\n', from);
        const size_t end = newline == std::string::npos ? text.size() : newline + 1;
        const std::string_view line(text.data() + from, end - from);
        const bool database = line.find("/jack_db-") != std::string_view::npos ||
                              (line.size() > 8 && line.substr(0, 3) == "BDB" &&
                               std::all_of(line.begin() + 3, line.begin() + 7, [](char c) { return c >= '0' && c <= '9'; }) &&
                               line[7] == ' ');
        if (!database) kept.append(line);
        from = end;
    }
    return kept;
}

// A player's stderr less what does not come of what the test did: the database library's lines (above)
// and the player's lines of waiting for its turn to open its JACK client, which another test's player
// holds as long as its open takes.
inline std::string playerSaid(const std::string& text) {
    const std::string said = withoutJackDatabaseNoise(text);
    std::string kept;
    for (size_t from = 0; from < said.size();) {
        const size_t newline = said.find('\n', from);
        const size_t end = newline == std::string::npos ? said.size() : newline + 1;
        const std::string_view line(said.data() + from, end - from);
        if (line.rfind("zelvo-host: waiting for another player", 0) != 0 && line.find("without waiting more") == std::string_view::npos)
            kept.append(line);
        from = end;
    }
    return kept;
}

// A scheduled MIDI message: the frame after the start at which it is sent.
struct Event {
    int64_t frame;
    uint8_t bytes[3];
    uint32_t size;
};

// Sends a list of MIDI messages from the moment start() is called, and records both input ports from
// that moment until `frames` frames are in; the moment is the first period in which the server runs
// the connections made before (a busy server takes new connections into the periods it runs only
// once it has caught up, and what is sent or played before that would be lost).
class PhraseClient {
public:
    PhraseClient(std::vector<Event> events, size_t frames) : events_(std::move(events)) {
        left.assign(frames, 0.0f);
        right.assign(frames, 0.0f);
        jack_set_error_function(LibraryErrors::keep);
        // A server busy on a loaded machine can refuse an open or an activation that succeeds a
        // moment later (as the player's own open is retried): tried again until the suite's bound.
        for (int attempt = 0; attempt < zelvo::test::kHangSeconds * 3 && !client_; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
            jack_status_t status{};
            client_ = jack_client_open(clientName("phrase").c_str(), JackNoStartServer, &status);
            if (!client_) continue;
            midiOut_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
            inLeft_ = jack_port_register(client_, "in_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            inRight_ = jack_port_register(client_, "in_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            jack_set_process_callback(client_, process, this);
            jack_set_xrun_callback(client_, onXrun, this);
            if (!midiOut_ || !inLeft_ || !inRight_ || jack_activate(client_) != 0) {
                jack_client_close(client_);
                client_ = nullptr;
            }
        }
    }
    ~PhraseClient() {
        if (client_) {
            jack_deactivate(client_);
            jack_client_close(client_);
        }
    }
    bool ok() const { return client_ != nullptr; }
    jack_nframes_t rate() const { return client_ ? jack_get_sample_rate(client_) : 0; }

    // Connects to the other client's ports once they exist; false when they never appear.
    bool connectTo(const std::string& other) {
        for (int i = 0; i < 1000; ++i) {
            if (jack_port_by_name(client_, (other + ":midi_in").c_str()) &&
                jack_port_by_name(client_, (other + ":out_right").c_str()))
                return jack_connect(client_, jack_port_name(midiOut_), (other + ":midi_in").c_str()) == 0 &&
                       jack_connect(client_, (other + ":out_left").c_str(), jack_port_name(inLeft_)) == 0 &&
                       jack_connect(client_, (other + ":out_right").c_str(), jack_port_name(inRight_)) == 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void start() { running_.store(true, std::memory_order_release); }
    bool done() const { return recorded_.load(std::memory_order_acquire) >= left.size(); }
    // Waits until the recording is complete (the dummy driver runs at the audio's own pace).
    bool waitDone(int seconds) {
        for (int i = 0; i < seconds * 50 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return done();
    }

    // Xruns the server reported since this client started, and while the phrase was recorded.
    uint64_t xruns() const { return xruns_.load(); }
    uint64_t xrunsWhileRecording() const { return xrunsRecording_.load(); }
    // Where in the recording each xrun reported while recording was taken note of (the frames recorded
    // by then), the first kNotedXruns of them: the dropout a notice reports lies before it, or within the
    // periods that were already on their way.
    static constexpr size_t kNotedXruns = 64;
    std::vector<size_t> xrunFrames() const {
        std::vector<size_t> frames;
        for (size_t k = 0; k < std::min<uint64_t>(xrunsRecording_.load(), kNotedXruns); ++k) frames.push_back(xrunAt_[k].load());
        return frames;
    }

    // What this client saw, for a failure message: the periods it waited for its connections and
    // those it recorded (and how many of them with nothing connected to its inputs), the first
    // frame of sound, the xruns, and the connections of its own ports and the other client's now.
    std::string report(const std::string& other) const {
        std::string text = "recorder: " + std::to_string(waitedPeriods_.load()) + " periods waited for its connections, " +
                           std::to_string(periods_.load()) + " periods recorded, " +
                           std::to_string(unconnectedPeriods_.load()) + " of them with its inputs unconnected; " +
                           std::to_string(recorded_.load()) + " of " + std::to_string(left.size()) + " frames; first sound at frame " +
                           std::to_string(firstSound_.load()) + "; " + std::to_string(sent_.load()) + " of " + std::to_string(events_.size()) +
                           " MIDI messages sent; xruns " + std::to_string(xruns_.load()) + " (" + std::to_string(xrunsRecording_.load()) +
                           " while recording)\n";
        const std::string library = LibraryErrors::said();
        if (!library.empty()) text += "the JACK library said here:\n" + library;
        if (!client_) return text;
        const auto connections = [&](const std::string& port) {
            std::string line = "  " + port + " -> ";
            jack_port_t* p = jack_port_by_name(client_, port.c_str());
            if (!p) return line + "(no such port)\n";
            if (const char** to = jack_port_get_all_connections(client_, p)) {
                for (int i = 0; to[i]; ++i) line += std::string(i ? ", " : "") + to[i];
                jack_free(to);
            } else {
                line += "(nothing)";
            }
            return line + "\n";
        };
        for (jack_port_t* mine : {midiOut_, inLeft_, inRight_}) text += connections(jack_port_name(mine));
        for (const char* port : {":midi_in", ":out_left", ":out_right"}) text += connections(other + port);
        return text;
    }

    std::vector<float> left, right;

private:
    static int onXrun(void* arg) {
        auto& self = *static_cast<PhraseClient*>(arg);
        self.xruns_.fetch_add(1);
        if (self.running_.load() && !self.done()) {
            const uint64_t k = self.xrunsRecording_.fetch_add(1);
            if (k < kNotedXruns) self.xrunAt_[k].store(self.recorded_.load(std::memory_order_acquire));
        }
        return 0;
    }

    static int process(jack_nframes_t n, void* arg) {
        auto& self = *static_cast<PhraseClient*>(arg);
        void* midi = jack_port_get_buffer(self.midiOut_, n);
        jack_midi_clear_buffer(midi);
        if (!self.running_.load(std::memory_order_acquire)) return 0;
        if (self.frame_ == 0 && !(jack_port_connected(self.midiOut_) && jack_port_connected(self.inLeft_) &&
                                  jack_port_connected(self.inRight_))) {
            self.waitedPeriods_.fetch_add(1, std::memory_order_relaxed);
            return 0;
        }
        const int64_t first = self.frame_;
        while (self.next_ < self.events_.size() && self.events_[self.next_].frame < first + n) {
            const Event& e = self.events_[self.next_++];
            const jack_nframes_t at = jack_nframes_t(e.frame > first ? e.frame - first : 0);
            jack_midi_event_write(midi, at, e.bytes, e.size);
        }
        self.sent_.store(self.next_, std::memory_order_relaxed);
        const auto* l = static_cast<const float*>(jack_port_get_buffer(self.inLeft_, n));
        const auto* r = static_cast<const float*>(jack_port_get_buffer(self.inRight_, n));
        size_t recorded = self.recorded_.load(std::memory_order_relaxed);
        if (recorded < self.left.size()) {
            self.periods_.fetch_add(1, std::memory_order_relaxed);
            if (!jack_port_connected(self.inLeft_)) self.unconnectedPeriods_.fetch_add(1, std::memory_order_relaxed);
        }
        for (jack_nframes_t i = 0; i < n && recorded < self.left.size(); ++i, ++recorded) {
            self.left[recorded] = l[i];
            self.right[recorded] = r[i];
            if (self.firstSound_.load(std::memory_order_relaxed) < 0 && std::fabs(l[i]) > 1e-3f)
                self.firstSound_.store(int64_t(recorded), std::memory_order_relaxed);
        }
        self.recorded_.store(recorded, std::memory_order_release);
        self.frame_ += n;
        return 0;
    }

    std::vector<Event> events_;
    size_t next_ = 0;
    int64_t frame_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<size_t> recorded_{0};
    std::atomic<uint64_t> xruns_{0}, xrunsRecording_{0};
    std::array<std::atomic<size_t>, kNotedXruns> xrunAt_{};
    std::atomic<uint64_t> waitedPeriods_{0}, periods_{0}, unconnectedPeriods_{0};
    std::atomic<int64_t> firstSound_{-1};
    std::atomic<size_t> sent_{0};
    jack_client_t* client_ = nullptr;
    jack_port_t* midiOut_ = nullptr;
    jack_port_t* inLeft_ = nullptr;
    jack_port_t* inRight_ = nullptr;
};

}  // namespace jacktest
