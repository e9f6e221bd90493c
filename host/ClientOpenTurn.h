#pragma once
// The players of one user open their JACK clients in turn, through a lock in $XDG_RUNTIME_DIR (else in
// /dev/shm): two opens at once, on any servers, can share the JACK library's notification socket,
// which is named after the client alone. A player kept waiting says so, a stop ends the wait, and a
// lock that cannot be used or is held too long is said and passed over.
#include <string>

class ClientOpenTurn {
public:
    enum class Outcome { Taken, WentAhead, Stopped };

    // Opens the lock's file; one line on stderr when it cannot be used.
    ClientOpenTurn();
    ~ClientOpenTurn();
    ClientOpenTurn(const ClientOpenTurn&) = delete;
    ClientOpenTurn& operator=(const ClientOpenTurn&) = delete;

    // [main thread] Waits for the turn. After a second it says what it waits for; a stop signal ends
    // the wait at once; after kTurnSeconds it says so and goes ahead.
    Outcome take();
    // [main thread] Ends a turn taken.
    void release();

private:
    static constexpr int kTurnSeconds = 30;
    std::string path_;
    int fd_ = -1;
    bool saidWaiting_ = false;
};
