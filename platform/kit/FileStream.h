#pragma once
// Block access to one open file (paths UTF-8), for formats read or written in pieces. Whole-file
// reads and atomic whole-file writes are in Files.h.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kit {

class FileStream {
public:
    enum class Mode {
        Read,       // an existing regular file
        Write,      // created or truncated
        ReadWrite,  // an existing regular file, or a new one
    };

    FileStream() = default;
    // Closes the file.
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;
    FileStream(FileStream&& other) noexcept;
    FileStream& operator=(FileStream&& other) noexcept;

    // [any thread] Opens the file (closing any file held before). False when it cannot be opened
    // or is not a regular file.
    bool open(const std::string& path, Mode mode);
    bool isOpen() const { return fd_ >= 0; }
    // [any thread] Reads up to n bytes at the current position; the count read (0 at the end),
    // or -1 on an error.
    int64_t read(void* buffer, std::size_t n);
    // [any thread] Writes all n bytes; false on an error.
    bool write(const void* bytes, std::size_t n);
    // [any thread] Moves to an absolute byte offset.
    bool seek(int64_t offset);
    // [any thread] The file's size in bytes, or -1.
    int64_t size() const;
    // [any thread] Closes the file; false when pending writes failed to reach it.
    bool close();

private:
    int fd_ = -1;
};

}  // namespace kit
