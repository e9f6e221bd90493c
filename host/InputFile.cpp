#include "host/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string whyNot(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return "it is a folder";
    if (!S_ISREG(info.st_mode)) return "it is not a regular file";
    return {};
}

}  // namespace

std::string whyNotAnInputFile(const std::string& path) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return std::strerror(errno);
    return whyNot(info);
}

std::optional<std::string> readInputFile(const std::string& path, std::string* why) {
    const auto refuse = [why](const std::string& text) {
        *why = text;
        return std::nullopt;
    };
    // Looked at before it is opened: opening a device can have effects of its own. O_NONBLOCK keeps a
    // FIFO put in its place meanwhile from holding the program until a writer comes, and it is looked
    // at again once open, so what is checked is what is read.
    if (std::string notFile = whyNotAnInputFile(path); !notFile.empty()) return refuse(notFile);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return refuse(std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info{};
    if (::fstat(fd, &info) != 0) return refuse(std::strerror(errno));
    if (std::string notFile = whyNot(info); !notFile.empty()) return refuse(notFile);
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
