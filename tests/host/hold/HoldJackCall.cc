// Preloaded (LD_PRELOAD) into zelvo-host play by a test that stops the player while it waits on its
// JACK server in a given call of its start, whatever the machine's load: the first call of the JACK
// library's function ZELVO_JACK_HOLD_CALL (jack_port_register, jack_activate, jack_connect) halts the
// server whose process id is ZELVO_JACK_HOLD_SERVER (SIGSTOP, as a machine too busy to run it does),
// creates the file ZELVO_JACK_HOLD_SIGNAL and then makes the call, which waits for the halted server's
// answer. The test sends its signal once the file is there and the program's main thread waits on a
// socket, and lets the server go on (SIGCONT) when it is done.
#include <dlfcn.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<bool> held{false};

// True once, at the first call of the function to hold, after the server is halted.
bool holdHere(const char* function) {
    const char* call = getenv("ZELVO_JACK_HOLD_CALL");
    if (!call || strcmp(call, function) != 0 || held.exchange(true)) return false;
    if (const char* server = getenv("ZELVO_JACK_HOLD_SERVER")) kill(pid_t(atoi(server)), SIGSTOP);
    if (const char* signal = getenv("ZELVO_JACK_HOLD_SIGNAL")) {
        const int fd = open(signal, O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
    }
    return true;
}

template <typename F> F next(const char* name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

}  // namespace

extern "C" {

jack_port_t* jack_port_register(jack_client_t* client, const char* name, const char* type, unsigned long flags,
                                unsigned long bufferSize) {
    static auto real = next<jack_port_t* (*)(jack_client_t*, const char*, const char*, unsigned long, unsigned long)>(
        "jack_port_register");
    holdHere("jack_port_register");
    return real(client, name, type, flags, bufferSize);
}

int jack_activate(jack_client_t* client) {
    static auto real = next<int (*)(jack_client_t*)>("jack_activate");
    holdHere("jack_activate");
    return real(client);
}

int jack_connect(jack_client_t* client, const char* source, const char* destination) {
    static auto real = next<int (*)(jack_client_t*, const char*, const char*)>("jack_connect");
    holdHere("jack_connect");
    return real(client, source, destination);
}

}  // extern "C"
