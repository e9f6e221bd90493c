#pragma once
// The watch over a live session of `play`: a thread of its own that ends the player, as each step of
// the session allows, on what the main thread cannot see while it waits inside a call.
#include <chrono>
#include <climits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "host/LiveShared.h"

class AaxEditor;

// [a signal handler, any thread] The stop signals' handler (PlayCommand.cpp): counts the stop, ends
// the open editor's waits for the user, and wakes the watch and the main thread's own waits. 0 for a
// close request of the editor's window.
void requestStop(int signal);

// [a signal handler, any thread] Wakes the running session's watch, and the main thread's own wait on
// a stop (a state's save, a line while playing); nothing while no watch runs.
void wakeSessionWatch();

// The one watch over a session, from the first JACK call to the last. At the top of each step the
// main thread says which step it is in, and around each request to a server that may not answer, the
// request's deadline; a thread of the watch's own acts on what the main thread cannot see while it
// waits inside a call: a JACK server that stopped answering (halted, or too busy to run) holds every
// request of its clients, an open and a close too, and an X server that stands still holds the
// editor's open, its drawing and its close. A stop signal and the server's going are acted on
// whatever the main thread waits on, each as its step allows:
// - before playing (opening: the turn and the client's open; starting: the ports, the editor's open,
//   the activation, the connections) nothing was played: the player ends at once, with one line that
//   says what came. Each request to the server is given up after kRequestSeconds without an answer,
//   with one line.
// - playing, the main thread comes back from its loop to save the state. kGiveUpSeconds after a stop
//   or the server's going that did not bring it back, the editor's display is given up (drawing for
//   an X server that stopped reading fills the connection, and the flush waits for as long as the
//   server stands still); should even that not bring it back within kCloseSeconds, one line says so
//   and the player ends.
// - the session over, a stop that finds the state's save unfinished gives it a short bound to end
//   (a slow disk, a reader that reads slowly); a save to an output that waits for its reader (a pipe,
//   a terminal) still waiting then ends the player with one line, the state not saved; so does a save
//   to a file, where the main thread may wait inside the kernel for a file system that does not
//   answer (a FUSE daemon halted, a share gone): the stops are the watch's own then, taken on its
//   thread.
// - the state saved, a stop that finds the report waiting on an output nobody reads, or the editor
//   or the client closing, ends the player at once with the session's status and nothing more
//   written (one that comes while the report flows lets it end).
//   The editor's and the client's closes are given up after kCloseSeconds with one line (the X
//   server and the JACK server let go of a client whose process ended), the client's close also at
//   once when the server goes.
// The watch decides an end under its lock and says it after letting the lock go: a line that waits
// on a full standard error must leave the main thread free to take the stop that ends it at once.
// The signal handler and the server's shutdown notice wake the watch through an eventfd; the main
// thread wakes it at each step. Without a thread of its own (none could be made) the watch could
// bound nothing: the session does not start (unstarted()).
class SessionWatch {
public:
    enum class Step { Quiet, Opening, Starting, Playing, Saving, Reporting, Closing };
    enum class GaveUp { No, AfterStop, AfterServerShutdown };

    // `nothing` ends a line of a player that ends before playing; `saveState`: the file the state is
    // saved to, if any.
    SessionWatch(LiveShared& live, std::string nothing, std::string saveState);
    ~SessionWatch();
    SessionWatch(const SessionWatch&) = delete;
    SessionWatch& operator=(const SessionWatch&) = delete;

    // Why the watch has no thread ("cannot start a thread: CAUSE"); empty when it watches.
    const std::string& unstarted() const { return unstarted_; }
    // The eventfd a stop wakes, for a wait of the main thread's own (a state's save, a line while playing).
    int stopWake() const { return stopWake_; }
    // The stops the session's end answered for: one beyond them ends the player at once.
    int stopsAtEnd();

