#include "support/TestProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace zelvo::test {

namespace {

constexpr const char* kRunVariable = "ZELVO_TEST_RUN";
constexpr const char* kSharedTmpVariable = "ZELVO_TEST_SHARED_TMPDIR";
constexpr const char* kPrivateMountsVariable = "ZELVO_TEST_PRIVATE_MOUNTS";
// In the run's folder while the run shares the user's /dev/shm, for its watcher.
constexpr const char* kSharedMemoryMark = "shares-dev-shm";

fs::path& runFolder() {
    static fs::path p;
    return p;
}

[[noreturn]] void giveUp(const std::string& what) {
    std::fprintf(stderr, "test run: %s: %s\n", what.c_str(), std::strerror(errno));
    std::fflush(stderr);
    std::_Exit(2);
}

void makeFolder(const fs::path& p, mode_t mode = 0700) {
    std::error_code ec;
    fs::create_directories(p, ec);
    if (ec || ::chmod(p.c_str(), mode) != 0) giveUp("cannot make " + p.string());
}

// The run's folder may hold read-only folders a test left: every folder is made writable before it is
// emptied.
void removeWhole(const fs::path& root) {
    std::error_code ec;
    ::chmod(root.c_str(), 0700);
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    }
    fs::remove_all(root, ec);
}

// The processes whose environment carries the run's mark, but the caller.
std::vector<pid_t> processesOfTheRun(const std::string& mark) {
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    while (dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end || pid == ::getpid()) continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/environ", std::ios::binary);
        const std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (env.compare(0, mark.size(), mark) == 0 || env.find(std::string(1, '\0') + mark) != std::string::npos)
            found.push_back(pid_t(pid));
    }
    ::closedir(proc);
    return found;
}

std::vector<std::string> commandLine(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    return args;
}

// The name of the JACK server a process runs (jackd -n NAME), or empty for any other process.
std::string jackServerName(const std::vector<std::string>& args) {
    if (args.empty() || fs::path(args[0]).filename() != "jackd") return std::string();
    for (size_t i = 1; i + 1 < args.size(); ++i)
        if (args[i] == "-n" || args[i] == "--name") return args[i + 1];
    return std::string();
}

