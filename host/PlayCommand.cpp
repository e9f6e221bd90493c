#include "host/PlayCommand.h"

#include <jack/jack.h>
#include <jack/thread.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "host/ClientOpenTurn.h"
#include "host/CommandLine.h"
#include "host/EditorCommand.h"
#include "host/HostSession.h"
#include "host/LivePlayer.h"
#include "host/LiveShared.h"
#include "host/OutputFile.h"
#include "host/ParameterWords.h"
#include "host/PlayEnd.h"
#include "host/PluginLibrary.h"
#include "host/SessionWatch.h"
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

// The open editor, whose waits for the user the stop ends: while a pop-up menu or a chooser is open
// the main thread is inside the editor and would not come back to see the stop. The handler may
// run on any thread, so the editor is destroyed only after forgetEditor() has seen no handler using
// it (either the handler finds the pointer cleared, or forgetEditor finds the handler counted).
std::atomic<AaxEditor*> gEditor{nullptr};
std::atomic<int> gEditorUsers{0};
static_assert(std::atomic<AaxEditor*>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

}  // namespace

// Signals end the session the orderly way (state saved, client closed) instead of killing it; the
// stops and the player's end are counted and decided in one place (PlayEnd.h).
void requestStop(int signal) {
    playend::takeStop(signal);
    gEditorUsers.fetch_add(1, std::memory_order_seq_cst);
    if (AaxEditor* editor = gEditor.load(std::memory_order_seq_cst)) editor->endUserWaits();
    gEditorUsers.fetch_sub(1, std::memory_order_release);
    wakeSessionWatch();
}

