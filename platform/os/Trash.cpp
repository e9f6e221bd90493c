#include "platform/os/Trash.h"

#include "platform/os/Environment.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace os {
namespace {

bool fail(std::string* errorText, const std::string& why) {
    if (errorText) *errorText = why;
    return false;
}

// Percent-encodes everything but unreserved characters and '/', as trash records store paths.
std::string encodePath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The folders of path, from path outwards, that do not exist (as lstat sees them): what making it would
// make.
std::vector<std::string> missingFolders(const std::string& path) {
    namespace fs = std::filesystem;
    std::vector<std::string> missing;
    struct stat st;
    for (fs::path p(path); !p.empty() && ::lstat(p.c_str(), &st) != 0; p = p.parent_path()) {
        missing.push_back(p.string());
        if (p == p.root_path()) break;
    }
    return missing;
}

// Makes the folder and its missing parents with mode 0700, as GIO makes the home trash: what lies in a
// trash is its user's alone. made receives each folder this call created, outermost first. On a
// failure, why names the folder and the cause.
bool makePrivateFolder(const std::string& path, std::vector<std::string>& made, std::string& why) {
    const std::vector<std::string> missing = missingFolders(path);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) == 0) {
            made.push_back(*it);
        } else if (errno != EEXIST) {
            why = *it + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = path + ": " + std::strerror(ENOTDIR);
        return false;
    }
    return true;
}

// The device of the nearest folder of path that exists: where path would be made.
bool deviceOfNearest(const std::string& path, dev_t& device) {
    struct stat st;
    for (std::filesystem::path p(path); !p.empty(); p = p.parent_path()) {
        if (::stat(p.c_str(), &st) == 0) {
            device = st.st_dev;
            return true;
        }
        if (p == p.root_path()) break;
    }
    return false;
}

// The top of the file system folder lies on (links resolved): the highest folder above it on the same
// device, where its disk's trash is kept.
bool topOfDisk(const std::string& folder, std::string& top) {
    std::error_code ec;
    std::filesystem::path at = std::filesystem::canonical(folder, ec);
    if (ec) return false;
    struct stat here;
    if (::stat(at.c_str(), &here) != 0) return false;
    for (struct stat above; at != at.root_path(); at = at.parent_path())
        if (::stat(at.parent_path().c_str(), &above) != 0 || above.st_dev != here.st_dev) break;
    top = at.string();
    return true;
}

// False, with errno saying why, where the text cannot be written whole.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