// Signals every process of the run and waits until none is left; the bound only keeps a process
// that cannot be ended from holding the watcher forever. A process a test halted (SIGSTOP: a JACK or
// X server made to stand still) takes a SIGTERM only once it goes on, so SIGCONT follows it. A process
// is sent SIGTERM once (`told` keeps which were): jackd takes its first one and then lets a second end
// it at once, without its clean-up.
bool endTheRunsProcesses(const std::string& mark, int signal, std::chrono::seconds bound, std::set<pid_t>& told) {
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const std::vector<pid_t> left = processesOfTheRun(mark);
        if (left.empty()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        for (pid_t p : left) {
            if (signal == SIGKILL || told.insert(p).second) ::kill(p, signal);
            if (signal != SIGKILL) ::kill(p, SIGCONT);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The names of the JACK servers that run on the machine (empty names among them for other processes).
std::vector<std::string> runningJackServers() {
    std::vector<std::string> running;
    if (DIR* proc = ::opendir("/proc")) {
        while (dirent* e = ::readdir(proc)) {
            const pid_t pid = pid_t(std::atoi(e->d_name));
            if (pid > 0) running.push_back(jackServerName(commandLine(pid)));
        }
        ::closedir(proc);
    }
    return running;
}

// What a JACK server leaves in /dev/shm of clients that ended with it (ended by the same SIGTERM as it,
// or killed): their semaphores, "jack_sem.UID_SERVER_CLIENT", which no later server of the name takes
// back; and, where the server itself had to be killed, its own and its socket "jack_SERVER_UID_0".
// Removed only while no server of that name runs (a test of another run may start the next one of
// the slot's name, tests/host/JackTestSupport.h, and that one's files must stay).
void removeWhatJackServersLeft(const std::vector<std::string>& servers) {
    if (servers.empty()) return;
    const std::vector<std::string> running = runningJackServers();
    const std::string uid = std::to_string(::getuid());
    std::error_code ec;
    for (const std::string& server : servers) {
        if (std::find(running.begin(), running.end(), server) != running.end()) continue;
        const std::string semaphores = "jack_sem." + uid + "_" + server + "_", socket = "jack_" + server + "_" + uid + "_";
        for (const auto& entry : fs::directory_iterator("/dev/shm", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.compare(0, semaphores.size(), semaphores) == 0 || name.compare(0, socket.size(), socket) == 0)
                fs::remove(entry.path(), ec);
        }
    }
}

// An X server of the run, noted while it runs by the socket it listens on, /tmp/.X11-unix/XN (the number
// an Xvfb picked itself, -displayfd, is told nowhere else). An X server removes the socket file as it
// ends on a SIGTERM; one that had to be killed leaves it.
struct XServerOfTheRun {
    std::string display;              // N
    pid_t pid = 0;
    unsigned long long started = 0;   // the process's start time, which tells it from a later one of its pid
    ino_t socket = 0;                 // its socket file's (0: none), which tells it from a later server's
};

// The start time of a process (/proc/PID/stat) and its state; false where there is no such process.
bool processStat(pid_t pid, unsigned long long& started, std::string& state) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t name = stat.rfind(')');
    if (name == std::string::npos) return false;
    // state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime cutime cstime
    // priority nice num_threads itrealvalue starttime
    std::istringstream fields(stat.substr(name + 1));
    std::string skip;
    fields >> state;
    for (int i = 0; i < 18; ++i) fields >> skip;
    return static_cast<bool>(fields >> started);
}

// The start time of a process, and whether it still runs (a zombie has ended).
bool processRuns(pid_t pid, unsigned long long& started) {
    std::string state;
    return processStat(pid, started, state) && state != "Z" && state != "X";
}

ino_t inodeOf(const std::string& path, mode_t type) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type ? st.st_ino : 0;
}

// JACK keeps a table of 8 servers in /dev/shm/jack-shm-registry, for every user of that /dev/shm. A
// server that did not end cleanly keeps its row there until a server of its name starts again: one that
// was killed, and one whose clients were killed before its own SIGTERM (it then ends by the SIGPIPE
// their sockets gave it, once it unblocks its signals to end). Where the run shares the user's /dev/shm,
// a server of each such name is started and ended cleanly, which takes the row back; it is waited for
// without a bound, as no machine's load may leave the row. Names a server runs by again are left to it.
bool jackTableHas(const std::string& server) {
    std::ifstream in("/dev/shm/jack-shm-registry", std::ios::binary);
    const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return table.find("jack-" + std::to_string(::getuid()) + ":" + server + ":") != std::string::npos;
}

bool jackServerRuns(const std::string& server) {
    const std::vector<std::string> running = runningJackServers();
    return std::find(running.begin(), running.end(), server) != running.end();
}

struct JackServerOfTheRun {
    std::string name;
    pid_t pid = 0;
    unsigned long long started = 0;   // the process's start time, which tells it from a later one of its pid
};

void takeBackJackRows(const std::vector<JackServerOfTheRun>& servers) {
    const std::string socket = "_" + std::to_string(::getuid()) + "_0";
    // JACK takes a row back only from a server whose process is gone, not even left to be reaped.
    for (const JackServerOfTheRun& s : servers) {
        unsigned long long started = 0;
        std::string state;
        while (processStat(s.pid, started, state) && started == s.started) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const JackServerOfTheRun& s : servers) {
        const std::string& server = s.name;
        // A start that ends at once (another server of the name came first) is not tried again and again.
        for (int attempt = 0; attempt < 3 && jackTableHas(server) && !jackServerRuns(server); ++attempt) {
            std::string name = server;
            char jackd[] = "jackd", n[] = "-n", noRealtime[] = "--no-realtime", d[] = "-d", dummy[] = "dummy";
            char* argv[] = {jackd, n, name.data(), noRealtime, d, dummy, nullptr};
            ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
            pid_t pid = -1;
            if (::posix_spawnp(&pid, "jackd", nullptr, nullptr, argv, environ) != 0) return;
            // Up once its socket is there; then its SIGTERM ends it cleanly, as it has no client.
            int status = 0;
            bool ended = false;
            while (!(ended = ::waitpid(pid, &status, WNOHANG) == pid) && inodeOf("/dev/shm/jack_" + server + socket, S_IFSOCK) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!ended) {
                ::kill(pid, SIGTERM);
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }
        }
    }
}

// Whether nothing listens on a socket file: a connection is refused. A server that is halted, or whose
// backlog is full, still takes the connection or keeps it waiting, and so counts as listening.
bool nothingListensOn(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool refused = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
    ::close(fd);
    return refused;
}

constexpr const char* kXSocketFolder = "/tmp/.X11-unix/X";

std::vector<XServerOfTheRun> xServersOfTheRun(const std::string& mark) {
    // The sockets bound to an X socket file, by the socket's inode (the kernel's table of unix sockets:
    // Num RefCount Protocol Flags Type St Inode Path).
    std::vector<std::pair<std::string, std::string>> xSockets;   // "socket:[INODE]", N
    std::ifstream table("/proc/net/unix");
    const std::string prefix = kXSocketFolder;
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, state, inode, path;
        if (fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> path && path.size() > prefix.size() &&
            path.compare(0, prefix.size(), prefix) == 0 && path.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
            xSockets.emplace_back("socket:[" + inode + "]", path.substr(prefix.size()));
    }
    std::vector<XServerOfTheRun> servers;
    if (xSockets.empty()) return servers;
    for (pid_t pid : processesOfTheRun(mark)) {
        // The process's descriptors, read as they are (it may end meanwhile).
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        DIR* folder = ::opendir(fds.c_str());
        if (!folder) continue;
        while (const dirent* e = ::readdir(folder)) {
            char target[64];
            const ssize_t n = ::readlinkat(::dirfd(folder), e->d_name, target, sizeof target);
            const std::string socket = n > 0 ? std::string(target, size_t(n)) : std::string();
            const auto x = std::find_if(xSockets.begin(), xSockets.end(), [&](const auto& s) { return s.first == socket; });
            if (x == xSockets.end()) continue;
            XServerOfTheRun server;
            server.display = x->second;
            server.pid = pid;
            server.socket = inodeOf(kXSocketFolder + server.display, S_IFSOCK);
            if (processRuns(pid, server.started)) servers.push_back(server);
            break;
        }
        ::closedir(folder);
    }
    return servers;
}

// Waits until each X server noted has ended, however long that takes (a server killed by SIGKILL ends
// as soon as the machine runs it), then removes the socket file it left: only the file it had, where
// nothing listens on it, so that a later X server that took the number over keeps its own.
void removeWhatXServersLeft(const std::vector<XServerOfTheRun>& servers) {
    for (const XServerOfTheRun& server : servers) {
        for (unsigned long long started = 0; processRuns(server.pid, started) && started == server.started;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string socket = kXSocketFolder + server.display;
        if (server.socket && inodeOf(socket, S_IFSOCK) == server.socket && nothingListensOn(socket)) ::unlink(socket.c_str());
    }
}

// Where the run shares the user's /dev/shm, a process of it killed while it held the lock of JACK's
// metadata database (/dev/shm/jack_db-UID, opened by every JACK server and client of the user) leaves
// the lock in the database's environment, the region files "__db.NNN", and every later JACK server of
// the user hangs as it starts. Once no process has those files open or mapped, nothing is attached to
// the environment and it holds nothing but such locks: its region files are removed, and the next
// server or client makes them anew (a server that ends cleanly removes the whole folder).
// Whether the process's /dev/shm may be this one's (its mount table, which anyone may read, says which
// device is mounted there; a process of another mount namespace with a /dev/shm of its own cannot
// hold this one's files).
bool sharesSharedMemoryFolder(const std::string& pid) {
    struct stat own {};
    if (::stat("/dev/shm", &own) != 0) return true;
    std::ifstream info("/proc/" + pid + "/mountinfo");
    std::string device;  // of the last mount on /dev/shm, the one on top
    for (std::string line; std::getline(info, line);) {
        std::istringstream fields(line);
        std::string id, parent, dev, root, point;
        if (fields >> id >> parent >> dev >> root >> point && point == "/dev/shm") device = dev;
    }
    unsigned major = 0, minor = 0;
    if (device.empty() || std::sscanf(device.c_str(), "%u:%u", &major, &minor) != 2) return true;
    return makedev(major, minor) == own.st_dev;
}

void removeJackDatabaseEnvironmentNothingHolds() {
    std::error_code ec;
    std::vector<std::pair<dev_t, ino_t>> regions;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator("/dev/shm/jack_db-" + std::to_string(::getuid()), ec)) {
        struct stat st {};
        if (entry.path().filename().string().rfind("__db.", 0) == 0 && ::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            regions.emplace_back(st.st_dev, st.st_ino);
            files.push_back(entry.path());
        }
    }
    if (files.empty()) return;
    const auto isRegion = [&](dev_t dev, ino_t ino) {
        return std::find(regions.begin(), regions.end(), std::make_pair(dev, ino)) != regions.end();
    };
    DIR* proc = ::opendir("/proc");
    if (!proc) return;
    bool attached = false;
    while (const dirent* e = ::readdir(proc)) {
        const pid_t pid = pid_t(std::atoi(e->d_name));
        struct stat owner {};
        if (pid <= 0 || pid == ::getpid() || ::stat(("/proc/" + std::string(e->d_name)).c_str(), &owner) != 0 || owner.st_uid != ::getuid())
            continue;
        std::ifstream maps("/proc/" + std::string(e->d_name) + "/maps");
        if (!maps) {
            // A process of the user's that cannot be looked at (not dumpable, or in a user namespace
            // this one has no say in): a JACK server of the user's may be one, where it shares this
            // /dev/shm.
            std::string comm;
            std::ifstream commFile("/proc/" + std::string(e->d_name) + "/comm");
            std::getline(commFile, comm);
            if (comm.rfind("jackd", 0) == 0 && sharesSharedMemoryFolder(e->d_name)) attached = true;
            continue;
        }
        // address perms offset major:minor inode path
        for (std::string line; !attached && std::getline(maps, line);) {
            std::istringstream fields(line);
            std::string address, perms, offset, device;
            unsigned long long inode = 0;
            unsigned major = 0, minor = 0;
            if (fields >> address >> perms >> offset >> device >> inode && inode != 0 &&
                std::sscanf(device.c_str(), "%x:%x", &major, &minor) == 2)
                attached = isRegion(makedev(major, minor), ino_t(inode));
        }
        const std::string fds = "/proc/" + std::string(e->d_name) + "/fd";
        for (const auto& fd : fs::directory_iterator(fds, ec)) {
            struct stat st {};
            if (!attached && ::stat(fd.path().c_str(), &st) == 0) attached = isRegion(st.st_dev, st.st_ino);
        }
        if (attached) break;
    }
    ::closedir(proc);
    if (attached) return;
    for (const fs::path& file : files) fs::remove(file, ec);
}

// The names of the JACK servers among the run's processes.
std::vector<JackServerOfTheRun> jackServersOfTheRun(const std::string& mark) {
    std::vector<JackServerOfTheRun> servers;
    for (pid_t p : processesOfTheRun(mark)) {
        JackServerOfTheRun server;
        server.name = jackServerName(commandLine(p));
        server.pid = p;
        if (!server.name.empty() && processRuns(p, server.started)) servers.push_back(server);
    }
    return servers;
}

// Makes the run's folder in `shared` and its watcher, and returns the folder. The watcher is outside the
// test's process tree (a grandchild given to init, in a session of its own), so that neither the
// terminal's Ctrl-C nor ctest's killing of a timed-out test's tree or process group reaches it; and the
// folder is made by the watcher itself once it is out of their reach, so that a kill of the group at
// any moment of the start leaves either no folder or a watcher that removes it. It learns that the run
// ended when the last copy of the pipe's writing end closes, which the kernel does for a process that
// ends in any way.
fs::path startWatcher(const std::string& shared) {
    int ended[2], named[2];
    if (::pipe2(ended, O_CLOEXEC) != 0 || ::pipe2(named, O_CLOEXEC) != 0) giveUp("no pipe");
    const pid_t child = ::fork();
    if (child < 0) giveUp("cannot fork");
    if (child == 0) {
        if (::fork() != 0) ::_exit(0);
        ::setsid();
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2}) ::signal(s, SIG_IGN);
        ::close(ended[1]);
        ::close(named[0]);
        // The folder's name, or "!" and why it could not be made, to the test program.
        std::string pattern = shared + "/zelvo-test-run-XXXXXX";
        const bool made = ::mkdtemp(pattern.data()) != nullptr;
        // Others may pass through to the run's TMPDIR (not list the run), which is as open as /tmp: a
        // test's child that drops to an unprivileged user must still reach the folder shared with it.
        if (made) ::chmod(pattern.c_str(), 0711);
        const std::string answer = made ? pattern : "!cannot make a folder in " + shared + ": " + std::strerror(errno);
        if (::write(named[1], answer.data(), answer.size()) != ssize_t(answer.size()) || !made) {
            if (made) removeWhole(pattern);
            ::_exit(0);
        }
        ::close(named[1]);
        const fs::path run = pattern;
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != ended[0]) ::close(fd);
        char c;
        while (::read(ended[0], &c, 1) < 0 && errno == EINTR) {
        }
        const std::string mark = std::string(kRunVariable) + "=" + run.string() + std::string(1, '\0');
        // A polite end first: Xvfb and jackd remove their sockets, lock files, shared memory and
        // semaphores on SIGTERM. A server that has not ended within the bound, however busy the machine
        // kept it, is killed and leaves them: the run's servers are noted first, and what a killed one
        // left is removed after it. The run's folder goes last, once all that is done.
        const std::vector<JackServerOfTheRun> jackServers = jackServersOfTheRun(mark);
        std::vector<std::string> servers;
        for (const JackServerOfTheRun& server : jackServers) servers.push_back(server.name);
        const std::vector<XServerOfTheRun> xServers = xServersOfTheRun(mark);
        // ZELVO_TEST_WATCHER_WAITS=0 kills at once what is left, as the bound of a machine busy enough
        // does (the isolation check of the suite).
        const char* waits = std::getenv("ZELVO_TEST_WATCHER_WAITS");
        std::set<pid_t> told;
        if (!endTheRunsProcesses(mark, SIGTERM, std::chrono::seconds(waits && *waits ? std::atoi(waits) : 5), told))
            endTheRunsProcesses(mark, SIGKILL, std::chrono::seconds(60), told);
        removeWhatJackServersLeft(servers);
        removeWhatXServersLeft(xServers);
        if (fs::exists(run / kSharedMemoryMark)) {
            removeJackDatabaseEnvironmentNothingHolds();
            takeBackJackRows(jackServers);
        }
        const char* keep = std::getenv("ZELVO_KEEP_TEST_RUN");
        if (!(keep && std::string(keep) == "1")) removeWhole(run);
        ::_exit(0);
    }
    ::close(ended[0]);
    ::close(named[1]);
    ::waitpid(child, nullptr, 0);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(named[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) answer.append(buffer, size_t(n));
        else if (errno != EINTR) break;
    }
    ::close(named[0]);
    if (answer.empty() || answer[0] != '/') {
        std::fprintf(stderr, "test run: %s\n", answer.empty() ? "the watcher of the run did not start" : answer.c_str() + 1);
        std::fflush(stderr);
        std::_Exit(2);
    }
    // The writing end of `ended` stays open, unnamed, for the life of this process (and closes on exec
    // of others).
    return answer;
}

