/*
 * Asks stat for a path's modification time, following symbolic links.
 */
#include "platform/kit/FileTimes.h"

#include <sys/stat.h>

namespace kit {

int64_t lastModifiedSeconds(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_mtim.tv_sec);
}

int64_t lastModifiedNanoseconds(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return -1;
    // Widened before multiplying; 2 s and 5 ns give 2000000005.
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace kit
