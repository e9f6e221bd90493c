#include "host/SessionWatch.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "host/PlayEnd.h"
#include "platform/aax/AaxEditor.h"

namespace {

constexpr int kCloseSeconds = 5;        // the client's and the editor's closes are waited for at most this long
constexpr int kRequestSeconds = 30;     // the client's open and each request of its start, at most this long
constexpr int kGiveUpSeconds = 3;       // a stop that finds the editor waiting on its X server, before its display goes
constexpr int kCloseLookMs = 50;        // how often a close request is looked for while nobody handles the editor's events

// The session watch's eventfd, and the one the main thread's own waits (a state's save, a line while
// playing) wait on together with their output, which the handler wakes them through (-1: none).
std::atomic<int> gWatchWake{-1};
std::atomic<int> gStopWake{-1};

}  // namespace

void wakeSessionWatch() {
    wakeEventFd(gWatchWake.load(std::memory_order_seq_cst));
    wakeEventFd(gStopWake.load(std::memory_order_seq_cst));
}

SessionWatch::SessionWatch(LiveShared& live, std::string nothing, std::string saveState)
    : live_(live), nothing_(std::move(nothing)), saveState_(std::move(saveState)) {
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    stopWake_ = wake_ < 0 ? -1 : ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopWake_ < 0) {
        unstarted_ = std::string("cannot make an eventfd: ") + std::strerror(errno);
        if (wake_ >= 0) ::close(wake_);
        wake_ = -1;
        return;
    }
    try {
        // The stop signals are the main thread's: they break its waits.
        const playend::StopSignalsBlocked blocked;
        thread_ = std::thread([this] { watch(); });
    } catch (const std::system_error& e) {
        unstarted_ = "cannot start a thread: " + e.code().message();
    } catch (const std::bad_alloc&) {
        unstarted_ = std::string("cannot start a thread: ") + std::strerror(ENOMEM);
    }
    if (!unstarted_.empty()) {
        ::close(wake_);
        ::close(stopWake_);
        wake_ = stopWake_ = -1;
        return;
    }
    gWatchWake.store(wake_, std::memory_order_seq_cst);
    gStopWake.store(stopWake_, std::memory_order_seq_cst);
    live_.wake.store(wake_, std::memory_order_release);
    live_.lineWake.store(stopWake_, std::memory_order_release);
}

SessionWatch::~SessionWatch() {
    {
        const auto lock = lockUnlessEnding();
        finished_ = true;
    }
    wake();
    if (thread_.joinable()) thread_.join();
    gWatchWake.store(-1, std::memory_order_seq_cst);
    gStopWake.store(-1, std::memory_order_seq_cst);
    live_.wake.store(-1, std::memory_order_release);
    live_.lineWake.store(-1, std::memory_order_release);
    if (wake_ >= 0) ::close(wake_);
    if (stopWake_ >= 0) ::close(stopWake_);
}

int SessionWatch::stopsAtEnd() {
    const auto lock = lockUnlessEnding();
    return stopsAtEnd_;
}

void SessionWatch::step(Step step, AaxEditor* editor, int status) {
    {
        auto lock = lockUnlessEnding();
        if (std::optional<End> end = stoppedBeforePlaying(step)) endUnlocked(lock, *end);
        step_ = step;
        editor_ = editor;
        status_ = status;
        deadline_.reset();
    }
    wake();
}

void SessionWatch::saving() {
    {
        const auto lock = lockUnlessEnding();
        step_ = Step::Saving;
        editor_ = nullptr;
        status_ = 1;
        deadline_.reset();
        save_ = Save::Writing;
        temporary_.clear();
        graceEnds_.reset();
    }
    wake();
}

void SessionWatch::savesToReader() {
    const auto lock = lockUnlessEnding();
    save_ = Save::ToReader;
}

void SessionWatch::savesThrough(const std::string& temporary) {
    const auto lock = lockUnlessEnding();
    temporary_ = temporary;
}

void SessionWatch::puttingInPlace() {
    const auto lock = lockUnlessEnding();
    save_ = Save::PuttingInPlace;
}

