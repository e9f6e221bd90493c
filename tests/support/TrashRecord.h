#pragma once
// What a freedesktop trash record says of the item it came with, for tests that look into a trash.
#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace zelvo::test {

// Where the item trash/files/<name> came from: the Path of trash/info/<name>.trashinfo, percent-decoded,
// and taken from top where it is relative (a trash at the top of a disk names the path from there).
// Empty when there is no such record or it names no path.
inline std::filesystem::path trashedFrom(const std::filesystem::path& trash, const std::string& name,
                                         const std::filesystem::path& top) {
    const std::string info = readFile(trash / "info" / (name + ".trashinfo"));
    const std::string head = "[Trash Info]\nPath=";
    if (info.rfind(head, 0) != 0) return {};
    const std::string encoded = info.substr(head.size(), info.find('\n', head.size()) - head.size());
    std::string path;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size()) {
            path += char(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += encoded[i];
        }
    }
    if (path.empty()) return {};
    return path.front() == '/' ? std::filesystem::path(path) : top / path;
}

}  // namespace zelvo::test