    // [main thread] At the top of a step, with nothing awaited yet. Before playing (opening, starting,
    // and the entry to playing), a stop or the server's going that came already ends the player here.
    // Playing: `editor`, when there is one, is given up as said. Reporting: `status` is the session's
    // exit status, with which a stop or a close given up ends the player.
    void step(Step step, AaxEditor* editor = nullptr, int status = 1);
    // [main thread, the session over] The state's save begins: the stops are this thread's until the
    // step after it (the main thread blocks them meanwhile). A stop beyond the session's end, come
    // before the save or while the state is written, gives the save playend::kSaveGraceSeconds from
    // then to end; one still unfinished then ends the player with status 1, the state not saved (a file
    // system that does not answer holds it for as long as it stands still). A stop that comes once the
    // complete file is being renamed over the old one lets the rename end: ended there, the player
    // could not say which of the two the file holds. A save to an output that waits on its reader
    // keeps the same bound, and says what went out, itself (savesToReader()).
    void saving();
    // [main thread] Saving: the save goes to an output that waits on its reader (playend::writeState).
    void savesToReader();
    // [main thread] Saving: the state goes to the hidden temporary `temporary` (a path) before it is
    // renamed over its file; a save the stops end names it, since it may be left behind.
    void savesThrough(const std::string& temporary);
    // [main thread] Saving: the state's file is complete, and is to be renamed over the old one. Returns
    // only where no stop ended the save before, so that a save said not to be made never is; a stop
    // from then on lets the rename end.
    void puttingInPlace();
    // [main thread] A request to the JACK server that `what` names ("open", "activation"): given up
    // after kRequestSeconds without an answer, with one line. Until answered().
    void request(const std::string& what);
    // [main thread] The step of the editor's or the client's close, on the way out of a session or of
    // a start that failed: given up after kCloseSeconds with the session's status, the client's also
    // at once when the server goes; a stop ends the player at once with that status.
    void closingEditor();
    void closingClient();
    // [main thread] Reporting: the main thread is to wait on an output that cannot take more now (a
    // full pipe nobody reads), or is back from it. A stop while it waits ends the player at once, with
    // the session's status and nothing more written; so does one that came meanwhile, once back.
    void outputWaits(bool waits);
    // [main thread] What was awaited came.
    void answered();
    // [main thread] The session left its loop: the editor is the main thread's alone again, and the
    // session is over (a stop after this one ends the player once the state is saved). Whether the
    // watch gave its display up, and after what.
    GaveUp ending();
    // [main thread] A call of the start failed. A stop or the server's going that came (a signal
    // breaks the library's wait for the server's answer) is what ends the player, said as such;
    // otherwise this returns, and the caller says the failure.
    void endIfStopped();
    // [main thread] The start fails: as endIfStopped, and then nothing is watched but the closes on
    // the way out, so that the failure's line is the only one.
    void startFailed();

private:
    using Clock = std::chrono::steady_clock;
    // What a deadline bounds: a request of the start, or a close on the way out (the client's one
    // also ends at once when the server goes: it can wait forever on a lock inside the library).
    enum class Awaited { Request, EditorClose, ClientClose };
    struct Deadline {
        Clock::time_point at;
        std::string line;
        Awaited what;
    };
    // An end the watch decided: its line (none when empty), its status, and the stops it answers for
    // (a stop beyond them ends the player at once, and one that came already does not wait for the
    // line): the first one where a stop ended the session or the player before playing, those the
    // session's end answered for where a stop after it decides the end, else all so far.
    struct End {
        std::string line;
        int status;
        int answered;
    };

    void await(Awaited what, int seconds, std::string line);

    void wake() const { wakeEventFd(wake_); }

    bool serverGone() const { return live_.shutDown.load(std::memory_order_acquire); }

    // [main thread] The watch's lock; should the watch have decided the end (its line may be waiting
    // on a full standard error), the main thread waits for it there instead, free to take a stop.
    std::unique_lock<std::mutex> lockUnlessEnding();

    // [`lock` held] Ends the player as `end` says: decided under the lock, said once it is let go.
    [[noreturn]] static void endUnlocked(std::unique_lock<std::mutex>& lock, const End& end);

    // [mutex_ held] Before playing (at the step `at`, or the entry to playing), a stop or the server's
    // going ends the player with its one line, said in the words of the step: once the client is
    // open, a stop is one before playing.
    std::optional<End> stoppedBeforePlaying(Step at) const;

    // [mutex_ held] While the main thread waits on an output after the session, the editor's window is
    // up but nobody handles its events: a close request the user makes there (the window manager's close
    // button) is a stop too, looked for every kCloseLookMs.
    void takeCloseRequest(Clock::time_point now, std::optional<Clock::time_point>& next);

    // [mutex_ held] Acts on what came by `now`: the end it decides, if any; else `next` is the moment
    // to look again, if any (else a wake-up).
    std::optional<End> act(Clock::time_point now, std::optional<Clock::time_point>& next);

    void watch();

    LiveShared& live_;
    const std::string nothing_;
    const std::string saveState_;
    std::string unstarted_;
    int wake_ = -1, stopWake_ = -1;
    std::mutex mutex_;
    Step step_ = Step::Quiet;
    std::optional<Deadline> deadline_;
    int status_ = 1;   // the exit status a stop or a close given up ends the player with
    AaxEditor* editor_ = nullptr;
    AaxEditor* closable_ = nullptr;   // the editor whose window is up while the main thread is out of it
    bool ended_ = false, endedByStop_ = false;
    Clock::time_point endedAt_{};
    GaveUp gaveUp_ = GaveUp::No;
    int stopsAtEnd_ = INT_MAX;
    // Saving: how far the save is, its temporary (empty: none named yet), and when the bound a stop gave
    // it ends.
    enum class Save { Writing, ToReader, PuttingInPlace };
    Save save_ = Save::Writing;
    std::string temporary_;
    std::optional<Clock::time_point> graceEnds_;
    bool outputWaits_ = false;
    bool finished_ = false;
    std::thread thread_;
};
