#pragma once
// One row of the preset table, of the browser model's browse list and of its selected preset.
#include <cstdint>
#include <string>

struct PresetListItem;
struct PresetRecord;

struct TableItem {
    int32_t id = -1;  // -1 none, -2 the built-in "init" preset
    std::string name;
    int32_t type = 0;
    bool isSelected = false;
    bool isFavorite = false;
    bool isLoaded = false;
    int32_t dirId = -1;
    bool isFactory = false;

    // Copy id, name, type, favourite and factory flags from the row, the folder id from the argument,
    // and set both isSelected and isLoaded to the flag.
    static TableItem fromPresetListItem(const PresetListItem& row, int32_t folderId, bool current);
    static TableItem fromPresetRecord(const PresetRecord& row, int32_t folderId, bool current);
};

// A cell of the preset table's grid: rows fill a column top-down, columns grow to the right.
struct TableCell {
    int32_t row = -1;
    int32_t column = -1;
};
