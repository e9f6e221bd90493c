#pragma once
// Whole-file access. Paths are UTF-8. Writers never leave a torn file: they write a temporary file in
// the target's folder and rename it over the target, so a reader sees the old or the new content.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// [any thread] The whole content of a regular file; nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

// [any thread] Replaces the file's content atomically (temporary file + flush + rename). The folder must
// exist. An existing file keeps its permission bits; a new one gets 0644 less the umask. False (target
// untouched, no temporary left behind) on any failure; errorText, when given, then says why.
bool writeFileAtomic(const std::string& path, std::string_view bytes, std::string* errorText = nullptr);

// [any thread] Like writeFileAtomic, but never replaces anything: when the name is taken (a file, a
// link, a folder) by the time the new file is complete, it fails with "File exists" and the file there
// stays as it was. For user files whose name was chosen as free, so a file that appeared meanwhile (another
// instance's save) is never lost.
bool writeNewFileAtomic(const std::string& path, std::string_view bytes, std::string* errorText = nullptr);

// [any thread] Copies a regular file to path through a temporary beside it, renamed into place only once
// the whole content was written and flushed; a failure (a full disk, a source that grows past maxBytes)
// leaves no file behind. Without replace an existing target is never replaced (the copy fails). The size
// is checked on the bytes really read, not on what the file system said beforehand. A new target gets
// 0644 less the umask, or with keepSourceMode the source's read, write and execute bits, as a plain
// copy of a file has them; a replaced one keeps its own.
bool copyFileAtomic(const std::string& source, const std::string& path, std::size_t maxBytes, bool replace,
                    std::string* errorText = nullptr, bool keepSourceMode = false);

// No cap on a copy's size: for copies of the user's own files, read as they are written.
inline constexpr std::size_t kAnySize = static_cast<std::size_t>(-1);

// [any thread] Gives the file from the name to, which must be free: when it is taken (a file, a link, a
// folder) the move fails with EEXIST and what is there stays as it was. Where the file system has no
// exclusive rename (FUSE, network shares), a hard link claims the name. False, with errno's value in error.
bool moveFileNoReplace(const std::string& from, const std::string& to, int& error);

// [any thread] The same for a folder. Where the file system has no exclusive rename, an empty folder made
// at to claims the name and the rename replaces it; anything put in it meanwhile fails the move and stays.
bool moveFolderNoReplace(const std::string& from, const std::string& to, int& error);

// [any thread] The folder itself opened for reading (never through a link at its last part), retried on a
// signal; -1 with errno set when it cannot be.
int openFolderNoFollow(const std::string& path);
// [any thread] The same, the folder as its name leads to it: a link at its last part is followed (a folder
// the user reached through a link, such as a workspace moved to another disk and linked back).
int openFolder(const std::string& path);
// [any thread] The folder at relative ('/'-separated; "" for the folder itself) below the folder that
// folderFd holds, opened part by part from there, never through a link at any part; -1 with errno set when
// it cannot be (ELOOP or ENOTDIR where a part is a link or no folder, EINVAL for a ".."); stoppedAt (when
// given) then gets the leading parts of relative up to the one that could not be opened.
int openFolderBelow(int folderFd, const std::string& relative, std::string* stoppedAt = nullptr);

// [any thread] flock(2) on fd, retried on a signal: 0, or errno's value (EWOULDBLOCK: another holds it).
int lockWhole(int fd, int how);

// [any thread] The permission bits a new user file gets: 0644 less the umask.
unsigned newFileMode();

// [any thread] True for an existing regular file.
bool fileExists(const std::string& path);

// [any thread] Creates the folder and any missing parents; true when it exists afterwards. errorText,
// when given, says why it does not: "cannot make the folder PATH: CAUSE".
bool ensureFolder(const std::string& path, std::string* errorText = nullptr);

}  // namespace kit