// The trash of the file system the item lies on, for an item the home trash cannot take by a rename:
// $topdir/.Trash/$uid where an administrator made $topdir/.Trash, else $topdir/.Trash-$uid, each with
// the checks the freedesktop rules ask for (owner, sticky bit, no link), or a refusal where a desktop
// keeps no trash (a memory file system, a system mount). GIO keeps those rules. The file is the local
// file system's, but after the move GIO tells the process's default VFS that a local file moved (so
// that the desktop's metadata of it follows): that loads GIO's modules, and where gvfs is installed
// and a session bus runs, it is a synchronous D-Bus call to gvfs's metadata daemon, which the bus
// starts on the first call (a fifth of a second then, milliseconds after; without a bus or gvfs a few
// milliseconds). The call waits on the calling thread, the window's for DELETE. GIO reads HOME and
// XDG_DATA_HOME once per process, which is why the home trash stays ours: it follows them as the
// rest of the program does.
// GIO makes the trash's folders (the home trash's in its own view of the data folder, or those at the top
// of the item's disk) before it tries its move, and leaves them where the move then fails (an item on a
// bind mount, a trash that is a link to another disk or is full): gioMade receives those it may make, for
// the action to take away again those that stay empty.
bool moveToTrashOfItsFileSystem(const std::string& original, const std::string& path, std::vector<std::string>& gioMade,
                                std::string* errorText) {
    const std::string gioTrash = std::string(g_get_user_data_dir()) + "/Trash";
    std::vector<std::string> mayMake = {gioTrash + "/files", gioTrash + "/info"};
    std::string top;
    if (topOfDisk(std::filesystem::path(original).parent_path().string(), top)) {
        const std::string uid = std::to_string(::geteuid());
        // An administrator's .Trash is never made, only the user's folder in it.
        if (top == "/") top.clear();
        for (const std::string& trash : {top + "/.Trash-" + uid, top + "/.Trash/" + uid})
            for (const char* inner : {"/files", "/info"}) mayMake.push_back(trash + inner);
    }
    const std::string sharedTrash = top + "/.Trash";
    for (const std::string& made : mayMake)
        for (std::string& folder : missingFolders(made))
            if (folder != sharedTrash && std::find(gioMade.begin(), gioMade.end(), folder) == gioMade.end())
                gioMade.push_back(std::move(folder));
    GFile* file = g_vfs_get_file_for_path(g_vfs_get_local(), original.c_str());
    GError* error = nullptr;
    bool moved = false;
    {
#if defined(__SANITIZE_ADDRESS__)
        // GIO keeps a few of the strings of a move it gave up (a few hundred bytes a failure, its own):
        // the sanitizer build's leak check passes over what it allocates here.
        const __lsan::ScopedDisabler gioKeepsSome;
#endif
        moved = g_file_trash(file, nullptr, &error);
    }
    g_object_unref(file);
    if (moved) return true;
    std::string why = error ? error->message : "no reason given";
    g_clear_error(&error);
    // GIO names the item by its whole path inside its sentence, before its reason: where the path is long,
    // a box that cuts the line shows the path and not the reason. The sentence names the item by its own
    // name; the path comes last.
    const std::string name = "'" + std::filesystem::path(original).filename().string() + "'";
    for (const std::string& named : {"\u201C" + original + "\u201D", original})
        if (const std::size_t at = why.find(named); at != std::string::npos) {
            why.replace(at, named.size(), name);
            break;
        }
    return fail(errorText, "Cannot move it to the trash of its disk: " + why + " (" + path + ")");
}

}  // namespace

std::string trashFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/Trash";
    return homeFolder() + "/.local/share/Trash";
}

