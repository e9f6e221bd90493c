#include "host/PlayCommand.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/thread.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "host/CommandLine.h"
#include "host/EditorCommand.h"
#include "host/HostSession.h"
#include "host/LivePlayer.h"
#include "host/OutputFile.h"
#include "host/ParameterWords.h"
#include "host/PluginLibrary.h"
#include "platform/aax/AaxEditor.h"

const char* const kPlayHelp =
    "usage: zelvo-host play [OPTIONS]\n"
    "Plays the plug-in live as a JACK client (jackd, or PipeWire's JACK): MIDI from the client's midi_in\n"
    "port, sound to its out_left and out_right ports, at the server's sample rate and period, with the\n"
    "editor open in a window (the on-screen keyboard of the preset browser, which LIB opens, plays too). A\n"
    "new period or sample rate of the server is followed. Ends when the editor is closed, on Ctrl-C or\n"
    "SIGTERM, when the server stops, or when the editor's X server goes away (a logout); the xruns the\n"
    "server reported are counted and printed then.\n"
    "  --state FILE       starts from a saved state (zelvo-host render --save-state or play --save-state)\n"
    "  --preset FILE      loads a preset file (.zvp2) as the preset browser loads it (after --state)\n"
    "  --set NAME=VALUE   sets a parameter before playing, after --state and --preset: one of the words\n"
    "                     the parameter shows ('zelvo-host params NAME' lists them), e.g. --set\n"
    "                     osc1_type=HardFM or --set poly=1 (one voice), else a normalised value from 0\n"
    "                     to 1; a switch takes on/off, yes/no or true/false too (--set arp_on=on);\n"
    "                     repeatable\n"
    "  --save-state FILE  saves the state when playing ends (also on Ctrl-C and SIGTERM); the file is\n"
    "                     replaced only once the new state is complete, and may be the --state file\n"
    "                     (not there yet, the session starts from the default sound)\n"
    "  --connect          connects the outputs to the first two playback ports and every MIDI source to\n"
    "                     the MIDI input\n"
    "  --no-editor        plays without a window\n"
    "  --tempo BPM        the tempo the plug-in's synced parts follow (default 120)\n"
    "With no JACK server running it says so and ends with exit status 1.\n";

namespace {

constexpr int kIdleMs = 20;   // the host's idle and GUI timer period
constexpr uint32_t kMaxEvents = 2048;   // MIDI events taken from the port per period
constexpr int kCloseSeconds = 5;        // the client's and the editor's closes are waited for at most this long
constexpr int kRequestSeconds = 30;     // the client's open and each request of its start, at most this long
constexpr int kGiveUpSeconds = 3;       // a stop that finds the editor waiting on its X server, before its display goes

int fail(const std::string& message) {
    std::fprintf(stderr, "zelvo-host: %s\n", message.c_str());
    return 1;
}

struct PlayOptions {
    std::string state, saveState, preset;
    std::vector<std::pair<std::string, std::string>> sets;
    bool connect = false, editor = true;
    double tempo = 120;
};

bool parse(int argc, char** argv, int i, PlayOptions& o, std::string* error) {
    const OptionValues values(argc, argv);
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--state") { if (!values.fileName(i, o.state, error)) return false; }
        else if (a == "--save-state") { if (!values.fileName(i, o.saveState, error)) return false; }
        else if (a == "--preset") { if (!values.fileName(i, o.preset, error)) return false; }
        else if (a == "--connect") o.connect = true;
        else if (a == "--no-editor") o.editor = false;
        else if (a == "--tempo") { if (!values.number(i, 1, 999, nullptr, o.tempo, error)) return false; }
        else if (a == "--set") {
            std::string s;
            if (!values.text(i, s, error)) return false;
            const size_t eq = s.find('=');
            if (eq == std::string::npos || eq == 0 || eq + 1 == s.size())
                return *error = "--set " + s + ": expected NAME=VALUE", false;
            o.sets.emplace_back(s.substr(0, eq), s.substr(eq + 1));
        } else {
            return *error = unknownOption(a), false;
        }
    }
    return true;
}

// Signals end the session the orderly way (state saved, client closed) instead of killing it. An atomic,
// not a volatile sig_atomic_t: the handler runs on whichever thread takes the signal, and the session's
// watch reads it on a thread of its own.
std::atomic<int> gStopSignal{0};

