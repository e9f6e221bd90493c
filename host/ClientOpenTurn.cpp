/*
 * Serialises the opening of JACK clients between processes with an exclusive flock on a per-user
 * file. The constructor opens and checks the file, take() polls for the lock, and release() lets
 * it go but keeps the descriptor for another turn. The state they share is fd_: once it is -1,
 * take() goes ahead at once and release() does nothing.
 */
#include "host/ClientOpenTurn.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/PlayEnd.h"

ClientOpenTurn::ClientOpenTurn() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative or unset runtime folder falls back to /dev/shm, which users share, so the uid
    // keeps their names apart.
    path_ = runtime && runtime[0] == '/' ? std::string(runtime) + "/zelvo-host-jack-open"
                                         : "/dev/shm/zelvo-host-jack-open-" + std::to_string(::getuid());
    // Not following a link, and not waiting on a named pipe: what is there is looked at first.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    std::string why;
    struct stat info{};
    // errno is still the one open left, so these tests come before fstat, which also needs a valid
    // descriptor.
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

ClientOpenTurn::~ClientOpenTurn() {
    // Closing also drops a lock still held. The file itself stays: if it were removed, a waiter on
    // the old file and a newcomer on a new one could both get a turn.
    if (fd_ >= 0) ::close(fd_);
}

ClientOpenTurn::Outcome ClientOpenTurn::take() {
    if (fd_ < 0) return Outcome::WentAhead;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Looked for before every try: a stop that comes as the holder lets go must not be
        // passed over for the turn it frees.
        if (playend::firstStop()) return Outcome::Stopped;
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return Outcome::Taken;
        // EWOULDBLOCK means another holder and EINTR a signal; both lead to another try, and the
        // loop's start then looks for a stop.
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
            // The holder's lock is untouched by this close, as it belongs to the holder's own open
            // of the file.
            fd_ = -1;
            return Outcome::WentAhead;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ClientOpenTurn::release() {
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}
