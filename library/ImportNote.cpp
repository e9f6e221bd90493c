#include "library/ImportNote.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

#include "platform/kit/Files.h"
#include "platform/kit/FolderTree.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFirstLine = "zelvo import note 1";
constexpr const char* kLastLine = "end";

// "a//b/" -> "a/b": the same folder, spelled as the prefix test needs it.
std::string plainPath(const std::string& path) {
    std::string out;
    for (const char c : path)
        if (c != '/' || out.empty() || out.back() != '/') out += c;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

bool isNoteName(const std::string& name) {
    const std::string prefix = ImportNote::kPrefix;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string escaped(const std::string& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '%' || c < 0x20 || c == 0x7f) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool unescaped(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// A path relative to a folder that names something inside it: '/'-separated parts, none empty, "." or
// "..", no NUL and no '\' (which the index would read as a separator). The empty path only when allowed.
bool isConfinedRelative(const std::string& path, bool emptyAllowed) {
    if (path.empty()) return emptyAllowed;
    if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// Whether root/relative exists as what it was noted as, reached through real folders only (a link on
// the way could lead outside the workspace).
bool existsAsNoted(const std::string& root, const std::string& relative, bool isFolder) {
    std::string current = root;
    std::size_t start = 0;
    while (start < relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        current += "/" + relative.substr(start, end - start);
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) return false;
        const bool last = end == relative.size();
        if (!last || isFolder) {
            if (!S_ISDIR(st.st_mode)) return false;
        } else if (!S_ISREG(st.st_mode)) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

struct NoteText {
    std::string folder;
    std::vector<ImportNoteEntry> entries;  // relative to the folder
    std::vector<std::string> trees;        // the same; "" for the folder itself
};

// False when the text is not a whole note (cut short, damaged, or another file's).
bool parseNote(const std::string& text, NoteText& note) {
    if (text.empty() || text.back() != '\n') return false;
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() < 3 || lines.front() != kFirstLine || lines.back() != kLastLine) return false;
    const std::string folderHead = "folder ";
    if (lines[1].compare(0, folderHead.size(), folderHead) != 0 || !unescaped(lines[1].substr(folderHead.size()), note.folder))
        return false;
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.compare(0, 5, "tree ") == 0) {
            std::string path;
            if (!unescaped(line.substr(5), path)) return false;
            note.trees.push_back(std::move(path));
            continue;
        }
        const bool isFolder = line.compare(0, 4, "dir ") == 0;
        if (!isFolder && line.compare(0, 5, "file ") != 0) return false;
        std::string path;
        if (!unescaped(line.substr(isFolder ? 4 : 5), path)) return false;
        note.entries.emplace_back(std::move(path), isFolder);
    }
    return true;
}

std::optional<std::string> readNote(int fd, std::size_t size) {
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, bytes.data() + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

// Whether the text is what ImportNote writes, whole or cut short at any point: it agrees with the first
// line and its line break as far as both go (an empty file is a note killed as it was made). Anything
// else of a note's name is the user's.
bool beginsAsNote(const std::string& text) {
    const std::string head = std::string(kFirstLine) + "\n";
    const std::size_t common = std::min(text.size(), head.size());
    return text.compare(0, common, head, 0, common) == 0;
}

// The one look at the workspace folder's notes that anyAbandoned and takeAbandoned share. The folder is
// opened as the user named it: a link there is followed, since a workspace moved to another disk and
// linked back is still the workspace (and the notes are made in it so, see the constructor). Below it
// nothing is followed: each note is opened through that folder, a link of a note's name never. visit gets
// every note that no living import holds, locked with noteLock (never waiting) and read whole, and owns its
// descriptor; it returns false to stop. What is not a note of ours is passed over: no regular file (a link,
// a FIFO, which does not hold the open, a folder), a file larger than kMaxBytes or one that does not begin
// as a note. rootLock: the folder's own lock, held meanwhile (0: none).
void visitAbandonedNotes(const std::string& workspaceRoot, int rootLock, int noteLock,
                         const std::function<bool(int rootFd, const std::string& name, int fd, const std::string& text)>& visit) {
    const int rootFd = kit::openFolder(plainPath(workspaceRoot));
    if (rootFd < 0) return;
    if (rootLock != 0) kit::lockWhole(rootFd, rootLock);
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(plainPath(workspaceRoot), ec), end; !ec && it != end; it.increment(ec))
        if (isNoteName(it->path().filename().string())) names.push_back(it->path().filename().string());
    for (const std::string& name : names) {
        int fd;
        do fd = ::openat(rootFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) continue;
        struct stat st {};
        std::optional<std::string> text;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || std::size_t(st.st_size) > ImportNote::kMaxBytes ||
            kit::lockWhole(fd, noteLock | LOCK_NB) == EWOULDBLOCK || !(text = readNote(fd, std::size_t(st.st_size))) ||
            !beginsAsNote(*text)) {
            ::close(fd);  // not ours, or the note of an import that still lives
            continue;
        }
        if (!visit(rootFd, name, fd, *text)) break;
    }
    ::close(rootFd);
}

}  // namespace

