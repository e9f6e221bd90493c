// Preloaded (LD_PRELOAD) into a test's servers (Xvfb, jackd) to make them never take SIGTERM, as a
// server takes none that is too slow to end within any bound a watcher could wait: it ends only when it
// is killed (SIGKILL), without the clean-up of its own end. SIGTERM stays ignored and unblocked whatever
// the program asks: its handler (Xvfb's) is replaced by SIG_IGN, and it is kept out of the blocked
// set of a program that waits for it with sigwait (jackd's), for a blocked signal is never discarded.
#include <dlfcn.h>
#include <signal.h>

namespace {

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using Sigaction = int (*)(int, const struct sigaction*, struct sigaction*);
using Signal = sighandler_t (*)(int, sighandler_t);
using Sigmask = int (*)(int, const sigset_t*, sigset_t*);

int maskWithoutSigterm(Sigmask mask, int how, const sigset_t* set, sigset_t* old) {
    if (!set || how == SIG_UNBLOCK) return mask(how, set, old);
    sigset_t without = *set;
    sigdelset(&without, SIGTERM);
    return mask(how, &without, old);
}

__attribute__((constructor)) void ignoreSigterm() {
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    real<Sigaction>("sigaction")(SIGTERM, &ignored, nullptr);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    real<Sigmask>("sigprocmask")(SIG_UNBLOCK, &term, nullptr);
}

}  // namespace

extern "C" {

int sigaction(int signal, const struct sigaction* action, struct sigaction* old) {
    static const Sigaction next = real<Sigaction>("sigaction");
    if (signal != SIGTERM || !action) return next(signal, action, old);
    struct sigaction ignored = *action;
    ignored.sa_flags &= ~SA_SIGINFO;
    ignored.sa_handler = SIG_IGN;
    return next(signal, &ignored, old);
}

sighandler_t signal(int signal, sighandler_t handler) {
    static const Signal next = real<Signal>("signal");
    return next(signal, signal == SIGTERM ? SIG_IGN : handler);
}

int sigprocmask(int how, const sigset_t* set, sigset_t* old) {
    static const Sigmask next = real<Sigmask>("sigprocmask");
    return maskWithoutSigterm(next, how, set, old);
}

int pthread_sigmask(int how, const sigset_t* set, sigset_t* old) {
    static const Sigmask next = real<Sigmask>("pthread_sigmask");
    return maskWithoutSigterm(next, how, set, old);
}

}  // extern "C"
