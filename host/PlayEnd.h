#pragma once
// How the player ends, in one place: the stops that come (Ctrl-C, SIGTERM and the other stop signals;
// once the session is over, a close request of the editor's window too), the end that a thread decides
// (its exit status, and the stops it answers for), and the rule that binds them: once the end is
// decided, a stop beyond the ones it answers for ends the process at once with the decided status,
// whatever line the end still has to say. A line of an end decided by such a stop (a stop that came
// after the one that ended the session) is said only as far as standard error takes it without
// waiting. The first stop ends the session the orderly way (the state saved, the client closed); it is
// the player's part to do that (PlayCommand.cpp). `render` and `editor --png` end by the same rule: their
// first stop decides an end by its signal, which removes the temporaries (OutputFile.h), and a stop
// beyond it ends them at once by that signal.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

class OutputFile;

namespace playend {

// The signals that stop the player.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2};

// The stop signals blocked on the calling thread for the scope: a thread started meanwhile keeps them
// blocked for good.
class StopSignalsBlocked {
public:
    StopSignalsBlocked();
    ~StopSignalsBlocked();
    StopSignalsBlocked(const StopSignalsBlocked&) = delete;
    StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

// [a signal handler, any thread] Counts a stop; `signal` (0 for a close request) is kept when it is the
// first one. Ends the process at once when the end is decided and this stop is beyond it; returns
// otherwise, with this stop's number (1 for the first). Async-signal-safe.
int takeStop(int signal);

// [any thread] The stops counted so far, and the signal of the first (0: none yet, or not a signal).
int stops();
int firstStop();

// The end by a stop's signal, for decide(): the process ends as that signal ends it when nothing
// handles it (a run that has no status of its own to end with when stopped: render, editor --png).
constexpr int bySignal(int signal) { return 256 + signal; }

// [any thread] Decides the end: the process ends with `status` (an exit status, or bySignal()), and
// the first `answered` stops are the ones the end answers for (a stop beyond them, counted before or
// after, ends the process at once). False when another thread decided it first (nothing changes then).
bool decide(int status, int answered);
// [any thread] Whether the end is decided.
bool decided();

// [any thread] Waits for the end another thread decided: a stop meanwhile may end it at once.
[[noreturn]] void await();

// [any thread, once the end is decided] Ends the process now, after one line on standard error ("zelvo-host:
// LINE"; none when `line` is empty), with the decided status: write(2) and _exit, nothing that runs at
// the exit (the JACK library's clean-up, the plug-in's destructors) and no stdio, whose lock a stuck
// thread may hold. The line waits on an output that cannot take it now only while no stop beyond the
// end's came.
[[noreturn]] void sayAndExit(const std::string& line);

// [any thread] Decides the end (answering for the stops counted so far) and ends as sayAndExit; when
// another thread decided it first, waits for that end instead.
[[noreturn]] void now(const std::string& line, int status);

// How long a save of the state that a stop beyond the session's end finds unfinished (a second Ctrl-C,
// or the first once the editor was closed or the server went) is given, from that stop or from the
// save's start where the stop came before it, to end: a slow disk's flush or a reader that reads slowly
// keeps the state, and only a save still unfinished then ends the player unsaved. One bound for a save
// to a file (SessionWatch) and to a reader (writeState).
constexpr int kSaveGraceSeconds = 2;

// [main thread] For its lifetime the stop signals are taken by two threads of its own, not by the
// calling thread (which blocks them, as every thread it starts meanwhile does), whatever that thread
// waits on: a file system that does not answer (a FUSE daemon halted, a network share gone) holds a
// call inside the kernel, where no handler runs on its thread, and a stop left for that thread waits
// as long (a second Ctrl-C too: the kernel keeps one of a kind pending). Each stop runs its signal's
// handler on one of the two; two, so that a handler that such a file system holds in turn (the
// removal of a temporary there, after the first stop decided the end) leaves the other free for a
// further stop, which the rule ends at once (takeStop). With `furtherStop`, the first stop that comes
// meanwhile is left to the calling thread, to take once back, and a stop beyond it ends the process at
// once with status 1 and the line `furtherStop` makes; without, the handlers decide the end.
class StopsTakenAside {
public:
    explicit StopsTakenAside(std::function<std::string()> furtherStop = {});
    ~StopsTakenAside();
    StopsTakenAside(const StopsTakenAside&) = delete;
    StopsTakenAside& operator=(const StopsTakenAside&) = delete;

    // Why the stops are not taken aside ("cannot start a thread: CAUSE"): the caller ends with it, as
    // it could not bound the stops. Empty when they are.
    const std::string& unstarted() const { return unstarted_; }

private:
    void take();

    StopSignalsBlocked blocked_;
    const std::function<std::string()> furtherStop_;
    const int stopsBefore_;
    int wake_ = -1;
    std::atomic<bool> finished_{false};
    std::thread takers_[2];
    std::string unstarted_;
};

// Whether writing `path` may wait on a reader for as long as it does not read: a pipe, a socket, a
// terminal or another device, not a file.
bool waitsOnReader(const std::string& path);

// A save of the state to an output that may wait on its reader: the eventfd a stop wakes, and the
// stops the session's end answered for.
struct ReaderWait {
    int wake;
    int stopsAtEnd;
};

// [main thread, the session over] Writes the state, `bytes`, to `file` (opened on an output that may
// wait on its reader), in pieces it takes without waiting, waiting for room together with the stops:
// a stop beyond the session's end (one that came before the save too) gives the save kSaveGraceSeconds
// from then; where the output still takes no more once they have passed, it ends the player, with
// status 1 and one line that says what went out: none of the state ("the state was not saved") or
// part of it ("N of M bytes went out; the state there is incomplete"). Once all of it is out the state is saved, and such a stop ends the
// player as any stop after the save does. False with "cannot write PATH: CAUSE" on failure.
bool writeState(OutputFile& file, const std::string& bytes, const ReaderWait& reader, std::string* error);

// [main thread] Writes a line of the player's report and flushes it. With `wake` (an eventfd a stop
// wakes, and the server's going, which `serverGone` tells; -1: none), a line said while playing: an
// output that cannot take it now is waited on together with the stops and the server, and either
// drops the line, since the session ends. A write that a stop broke off (the
// stop's handler ran on this thread) is no failure of the stream either: the line is dropped, and the
// stream stays good for the report that follows, which names the stop.
void writeReportLine(std::FILE* to, const std::string& text, int wake = -1, const std::atomic<bool>* serverGone = nullptr);

}  // namespace playend