// The open editor, whose waits for the user the stop ends: while a pop-up menu or a chooser is open
// the main thread is inside the editor and would not come back to see gStopSignal. The handler may
// run on any thread, so the editor is destroyed only after forgetEditor() has seen no handler using
// it (either the handler finds the pointer cleared, or forgetEditor finds the handler counted).
std::atomic<AaxEditor*> gEditor{nullptr};
std::atomic<int> gEditorUsers{0};
static_assert(std::atomic<AaxEditor*>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void requestStop(int signal) {
    gStopSignal = signal;
    gEditorUsers.fetch_add(1, std::memory_order_seq_cst);
    if (AaxEditor* editor = gEditor.load(std::memory_order_seq_cst)) editor->endUserWaits();
    gEditorUsers.fetch_sub(1, std::memory_order_release);
}

// [main thread] After this no handler touches the editor.
void forgetEditor() {
    gEditor.store(nullptr, std::memory_order_seq_cst);
    while (gEditorUsers.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2};

// The stop signals blocked on the calling thread for the scope: a thread started meanwhile keeps them
// blocked for good.
class StopSignalsBlocked {
public:
    StopSignalsBlocked() {
        sigset_t stops;
        sigemptyset(&stops);
        for (int s : kStopSignals) sigaddset(&stops, s);
        pthread_sigmask(SIG_BLOCK, &stops, &previous_);
    }
    ~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    StopSignalsBlocked(const StopSignalsBlocked&) = delete;
    StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

// [any thread] The JACK library's threads (its notification, process and message threads) start with
// the stop signals blocked. A signal sent to the process is taken by any thread that does not block
// it (another one than the main thread when the main thread has one pending already, as when a second
// signal follows the first): taken by the library's notification thread, it breaks the thread's read
// of its server socket, which the library takes for the server going away. The session then said the
// server had shut down, and left its client open, with the server still running it, as the program
// ended. The main thread takes them all instead.
// A thread the library could not start (the user's limit of threads) fails its open or activation,
// which it says only as a status: the error is kept here, and said instead.
std::atomic<int> gJackThreadError{0};

int createJackThread(pthread_t* thread, const pthread_attr_t* attributes, void* (*function)(void*), void* arg) {
    const StopSignalsBlocked blocked;
    const int result = pthread_create(thread, attributes, function, arg);
    if (result != 0) gJackThreadError.store(result);
    return result;
}

// "the JACK client cannot start a thread: CAUSE" when one could not be started since the last call;
// empty otherwise.
std::string takeJackThreadFailure() {
    const int error = gJackThreadError.exchange(0);
    return error ? std::string("the JACK client cannot start a thread: ") + std::strerror(error) : std::string();
}

void installStopHandlers() {
    jack_set_thread_creator(createJackThread);
    struct sigaction action{};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (int s : kStopSignals) {
        struct sigaction current{};
        if (s != SIGINT && s != SIGTERM && sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
    // A closed terminal or pipe on stdout must not end the session before the state is saved.
    signal(SIGPIPE, SIG_IGN);
}

void quiet(const char*) {}

// Everything the server's threads touch.
struct Live {
    jack_client_t* client = nullptr;
    jack_port_t* outLeft = nullptr;
    jack_port_t* outRight = nullptr;
    jack_port_t* midiIn = nullptr;
    HostSession* session = nullptr;
    std::unique_ptr<LivePlayer> player;
    std::array<LiveMidiEvent, kMaxEvents> events{};
    std::atomic<uint64_t> xruns{0}, droppedEvents{0};
    std::atomic<uint32_t> period{0}, rate{0};
    std::atomic<uint32_t> periodChanges{0}, rateChanges{0};
    std::atomic<bool> shutDown{false};
    // The server's threads use the session only while they hold the gate; once `closed` is set the
    // main thread waits for `users` to reach zero and has the session to itself. A server that dies
    // stops calling us at some moment of its own, so deactivating is not enough to know that.
    std::atomic<bool> closed{false};
    std::atomic<int> users{0};
};

// [audio thread, notification thread] Holds the session for the scope, or finds the gate closed.
// Both sides use sequentially consistent operations, so either the server thread sees `closed` or
// the main thread sees it in `users`.
class SessionUse {
public:
    explicit SessionUse(Live& live) : live_(live) {
        live_.users.fetch_add(1, std::memory_order_seq_cst);
        open_ = !live_.closed.load(std::memory_order_seq_cst);
    }
    ~SessionUse() { live_.users.fetch_sub(1, std::memory_order_release); }
    bool open() const { return open_; }
    SessionUse(const SessionUse&) = delete;
    SessionUse& operator=(const SessionUse&) = delete;

private:
    Live& live_;
    bool open_ = false;
};

// [main thread] After this the server's threads never touch the session again. A period renders
// one block, so this takes at most that long; the bound only keeps a wedged server thread from
// holding the exit (and the saving of the state) forever.
bool closeSession(Live& live) {
    live.closed.store(true, std::memory_order_seq_cst);
    for (int waited = 0; live.users.load(std::memory_order_seq_cst) != 0; ++waited) {
        if (waited == 5000) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// [audio thread] One period: the port buffers and events to the player. Nothing here allocates,
// locks or makes a system call; the server's MIDI and port calls read the period's own buffers.
int processPeriod(jack_nframes_t frames, void* arg) {
    Live& live = *static_cast<Live*>(arg);
    auto* left = static_cast<float*>(jack_port_get_buffer(live.outLeft, frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(live.outRight, frames));
    const SessionUse use(live);
    if (!use.open()) {
        std::memset(left, 0, sizeof(float) * frames);
        std::memset(right, 0, sizeof(float) * frames);
        return 0;
    }
    void* midi = jack_port_get_buffer(live.midiIn, frames);
    const uint32_t count = midi ? jack_midi_get_event_count(midi) : 0;
    uint32_t used = 0;
    for (uint32_t k = 0; k < count; ++k) {
        jack_midi_event_t e;
        if (jack_midi_event_get(&e, midi, k) != 0) continue;
        if (used == kMaxEvents) {
            live.droppedEvents.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        live.events[used++] = LiveMidiEvent{e.time, uint32_t(e.size), e.buffer};
    }
    live.player->process(live.events.data(), used, left, right, frames);
    return 0;
}

int onXrun(void* arg) {
    static_cast<Live*>(arg)->xruns.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// The plug-in takes any block size, so a new period needs nothing but noting.
int onPeriod(jack_nframes_t frames, void* arg) {
    Live& live = *static_cast<Live*>(arg);
    if (live.period.exchange(frames, std::memory_order_relaxed) != frames) live.periodChanges.fetch_add(1);
    return 0;
}

// The plug-in reads the host's rate at every block and prepares itself again when it changed.
int onRate(jack_nframes_t rate, void* arg) {
    Live& live = *static_cast<Live*>(arg);
    if (live.rate.exchange(rate, std::memory_order_relaxed) != rate) {
        live.rateChanges.fetch_add(1);
        const SessionUse use(live);
        if (use.open() && live.session) live.session->setSampleRate(float(rate));
    }
    return 0;
}

void onShutdown(jack_status_t, const char*, void* arg) {
    static_cast<Live*>(arg)->shutDown.store(true, std::memory_order_release);
}

// [any thread] Ends the process now, after one line on stderr (none when `line` is empty): nothing
// that would run at the exit (the JACK library's own clean-up, the plug-in's destructors) may wait on
// what a call left stuck holds. The first thread to get here is the only one that speaks; another
// one waits here for the end.
[[noreturn]] void endNow(const std::string& line, int status) {
    static std::mutex ending;
    ending.lock();
    if (!line.empty()) std::fprintf(stderr, "zelvo-host: %s\n", line.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

// The one watch over a session, from the first JACK call to the last. The main thread says which
// phase it enters; a thread of the watch's own acts on what the main thread cannot see while it waits
// inside a call: a JACK server that stopped answering (halted, or too busy to run) holds every request
// of its clients, an open and a close too, and an X server that stands still holds the editor's open,
// its drawing and its close. A stop signal and the server's going are acted on whatever the main
// thread waits on, each as its phase allows:
// - before playing (the turn and the client's open, the ports, the editor's open, the activation, the
//   connections) nothing was played: the player ends at once, with one line that says what came. A
//   request to the server is given up after kRequestSeconds without an answer, with one line.
// - playing, the main thread comes back from its loop to save the state. kGiveUpSeconds after a stop
//   or the server's going that did not bring it back, the editor's display is given up (drawing for
//   an X server that stopped reading fills the connection, and the flush waits for as long as the
//   server stands still); should even that not bring it back within kCloseSeconds, one line says so
//   and the player ends.
// - the state saved and the session reported, the editor's and the client's closes are given up
//   after kCloseSeconds with one line (the X server and the JACK server let go of a client whose
//   process ended), the client's close also at once when the server goes.
// The signal handler cannot wake a thread: the stop is looked for in short steps. Without a thread of
// its own (none could be made) the watch bounds nothing, and the player waits as it would without it.
class SessionWatch {
public:
    enum class GaveUp { No, AfterStop, AfterServerShutdown };

    // `nothing` ends a line of a player that ends before playing; `saving`: a state is to be saved.
    SessionWatch(const std::atomic<bool>& serverGone, std::string nothing, bool saving)
        : serverGone_(serverGone), nothing_(std::move(nothing)), saving_(saving) {
        try {
            // The stop signals are the main thread's: they break its waits.
            const StopSignalsBlocked blocked;
            thread_ = std::thread([this] { watch(); });
        } catch (const std::system_error&) {
        }
    }
    ~SessionWatch() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    SessionWatch(const SessionWatch&) = delete;
    SessionWatch& operator=(const SessionWatch&) = delete;

    // [main thread] Waiting for the turn to open, or between tries (request null), or opening the
    // client (request "open"). A stop that came already ends the player here.
    void opening(const char* request) { enter(Phase::Opening, request, 1); }
    // [main thread] A step of the start with the client open: a request to the server that `request`
    // names ("activation"), or work of the player's own (null: the plug-in's start, the editor's open).
    // A stop or the server's going that came already ends the player here.
    void starting(const char* request) { enter(Phase::Starting, request, 1); }
    // [main thread] The session plays from here on; `editor`, when there is one, is given up as said.
    // A stop or the server's going that came already ends the player here, before it says it plays.
    void playing(AaxEditor* editor) { enter(Phase::Playing, nullptr, 1, editor); }
    // [main thread] The session left its loop: the editor is the main thread's alone again. Whether
    // the watch gave its display up, and after what.
    GaveUp ending() {
        const std::lock_guard<std::mutex> lock(mutex_);
        phase_ = Phase::Quiet;
        editor_ = nullptr;
        return gaveUp_;
    }
    // [main thread] Closing the editor or the client; given up with `status` as said.
    void closingEditor(int status) { enter(Phase::ClosingEditor, nullptr, status); }
    void closingClient(int status) { enter(Phase::ClosingClient, nullptr, status); }
    // [main thread] Nothing to watch until the next phase.
    void quiet() { enter(Phase::Quiet, nullptr, 0); }
    // [main thread] A call of the start failed. A stop or the server's going that came (a signal
    // breaks the library's wait for the server's answer) is what ends the player, said as such;
    // otherwise this returns, and the caller says the failure.
    void endIfStopped() {
        const std::lock_guard<std::mutex> lock(mutex_);
        endBeforePlayingIfStopped();
    }
    // [main thread] The start fails: as endIfStopped, and then nothing is watched but the closes on
    // the way out, so that the failure's line is the only one.
    void startFailed() {
        const std::lock_guard<std::mutex> lock(mutex_);
        endBeforePlayingIfStopped();
        phase_ = Phase::Quiet;
    }

private:
    enum class Phase { Quiet, Opening, Starting, Playing, ClosingEditor, ClosingClient };

    void enter(Phase phase, const char* request, int status, AaxEditor* editor = nullptr) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (phase == Phase::Opening || phase == Phase::Starting || phase == Phase::Playing) {
            // Said in the words of the step it comes before: once the client is open, a stop is one
            // before playing.
            phase_ = phase == Phase::Opening ? Phase::Opening : Phase::Starting;
            endBeforePlayingIfStopped();
        }
        phase_ = phase;
        request_ = request;
        status_ = status;
        editor_ = editor;
        since_ = std::chrono::steady_clock::now();
    }

    // [mutex_ held] Before playing, a stop or the server's going ends the player with its one line.
    void endBeforePlayingIfStopped() {
        if (phase_ != Phase::Opening && phase_ != Phase::Starting) return;
        if (gStopSignal)
            endNow(std::string("stopped by ") + strsignal(gStopSignal) +
                       (phase_ == Phase::Opening ? " before a JACK client was open; " : " before playing; ") + nothing_,
                   1);
        if (phase_ == Phase::Starting && serverGone_.load(std::memory_order_acquire))
            endNow("the JACK server shut down before playing; " + nothing_, 1);
    }

    void watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!finished_) {
            changed_.wait_for(lock, std::chrono::milliseconds(10));
            if (finished_) return;
            const auto now = std::chrono::steady_clock::now();
            const auto after = [&](int seconds, std::chrono::steady_clock::time_point from) {
                return now - from >= std::chrono::seconds(seconds);
            };
            switch (phase_) {
                case Phase::Quiet:
                    break;
                case Phase::Opening:
                case Phase::Starting:
                    endBeforePlayingIfStopped();
                    if (request_ && after(kRequestSeconds, since_))
                        endNow(std::string("the JACK server did not answer the client's ") + request_ + " within " +
                                   std::to_string(kRequestSeconds) + " s; " + nothing_,
                               1);
                    break;
                case Phase::Playing: {
                    const bool stopped = gStopSignal != 0;
                    if (!stopped && !serverGone_.load(std::memory_order_acquire)) break;
                    if (!ended_) {
                        ended_ = true;
                        endedAt_ = now;
                        endedByStop_ = stopped;
                    }
                    // Under the lock the main thread cannot leave its loop and close the editor meanwhile.
                    if (editor_ && gaveUp_ == GaveUp::No && after(kGiveUpSeconds, endedAt_)) {
                        gaveUp_ = endedByStop_ ? GaveUp::AfterStop : GaveUp::AfterServerShutdown;
                        editor_->giveUpDisplay();
                    }
                    if (after(kGiveUpSeconds + kCloseSeconds, endedAt_)) {
                        const std::string what = endedByStop_ ? std::string("stopped by ") + strsignal(gStopSignal)
                                                              : std::string("the JACK server shut down");
                        endNow(what + "; the player did not come back to end the session within " +
                                   std::to_string(kGiveUpSeconds + kCloseSeconds) + " s" + (saving_ ? "; the state was not saved" : ""),
                               1);
                    }
                    break;
                }
                case Phase::ClosingEditor:
                    if (after(kCloseSeconds, since_))
                        endNow("the editor's window did not close within " + std::to_string(kCloseSeconds) +
                                   " s (its X server does not answer); leaving it to the X server",
                               status_);
                    break;
                case Phase::ClosingClient:
                    // Closing a client of a server that went can wait forever on a lock inside the
                    // library, and there is nothing left to close.
                    if (serverGone_.load(std::memory_order_acquire)) endNow("", status_);
                    if (after(kCloseSeconds, since_))
                        endNow("the JACK client did not close within " + std::to_string(kCloseSeconds) +
                                   " s; leaving it to the server",
                               status_);
                    break;
            }
        }
    }

    const std::atomic<bool>& serverGone_;
    const std::string nothing_;
    const bool saving_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Phase phase_ = Phase::Quiet;
    const char* request_ = nullptr;
    int status_ = 0;
    std::chrono::steady_clock::time_point since_{};
    AaxEditor* editor_ = nullptr;
    bool ended_ = false, endedByStop_ = false;
    std::chrono::steady_clock::time_point endedAt_{};
    GaveUp gaveUp_ = GaveUp::No;
    bool finished_ = false;
    std::thread thread_;
};

// jack_connect's answer: a connection that is there already (made by a patchbay, a session manager or
// another player's --connect meanwhile) is what was asked for.
bool connected(int answer) { return answer == 0 || answer == EEXIST; }

// --connect: the first two playback ports, and every MIDI source but our own ports. A connection
// that a stop broke off is not a failure of its own: the stop ends the player.
void connectPorts(Live& live, SessionWatch& watch) {
    if (const char** playback = jack_get_ports(live.client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)) {
        jack_port_t* ours[2] = {live.outLeft, live.outRight};
        for (int c = 0; c < 2 && playback[c]; ++c)
            if (!connected(jack_connect(live.client, jack_port_name(ours[c]), playback[c]))) {
                watch.endIfStopped();
                std::fprintf(stderr, "zelvo-host: cannot connect %s to %s\n", jack_port_name(ours[c]), playback[c]);
            }
        jack_free(playback);
    }
    if (const char** sources = jack_get_ports(live.client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput)) {
        for (int k = 0; sources[k]; ++k) {
            jack_port_t* port = jack_port_by_name(live.client, sources[k]);
            if (port && jack_port_is_mine(live.client, port)) continue;
            if (!connected(jack_connect(live.client, sources[k], jack_port_name(live.midiIn)))) {
                watch.endIfStopped();
                std::fprintf(stderr, "zelvo-host: cannot connect %s to %s\n", sources[k], jack_port_name(live.midiIn));
            }
        }
        jack_free(sources);
    }
}

// --state, --preset and --set, in that order, before the first period.
bool applyStartSettings(HostSession& session, const PlayOptions& o, std::string* error) {
    if (!o.state.empty() && !session.loadStateFile(o.state, error)) return false;
    if (!o.preset.empty() && !session.loadPresetFile(o.preset, error)) return false;
    for (const auto& [id, text] : o.sets) {
        const AaxHostParameter* p = findParameter(*session.plugin(), id);
        if (!p) return *error = "--set: the plug-in has no parameter " + id + " ('zelvo-host params' lists them)", false;
        double v = 0;
        if (!parameterValueFromText(*p, text, v, error)) return *error = "--set " + id + "=" + text + ": " + *error, false;
        if (session.setParameter(id, v) != kAaxOk) return *error = "--set: the plug-in refused " + id, false;
    }
    return true;
}

bool saveState(HostSession& session, const std::string& path, std::string* error) {
    std::string bytes;
    if (!session.saveState(bytes, error)) return false;
    OutputFile file;
    return file.open(path, error) && file.write(bytes.data(), bytes.size(), error) && file.commit(error);
}

}  // namespace

namespace {

// JACK's library has a new client's server reach it through a socket at a path made of the client's
// name and the user alone (in /dev/shm), whatever the server. Two players of one user that open at
// the same moment, on one server or on two, make the same path: the second takes it from the first,
// whose server then talks to the wrong process, and the first player is left deaf to its server for
// the whole session (no xruns, no new period, no other client to pass its sound to, no shutdown).
// The players' opens take turns through a lock of the user's, in $XDG_RUNTIME_DIR where it is set,
// else beside those sockets. A lock that cannot be used, or another player stuck in its open for
// long, is said, and the open goes ahead without its turn.
class ClientOpenTurn {
public:
    enum class Outcome { Taken, WentAhead, Stopped };

    // Opens the lock's file; one line on stderr when it cannot be used.
    ClientOpenTurn() {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        path_ = runtime && runtime[0] == '/' ? std::string(runtime) + "/zelvo-host-jack-open"
                                             : "/dev/shm/zelvo-host-jack-open-" + std::to_string(::getuid());
        // Not following a link, and not waiting on a named pipe: what is there is looked at first.
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        std::string why;
        struct stat info{};
        if (fd_ < 0 && errno == ELOOP)
            why = "is a symbolic link";
        else if (fd_ < 0 && errno == EISDIR)
            why = "is a folder";
        else if (fd_ < 0)
            why = std::string("cannot be opened: ") + std::strerror(errno);
        else if (::fstat(fd_, &info) != 0)
            why = std::string("cannot be read: ") + std::strerror(errno);
        else if (S_ISFIFO(info.st_mode))
            why = "is a named pipe";
        else if (!S_ISREG(info.st_mode))
            why = "is not a regular file";
        else if (info.st_uid != ::getuid())
            why = "belongs to another user (uid " + std::to_string(info.st_uid) + ")";
        if (why.empty()) return;
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        std::fprintf(stderr, "zelvo-host: the lock %s %s; opening the JACK client without waiting for other players\n",
                     path_.c_str(), why.c_str());
    }
    ~ClientOpenTurn() {
        if (fd_ >= 0) ::close(fd_);
    }
    ClientOpenTurn(const ClientOpenTurn&) = delete;
    ClientOpenTurn& operator=(const ClientOpenTurn&) = delete;

    // [main thread] Waits for the turn. After a second it says what it waits for; a stop signal ends
    // the wait at once; after kTurnSeconds it says so and goes ahead.
    Outcome take() {
        if (fd_ < 0) return Outcome::WentAhead;
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            // Looked for before every try: a stop that comes as the holder lets go must not be
            // passed over for the turn it frees.
            if (gStopSignal) return Outcome::Stopped;
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return Outcome::Taken;
            if (errno != EWOULDBLOCK && errno != EINTR) {
                std::fprintf(stderr, "zelvo-host: cannot lock %s: %s; opening the JACK client without waiting for other players\n",
                             path_.c_str(), std::strerror(errno));
                ::close(fd_);
                fd_ = -1;
                return Outcome::WentAhead;
            }
            const auto waited = std::chrono::steady_clock::now() - start;
            if (!saidWaiting_ && waited >= std::chrono::seconds(1)) {
                saidWaiting_ = true;
                std::fprintf(stderr, "zelvo-host: waiting for another player to open its JACK client (it holds %s); Ctrl-C stops\n",
                             path_.c_str());
            }
            if (waited >= std::chrono::seconds(kTurnSeconds)) {
                std::fprintf(stderr, "zelvo-host: %s was held for %d s; opening the JACK client without waiting more\n",
                             path_.c_str(), kTurnSeconds);
                // The tries that follow do not wait again.
                ::close(fd_);
                fd_ = -1;
                return Outcome::WentAhead;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // [main thread] Ends a turn taken.
    void release() {
        if (fd_ >= 0) ::flock(fd_, LOCK_UN);
    }

private:
    static constexpr int kTurnSeconds = 30;
    std::string path_;
    int fd_ = -1;
    bool saidWaiting_ = false;
};

}  // namespace

// [main thread] Deactivates and closes the client, within the watch's bound (`status` is the exit
// status if it is given up). JACK's library cancels its notification thread wherever it is when a
// client closes; caught while it takes note of another client coming or going (as when players of
// one server end together), it leaves a lock of the library held, and the close waits for it
// forever. A server that stopped answering (halted, or too busy to run) holds the close as long. The
// server lets go of a client whose process ended, so nothing is lost by not waiting.
static void closeClient(SessionWatch& watch, jack_client_t* client, int status) {
    watch.closingClient(status);
    jack_deactivate(client);
    jack_client_close(client);
    watch.quiet();
}

// [main thread] Closes the editor on this thread, its GUI thread, within the watch's bound (`status`
// is the exit status if it is given up). A server of its window that stopped answering (halted, or
// too busy to run) holds the close of the window's connection for as long. The state is saved and the
// session reported before, so nothing is lost by not waiting; the X server lets go of a client whose
// process ended.
static void closeEditor(SessionWatch& watch, std::unique_ptr<AaxEditor>& editor, int status) {
    watch.closingEditor(status);
    editor->closeView();
    editor.reset();
    watch.quiet();
}

// A busy server (a loaded machine, a client slow to answer the server's notice of a new client) can
// fail an open that succeeds a moment later; a missing server fails every time, so a few tries only
// delay that message by about a second. A stop signal is looked for before every try of the turn and
// right before each open (a stop that comes as the turn is freed must not be passed over for the open
// it allows), and the watch ends the player on one meanwhile.
static jack_client_t* openClient(SessionWatch& watch, jack_status_t* status) {
    ClientOpenTurn turn;
    for (int attempt = 0;; ++attempt) {
        watch.opening(nullptr);
        const ClientOpenTurn::Outcome outcome = turn.take();
        if (outcome == ClientOpenTurn::Outcome::Stopped) watch.endIfStopped();
        watch.opening("open");
        jack_client_t* c = jack_client_open("zelvo", JackNoStartServer, status);
        watch.quiet();
        if (outcome == ClientOpenTurn::Outcome::Taken) turn.release();
        if (c) return c;
        if (attempt == 3) return nullptr;
        for (int waited = 0; waited < 30 && !gStopSignal; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int commandPlay(PluginLibrary& lib, int argc, char** argv, int i) {
    installStopHandlers();
    PlayOptions o;
    std::string error;
    if (!parse(argc, argv, i, o, &error)) return failCommandLine(error);
    // --state may name the --save-state file: it is read whole before playing and replaced whole
    // at the end, so one file keeps the sound from session to session.
    if (sameRegularFile(o.saveState, o.preset))
        return fail("--save-state " + o.saveState + " is the same file as --preset " + o.preset + "; refusing to overwrite it");
    if (sameRegularFile(o.saveState, lib.path()))
        return fail("--save-state " + o.saveState + " is the plug-in library " + lib.path() + "; refusing to overwrite it");
    // A state saved to standard output is all that stream holds: the session's report goes to stderr.
    std::FILE* const report = !o.saveState.empty() && isStandardOutput(o.saveState) ? stderr : stdout;
    if (!o.saveState.empty()) {
        // A target that cannot be written is found now, not after the session.
        OutputFile probe;
        if (!probe.open(o.saveState, &error)) return fail(error);
    }
    // The first session of one file kept from session to session has nothing to start from yet: it
    // starts from the default sound, and the file is made when it ends.
    // The two names are compared as files, not as texts: "./my.state" and "my.state" are one file.
    struct stat info{};
    if (!o.state.empty() && sameFile(o.state, o.saveState) && ::lstat(o.state.c_str(), &info) != 0 && errno == ENOENT) {
        std::fprintf(stderr, "zelvo-host: %s does not exist yet; starting from the default sound, saved there at the end\n",
                     o.state.c_str());
        o.state.clear();
    }

    // libjack's own messages would bury the one line that matters here.
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    Live live;
    // From the first JACK call to the last. Declared after `live`, whose shutdown flag it reads, and
    // before everything it watches the closes of.
    SessionWatch watch(live.shutDown, o.saveState.empty() ? "nothing was played" : "nothing was played or saved",
                       !o.saveState.empty());
    jack_status_t status{};
    live.client = openClient(watch, &status);
    if (const std::string noThread = takeJackThreadFailure(); !live.client && !noThread.empty()) return fail(noThread);
    if (!live.client && (status & JackServerFailed))
        return fail("no JACK server is running; start one (e.g. 'jackd -d alsa -X seq', or PipeWire's JACK "
                    "with pipewire-jack) and try again");
    if (!live.client) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", unsigned(status));
        return fail(std::string("the JACK server refused a new client (status ") + hex + "); try again");
    }
    // Until playing, a stop or the server's going ends the player at once: nothing was played.
    watch.starting(nullptr);
    const auto failStart = [&watch](const std::string& message) {
        watch.startFailed();
        return fail(message);
    };
    jack_on_info_shutdown(live.client, onShutdown, &live);
    // A failure before the session ends closes the client on the way out, within the watch's bound.
    struct ClientCloser {
        SessionWatch& watch;
        jack_client_t* c;
        ~ClientCloser() {
            if (c) closeClient(watch, c, 1);
        }
    } closer{watch, live.client};
    const uint32_t rate = jack_get_sample_rate(live.client);
    live.rate = rate;
    live.period = jack_get_buffer_size(live.client);

    const AAX_IEffectDescriptor& effect = *lib.collection()->effect(0);
    const AaxInstrumentSetup* variant = nullptr;
    for (const auto& v : effect.variants())
        if (v.inputStem == kAaxStemStereo) variant = &v;
    if (!variant) return failStart("the plug-in has no stereo variant");
    HostSession session(effect, *variant, float(rate));
    if (!session.create(&error)) return failStart(error);
    if (!applyStartSettings(session, o, &error)) return failStart(error);
    live.session = &session;
    live.player = std::make_unique<LivePlayer>(session, o.tempo);
    // A failure from here on returns with the session going before the client is closed, and the
    // server's threads may be calling us already: an activation the server refused (or that a signal
    // broke off) has started the client's process thread all the same, and the server may still run
    // it. The gate closes first, so that no server thread is inside the plug-in as it goes.
    struct GateCloser {
        Live& live;
        ~GateCloser() {
            if (live.closed.load() || closeSession(live)) return;
            endNow("the server's thread did not let go of the plug-in; leaving without closing it", 1);
        }
    } gateCloser{live};

    // A request that failed because a stop broke off the library's wait for the answer is the stop's.
    watch.starting("port registration");
    live.outLeft = jack_port_register(live.client, "out_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    live.outRight = jack_port_register(live.client, "out_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    live.midiIn = jack_port_register(live.client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!live.outLeft || !live.outRight || !live.midiIn) return failStart("the JACK server refused the client's ports");
    jack_set_process_callback(live.client, processPeriod, &live);
    jack_set_xrun_callback(live.client, onXrun, &live);
    jack_set_buffer_size_callback(live.client, onPeriod, &live);
    jack_set_sample_rate_callback(live.client, onRate, &live);

    std::unique_ptr<AaxEditor> editor;
    // A failure before the session ends closes the editor on the way out, within the watch's bound.
    struct EditorCloser {
        SessionWatch& watch;
        std::unique_ptr<AaxEditor>& e;
        ~EditorCloser() {
            if (e) closeEditor(watch, e, 1);
        }
    } editorCloser{watch, editor};
    if (o.editor) {
        // The editor's open waits on its X server, which may stand still: for as long, only a stop or
        // the server's going ends the wait.
        watch.starting(nullptr);
        AaxCreateProc createGui = effect.findProc(kAaxProcCreateEditor);
        if (createGui) editor.reset(static_cast<AaxEditor*>(createGui()));
        if (!editor) return failStart("the plug-in has no editor; play with --no-editor");
        editor->attach(session.plugin());
        unsigned long topLevel = 0;   // no host window of our own: the editor opens a top-level one
        editor->openView(&topLevel);
        if (!editor->isViewShown()) return failStart("cannot open the editor window (is DISPLAY set?); play with --no-editor");
        editor->onIdle();
        if (const std::string lost = lostDisplayLine(*editor); !lost.empty()) return failStart(lost + "; nothing was played");
    }

    watch.starting("activation");
    if (jack_activate(live.client) != 0) {
        const std::string noThread = takeJackThreadFailure();
        return failStart(noThread.empty() ? "the JACK server did not start the client" : noThread);
    }
    gEditor.store(editor.get(), std::memory_order_seq_cst);
    if (o.connect) {
        watch.starting("connections");
        connectPorts(live, watch);
    }
    // A stop from here on is one of a session that plays: it ends with the state saved.
    watch.playing(editor.get());
    const uint32_t period = live.period.load();
    std::fprintf(report, "playing at %u Hz, %u frames a period (%.1f ms): MIDI in %s, out %s and %s; %s\n", rate,
                 period, 1000.0 * period / rate, jack_port_name(live.midiIn), jack_port_name(live.outLeft),
                 jack_port_name(live.outRight), editor ? "close the editor or press Ctrl-C to stop" : "Ctrl-C stops");
    std::fflush(report);

    uint32_t shownPeriods = 0, shownRates = 0;
    while (!gStopSignal && !live.shutDown.load(std::memory_order_acquire)) {
        if (editor) {
            editor->onIdle();
            if (!editor->isViewShown()) break;
        }
        session.idle();
        if (live.periodChanges.load() != shownPeriods) {
            shownPeriods = live.periodChanges.load();
            std::fprintf(report, "the server's period is now %u frames\n", live.period.load());
            std::fflush(report);
        }
        if (live.rateChanges.load() != shownRates) {
            shownRates = live.rateChanges.load();
            std::fprintf(report, "the server's sample rate is now %u Hz\n", live.rate.load());
            std::fflush(report);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs));
    }
    const SessionWatch::GaveUp gaveUp = watch.ending();
    const bool serverGone = live.shutDown.load(std::memory_order_acquire);
    // The gate closes before the client is deactivated: deactivating cancels the server's process
    // thread wherever it is, and a thread cancelled inside the plug-in's render unwinds through code
    // that cannot be unwound and ends the program before the state is saved. With the gate closed
    // the thread only writes silence.
    const bool released = closeSession(live);
    forgetEditor();
    // A window that went with its X server (a logout ends the session's server) ended the session as
    // a close would, but the user did not close it.
    const std::string lost = editor ? lostDisplayLine(*editor) : std::string();
    session.idle();

    // The state is saved and the session reported before the editor and the client are closed:
    // either close can wait (on an X server that does not answer, on the JACK library: see
    // closeEditor and closeClient), and what the user made must not wait with it.
    int result = 0;
    if (serverGone) result = fail("the JACK server shut down");
    // A display given up after a stop or the server's going is that ending's, said in a line of its
    // own; a lost one is not a success.
    if (gaveUp != SessionWatch::GaveUp::No) {
        std::fprintf(stderr, "zelvo-host: the editor's X server did not answer after %s; its window was given up\n",
                     gaveUp == SessionWatch::GaveUp::AfterStop ? "the stop" : "the JACK server shut down");
        std::fflush(stderr);
    } else if (!lost.empty()) {
        result = fail(lost);
    }
    if (!o.saveState.empty()) {
        if (saveState(session, o.saveState, &error))
            std::fprintf(report, "saved the state to %s\n", o.saveState.c_str());
        else
            result = fail(error);
    }
    std::fprintf(report, "played %.1f s: xruns %llu, MIDI messages %llu",
                 double(live.player->frames()) / double(live.rate.load()),
                 static_cast<unsigned long long>(live.xruns.load()),
                 static_cast<unsigned long long>(live.player->messages()));
    if (live.periodChanges.load()) std::fprintf(report, ", period changes %u", live.periodChanges.load());
    if (live.rateChanges.load()) std::fprintf(report, ", rate changes %u", live.rateChanges.load());
    const uint64_t dropped = live.droppedEvents.load() + live.player->droppedEvents();
    if (dropped) std::fprintf(report, ", MIDI events dropped %llu", static_cast<unsigned long long>(dropped));
    std::fprintf(report, "\n");
    if (gStopSignal) std::fprintf(report, "stopped by %s\n", strsignal(gStopSignal));
    std::fflush(report);
    if (!released) {
        // A server thread still holds the session: ending it under that thread would crash, so
        // the process leaves without taking anything down. The state is already saved.
        endNow("the server's thread did not let go of the plug-in; leaving without closing it", result ? result : 1);
    }
    if (editor) closeEditor(watch, editor, result);
    // With the server gone, closing the client can wait forever on a lock inside the JACK library:
    // the client is left to end with the process, which ends here. Nothing the library's threads use
    // (the callbacks' `live`, the plug-in, the library's own state at the exit) may be taken down
    // under them: the library also takes some failures of its own for the server going away while
    // the server still runs the client, whose process thread then keeps calling processPeriod.
    if (serverGone) endNow("", result);
    closeClient(watch, live.client, result);
    closer.c = nullptr;
    return result;
}
