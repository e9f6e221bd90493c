#include "platform/os/OpenExternal.h"

#include <cerrno>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace os {
namespace {

std::vector<char*> argumentVector(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int runProgram(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty()) return -1;
    std::vector<char*> argv = argumentVector(args);  // built before fork: the child only execs
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return waitFor(pid);
}

bool openExternal(const std::string& target, std::string* errorText) {
    if (target.empty() || target[0] == '-') {
        if (errorText) *errorText = "Nothing to open.";
        return false;
    }
    const std::vector<std::string> args = {"xdg-open", target};
    std::vector<char*> argv = argumentVector(args);
    // Started from an intermediate child that exits at once, so the opener is never left a zombie
    // and the caller does not wait for the application.
    const pid_t pid = ::fork();
    if (pid < 0) {
        if (errorText) *errorText = std::string("Cannot start xdg-open: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        const pid_t opener = ::fork();
        if (opener == 0) {
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::_exit(opener < 0 ? 1 : 0);
    }
    if (waitFor(pid) != 0) {
        if (errorText) *errorText = "Cannot start xdg-open.";
        return false;
    }
    return true;
}

}  // namespace os
