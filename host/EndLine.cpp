#include "host/EndLine.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

size_t writeEndLine(int fd, const char* text, size_t size, bool (*givenUp)()) {
    size_t done = 0;
    while (done < size) {
        pollfd output{fd, POLLOUT, 0};
        if (::poll(&output, 1, 0) == 0 && givenUp()) break;
        // A piece of at most PIPE_BUF bytes goes into a pipe whole or not at all, so one the pipe has
        // room for never waits.
        const ssize_t n = ::write(fd, text + done, std::min(size - done, size_t(PIPE_BUF)));
        if (n < 0 && errno == EINTR) {
            if (givenUp()) break;
            continue;
        }
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}
