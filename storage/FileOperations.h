#pragma once
// The file side of the editor's file operations (open, save, import, delete, menus of files):
// listing a folder's files by suffix, copying a file into a type's folder, deleting to the trash,
// and laying out the two menus of files that a panel shows. The editor's FileOps runs the dialogs
// and message boxes around these; nothing here shows anything.
#include <map>
#include <string>
#include <vector>

// [GUI thread] Appends to list the names of the files directly inside folder (no descent, folders
// skipped) that end with suffix (byte for byte) and are longer than it, in name order.
void listFilesWithSuffix(const std::string& folder, std::vector<std::string>& list, const std::string& suffix);

enum class CopyFileResult {
    Copied,
    AlreadyExists,  // refused: the destination exists and replacing was not allowed
    Failed,
};

// [GUI thread] Copies source to destinationPath, creating destinationFolder and its parents first.
// The copy is written to a temporary beside the destination and renamed into place, so a failed
// copy leaves no partial file. With refuseExisting an existing destination is left alone.
CopyFileResult copyFileInto(const std::string& source, const std::string& destinationFolder,
                            const std::string& destinationPath, bool refuseExisting);

// [GUI thread] The path with "." and the extension appended unless it already ends with them
// ("scale" -> "scale.json", "a.json.bak" -> "a.json.bak.json"). An empty extension adds nothing.
std::string pathWithExtension(const std::string& path, const std::string& extension);

// [GUI thread] The name a deletion question shows: the text between the last '/' and the last
// '.' when both exist with at least one character between them, else the whole path.
std::string deletionDisplayName(const std::string& path);
// [GUI thread] "Do you really want to delete bank: <name> ?"
std::string deletionQuestion(const std::string& path);

// [GUI thread] Moves the file to the desktop's trash (never removes it); false when it could not
// be moved (errorText, when given, says why).
bool deleteFileToTrash(const std::string& path, std::string* errorText = nullptr);

// One entry of a menu of files.
struct FileMenuEntry {
    std::string title;
    bool separator = false;
    bool enabled = true;
    bool checked = false;
};

// The two menus of files and the maps from menu position to absolute path.
struct FileMenuLayout {
    std::vector<FileMenuEntry> first, second;
    std::map<int, std::string> firstMap, secondMap;
};

// [GUI thread] Lays out the menus of the files (suffix) of two folders: an optional default entry
// (defaultName, path defaultName + suffix), the first folder's files, a separator when both
// folders have files, the second folder's files (in both menus with a second menu), the selected
// file when it is not listed (disabled, checked), and emptyText entries where a menu would be
// empty. The entry whose path equals selectedPath is checked. Folder texts end with a separator.
FileMenuLayout layoutFileMenus(const std::string& selectedPath, const std::string& firstFolder,
                               const std::string& secondFolder, const std::string& emptyText, bool withSecondMenu,
                               const std::string& suffix, const std::string& defaultName);
