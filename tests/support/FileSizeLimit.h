#pragma once
// A full disk for one scope, without mounting anything: the process's file-size limit (RLIMIT_FSIZE)
// makes every write beyond the given size fail, whichever layer does it (our file kit, the standard
// library's copies, SQLite, libzip). The kernel would also send SIGXFSZ, which is ignored meanwhile, so a
// write just fails as it does on a full disk. Files written before the scope are untouched.
#include <signal.h>
#include <sys/resource.h>

namespace zelvo::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &oldAction_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::sigaction(SIGXFSZ, &oldAction_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return active_; }

private:
    rlimit old_{};
    struct sigaction oldAction_{};
    bool active_ = false;
};

}  // namespace zelvo::test
