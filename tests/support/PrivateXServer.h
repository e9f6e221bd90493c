#pragma once
// An Xvfb of one test's own, beside the test binary's shared display (support/XServer.h): the test
// may end it or halt it under the program it runs, as a logout or a stalled desktop session does,
// and no other test sees that. Started as the shared one is (support/XvfbProcess.h); it ends with
// the object, or with the test binary (its parent-death signal).
//
// With an address space limit (KiB, as `ulimit -v` takes it) the server is one short of memory.
//
// A connection of the test's own to it must be closed before the server is ended: Xlib's default
// handler of a broken connection ends the process that holds it.
#include <signal.h>

#include <string>

#include "support/Halt.h"
#include "support/TestProcess.h"
#include "support/XvfbProcess.h"

namespace guitest {

class PrivateXServer {
public:
    explicit PrivateXServer(unsigned long addressSpaceKiB = 0)
        : server_(startXvfb(zelvo::test::programOnPath("Xvfb"), addressSpaceKiB)) {}
    ~PrivateXServer() { end(); }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool ready() const { return server_.pid > 0; }
    pid_t pid() const { return server_.pid; }
    // The display's name, ":N".
    const std::string& name() const { return server_.name; }
    // Ends the server as a logout does (SIGTERM), or as a crash does (SIGKILL), and waits for it.
    void end(int signal = SIGTERM) { server_.end(signal); }
    // Halts the server (SIGSTOP) and lets it go on (SIGCONT): its clients' requests wait meanwhile
    // (once halt() returns, each of its threads stands still).
    void halt() const {
        if (server_.pid > 0) zelvo::test::haltProcess(server_.pid);
    }
    void resume() const {
        if (server_.pid > 0) ::kill(server_.pid, SIGCONT);
    }

private:
    XvfbProcess server_;
};

}  // namespace guitest
