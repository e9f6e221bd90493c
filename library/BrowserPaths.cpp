/*
 * Decides whether the browser may write into a workspace folder, and derives file names that stay
 * inside their folder. The LibraryFolder constructor does all of the checking and keeps only the
 * outcome, so no descriptor stays open and a later change on disk goes unnoticed.
 * refusalOfFolderOf runs the same check from an absolute file path, with a missing folder counting
 * as no refusal.
 */
#include "library/BrowserPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "library/BrowserText.h"
#include "platform/kit/Files.h"
#include "platform/os/Trash.h"
#include "storage/Bank.h"
#include "storage/FileNameSanitizer.h"

LibraryFolder::LibraryFolder(const std::string& workspaceRoot, const std::string& relative, Missing missing) {
    // The factory library takes nothing, also where a workspace was once set to lie in it.
    refusal_ = factoryLibraryRefusal(normalizeSlashes(workspaceRoot + "/" + relative));
    if (!refusal_.empty()) return;
    const int rootFd = kit::openFolder(workspaceRoot);
    if (rootFd < 0) {
        refusal_ = "The workspace folder cannot be opened: " + std::string(std::strerror(errno)) + ".";
        return;
    }
    std::string stoppedAt;
    const int fd = kit::openFolderBelow(rootFd, relative, &stoppedAt);
    // Saved at once: close and fstatat below can overwrite errno before the message is built.
    const int failure = errno;
    open_ = fd >= 0;
    if (open_) ::close(fd);
    // Under kMade a missing part (ENOENT) leaves refusal_ empty, so writable() is true while
    // isOpen() is false.
    if (!open_ && (failure != ENOENT || missing == kRefused)) {
        struct stat part {};
        if (!stoppedAt.empty() && ::fstatat(rootFd, stoppedAt.c_str(), &part, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(part.st_mode))
            refusal_ = "The folder '" + stoppedAt + "' is a link, which the library does not follow.";
        else
            refusal_ = "The folder '" + (stoppedAt.empty() ? relative : stoppedAt) + "' cannot be opened: " +
                       std::strerror(failure) + ".";
    }
    ::close(rootFd);
}

std::string refusalOfFolderOf(const std::string& workspaceRoot, const std::string& file) {
    const std::string root = normalizeSlashes(workspaceRoot), path = normalizeSlashes(file);
    // The closing '/' keeps a sibling out: for root "/data/ws", "/data/ws2/a" does not match. A
    // root of "/" is its own prefix.
    const std::string prefix = stripSlashes(root).empty() ? "/" : normalizeSlashes(root + "/");
    if (path.compare(0, prefix.size(), prefix) != 0) return std::string();
    const std::string relative = path.substr(prefix.size());
    // A file directly in the root has no slash left, so the root itself is checked.
    const std::size_t slash = relative.find_last_of('/');
    return LibraryFolder(root, slash == std::string::npos ? std::string() : relative.substr(0, slash)).refusal();
}

std::string diskTrashNameRefusal(const std::string& parent, const std::string& name) {
    if (!os::isDiskTrash(normalizeSlashes(parent + "/" + name))) return std::string();
    return "'" + name + "' at the top of a disk is the name of that disk's trash, which the library does not list.";
}

bool isDotName(std::string_view name) { return name == "." || name == ".."; }

std::string presetFileBaseName(std::string_view presetName) {
    // Separators become '_' first, so "../a" reaches sanitizeFileName as ".._a".
    std::string name = sanitizeFileName(sanitizePresetName(presetName));
    // A name made only of dots would climb out of or stand for its folder.
    if (name.empty() || name.find_first_not_of('.') == std::string::npos) name = "init";
    return name;
}