// Why this process cannot mount, when it cannot: said by the skips of the tests that need mounts.
std::string& mountRefusal() {
    static std::string why;
    return why;
}

void markPrivateMounts() {
    struct stat own {};
    if (::stat("/proc/self/ns/mnt", &own) == 0) setenv(kPrivateMountsVariable, std::to_string(own.st_ino).c_str(), 1);
}

// This thread's capability sets in its user namespace, the first 32 capabilities (CAP_SYS_ADMIN is 21).
bool capabilities(uint32_t& effective, uint32_t& permitted) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    effective = data[0].effective;
    permitted = data[0].permitted;
    return true;
}
bool setCapabilities(uint32_t effective, uint32_t permitted) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    data[0].effective = effective;
    data[0].permitted = permitted;
    return ::syscall(SYS_capset, &header, data) == 0;
}
constexpr uint32_t kSysAdmin = 1u << CAP_SYS_ADMIN;

bool writeProcFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

// A sysctl's number, or -1 where the kernel has no such file.
long sysctlNumber(const char* path) {
    std::ifstream in(path);
    long value = -1;
    return in >> value ? value : -1;
}

// Enters a user namespace of the caller's own, its uid and gid mapped to themselves, and a mount
// namespace it owns, whose mounts are made private; then keeps CAP_SYS_ADMIN alone, permitted only.
// Empty, or why not; entered says whether the process is in the namespace (past that, a failure
// cannot be undone). Single-threaded callers only: the kernel refuses the others, which stay as they were.
std::string enterUserAndMountNamespace(bool& entered) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    entered = false;
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("no user namespace: ") + std::strerror(errno);
    entered = true;
    // An unprivileged process may map its gid only once it gave up setgroups in the namespace.
    if (!writeProcFile("/proc/self/setgroups", "deny") && errno != ENOENT)
        return std::string("cannot deny setgroups: ") + std::strerror(errno);
    if (!writeProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n"))
        return std::string("cannot map the uid: ") + std::strerror(errno);
    if (!writeProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n"))
        return std::string("cannot map the gid: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    if (!setCapabilities(0, kSysAdmin)) return std::string("cannot drop the namespace's capabilities: ") + std::strerror(errno);
    return std::string();
}

// Enters a mount namespace of root's own and makes its mounts private. Empty, or why not; past the first
// step the process is in a namespace whose mounts are not private, which the run then leaves unused.
std::string enterRootMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0) return std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("the mounts cannot be made private: ") + std::strerror(errno);
    return std::string();
}

