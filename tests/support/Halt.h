#pragma once
// Halts a process (SIGSTOP), as a machine too busy to run it does, for a test that then counts on its
// standing still: a server whose clients' requests are to wait, a daemon whose callers are to. kill()
// returns before each thread of the process has stopped, and one that has not yet may still take a
// request and answer it, or take it and hold its caller for good. Waits until every thread stands
// still (stopped, traced, or ended), with no bound: a stop reaches each thread as soon as it runs
// again. False where the process is not there (or cannot be signalled). Only the C library and the
// kernel's files: the stand-in libraries preloaded into programs use it too.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

namespace zelvo::test {

// A thread's state letter from /proc/PID/task/TID/stat, or 0 where it is gone.
inline char threadState(pid_t pid, const char* tid) {
    char path[512];
    if (snprintf(path, sizeof path, "/proc/%d/task/%s/stat", int(pid), tid) >= int(sizeof path)) return 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char stat[1024];
    const ssize_t n = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (n <= 0) return 0;
    stat[n] = '\0';
    const char* name = strrchr(stat, ')');   // "PID (NAME) STATE ...": the name may hold anything
    return name && name[1] == ' ' ? name[2] : 0;
}

inline bool haltProcess(pid_t pid) {
    if (pid <= 0 || kill(pid, SIGSTOP) != 0) return false;
    char tasks[64];
    snprintf(tasks, sizeof tasks, "/proc/%d/task", int(pid));
    for (;;) {
        DIR* folder = opendir(tasks);
        if (!folder) return false;
        bool still = true;
        while (const dirent* task = readdir(folder)) {
            if (task->d_name[0] == '.') continue;
            const char state = threadState(pid, task->d_name);
            if (state != 0 && state != 'T' && state != 't' && state != 'Z' && state != 'X') still = false;
        }
        closedir(folder);
        if (still) return true;
        const timespec pause{0, 2 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace zelvo::test
