// zelvo-test-isolated PROGRAM [ARGS...]: runs a test that is not a gtest program (a script, the host
// program, a demo) in a test run of its own, as support/TestProcess.h makes one. It stays as the
// program's parent, so that the run ends when it does, and ends as the program ended.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/TestProcess.h"

namespace {
pid_t program = -1;
void passOn(int signal) {
    if (program > 0) ::kill(program, signal);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zelvo-test-isolated PROGRAM [ARGS...]\n");
        return 2;
    }
    zelvo::test::isolateTestProcess();
    program = ::fork();
    if (program < 0) {
        std::perror("zelvo-test-isolated: fork");
        return 2;
    }
    if (program == 0) {
        ::execvp(argv[1], argv + 1);
        std::fprintf(stderr, "zelvo-test-isolated: cannot run %s: %s\n", argv[1], std::strerror(errno));
        ::_exit(127);
    }
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(s, passOn);
    int status = 0;
    while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        ::signal(WTERMSIG(status), SIG_DFL);
        ::raise(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