// The steps run in a child, which ends with whatever namespaces they made: empty, or why they failed.
std::string triedInAChild(const char* what, std::string (*steps)()) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return "cannot fork";
    }
    if (child == 0) {
        ::close(fds[0]);
        const std::string why = steps();
        if (!why.empty() && ::write(fds[1], why.data(), why.size()) < 0) ::_exit(2);
        ::_exit(why.empty() ? 0 : 1);
    }
    ::close(fds[1]);
    std::string why;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) why.append(buffer, size_t(n));
        else if (errno != EINTR) break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (why.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) why = std::string("the trial of ") + what + " failed";
    return why;
}

// Whether the kernel lets this ordinary user make the namespaces, found out in a child first: once in a
// user namespace whose uid is not yet mapped, the process could not go back (its files would belong to
// nobody). Empty, or why not.
std::string userNamespaceRefusal() {
    if (sysctlNumber("/proc/sys/user/max_user_namespaces") == 0) return "the kernel allows no user namespace (user.max_user_namespaces is 0)";
    if (sysctlNumber("/proc/sys/kernel/unprivileged_userns_clone") == 0)
        return "the kernel allows no user namespace to an ordinary user (kernel.unprivileged_userns_clone is 0)";
    return triedInAChild("a user namespace", [] {
        bool entered = false;
        return enterUserAndMountNamespace(entered);
    });
}

