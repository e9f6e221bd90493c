// zelvo-test-isolated PROGRAM [ARGS...]: runs a test that is not a gtest program (a script, the host
// program, a demo) in a test run of its own, as support/TestProcess.h makes one. It stays as the
// program's parent, so that the run ends when it does, and ends as the program ended. An argument that
// begins with {TMPDIR}/ names a file in the run's TMPDIR (a picture the program draws, kept with the
// run by ZELVO_KEEP_TEST_RUN=1), never one beside the program or in the build folder.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
    const std::string runTmp = "{TMPDIR}/";
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::string& a : args)
        if (a.compare(0, runTmp.size(), runTmp) == 0) a = zelvo::test::screenshotPath(a.substr(runTmp.size())).string();
    std::vector<char*> command;
    for (std::string& a : args) command.push_back(a.data());
    command.push_back(nullptr);
    program = ::fork();
    if (program < 0) {
        std::perror("zelvo-test-isolated: fork");
        return 2;
    }
    if (program == 0) {
        ::execvp(command[0], command.data());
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
