#pragma once
// What the JACK server's threads run for a live session, and all they touch: the callbacks `play`
// gives the JACK library and the gate that keeps them off the session once it ends.
//
// The library runs its threads with asynchronous cancellation and cancels them wherever they are:
// the process thread as the client is deactivated (the server calls the process callback each period
// until then), the notification thread (xrun, period, sample rate and shutdown notices) as the
// client is closed. A cancel unwinds the thread; should the unwinding find a frame with a cleanup or
// a noexcept bound at a point its table does not cover (a call of memset, an inlined atomic), the C++
// runtime ends the program by std::terminate, after the session did its work right. LiveShared.cpp is
// therefore compiled without exceptions: none of its frames has a cleanup or a bound for the cancel
// to find. Code that must unwind has no place there.
#include <jack/jack.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "host/LivePlayer.h"

class HostSession;

struct LiveShared {
    static constexpr uint32_t kMaxEvents = 2048;   // MIDI events taken from the port per period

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
    // The eventfds the shutdown notice wakes the session's watch and the main thread's own waits
    // (a line said while playing) through (-1: none).
    std::atomic<int> wake{-1}, lineWake{-1};
    // The server's threads use the session only while they hold the gate; once `closed` is set the
    // main thread waits for `users` to reach zero and has the session to itself. A server that dies
    // stops calling us at some moment of its own, so deactivating is not enough to know that.
    std::atomic<bool> closed{false};
    std::atomic<int> users{0};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<uint64_t>::is_always_lock_free);

// Every function the JACK library calls back on its threads is here, and given to it here alone
// (a test of the host's sources holds to that): the callbacks of the session's client, and the
// library's own messages.

// [main thread] Keeps the JACK library's own messages, which its threads say too, off stderr: they
// would bury the one line that matters. Before the client's open.
void quietJackMessages();

// [main thread] Gives the client the session's callbacks: the process callback, xruns, a new period,
// a new sample rate and the server's shutdown. Before the activation.
void setLiveCallbacks(LiveShared& live);

// [main thread] Closes the gate: after this the server's threads never touch the session again. A
// period renders one block, so this takes at most that long; the bound (5 s) only keeps a wedged
// server thread from holding the exit (and the saving of the state) forever. False when it passed.
bool closeLiveGate(LiveShared& live);

// [any thread, a signal handler too] One wake-up of the eventfd `fd` (nothing when it is -1).
void wakeEventFd(int fd);
