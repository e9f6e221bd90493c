/*
 * Lists, copies, names and deletes files, and lays out the menus that offer them. The functions
 * share no state; the menu layout runs its own two folder listings on each call and returns the
 * entries together with maps from menu position to path. It joins folder and file name by plain
 * concatenation, so both folder arguments must end in '/'. Selection is matched by comparing path
 * text, so a differently spelled path to the same file does not match.
 */
#include "storage/FileOperations.h"

#include "platform/os/Trash.h"
#include "storage/StorageText.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

void listFilesWithSuffix(const std::string& folder, std::vector<std::string>& list, const std::string& suffix) {
    // Listed directly (no descent into sub-folders), sorted so menus do not change order between
    // listings; the listing stops early when it cannot advance.
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code, because the loop stops once ec is set: an entry whose type cannot
        // be read is kept as a file and does not end the listing.
        std::error_code typeEc;
        if (it->is_directory(typeEc)) continue;
        const std::string name = it->path().filename().string();
        // Strictly longer, so a file named just ".zvk" is left out and cutting the suffix off
        // never gives an empty title.
        if (name.size() > suffix.size() && endsWith(name, suffix)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    // Appended after whatever the list already holds; only the new names are sorted.
    list.insert(list.end(), names.begin(), names.end());
}

CopyFileResult copyFileInto(const std::string& source, const std::string& destinationFolder,
                            const std::string& destinationPath, bool refuseExisting) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing.
    if (refuseExisting && fs::exists(fs::symlink_status(destinationPath, ec))) return CopyFileResult::AlreadyExists;
    fs::create_directories(destinationFolder, ec);
    if (!fs::is_regular_file(source, ec)) return CopyFileResult::Failed;

    const fs::path target(destinationPath);
    std::random_device random;
    // The copy is built beside the target so that the rename stays within one file system, and an
    // unfinished copy never appears under the final name. destinationPath must lie in
    // destinationFolder, since only that folder is created above.
    const fs::path temporary =
        target.parent_path() / ("." + target.filename().string() + ".tmp" + std::to_string(random()));
    fs::copy_file(source, temporary, fs::copy_options::none, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return CopyFileResult::Failed;
    }
    fs::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return CopyFileResult::Failed;
    }
    return CopyFileResult::Copied;
}

// Adds the extension unless the path already ends in it: "Lead.v2" with "zvk" becomes
// "Lead.v2.zvk", as an existing different ending is kept.
std::string pathWithExtension(const std::string& path, const std::string& extension) {
    if (extension.empty()) return path;
    const std::string ending = "." + extension;
    if (endsWith(path, ending)) return path;
    return path + ending;
}

// "/banks/Lead.zvk" gives "Lead". A path without a slash, without a dot in its last part, or with
// a last part like ".zvk" comes back whole.
std::string deletionDisplayName(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (slash == std::string::npos || dot == std::string::npos || dot <= slash + 1) return path;
    return path.substr(slash + 1, dot - slash - 1);
}

std::string deletionQuestion(const std::string& path) {
    return "Do you really want to delete bank: " + deletionDisplayName(path) + " ?";
}

bool deleteFileToTrash(const std::string& path, std::string* errorText) { return os::moveToTrash(path, errorText); }

// Map keys are menu positions, separators included. With a default, one file in the first folder
// and two in the second, the first menu's separator sits at 2, so firstMap has keys 0, 1, 3 and 4,
// while secondMap has 0 and 1.
FileMenuLayout layoutFileMenus(const std::string& selectedPath, const std::string& firstFolder,
                               const std::string& secondFolder, const std::string& emptyText, bool withSecondMenu,
                               const std::string& suffix, const std::string& defaultName) {
    FileMenuLayout menus;
    std::vector<std::string> firstList, secondList;
    listFilesWithSuffix(firstFolder, firstList, suffix);
    listFilesWithSuffix(secondFolder, secondList, suffix);

    int index = 0, secondIndex = 0;
    bool selectionShown = false;
    auto addFirst = [&](const std::string& title, const std::string& path) {
        FileMenuEntry entry{title};
        entry.checked = path == selectedPath;
        selectionShown = selectionShown || entry.checked;
        menus.first.push_back(entry);
        menus.firstMap[index++] = path;
    };
    auto titleOf = [&](const std::string& name) { return name.substr(0, name.size() - suffix.size()); };

    // Mapped to a bare name with no folder, so it is checked only when selectedPath is that same
    // bare name.
    if (!defaultName.empty()) addFirst(defaultName, defaultName + suffix);
    for (const auto& name : firstList) addFirst(titleOf(name), firstFolder + name);
    if (!firstList.empty() && !secondList.empty()) {
        FileMenuEntry separator;
        separator.separator = true;
        menus.first.push_back(separator);
        ++index;  // separators take a position in the toolkit's menus
    }
    for (const auto& name : secondList) {
        const std::string path = secondFolder + name;
        addFirst(titleOf(name), path);
        if (withSecondMenu) menus.second.push_back(FileMenuEntry{titleOf(name)});
        menus.secondMap[secondIndex++] = path;
    }
    // A selection found in neither folder still gets an entry, placed last and without a path in
    // firstMap. Its title loses as many characters as the suffix has, and is empty when the name
    // is no longer than that.
    if (!selectionShown && !selectedPath.empty()) {
        const auto slash = selectedPath.rfind('/');
        std::string title = slash == std::string::npos ? selectedPath : selectedPath.substr(slash + 1);
        title.resize(title.size() > suffix.size() ? title.size() - suffix.size() : 0);
        menus.first.push_back(FileMenuEntry{title, false, false, true});
        selectionShown = true;
    }
    if (secondList.empty()) {
        // Still false only when selectedPath is empty. The default entry, if there is one, was
        // added first and so is at position 0.
        if (!selectionShown) {
            if (!defaultName.empty())
                menus.first[0].checked = true;
            else if (firstList.empty())
                menus.first.push_back(FileMenuEntry{emptyText, false, false, false});
        }
        if (withSecondMenu) menus.second.push_back(FileMenuEntry{emptyText, false, false, false});
    }
    return menus;
}
