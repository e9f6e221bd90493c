/*
 * Wraps one POSIX descriptor, with fd_ at -1 whenever no file is held. Opening accepts only
 * regular files, and reads and writes repeat the system call until the whole block is done, the
 * file ends or an error occurs. All of them share the descriptor's single file position, which
 * seek sets.
 */
#include "platform/kit/FileStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

FileStream::~FileStream() { close(); }

// The source gives up its descriptor, otherwise its destructor would close the file under the new
// owner.
FileStream::FileStream(FileStream&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileStream& FileStream::operator=(FileStream&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool FileStream::open(const std::string& path, Mode mode) {
    close();
    if (path.empty()) return false;
    // Non-blocking only for the open itself, so a FIFO in place of a file cannot hang us.
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
        case Mode::Read: flags |= O_RDONLY; break;
        case Mode::Write: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
        case Mode::ReadWrite: flags |= O_RDWR | O_CREAT; break;
    }
    int fd;
    do fd = ::open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st {};
    // Checks the opened descriptor rather than the path, so the answer is about the very file that
    // is held.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    return true;
}

int64_t FileStream::read(void* buffer, std::size_t n) {
    if (fd_ < 0) return -1;
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        // One call may deliver less than asked. With 40 bytes left and 100 wanted, the first gives
        // 40, the next 0, and the result is 40.
        const ssize_t r = ::read(fd_, out + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return static_cast<int64_t>(done);
}

bool FileStream::write(const void* bytes, std::size_t n) {
    if (fd_ < 0) return false;
    const auto* in = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd_, in + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            // Part of the block may already be in the file by now.
            return false;
        }
        done += static_cast<std::size_t>(w);
    }
    return true;
}

bool FileStream::seek(int64_t offset) {
    return fd_ >= 0 && offset >= 0 && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == offset;
}

int64_t FileStream::size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool FileStream::close() {
    if (fd_ < 0) return true;
    const int r = ::close(fd_);
    // Cleared even after a failed close: Linux has released the number by then, and a second close
    // could hit another file's descriptor.
    fd_ = -1;
    return r == 0;
}

}  // namespace kit
