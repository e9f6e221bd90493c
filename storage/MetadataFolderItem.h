#pragma once
// A folder listed under an author or tag: the presets with that value in the folder and below.
#include <cstdint>
#include <string>

struct MetadataFolderItem {
    std::string name;
    int32_t metadataId = -1;
    int32_t folderId = -1;
    int32_t parentId = -1;
    std::string path;
    int32_t type = -1;
    int32_t presetCount = 0;
    bool isFactory = false;
    std::string label;
    bool isExpandable = false;

    // [GUI thread] Sets the folder name and its label.
    void setName(const std::string& text);
    // [GUI thread] The same suffix as MetadataItem's, for this folder's count.
    std::string countSuffix() const;
};
