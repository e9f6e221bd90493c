/*
 * Builds row labels from a name and a bracketed preset count, with one formatter shared by both
 * row types.
 */
#include "storage/MetadataItem.h"

#include "storage/MetadataFolderItem.h"

std::string metadataCountSuffix(int32_t count) {
    std::string number;
    if (count < 0) number = "0";
    else if (count >= 9999) number = "9999+";
    else number = std::to_string(count);
    return "  (" + number + ")";
}

void MetadataItem::setName(const std::string& text) {
    value = text;
    // The count is read here, so presetCount must be set before the name; later changes to it
    // don't reach the label.
    label = value + countSuffix();
}

std::string MetadataItem::countSuffix() const { return metadataCountSuffix(presetCount); }

void MetadataFolderItem::setName(const std::string& text) {
    name = text;
    label = name + countSuffix();
}

std::string MetadataFolderItem::countSuffix() const { return metadataCountSuffix(presetCount); }
