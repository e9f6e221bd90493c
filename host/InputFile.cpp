#include "host/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::optional<std::string> readInputFile(const std::string& path, std::string* why) {
    const auto refuse = [why](const char* text) {
        *why = text;
        return std::nullopt;
    };
    // Opened before it is looked at, so what is checked is what is read. O_NONBLOCK keeps a FIFO from
    // holding the program until a writer comes; it is refused below anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return refuse(std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info{};
    if (::fstat(fd, &info) != 0) return refuse(std::strerror(errno));
    if (S_ISDIR(info.st_mode)) return refuse("it is a folder");
    if (!S_ISREG(info.st_mode)) return refuse("it is not a regular file");
    std::string bytes;
    bytes.reserve(size_t(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) bytes.append(buffer, size_t(n));
        else if (n == 0) break;
        else if (errno != EINTR) return refuse(std::strerror(errno));
    }
    if (bytes.empty()) return refuse("it is empty");
    return bytes;
}
