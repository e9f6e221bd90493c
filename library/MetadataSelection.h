#pragma once
// One row of an author or tag view: the value itself (folder type -1) or a folder under that value. The
// browser model remembers the selected row of each metadata view in this form.
#include <cstdint>
#include <string>

#include "storage/MetadataFolderItem.h"
#include "storage/MetadataItem.h"

struct MetadataSelection {
    MetadataItem item;
    MetadataFolderItem folder;  // type -1: the row is the value itself
    int32_t level = 0;          // indentation level of the row
    bool isExpanded = false;    // the value row is open
    bool isBank = false;        // a folder row whose folder is a legacy bank

    // [GUI thread] The value, ":" and the folder's path ("Pad:" for a value row).
    std::string key() const { return item.value + ":" + folder.path; }
    // [GUI thread] The text the row shows.
    const std::string& displayText() const { return folder.type != -1 ? folder.label : item.label; }
    // [GUI thread] A value row always opens; a folder row when its folder has children.
    bool isExpandableRow() const { return folder.type == -1 || folder.isExpandable; }
};
