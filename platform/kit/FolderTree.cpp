/*
 * Lists folder trees through a visitor callback and deletes folders. Both walkFolder forms end in
 * walk, which reads one folder to its end, sorts the names, then visits each entry and recurses
 * into real subfolders. A false from the visitor unwinds the whole recursion, while a listing
 * error only goes to the optional unreadable callback.
 */
#include "platform/kit/FolderTree.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace kit {
namespace {

using Unreadable = std::function<void(const std::string&)>;

// False when the visitor asked to stop.
bool walk(const fs::path& folder, const std::string& prefix, const std::function<bool(const FolderEntry&)>& visit,
          const Unreadable& unreadable) {
    std::error_code ec;
    std::vector<std::pair<std::string, bool>> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        // is_directory looks through a link, so the link test is what keeps a link to a folder
        // from being entered.
        const bool isFolder = it->is_directory(typeEc) && !it->is_symlink(typeEc);
        entries.emplace_back(it->path().filename().string(), isFolder);
    }
    // The entries read before the error are still visited below.
    if (ec && unreadable) unreadable(prefix);
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, isFolder] : entries) {
        const std::string rel = prefix.empty() ? name : prefix + "/" + name;
        if (!visit(FolderEntry{rel, isFolder})) return false;
        if (isFolder && !walk(folder / name, rel, visit, unreadable)) return false;
    }
    return true;
}

}  // namespace

bool walkFolder(const std::string& root, const std::function<bool(const FolderEntry&)>& visit) {
    return walkFolder(root, visit, Unreadable());
}

bool walkFolder(const std::string& root, const std::function<bool(const FolderEntry&)>& visit, const Unreadable& unreadable) {
    std::error_code ec;
    if (root.empty() || !fs::is_directory(root, ec)) {
        if (unreadable) unreadable(std::string());
        return false;
    }
    return walk(fs::path(root), "", visit, unreadable);
}

bool deleteFolder(const std::string& path, bool withContents) {
    std::error_code ec;
    if (path.empty() || fs::is_symlink(path, ec) || !fs::is_directory(path, ec)) return false;
    // fs::remove refuses a folder that still holds something, which gives the "only when empty"
    // rule.
    if (!withContents) return fs::remove(path, ec) && !ec;
    fs::remove_all(path, ec);
    return !ec && !fs::exists(path, ec);
}

}  // namespace kit
