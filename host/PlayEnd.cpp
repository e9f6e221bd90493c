#include "host/PlayEnd.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "host/EndLine.h"
#include "host/OutputFile.h"

namespace playend {

namespace {

// Atomics, not volatile sig_atomic_t: the handler runs on whichever thread takes the signal, and the
// threads that decide the end read them on their own.
std::atomic<int> gStops{0};
std::atomic<int> gFirstSignal{0};
// The decided end: its status (-1: none decided yet) and the stops it answers for (-1 until set; the
// status is set first, so a stop in between finds no end yet, and the line's writer sees it instead).
std::atomic<int> gStatus{-1};
std::atomic<int> gAnswered{-1};
static_assert(std::atomic<int>::is_always_lock_free);

bool beyondTheEnd() {
    const int answered = gAnswered.load(std::memory_order_seq_cst);
    return answered >= 0 && gStops.load(std::memory_order_seq_cst) > answered;
}

// [any thread, a signal handler too, once the end is decided] Ends the process with the decided end.
// By a signal: its default action, let in on this thread, which the kernel takes for the whole process
// at once, however long its other threads wait in a file system's call (the call is given up).
[[noreturn]] void endNow() {
    const int status = gStatus.load(std::memory_order_seq_cst);
    if (status >= bySignal(0)) {
        const int signal = status - bySignal(0);
        struct sigaction byDefault{};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        ::sigaction(signal, &byDefault, nullptr);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signal);
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        ::raise(signal);
        ::_exit(128 + signal);
    }
    ::_exit(status);
}

}  // namespace

int takeStop(int signal) {
    const int stop = gStops.fetch_add(1, std::memory_order_seq_cst) + 1;
    if (beyondTheEnd()) endNow();
    int none = 0;
    if (signal) gFirstSignal.compare_exchange_strong(none, signal);
    return stop;
}

int stops() { return gStops.load(std::memory_order_seq_cst); }
int firstStop() { return gFirstSignal.load(std::memory_order_seq_cst); }

bool decide(int status, int answered) {
    int none = -1;
    if (!gStatus.compare_exchange_strong(none, status, std::memory_order_seq_cst)) return false;
    gAnswered.store(answered, std::memory_order_seq_cst);
    return true;
}

bool decided() { return gStatus.load(std::memory_order_seq_cst) >= 0; }

void await() {
    for (;;) ::pause();
}

void sayAndExit(const std::string& line) {
    if (!line.empty()) {
        const std::string text = "zelvo-host: " + line + "\n";
        writeEndLine(STDERR_FILENO, text.data(), text.size(), beyondTheEnd);
    }
    endNow();
}

void now(const std::string& line, int status) {
    if (!decide(status, stops())) await();
    sayAndExit(line);
}

StopSignalsBlocked::StopSignalsBlocked() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : kStopSignals) sigaddset(&stops, s);
    pthread_sigmask(SIG_BLOCK, &stops, &previous_);
}

StopSignalsBlocked::~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

StopsTakenAside::StopsTakenAside(std::function<std::string()> furtherStop)
    : furtherStop_(std::move(furtherStop)), stopsBefore_(stops()) {
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        unstarted_ = std::string("cannot make an eventfd: ") + std::strerror(errno);
        return;
    }
    try {
        for (std::thread& taker : takers_) taker = std::thread([this] { take(); });
    } catch (const std::system_error& e) {
        unstarted_ = "cannot start a thread: " + e.code().message();
    } catch (const std::bad_alloc&) {
        unstarted_ = std::string("cannot start a thread: ") + std::strerror(ENOMEM);
    }
}

StopsTakenAside::~StopsTakenAside() {
    finished_.store(true, std::memory_order_seq_cst);
    // Not taken back: the count stays up, so that both takers see it.
    if (wake_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t woken = ::write(wake_, &one, sizeof one);
    }
    for (std::thread& taker : takers_)
        if (taker.joinable()) taker.join();
    if (wake_ >= 0) ::close(wake_);
    // A stop that came since the takers let go waits for this thread, and is taken as blocked_ lets go.
}

