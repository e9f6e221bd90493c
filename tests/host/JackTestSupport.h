#pragma once
// A JACK server of the test's own (the dummy driver, no real-time scheduling, a name no other test
// uses) and a small client of the test's own that plays MIDI into another client and records what it
// sends back.
#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace jacktest {

inline void quiet(const char*) {}

// jackd -n NAME --no-realtime -t 4000 -d dummy -r RATE -p PERIOD, started by the constructor, which
// waits until a client can connect; JACK_DEFAULT_SERVER then names it for this process and its
// children. The long client timeout keeps a loaded test machine from failing a client's open (the
// server waits that long for the other clients to take notice of it).
// Stopped by the destructor.
class Server {
public:
    Server(const std::string& name, int rate, int period) : name_(name) {
        jack_set_error_function(quiet);
        jack_set_info_function(quiet);
        ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        std::vector<std::string> args{"jackd", "-n", name, "--no-realtime", "-t", "4000", "-d", "dummy", "-r", std::to_string(rate),
                                      "-p", std::to_string(period)};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "jackd", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; i < 1500 && pid_ > 0 && !ready_; ++i) {
            jack_status_t status{};
            if (jack_client_t* c = jack_client_open("probe", JackNoStartServer, &status)) {
                jack_client_close(c);
                ready_ = true;
            } else {
                int wstatus = 0;
                if (::waitpid(pid_, &wstatus, WNOHANG) == pid_) pid_ = -1;
                else std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }
    ~Server() { stop(); }
    // Stops the server as its user would (SIGTERM) and waits for it to end.
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }
    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// A scheduled MIDI message: the frame after the start at which it is sent.
struct Event {
    int64_t frame;
    uint8_t bytes[3];
    uint32_t size;
};

// Sends a list of MIDI messages from the moment start() is called, and records both input ports from
// that moment until `frames` frames are in.
class PhraseClient {
public:
    PhraseClient(std::vector<Event> events, size_t frames) : events_(std::move(events)) {
        left.assign(frames, 0.0f);
        right.assign(frames, 0.0f);
        // A server busy on a loaded machine can refuse an open or an activation that succeeds a
        // moment later (as the player's own open is retried): a few tries over a few seconds.
        for (int attempt = 0; attempt < 10 && !client_; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
            jack_status_t status{};
            client_ = jack_client_open("phrase", JackNoStartServer, &status);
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

    std::vector<float> left, right;

private:
    static int onXrun(void* arg) {
        auto& self = *static_cast<PhraseClient*>(arg);
        self.xruns_.fetch_add(1);
        if (self.running_.load() && !self.done()) self.xrunsRecording_.fetch_add(1);
        return 0;
    }

    static int process(jack_nframes_t n, void* arg) {
        auto& self = *static_cast<PhraseClient*>(arg);
        void* midi = jack_port_get_buffer(self.midiOut_, n);
        jack_midi_clear_buffer(midi);
        if (!self.running_.load(std::memory_order_acquire)) return 0;
        const int64_t first = self.frame_;
        while (self.next_ < self.events_.size() && self.events_[self.next_].frame < first + n) {
            const Event& e = self.events_[self.next_++];
            const jack_nframes_t at = jack_nframes_t(e.frame > first ? e.frame - first : 0);
            jack_midi_event_write(midi, at, e.bytes, e.size);
        }
        const auto* l = static_cast<const float*>(jack_port_get_buffer(self.inLeft_, n));
        const auto* r = static_cast<const float*>(jack_port_get_buffer(self.inRight_, n));
        size_t recorded = self.recorded_.load(std::memory_order_relaxed);
        for (jack_nframes_t i = 0; i < n && recorded < self.left.size(); ++i, ++recorded) {
            self.left[recorded] = l[i];
            self.right[recorded] = r[i];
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
    jack_client_t* client_ = nullptr;
    jack_port_t* midiOut_ = nullptr;
    jack_port_t* inLeft_ = nullptr;
    jack_port_t* inRight_ = nullptr;
};

}  // namespace jacktest
