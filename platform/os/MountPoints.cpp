/*
 * Finds out whether anything is mounted at a folder or beneath it. The folder is resolved to its
 * real path, then compared with the unescaped mount point of each line in the kernel's table until
 * the first match. The return value tells only whether the question could be answered; the answer
 * itself is in found.
 */
#include "platform/os/MountPoints.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace os {

namespace {

// The kernel writes a blank, tab, line break and backslash in a path as a backslash and three octal digits.
std::string unescapeMountPath(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](std::size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
        // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

}  // namespace

bool mountPointAtOrBelow(const std::string& folder, bool& found, std::string& below, std::string& why) {
    found = false;
    below.clear();
    char resolved[PATH_MAX];
    if (!::realpath(folder.c_str(), resolved)) {
        why = "Cannot resolve " + folder + ": " + std::strerror(errno);
        return false;
    }
    const std::string real = resolved;
    std::ifstream table("/proc/self/mountinfo");
    if (!table) {
        why = std::string("Cannot read the list of mounted disks (/proc/self/mountinfo): ") + std::strerror(errno);
        return false;
    }
    // Fields: mount id, parent id, major:minor, root in its file system, mount point, ...
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        if (!(fields >> id >> parent >> device >> root >> point)) continue;
        point = unescapeMountPath(point);
        // The slash test keeps "/data/ab" from counting as below "/data/a"; the root already ends
        // in its slash.
        const bool inside = point.size() > real.size() && point.compare(0, real.size(), real) == 0 &&
                            (real == "/" || point[real.size()] == '/');
        if (point == real || inside) {
            found = true;
            // For "/home/u" and "/home/u/disk" this skips 7 + 1 characters and leaves "disk". When
            // both are equal, min holds the start at the end of the text, where substr gives ""
            // instead of throwing.
            below = point.substr(std::min(point.size(), real.size() + (real == "/" ? 0 : 1)));
            return true;
        }
    }
    return true;
}

}  // namespace os