void SessionWatch::request(const std::string& what) {
    await(Awaited::Request, kRequestSeconds,
          "the JACK server did not answer the client's " + what + " within " + std::to_string(kRequestSeconds) + " s; " +
              nothing_);
}

void SessionWatch::closingEditor() {
    await(Awaited::EditorClose, kCloseSeconds,
          "the editor's window did not close within " + std::to_string(kCloseSeconds) +
              " s (its X server does not answer); leaving it to the X server");
}

void SessionWatch::closingClient() {
    await(Awaited::ClientClose, kCloseSeconds,
          "the JACK client did not close within " + std::to_string(kCloseSeconds) + " s; leaving it to the server");
}

void SessionWatch::outputWaits(bool waits) {
    {
        auto lock = lockUnlessEnding();
        outputWaits_ = waits;
        if (!waits && playend::stops() > stopsAtEnd_) endUnlocked(lock, End{"", status_, stopsAtEnd_});
    }
    wake();
}

void SessionWatch::answered() {
    const auto lock = lockUnlessEnding();
    deadline_.reset();
}

SessionWatch::GaveUp SessionWatch::ending() {
    const auto lock = lockUnlessEnding();
    step_ = Step::Quiet;
    // A window given up has no connection left to read a close request from.
    closable_ = gaveUp_ == GaveUp::No ? editor_ : nullptr;
    editor_ = nullptr;
    // The end answers for the stop that ended the session and no other: a second one that came
    // before this thread saw the first (within one turn of its loop) is a further stop.
    stopsAtEnd_ = std::min(playend::stops(), 1);
    return gaveUp_;
}

void SessionWatch::endIfStopped() {
    auto lock = lockUnlessEnding();
    if (std::optional<End> end = stoppedBeforePlaying(step_)) endUnlocked(lock, *end);
}

void SessionWatch::startFailed() {
    auto lock = lockUnlessEnding();
    if (std::optional<End> end = stoppedBeforePlaying(step_)) endUnlocked(lock, *end);
    step_ = Step::Quiet;
    deadline_.reset();
    stopsAtEnd_ = playend::stops();
}

void SessionWatch::await(Awaited what, int seconds, std::string line) {
    {
        const auto lock = lockUnlessEnding();
        if (what != Awaited::Request) step_ = Step::Closing;
        // The editor is the main thread's again: it closes it.
        if (what == Awaited::EditorClose) closable_ = nullptr;
        deadline_ = Deadline{Clock::now() + std::chrono::seconds(seconds), std::move(line), what};
    }
    wake();
}

std::unique_lock<std::mutex> SessionWatch::lockUnlessEnding() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (playend::decided()) {
        lock.unlock();
        playend::await();
    }
    return lock;
}

void SessionWatch::endUnlocked(std::unique_lock<std::mutex>& lock, const End& end) {
    const bool decided = playend::decide(end.status, end.answered);
    lock.unlock();
    if (!decided) playend::await();
    playend::sayAndExit(end.line);
}

std::optional<SessionWatch::End> SessionWatch::stoppedBeforePlaying(Step at) const {
    if (at != Step::Opening && at != Step::Starting && at != Step::Playing) return std::nullopt;
    if (const int signal = playend::firstStop())
        return End{std::string("stopped by ") + strsignal(signal) +
                       (at == Step::Opening ? " before a JACK client was open; " : " before playing; ") + nothing_,
                   1, 1};
    if (at != Step::Opening && serverGone())
        return End{"the JACK server shut down before playing; " + nothing_, 1, playend::stops()};
    return std::nullopt;
}

void SessionWatch::takeCloseRequest(Clock::time_point now, std::optional<Clock::time_point>& next) {
    if (!closable_) return;
    if (closable_->takeCloseRequest()) requestStop(0);
    const Clock::time_point at = now + std::chrono::milliseconds(kCloseLookMs);
    next = next ? std::min(*next, at) : at;
}