ImportNote::ImportNote(const std::string& workspaceRoot, const std::string& folder, const std::vector<ImportNoteEntry>& entries,
                       bool wholeFolder) {
    const std::string root = plainPath(workspaceRoot);
    const std::string target = plainPath(folder);
    if (root.empty() || target.compare(0, root.size(), root) != 0) return;
    if (target.size() != root.size() && target[root.size()] != '/') return;
    const std::string relative = target.size() == root.size() ? std::string() : target.substr(root.size() + 1);
    if (!isConfinedRelative(relative, true)) return;

    std::string text = std::string(kFirstLine) + "\nfolder " + escaped(relative) + "\n";
    for (const auto& [path, isFolder] : entries) text += (isFolder ? "dir " : "file ") + escaped(path) + "\n";
    if (wholeFolder) text += "tree \n";
    text += std::string(kLastLine) + "\n";
    if (text.size() > kMaxBytes) return;

    // takeAbandoned takes the workspace folder's lock exclusively: between mkstemp and the note's own
    // lock, the shared lock keeps the new, empty note from being taken for one cut short. The folder is
    // opened as takeAbandoned opens it, a link to it followed, so that both lock the same folder.
    const int rootFd = kit::openFolder(root);
    if (rootFd >= 0) kit::lockWhole(rootFd, LOCK_SH);
    std::string pattern = root + "/" + kPrefix + "XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) kit::lockWhole(fd, LOCK_EX | LOCK_NB);  // new: nobody else holds it
    if (rootFd >= 0) ::close(rootFd);
    if (fd < 0) return;
    // On disk before anything moves: a note that does not end with its last line counts as none.
    if (!writeAll(fd, text) || ::fsync(fd) != 0) {
        ::unlink(pattern.c_str());
        ::close(fd);
        return;
    }
    path_ = pattern;
    fd_ = fd;
}

ImportNote::~ImportNote() {
    if (fd_ < 0) return;
    if (!placed_) ::unlink(path_.c_str());
    ::close(fd_);
}

void ImportNote::remove() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

bool ImportNote::isIn(const std::string& workspaceRoot) const {
    const std::string root = plainPath(workspaceRoot);
    return !root.empty() && path_.size() > root.size() && path_.compare(0, root.size() + 1, root + "/") == 0 &&
           path_.find('/', root.size() + 1) == std::string::npos;
}

bool ImportNote::anyAbandoned(const std::string& workspaceRoot) {
    bool any = false;
    visitAbandonedNotes(workspaceRoot, 0, LOCK_SH, [&](int, const std::string&, int fd, const std::string&) {
        ::close(fd);
        any = true;
        return false;
    });
    return any;
}

std::vector<std::unique_ptr<ImportNote>> ImportNote::takeAbandoned(const std::string& workspaceRoot,
                                                                    std::vector<ImportNoteEntry>& entries) {
    std::vector<std::unique_ptr<ImportNote>> taken;
    const std::string root = plainPath(workspaceRoot);
    // Briefly: a note being made holds the shared lock only from its mkstemp to its own lock.
    visitAbandonedNotes(root, LOCK_EX, LOCK_EX, [&](int rootFd, const std::string& name, int fd, const std::string& text) {
        NoteText note;
        if (!parseNote(text, note) || !isConfinedRelative(note.folder, true)) {
            // Begun as ours, but cut short before anything moved, or damaged: it tells nothing.
            ::unlinkat(rootFd, name.c_str(), 0);
            ::close(fd);
            return true;
        }
        if (!note.folder.empty() && existsAsNoted(root, note.folder, true)) entries.emplace_back(note.folder, true);
        for (const auto& [relative, isFolder] : note.entries) {
            if (!isConfinedRelative(relative, false)) continue;
            const std::string inWorkspace = note.folder.empty() ? relative : note.folder + "/" + relative;
            if (existsAsNoted(root, inWorkspace, isFolder)) entries.emplace_back(inWorkspace, isFolder);
        }
        for (const std::string& tree : note.trees) {
            if (!isConfinedRelative(tree, true)) continue;
            const std::string top = tree.empty() ? note.folder : note.folder.empty() ? tree : note.folder + "/" + tree;
            if (!top.empty() && !existsAsNoted(root, top, true)) continue;
            // Links are met as entries, never followed; an entry reached through one is left out below.
            kit::walkFolder(top.empty() ? root : root + "/" + top, [&](const kit::FolderEntry& entry) {
                const std::string inWorkspace = top.empty() ? entry.relativePath : top + "/" + entry.relativePath;
                if (existsAsNoted(root, inWorkspace, entry.isFolder)) entries.emplace_back(inWorkspace, entry.isFolder);
                return true;
            });
        }
        std::unique_ptr<ImportNote> held(new ImportNote);
        held->path_ = root + "/" + name;
        held->fd_ = fd;
        held->placed_ = true;
        taken.push_back(std::move(held));
        return true;
    });
    return taken;
}

bool ImportNote::entriesOf(const std::string& folder, std::vector<ImportNoteEntry>& entries) {
    bool whole = true;
    const bool walked = kit::walkFolder(
        folder,
        [&](const kit::FolderEntry& entry) {
            entries.emplace_back(entry.relativePath, entry.isFolder);
            return true;
        },
        [&](const std::string&) { whole = false; });
    return walked && whole;
}
