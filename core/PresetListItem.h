#pragma once
// One preset row of a folder listing or search, as the workspace database returns it.
#include <cstdint>
#include <string>

struct PresetListItem {
    int32_t id = -1;
    std::string name;
    int32_t type = 0;  // 0 preset file, 1 legacy single preset, 2 entry of a legacy bank
    bool isFavorite = false;
    int32_t index = -1;
    bool isFactory = false;
};