// JACK keeps everything of a server and its clients in /dev/shm: the shared memory segments, the
// clients' semaphores, the sockets and the metadata database "jack_db-UID", which every server and
// client of the user opens and whose locks stay taken when a process holding one is killed (every
// later server of the user then hangs as it starts). In the run's mount namespace a tmpfs of its own
// on /dev/shm keeps all of it with the run's servers and goes with the run's last process, however
// it ends; the user's own JACK never sees it.
bool& privateSharedMemory() {
    static bool mounted = false;
    return mounted;
}

void mountPrivateSharedMemory() {
    const MountPrivilege privilege;
    privateSharedMemory() = privilege.held() && ::mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0;
    if (!privateSharedMemory())
        std::fprintf(stderr, "test run: no /dev/shm of its own (%s); the tests' JACK servers share the user's\n",
                     privilege.held() ? std::strerror(errno) : "no privilege to mount");
}

// A run that falls back to the machine's mount namespace says so once, as it starts, whoever runs it:
// its mount tests skip, and JACK's files of its servers are among the user's.
void sayNoPrivateMountNamespace(const std::string& why) {
    std::fprintf(stderr,
                 "test run: no private mount namespace here (%s); the tests that need a mount skip, and the tests' JACK "
                 "servers share the user's /dev/shm\n",
                 why.c_str());
    std::fflush(stderr);
}