void StopsTakenAside::take() {
    // The stops are let in only while this thread waits, so that one that comes while it is busy goes
    // to the other.
    sigset_t open;
    pthread_sigmask(SIG_SETMASK, nullptr, &open);
    for (int s : kStopSignals) sigdelset(&open, s);
    while (!finished_.load(std::memory_order_seq_cst)) {
        pollfd woken{wake_, POLLIN, 0};
        ::ppoll(&woken, 1, nullptr, &open);
        if (furtherStop_ && stops() > stopsBefore_ + 1) {
            const std::string line = furtherStop_();
            if (!decide(1, stopsBefore_ + 1)) await();
            sayAndExit(line);
        }
    }
}

bool waitsOnReader(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

namespace {

// At most PIPE_BUF bytes: a pipe with room takes them whole, without waiting, so that what went out is
// known whenever a stop comes.
bool writePiece(OutputFile& file, const std::string& bytes, size_t& done, std::string* error) {
    const ssize_t n = ::write(file.fd(), bytes.data() + done, std::min(bytes.size() - done, size_t(PIPE_BUF)));
    if (n < 0 && errno == EINTR) return true;
    if (n < 0) {
        *error = "cannot write " + file.path() + ": " + std::strerror(errno);
        file.abandon();
        return false;
    }
    done += size_t(n);
    return true;
}

// Whether the output `fd` takes more now (or has failed, which the write then says).
bool takesNow(int fd) {
    pollfd output{fd, POLLOUT, 0};
    return ::poll(&output, 1, 0) == 1;
}

// Waits until the output `fd` takes more or the eventfd `wake` is woken, which it takes back, or at
// most `timeoutMs` (-1: no bound); a signal ends the wait too. The caller looks again at what it waits
// for.
void awaitRoomOrWake(int fd, int wake, int timeoutMs = -1) {
    pollfd waits[2] = {{fd, POLLOUT, 0}, {wake, POLLIN, 0}};
    if (::poll(waits, 2, timeoutMs) > 0 && waits[1].revents) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained = ::read(wake, &count, sizeof count);
    }
}

}  // namespace

bool writeState(OutputFile& file, const std::string& bytes, const ReaderWait& reader, std::string* error) {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> graceEnds;
    for (size_t done = 0; done < bytes.size();) {
        if (!graceEnds && stops() > reader.stopsAtEnd) graceEnds = Clock::now() + std::chrono::seconds(kSaveGraceSeconds);
        // A stop ends the save only where it would wait past the bound: what the output takes goes
        // out first, so that a reader that reads slowly still gets the whole state.
        if (takesNow(file.fd())) {
            if (!writePiece(file, bytes, done, error)) return false;
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (graceEnds && now >= *graceEnds) {
            const std::string& path = file.path();
            const std::string line =
                done == 0 ? "a stop came while the state waited on its output " + path + "; the state was not saved"
                          : "a stop came while the state went to its output " + path + ": " + std::to_string(done) + " of " +
                                std::to_string(bytes.size()) + " bytes went out; the state there is incomplete";
            if (!decide(1, reader.stopsAtEnd)) await();
            sayAndExit(line);
        }
        const int timeoutMs =
            graceEnds ? int(std::chrono::ceil<std::chrono::milliseconds>(*graceEnds - now).count()) : -1;
        awaitRoomOrWake(file.fd(), reader.wake, timeoutMs);
    }
    return file.commit(error);
}

void writeReportLine(std::FILE* to, const std::string& text, int wake, const std::atomic<bool>* serverGone) {
    while (wake >= 0 && !takesNow(::fileno(to))) {
        if (firstStop() || (serverGone && serverGone->load(std::memory_order_acquire))) return;
        awaitRoomOrWake(::fileno(to), wake);
    }
    errno = 0;
    if ((std::fputs(text.c_str(), to) < 0 || std::fflush(to) != 0) && errno == EINTR && stops() > 0) std::clearerr(to);
}

}  // namespace playend