bool isTopTrashName(std::string_view name) {
    constexpr std::string_view trash = ".Trash";
    if (name.substr(0, trash.size()) != trash) return false;
    name.remove_prefix(trash.size());
    if (name.empty()) return true;
    if (name.size() < 2 || name[0] != '-') return false;
    return name.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

bool isDiskTrash(const std::string& path) {
    const std::filesystem::path entry(path);
    if (!isTopTrashName(entry.filename().native())) return false;
    const std::filesystem::path folder = entry.parent_path().empty() ? "." : entry.parent_path();
    struct stat here {}, above {};
    if (::stat(folder.c_str(), &here) != 0 || ::stat((folder / "..").c_str(), &above) != 0) return false;
    // The root of all holds its disk's trash too; its ".." is itself.
    return here.st_dev != above.st_dev || here.st_ino == above.st_ino;
}

struct TrashAction::Looked {
    bool homeLooked = false;
    std::string trash;             // the home trash
    bool homeDeviceKnown = false;  // and homeDevice then its file system's
    dev_t homeDevice = 0;
    bool homeMade = false;         // its folders made or found, or else
    std::string homeRefused;       // why they cannot be
    // The trash folders the action made that were not there before, its own and those GIO may have
    // made; they go again when it ends, each only while it is empty.
    std::vector<std::string> made;
    // Folders from which no rename reaches the home trash (a bind mount crossing): their items go to GIO
    // without a record of ours written and taken back first.
    std::set<std::string> noRename;
};

TrashAction::TrashAction() : looked_(std::make_unique<Looked>()) {}

TrashAction::~TrashAction() {
    // Innermost first: a parent's path is shorter than its child's.
    std::vector<std::string>& made = looked_->made;
    std::stable_sort(made.begin(), made.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& folder : made) ::rmdir(folder.c_str());
}

bool TrashAction::move(const std::string& path, std::string* errorText) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (path.empty()) return fail(errorText, "No file to delete.");
    // The link itself is trashed, never what it points to.
    const fs::path absolute = fs::absolute(fs::path(path), ec).lexically_normal();
    if (ec) return fail(errorText, "Cannot resolve the path: " + path);
    std::string original = absolute.string();
    while (original.size() > 1 && original.back() == '/') original.pop_back();
    const std::string baseName = fs::path(original).filename().string();
    if (baseName.empty() || baseName == "." || baseName == ".." || original == "/")
        return fail(errorText, "Cannot delete this path: " + path);
    struct stat st;
    if (::lstat(original.c_str(), &st) != 0) return fail(errorText, "The file does not exist: " + path);

    Looked& looked = *looked_;
    if (!looked.homeLooked) {
        looked.trash = trashFolder();
        looked.homeDeviceKnown = deviceOfNearest(looked.trash, looked.homeDevice);
        looked.homeLooked = true;
    }
    const std::string& trash = looked.trash;
    if (original == trash || original.rfind(trash + "/", 0) == 0)
        return fail(errorText, "The file is already in the trash: " + path);
    // An item on another file system than the home trash goes to the trash of its own, and the home
    // trash is not even made for it. The folder the item lies in tells its file system: on overlayfs a
    // file's own device is that of the layer it came from.
    const std::string itemFolder = fs::path(original).parent_path().string();
    dev_t itemDevice = 0;
    if (looked.homeDeviceKnown && deviceOfNearest(itemFolder, itemDevice) && looked.homeDevice != itemDevice)
        return moveToTrashOfItsFileSystem(original, path, looked.made, errorText);
    if (looked.noRename.count(itemFolder)) return moveToTrashOfItsFileSystem(original, path, looked.made, errorText);
    const std::string filesDir = trash + "/files";
    const std::string infoDir = trash + "/info";
    if (!looked.homeMade && looked.homeRefused.empty()) {
        std::string why;
        if (makePrivateFolder(filesDir, looked.made, why) && makePrivateFolder(infoDir, looked.made, why))
            looked.homeMade = true;
        else
            looked.homeRefused = "Cannot create the trash folder " + why;
    }
    if (!looked.homeMade) return fail(errorText, looked.homeRefused);

    char date[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string record =
        "[Trash Info]\nPath=" + encodePath(original) + "\nDeletionDate=" + std::string(date) + "\n";

    for (int attempt = 1; attempt < 10000; ++attempt) {
        const std::string name = attempt == 1 ? baseName : baseName + "." + std::to_string(attempt);
        const std::string infoPath = infoDir + "/" + name + ".trashinfo";
        const std::string target = filesDir + "/" + name;
        // Creating the record exclusively claims the name, even against another process trashing now.
        const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int err = errno;
            if (err == EEXIST) continue;
            return fail(errorText, "Cannot write the trash record " + infoPath + ": " + std::strerror(err));
        }
        struct stat existing;
        if (::lstat(target.c_str(), &existing) == 0) {  // a leftover without a record: keep it, pick another
            ::close(fd);
            ::unlink(infoPath.c_str());
            continue;
        }
        const bool written = writeAll(fd, record) && ::fsync(fd) == 0;
        const int notWritten = errno;
        ::close(fd);
        if (!written) {
            ::unlink(infoPath.c_str());
            return fail(errorText, "Cannot write the trash record " + infoPath + ": " + std::strerror(notWritten));
        }
        if (::rename(original.c_str(), target.c_str()) != 0) {
            const int err = errno;
            ::unlink(infoPath.c_str());
            // Two mounts of one file system (a bind mount) share a device, yet no rename crosses them.
            if (err == EXDEV) {
                looked.noRename.insert(itemFolder);
                return moveToTrashOfItsFileSystem(original, path, looked.made, errorText);
            }
            return fail(errorText, "Cannot move the file to the trash: " + path + ": " + std::strerror(err));
        }
        return true;
    }
    return fail(errorText, "No free name in the trash for " + path);
}

bool moveToTrash(const std::string& path, std::string* errorText) { return TrashAction().move(path, errorText); }

}  // namespace os
