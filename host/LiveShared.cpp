// Compiled without exceptions (see LiveShared.h): the JACK library cancels the threads that run
// this code wherever they are.
#include "host/LiveShared.h"

#include <jack/midiport.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "host/HostSession.h"

namespace {

// [server's threads] Takes the gate, or finds it closed (and takes nothing). Both sides use
// sequentially consistent operations, so either the server's thread sees `closed` or the main thread
// sees it in `users`. Plain calls, not a guard object: a guard's destructor is a cleanup.
bool enter(LiveShared& live) {
    live.users.fetch_add(1, std::memory_order_seq_cst);
    if (!live.closed.load(std::memory_order_seq_cst)) return true;
    live.users.fetch_sub(1, std::memory_order_release);
    return false;
}

void leave(LiveShared& live) { live.users.fetch_sub(1, std::memory_order_release); }

// [audio thread] One period: the port buffers and events to the player. Nothing here allocates,
// locks or makes a system call; the server's MIDI and port calls read the period's own buffers.
// With the gate closed (the session ending: the deactivation cancels this thread any moment now)
// it writes silence.
int processPeriod(jack_nframes_t frames, void* arg) {
    LiveShared& live = *static_cast<LiveShared*>(arg);
    auto* left = static_cast<float*>(jack_port_get_buffer(live.outLeft, frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(live.outRight, frames));
    if (!enter(live)) {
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
        if (used == LiveShared::kMaxEvents) {
            live.droppedEvents.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        live.events[used++] = LiveMidiEvent{e.time, uint32_t(e.size), e.buffer};
    }
    live.player->process(live.events.data(), used, left, right, frames);
    leave(live);
    return 0;
}

int onXrun(void* arg) {
    static_cast<LiveShared*>(arg)->xruns.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// The plug-in takes any block size, so a new period needs nothing but noting.
int onPeriod(jack_nframes_t frames, void* arg) {
    LiveShared& live = *static_cast<LiveShared*>(arg);
    if (live.period.exchange(frames, std::memory_order_relaxed) != frames) live.periodChanges.fetch_add(1);
    return 0;
}

// The plug-in reads the host's rate at every block and prepares itself again when it changed.
int onRate(jack_nframes_t rate, void* arg) {
    LiveShared& live = *static_cast<LiveShared*>(arg);
    if (live.rate.exchange(rate, std::memory_order_relaxed) != rate) {
        live.rateChanges.fetch_add(1);
        if (enter(live)) {
            if (live.session) live.session->setSampleRate(float(rate));
            leave(live);
        }
    }
    return 0;
}

void onShutdown(jack_status_t, const char*, void* arg) {
    LiveShared& live = *static_cast<LiveShared*>(arg);
    live.shutDown.store(true, std::memory_order_release);
    wakeEventFd(live.wake.load(std::memory_order_acquire));
    wakeEventFd(live.lineWake.load(std::memory_order_acquire));
}

void quiet(const char*) {}

}  // namespace

void quietJackMessages() {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
}

void setLiveCallbacks(LiveShared& live) {
    jack_on_info_shutdown(live.client, onShutdown, &live);
    jack_set_process_callback(live.client, processPeriod, &live);
    jack_set_xrun_callback(live.client, onXrun, &live);
    jack_set_buffer_size_callback(live.client, onPeriod, &live);
    jack_set_sample_rate_callback(live.client, onRate, &live);
}

bool closeLiveGate(LiveShared& live) {
    live.closed.store(true, std::memory_order_seq_cst);
    for (int waited = 0; live.users.load(std::memory_order_seq_cst) != 0; ++waited) {
        if (waited == 5000) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void wakeEventFd(int fd) {
    if (fd < 0) return;
    const int saved = errno;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
    errno = saved;
}