void enterPrivateMountNamespace() {
    if (::geteuid() != 0) {
        // An ordinary user mounts in a user namespace of the run's own, where the kernel allows one.
        // A process that already runs threads (a sanitizer's) is refused at the first step, unchanged.
        bool entered = false;
        std::string why = userNamespaceRefusal();
        if (why.empty()) why = enterUserAndMountNamespace(entered);
        if (!why.empty() && entered) giveUp("in a user namespace: " + why);
        if (!why.empty()) {
            mountRefusal() = "no private mount namespace here: " + why + " (root, or an ordinary user where the kernel allows user namespaces)";
            sayNoPrivateMountNamespace(why);
            return;
        }
        markPrivateMounts();
        mountPrivateSharedMemory();
        return;
    }
    if (const std::string why = enterRootMountNamespace(); !why.empty()) {
        mountRefusal() = "no private mount namespace here: " + why;
        sayNoPrivateMountNamespace(why);
        return;
    }
    markPrivateMounts();
    mountPrivateSharedMemory();
}

}  // namespace

const fs::path& testRunFolder() { return runFolder(); }

bool hasOwnSharedMemory() {
    // Told by the mark the run's maker leaves for its watcher, to every process of the run.
    std::error_code ec;
    return !runFolder().empty() && !fs::exists(runFolder() / kSharedMemoryMark, ec) && !ec;
}