std::optional<SessionWatch::End> SessionWatch::act(Clock::time_point now, std::optional<Clock::time_point>& next) {
    next.reset();
    switch (step_) {
        case Step::Quiet:
            break;
        case Step::Opening:
        case Step::Starting:
            if (std::optional<End> end = stoppedBeforePlaying(step_)) return end;
            break;
        case Step::Playing: {
            const bool stopped = playend::firstStop() != 0;
            if (!stopped && !serverGone()) break;
            if (!ended_) {
                ended_ = true;
                endedAt_ = now;
                endedByStop_ = stopped;
            }
            // Under the lock the main thread cannot leave its loop and close the editor meanwhile.
            const Clock::time_point giveUpAt = endedAt_ + std::chrono::seconds(kGiveUpSeconds);
            if (editor_ && gaveUp_ == GaveUp::No) {
                if (now >= giveUpAt) {
                    gaveUp_ = endedByStop_ ? GaveUp::AfterStop : GaveUp::AfterServerShutdown;
                    editor_->giveUpDisplay();
                } else {
                    next = giveUpAt;
                }
            }
            const Clock::time_point endAt = giveUpAt + std::chrono::seconds(kCloseSeconds);
            if (now >= endAt) {
                const std::string what = endedByStop_ ? std::string("stopped by ") + strsignal(playend::firstStop())
                                                      : std::string("the JACK server shut down");
                return End{what + "; the player did not come back to end the session within " +
                               std::to_string(kGiveUpSeconds + kCloseSeconds) + " s" +
                               (saveState_.empty() ? "" : "; the state was not saved"),
                           1, endedByStop_ ? 1 : playend::stops()};
            }
            next = next ? std::min(*next, endAt) : endAt;
            break;
        }
        case Step::Saving:
            takeCloseRequest(now, next);
            // A save to a reader ends the player itself on a stop beyond the session's end: it knows
            // what went out. One to a file that such a stop finds unfinished is given up once the bound
            // has passed, its temporary named: this thread cannot remove it without waiting on the file
            // system that holds the save.
            if (save_ == Save::Writing && playend::stops() > stopsAtEnd_) {
                if (!graceEnds_) graceEnds_ = now + std::chrono::seconds(playend::kSaveGraceSeconds);
                if (now >= *graceEnds_)
                    return End{"a stop came while the state was saved to " + saveState_ + "; the state was not saved (the file is as it was" +
                                   (temporary_.empty() ? std::string() : "; the new state may be left in " + temporary_) + ")",
                               1, stopsAtEnd_};
                next = next ? std::min(*next, *graceEnds_) : *graceEnds_;
            }
            break;
        case Step::Reporting:
            if (outputWaits_) takeCloseRequest(now, next);
            if (outputWaits_ && playend::stops() > stopsAtEnd_) return End{"", status_, stopsAtEnd_};
            break;
        case Step::Closing:
            if (playend::stops() > stopsAtEnd_) return End{"", status_, stopsAtEnd_};
            break;
    }
    if (deadline_ && step_ != Step::Quiet) {
        if (deadline_->what == Awaited::ClientClose && serverGone()) return End{"", status_, playend::stops()};
        if (now >= deadline_->at) return End{deadline_->line, status_, playend::stops()};
        next = next ? std::min(*next, deadline_->at) : deadline_->at;
    }
    return std::nullopt;
}

void SessionWatch::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!finished_) {
        const Clock::time_point now = Clock::now();
        std::optional<Clock::time_point> next;
        if (std::optional<End> end = act(now, next)) endUnlocked(lock, *end);
        int timeoutMs = -1;
        if (next) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
            timeoutMs = int(std::clamp<decltype(left)>(left, 0, INT_MAX));
        }
        // While the state is saved the stops are this thread's, let in during its wait.
        sigset_t mask;
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        if (step_ == Step::Saving)
            for (int s : playend::kStopSignals) sigdelset(&mask, s);
        lock.unlock();
        const timespec timeout{timeoutMs / 1000, long(timeoutMs % 1000) * 1000000};
        pollfd woken{wake_, POLLIN, 0};
        ::ppoll(&woken, 1, timeoutMs < 0 ? nullptr : &timeout, &mask);
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained = ::read(wake_, &count, sizeof count);
        lock.lock();
    }
}
