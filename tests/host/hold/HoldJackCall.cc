// Preloaded (LD_PRELOAD) into zelvo-host play by a test that stops the player while it waits on its
// JACK server in a given call of its start, whatever the machine's load: the first call of the JACK
// library's function ZELVO_JACK_HOLD_CALL (jack_port_register, jack_activate, jack_connect) halts the
// server whose process id is ZELVO_JACK_HOLD_SERVER (SIGSTOP, as a machine too busy to run it does),
// creates the file ZELVO_JACK_HOLD_SIGNAL and then makes the call, which waits for the halted server's
// answer. The test sends its signal once the file is there and the program's main thread waits on a
// socket, and lets the server go on (SIGCONT) when it is done.
// With ZELVO_JACK_SLOW_MIDI_CONNECT set to a number of seconds, each connection to the player's MIDI
// input (a port named ...:midi_in) takes that long before it is asked for, as on a server too busy to
// answer sooner: a test of the bound on each request of a start that makes many.
// With ZELVO_JACK_LATE_SHUTDOWN set, the server's shutdown notice (the callback given to
// jack_on_info_shutdown) reaches the program only once its activation has returned and it makes its
// next call of the library (jack_get_uuid_for_client_name, jack_deactivate, jack_client_close), as
// when the library's thread that hears of the server's going is not run sooner on a busy machine.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "support/Halt.h"

namespace {

std::atomic<bool> held{false};

// True once, at the first call of the function to hold, after the server is halted.
bool holdHere(const char* function) {
    const char* call = getenv("ZELVO_JACK_HOLD_CALL");
    if (!call || strcmp(call, function) != 0 || held.exchange(true)) return false;
    if (const char* server = getenv("ZELVO_JACK_HOLD_SERVER")) zelvo::test::haltProcess(pid_t(atoi(server)));
    if (const char* signal = getenv("ZELVO_JACK_HOLD_SIGNAL")) {
        const int fd = open(signal, O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
    }
    return true;
}

template <typename F> F next(const char* name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

// ZELVO_JACK_LATE_SHUTDOWN: the program's shutdown notice, and whether it may have it now.
std::atomic<bool> activated{false}, noticeFree{false};
JackInfoShutdownCallback programNotice = nullptr;
void* programNoticeArg = nullptr;

void lateNotice(jack_status_t code, const char* reason, void*) {
    while (!noticeFree.load()) usleep(1000);
    programNotice(code, reason, programNoticeArg);
}

// At a call of the library: the notice is free once the activation has returned.
void freeNoticeAfterActivation() {
    if (activated.load()) noticeFree.store(true);
}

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
    const int result = real(client);
    activated.store(true);
    return result;
}

void jack_on_info_shutdown(jack_client_t* client, JackInfoShutdownCallback notice, void* arg) {
    static auto real = next<void (*)(jack_client_t*, JackInfoShutdownCallback, void*)>("jack_on_info_shutdown");
    if (!getenv("ZELVO_JACK_LATE_SHUTDOWN") || !notice) return real(client, notice, arg);
    programNotice = notice;
    programNoticeArg = arg;
    real(client, lateNotice, nullptr);
}

char* jack_get_uuid_for_client_name(jack_client_t* client, const char* name) {
    static auto real = next<char* (*)(jack_client_t*, const char*)>("jack_get_uuid_for_client_name");
    freeNoticeAfterActivation();
    return real(client, name);
}

int jack_deactivate(jack_client_t* client) {
    static auto real = next<int (*)(jack_client_t*)>("jack_deactivate");
    freeNoticeAfterActivation();
    return real(client);
}

int jack_client_close(jack_client_t* client) {
    static auto real = next<int (*)(jack_client_t*)>("jack_client_close");
    freeNoticeAfterActivation();
    return real(client);
}

int jack_connect(jack_client_t* client, const char* source, const char* destination) {
    static auto real = next<int (*)(jack_client_t*, const char*, const char*)>("jack_connect");
    holdHere("jack_connect");
    const char* slow = getenv("ZELVO_JACK_SLOW_MIDI_CONNECT");
    const size_t length = destination ? strlen(destination) : 0;
    if (slow && length >= 8 && strcmp(destination + length - 8, ":midi_in") == 0) {
        timespec left{time_t(atoi(slow)), 0};
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
    return real(client, source, destination);
}

}  // extern "C"