void removeUnattachedJackDatabaseEnvironment() { removeJackDatabaseEnvironmentNothingHolds(); }

std::string sharedTempFolder() {
    if (const char* v = std::getenv(kSharedTmpVariable); v && *v) return v;
    const char* t = std::getenv("TMPDIR");
    return t && *t == '/' ? t : "/tmp";
}

bool underCi() {
    const char* ci = std::getenv("CI");
    return ci && (std::string(ci) == "true" || std::string(ci) == "1");
}

std::string privateMountNamespaceRefusal() {
    return ::geteuid() == 0 ? triedInAChild("a mount namespace", enterRootMountNamespace) : userNamespaceRefusal();
}

std::string whyNoPrivateMounts() {
    if (!inPrivateMountNamespace())
        return mountRefusal().empty() ? "no private mount namespace here (a test program started outside a run)" : mountRefusal();
    if (!MountPrivilege().held()) return "no privilege to mount in this process (a program started inside the run)";
    return std::string();
}

MountPrivilege::MountPrivilege() {
    if (::geteuid() == 0) {
        held_ = true;
        return;
    }
    uint32_t effective = 0, permitted = 0;
    if (!capabilities(effective, permitted) || !(permitted & kSysAdmin)) return;
    if ((effective & kSysAdmin) || setCapabilities(effective | kSysAdmin, permitted)) {
        held_ = true;
        raised_ = !(effective & kSysAdmin);
    }
}

