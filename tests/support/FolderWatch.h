#pragma once
// What was made and taken away in one folder while a test acted, as the kernel reports it (inotify): how
// often a trash folder or record was made, without a seam in the code that makes it, and without timing.
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace zelvo::test {

class FolderWatch {
public:
    // Watches folder (which must exist) from now on; why() says why not where it cannot.
    explicit FolderWatch(const std::filesystem::path& folder) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_DELETE) < 0)
            why_ = "cannot watch " + folder.string() + ": " + std::strerror(errno);
    }
    ~FolderWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    const std::string& why() const { return why_; }
    // Reads what the kernel queued so far: each event is queued as the call that caused it returns, so
    // after the action everything it did is there.
    void read() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t n; fd_ >= 0 && (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if ((event->mask & IN_ISDIR) && event->len > 0) {
                    if (event->mask & IN_CREATE) made_ += std::string(event->name) + "\n";
                    if (event->mask & IN_DELETE) removed_ += std::string(event->name) + "\n";
                } else if ((event->mask & IN_CREATE) && event->len > 0) {
                    madeFiles_ += std::string(event->name) + "\n";
                }
                if (event->mask & IN_Q_OVERFLOW) overflowed_ = true;
                at += sizeof(inotify_event) + event->len;
            }
        }
    }
    // How many times a folder of that name was made in the folder, and taken away, until the last read().
    int made(const std::string& name) const { return count(made_, name); }
    int removed(const std::string& name) const { return count(removed_, name); }
    // How many times a file (not a folder) of that name was made in the folder, until the last read().
    int madeFiles(const std::string& name) const { return count(madeFiles_, name); }
    bool overflowed() const { return overflowed_; }

private:
    static int count(const std::string& names, const std::string& name) {
        int n = 0;
        for (std::size_t at = 0; (at = names.find(name + "\n", at)) != std::string::npos; at += name.size() + 1)
            if (at == 0 || names[at - 1] == '\n') ++n;
        return n;
    }
    int fd_ = -1;
    std::string why_;
    std::string made_, removed_, madeFiles_;
    bool overflowed_ = false;
};

}  // namespace zelvo::test
