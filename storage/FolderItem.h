#pragma once
// One row of the browser's folder tree, as the workspace database returns it.
#include <cstdint>
#include <string>

struct FolderItem {
    int32_t id = -1;
    int32_t type = 0;   // 0 plain folder, 1 legacy bank file shown as a folder
    int32_t level = 0;  // nesting depth: 0 for a root row
    std::string name;
    std::string path;   // relative to the library's root, '/' separators
    int32_t presetCount = 0;
    int32_t favoritePresetCount = 0;
    bool isExpandable = false;
    int32_t parentId = -1;
    bool isFactory = false;
};