MountPrivilege::~MountPrivilege() {
    uint32_t effective = 0, permitted = 0;
    if (raised_ && capabilities(effective, permitted)) setCapabilities(effective & ~kSysAdmin, permitted);
}

fs::path screenshotPath(const std::string& name) {
    return (runFolder().empty() ? fs::temp_directory_path() : runFolder() / "tmp") / name;
}

std::string programOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path || name.empty() || name.find('/') != std::string::npos) return std::string();
    std::istringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (folder.empty()) continue;  // the working folder: never a test's program
        const std::string candidate = folder + "/" + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::string();
}

bool inPrivateMountNamespace() {
    // The namespace the run made (the machine's first process is not always there to compare with).
    struct stat own {};
    const char* made = std::getenv(kPrivateMountsVariable);
    if (!made || ::stat("/proc/self/ns/mnt", &own) != 0 || std::to_string(own.st_ino) != made) return false;
    // Shared propagation would carry a mount back out: "/" must not be a peer of the machine's.
    std::ifstream info("/proc/self/mountinfo");
    for (std::string line; std::getline(info, line);) {
        // id parent major:minor root mountpoint options optional-fields... - ...
        std::istringstream fields(line);
        std::string id, parent, dev, root, point, options, optional;
        fields >> id >> parent >> dev >> root >> point >> options;
        if (point != "/") continue;
        while (fields >> optional && optional != "-")
            if (optional.rfind("shared:", 0) == 0) return false;
        return true;
    }
    return false;
}

void isolateTestProcess() {
    if (const char* run = std::getenv(kRunVariable); run && *run == '/' && fs::is_directory(run)) {
        runFolder() = run;  // a test program started inside a run, by a script or a death test
        return;
    }
    unsetenv(kPrivateMountsVariable);
    const std::string shared = sharedTempFolder();
    setenv(kSharedTmpVariable, shared.c_str(), 1);
    const fs::path run = startWatcher(shared);
    runFolder() = run;
    setenv(kRunVariable, run.c_str(), 1);

    const fs::path home = run / "home";
    const struct {
        const char* name;
        fs::path path;
    } folders[] = {
        {"HOME", home},
        {"XDG_DATA_HOME", home / ".local/share"},
        {"XDG_CONFIG_HOME", home / ".config"},
        {"XDG_CACHE_HOME", home / ".cache"},
        {"XDG_STATE_HOME", home / ".local/state"},
        {"XDG_RUNTIME_DIR", run / "runtime"},
        {"TMPDIR", run / "tmp"},
        {"TEST_TMPDIR", run / "tmp"},  // gtest's TempDir()
    };
    for (const auto& f : folders) {
        makeFolder(f.path, f.path == run / "tmp" ? 01777 : 0700);
        setenv(f.name, f.path.c_str(), 1);
    }
    // The Windows-style overrides the product honours first: a user's would win over the run's folders.
    for (const char* name : {"APPDATA", "LOCALAPPDATA", "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL"})
        unsetenv(name);
    // A session bus that is not there: no test reaches the user's keyring, and none starts a bus of
    // its own (with no address at all, a client would launch one on the display).
    if (!std::getenv("ZELVO_REQUIRE_SECRET_SERVICE"))
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (run / "runtime/no-session-bus").string()).c_str(), 1);

    enterPrivateMountNamespace();
    // The watcher then sees to what JACK's servers and clients of the run may leave in the user's.
    if (!privateSharedMemory()) std::ofstream(run / kSharedMemoryMark).put('\n');
}

}  // namespace zelvo::test