namespace {

// [main thread] After this no handler touches the editor.
void forgetEditor() {
    gEditor.store(nullptr, std::memory_order_seq_cst);
    while (gEditorUsers.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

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
    const playend::StopSignalsBlocked blocked;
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
    for (int s : playend::kStopSignals) {
        struct sigaction current{};
        if (s != SIGINT && s != SIGTERM && sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
    // A closed terminal or pipe on stdout must not end the session before the state is saved.
    signal(SIGPIPE, SIG_IGN);
}

// jack_connect's answer: a connection that is there already (made by a patchbay, a session manager or
// another player's --connect meanwhile) is what was asked for.
bool connected(int answer) { return answer == 0 || answer == EEXIST; }

// One connection of --connect, its own request to the server. A connection that a stop broke off is
// not a failure of its own: the stop ends the player.
void connectOne(jack_client_t* client, SessionWatch& watch, const char* from, const char* to) {
    watch.request(std::string("connection of ") + from + " to " + to);
    const int answer = jack_connect(client, from, to);
    watch.answered();
    if (connected(answer)) return;
    watch.endIfStopped();
    std::fprintf(stderr, "zelvo-host: cannot connect %s to %s\n", from, to);
}

// --connect: the first two playback ports, and every MIDI source but our own ports.
void connectPorts(LiveShared& live, SessionWatch& watch) {
    if (const char** playback = jack_get_ports(live.client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)) {
        jack_port_t* ours[2] = {live.outLeft, live.outRight};
        for (int c = 0; c < 2 && playback[c]; ++c) connectOne(live.client, watch, jack_port_name(ours[c]), playback[c]);
        jack_free(playback);
    }
    if (const char** sources = jack_get_ports(live.client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput)) {
        for (int k = 0; sources[k]; ++k) {
            jack_port_t* port = jack_port_by_name(live.client, sources[k]);
            if (port && jack_port_is_mine(live.client, port)) continue;
            connectOne(live.client, watch, sources[k], jack_port_name(live.midiIn));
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




// The end of a line of a player that ends before playing.
std::string nothingDone(const PlayOptions& o) { return o.saveState.empty() ? "nothing was played" : "nothing was played or saved"; }

// A busy server (a loaded machine, a client slow to answer the server's notice of a new client) can
// fail an open that succeeds a moment later; a missing server fails every time, so a few tries only
// delay that message by about a second. A stop signal is looked for before every try of the turn and
// right before each open (a stop that comes as the turn is freed must not be passed over for the open
// it allows), and the watch ends the player on one meanwhile.
jack_client_t* openClient(SessionWatch& watch, jack_status_t* status) {
    ClientOpenTurn turn;
    for (int attempt = 0;; ++attempt) {
        watch.step(SessionWatch::Step::Opening);
        const ClientOpenTurn::Outcome outcome = turn.take();
        if (outcome == ClientOpenTurn::Outcome::Stopped) watch.endIfStopped();
        watch.step(SessionWatch::Step::Opening);
        watch.request("open");
        jack_client_t* c = jack_client_open("zelvo", JackNoStartServer, status);
        watch.answered();
        if (outcome == ClientOpenTurn::Outcome::Taken) turn.release();
        if (c) return c;
        if (attempt == 3) return nullptr;
        for (int waited = 0; waited < 30 && !playend::firstStop(); ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// One live session: its parts, and its steps (open, start, play, report, close) as functions of their
// own. The members are declared so that their destruction, in the reverse order, is the session's
// tear-down on every way out, a failed start too: the editor is closed first (it uses the plug-in),
// then the gate (no server thread is inside the plug-in as it goes), then the plug-in itself, then
// the client (the server calls back until it is deactivated, and what its threads touch outlives
// that), then the watch (it bounds every close before it) and last what the server's threads touch.
class PlaySession {
public:
    PlaySession(PluginLibrary& lib, const PlayOptions& o, std::FILE* report)
        : lib_(lib), o_(o), report_(report),
          watch_(live_, nothingDone(o), o.saveState) {}

    // The exit status.
    int run() {
        // Without its watch the player could keep none of its bounds: it does not start.
        if (!watch_.unstarted().empty()) return fail(watch_.unstarted());
        if (const int failed = open()) return failed;
        if (const int failed = start()) return failed;
        const Ending ending = play();
        const int result = report(ending);
        close(ending, result);
        return result;
    }

private:
    // How playing ended.
    struct Ending {
        bool serverGone = false;
        SessionWatch::GaveUp gaveUp = SessionWatch::GaveUp::No;
        std::string lost;     // the line of an editor's display that went, else empty
        bool released = true;   // the server's threads let go of the plug-in
    };

    // The client, deactivated and closed on the way out within the watch's bound (given up with the
    // watch's exit status). JACK's library cancels its notification thread wherever it is
    // when a client closes; caught while it takes note of another client coming or going (as when
    // players of one server end together), it leaves a lock of the library held, and the close waits
    // for it forever. A server that stopped answering (halted, or too busy to run) holds the close as
    // long. The server lets go of a client whose process ended, so nothing is lost by not waiting.
    struct Client {
        PlaySession& s;
        ~Client() { close(); }
        void close() {
            jack_client_t* c = std::exchange(s.live_.client, nullptr);
            if (!c) return;
            s.watch_.closingClient();
            jack_deactivate(c);
            jack_client_close(c);
            s.watch_.answered();
        }
    };
    // The gate of the server's threads, closed on the way out before the plug-in goes: an activation
    // the server refused (or that a signal broke off) has started the client's process thread all the
    // same, and the server may still run it.
    struct Gate {
        LiveShared& live;
        ~Gate() {
            if (live.closed.load() || closeLiveGate(live)) return;
            playend::now("the server's thread did not let go of the plug-in; leaving without closing it", 1);
        }
    };
    // The editor, closed on this thread, its GUI thread, within the watch's bound (given up with the
    // watch's exit status). A server of its window that stopped answering (halted, or too
    // busy to run) holds the close of the window's connection for as long. The state is saved and the
    // session reported before, so nothing is lost by not waiting; the X server lets go of a client
    // whose process ended.
    struct Editor {
        PlaySession& s;
        std::unique_ptr<AaxEditor> e;
        ~Editor() { close(); }
        void close() {
            if (!e) return;
            s.watch_.closingEditor();
            e->closeView();
            e.reset();
            s.watch_.answered();
        }
    };

    // A failure of the open or the start, said in one line: unless a stop or the server's going came
    // (a signal breaks the library's wait for the server's answer), which is said instead.
    int failStart(const std::string& message) {
        watch_.startFailed();
        return fail(message);
    }

    // Opens the client, in the players' turn. 0, or the exit status of a failure said.
    int open() {
        watch_.step(SessionWatch::Step::Opening);
        quietJackMessages();
        jack_status_t status{};
        live_.client = openClient(watch_, &status);
        if (const std::string noThread = takeJackThreadFailure(); !live_.client && !noThread.empty()) return failStart(noThread);
        if (!live_.client && (status & JackServerFailed))
            return failStart("no JACK server is running; start one (e.g. 'jackd -d alsa -X seq', or PipeWire's JACK "
                        "with pipewire-jack) and try again");
        if (!live_.client) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%x", unsigned(status));
            return failStart(std::string("the JACK server refused a new client (status ") + hex + "); try again");
        }
        return 0;
    }

    // The plug-in, the ports, the editor, the activation and the connections. Until playing, a stop
    // or the server's going ends the player at once: nothing was played. 0, or the exit status of a
    // failure said.
    int start() {
        watch_.step(SessionWatch::Step::Starting);
        // Known before the callbacks are set: the library calls the rate callback at once with the
        // server's rate, which is no change.
        const uint32_t rate = jack_get_sample_rate(live_.client);
        live_.rate = rate;
        live_.period = jack_get_buffer_size(live_.client);
        setLiveCallbacks(live_);

        const AAX_IEffectDescriptor& effect = *lib_.collection()->effect(0);
        const AaxInstrumentSetup* variant = nullptr;
        for (const auto& v : effect.variants())
            if (v.inputStem == kAaxStemStereo) variant = &v;
        if (!variant) return failStart("the plug-in has no stereo variant");
        session_.emplace(effect, *variant, float(rate));
        std::string error;
        if (!session_->create(&error)) return failStart(error);
        if (!applyStartSettings(*session_, o_, &error)) return failStart(error);
        live_.session = &*session_;
        live_.player = std::make_unique<LivePlayer>(*session_, o_.tempo);

        // A request that failed because a stop broke off the library's wait for the answer is the stop's.
        jack_port_t** ports[] = {&live_.outLeft, &live_.outRight, &live_.midiIn};
        const char* names[] = {"out_left", "out_right", "midi_in"};
        for (int k = 0; k < 3; ++k) {
            watch_.request("port registration");
            *ports[k] = jack_port_register(live_.client, names[k], k < 2 ? JACK_DEFAULT_AUDIO_TYPE : JACK_DEFAULT_MIDI_TYPE,
                                           k < 2 ? JackPortIsOutput : JackPortIsInput, 0);
            watch_.answered();
            if (!*ports[k]) return failStart("the JACK server refused the client's ports");
        }

        if (o_.editor) {
            // The editor's open waits on its X server, which may stand still: for as long, only a stop
            // or the server's going ends the wait.
            AaxCreateProc createGui = effect.findProc(kAaxProcCreateEditor);
            if (createGui) editor_.e.reset(static_cast<AaxEditor*>(createGui()));
            if (!editor_.e) return failStart("the plug-in has no editor; play with --no-editor");
            editor_.e->attach(session_->plugin());
            unsigned long topLevel = 0;   // no host window of our own: the editor opens a top-level one
            editor_.e->openView(&topLevel);
            if (!editor_.e->isViewShown()) return failStart("cannot open the editor window (is DISPLAY set?); play with --no-editor");
            editor_.e->onIdle();
            if (const std::string lost = lostDisplayLine(*editor_.e); !lost.empty()) return failStart(lost + "; nothing was played");
        }

        watch_.request("activation");
        const int activated = jack_activate(live_.client);
        watch_.answered();
        if (activated != 0) {
            watch_.endIfStopped();
            if (const std::string noThread = takeJackThreadFailure(); !noThread.empty()) return failStart(noThread);
            // A server that goes as it starts the client fails the activation before the library's
            // notification thread has taken note of its going: one more request tells.
            watch_.request("activation");
            char* answer = jack_get_uuid_for_client_name(live_.client, jack_get_client_name(live_.client));
            watch_.answered();
            if (!answer) {
                watch_.endIfStopped();
                playend::now("the JACK server shut down before playing; " + nothingDone(o_), 1);
            }
            jack_free(answer);
            return failStart("the JACK server did not start the client");
        }
        gEditor.store(editor_.e.get(), std::memory_order_seq_cst);
        if (o_.connect) connectPorts(live_, watch_);
        return 0;
    }

    // Plays until a stop, the editor's close, or the server's or the X server's going; then closes the
    // gate, after which the session is the main thread's alone.
    Ending play() {
        // A stop from here on is one of a session that plays: it ends with the state saved.
        watch_.step(SessionWatch::Step::Playing, editor_.e.get());
        AaxEditor* const editor = editor_.e.get();
        const uint32_t rate = live_.rate.load(), period = live_.period.load();
        char playing[1024];
        std::snprintf(playing, sizeof playing, "playing at %u Hz, %u frames a period (%.1f ms): MIDI in %s, out %s and %s; %s\n", rate,
                      period, 1000.0 * period / rate, jack_port_name(live_.midiIn), jack_port_name(live_.outLeft),
                      jack_port_name(live_.outRight), editor ? "close the editor or press Ctrl-C to stop" : "Ctrl-C stops");
        sayWhilePlaying(playing);

        uint32_t shownPeriods = 0, shownRates = 0;
        while (!playend::firstStop() && !live_.shutDown.load(std::memory_order_acquire)) {
            if (editor) {
                editor->onIdle();
                if (!editor->isViewShown()) break;
            }
            session_->idle();
            if (live_.periodChanges.load() != shownPeriods) {
                shownPeriods = live_.periodChanges.load();
                sayWhilePlaying("the server's period is now " + std::to_string(live_.period.load()) + " frames\n");
            }
            if (live_.rateChanges.load() != shownRates) {
                shownRates = live_.rateChanges.load();
                sayWhilePlaying("the server's sample rate is now " + std::to_string(live_.rate.load()) + " Hz\n");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs));
        }
        Ending ending;
        ending.gaveUp = watch_.ending();
        ending.serverGone = live_.shutDown.load(std::memory_order_acquire);
        // The gate closes before the client is deactivated: with it closed the server's process thread
        // only writes silence until the deactivation cancels it.
        ending.released = closeLiveGate(live_);
        forgetEditor();
        // A window that went with its X server (a logout ends the session's server) ended the session
        // as a close would, but the user did not close it.
        if (editor) ending.lost = lostDisplayLine(*editor);
        session_->idle();
        return ending;
    }

    // A line of the report said while playing: a stop or the server's going drops it, since the session
    // ends (playend::writeReportLine).
    void sayWhilePlaying(const std::string& text) { playend::writeReportLine(report_, text, watch_.stopWake(), &live_.shutDown); }

    // Writes a line of the report and flushes it. An output that cannot take it now (a full pipe
    // nobody reads) is waited on under the watch's eye: a stop meanwhile ends the player at once.
    void say(std::FILE* to, const std::string& text) {
        pollfd output{::fileno(to), POLLOUT, 0};
        const bool waits = ::poll(&output, 1, 0) == 0;
        if (waits) watch_.outputWaits(true);
        playend::writeReportLine(to, text);
        if (waits) watch_.outputWaits(false);
    }

    // Saves the state to --save-state, under the watch's saving step: to an output that may wait on its
    // reader as playend::writeState says, to a file through a temporary renamed into place, which the
    // watch is told of. The stops are the watch's meanwhile: a file system that does not answer holds
    // this thread inside a call, where no handler would run on it.
    bool saveState(std::string* error) {
        watch_.saving();
        const playend::StopSignalsBlocked blocked;
        std::string bytes;
        if (!session_->saveState(bytes, error)) return false;
        const bool toReader = playend::waitsOnReader(o_.saveState);
        if (toReader) watch_.savesToReader();
        OutputFile file;
        if (!file.open(o_.saveState, error, [this](const std::string& temporary) { watch_.savesThrough(temporary); })) return false;
        if (toReader) return playend::writeState(file, bytes, playend::ReaderWait{watch_.stopWake(), watch_.stopsAtEnd()}, error);
        if (!file.write(bytes.data(), bytes.size(), error) || !file.complete(error) || !file.inPlace(error)) return false;
        watch_.puttingInPlace();
        return file.commit(error);
    }

    // Saves the state, then says how the session went. The state is saved first, before any line:
    // an output nobody reads holds the lines, and what the user made must not wait with them. The
    // session is over then (the watch's reporting step).
    int report(const Ending& ending) {
        std::string saveError;
        const bool saved = o_.saveState.empty() || saveState(&saveError);
        // A display given up after a stop or the server's going is that ending's, said in a line of its
        // own; a lost one is not a success.
        const bool lostCounts = ending.gaveUp == SessionWatch::GaveUp::No && !ending.lost.empty();
        const int result = ending.serverGone || lostCounts || !saved ? 1 : 0;
        watch_.step(SessionWatch::Step::Reporting, nullptr, result);
        const auto error = [this](const std::string& line) { say(stderr, "zelvo-host: " + line + "\n"); };
        if (ending.serverGone) error("the JACK server shut down");
        if (ending.gaveUp != SessionWatch::GaveUp::No)
            error(std::string("the editor's X server did not answer after ") +
                  (ending.gaveUp == SessionWatch::GaveUp::AfterStop ? "the stop" : "the JACK server shut down") +
                  "; its window was given up");
        else if (lostCounts)
            error(ending.lost);
        if (!o_.saveState.empty()) {
            if (saved)
                say(report_, "saved the state to " + o_.saveState + "\n");
            else
                error(saveError);
        }
        char played[160];
        std::snprintf(played, sizeof played, "played %.1f s: xruns %llu, MIDI messages received %llu",
                      double(live_.player->frames()) / double(live_.rate.load()),
                      static_cast<unsigned long long>(live_.xruns.load()),
                      static_cast<unsigned long long>(live_.player->messages()));
        std::string line = played;
        if (live_.periodChanges.load()) line += ", period changes " + std::to_string(live_.periodChanges.load());
        if (live_.rateChanges.load()) line += ", rate changes " + std::to_string(live_.rateChanges.load());
        const uint64_t dropped = live_.droppedEvents.load() + live_.player->droppedEvents();
        if (dropped) line += ", MIDI events dropped " + std::to_string(dropped);
        line += "\n";
        if (playend::firstStop()) line += std::string("stopped by ") + strsignal(playend::firstStop()) + "\n";
        say(report_, line);
        return result;
    }

    // Closes the editor and the client, each within the watch's bound.
    void close(const Ending& ending, int result) {
        if (!ending.released) {
            // A server thread still holds the session: ending it under that thread would crash, so
            // the process leaves without taking anything down. The state is already saved.
            playend::now("the server's thread did not let go of the plug-in; leaving without closing it", result ? result : 1);
        }
        editor_.close();
        // With the server gone, closing the client can wait forever on a lock inside the JACK library:
        // the client is left to end with the process, which ends here. Nothing the library's threads
        // use (the callbacks' data, the plug-in, the library's own state at the exit) may be taken down
        // under them: the library also takes some failures of its own for the server going away while
        // the server still runs the client, whose process thread then keeps calling back.
        if (ending.serverGone) playend::now("", result);
        client_.close();
    }

    PluginLibrary& lib_;
    const PlayOptions& o_;
    std::FILE* const report_;
    // Tear-down order, last first.
    LiveShared live_;
    SessionWatch watch_;
    Client client_{*this};
    std::optional<HostSession> session_;
    Gate gate_{live_};
    Editor editor_{*this, nullptr};
};

}  // namespace

int commandPlay(PluginLibrary& lib, int argc, char** argv, int i) {
    installStopHandlers();
    PlayOptions o;
    std::string error;
    if (!parse(argc, argv, i, o, &error)) return failCommandLine(error);
    // The --save-state target is looked at before the session, on a file system that may not answer,
    // which holds this thread inside the kernel: the stops are taken aside meanwhile. The first ends the
    // player before it opens its client, once this thread is back; a further one ends it at once.
    std::optional<playend::StopsTakenAside> aside;
    if (!o.saveState.empty()) {
        aside.emplace([&o] {
            return std::string("stopped by ") + strsignal(playend::firstStop()) + " before a JACK client was open; " + nothingDone(o);
        });
        if (!aside->unstarted().empty()) return fail(aside->unstarted());
    }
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
    aside.reset();
    PlaySession session(lib, o, report);
    return session.run();
}
