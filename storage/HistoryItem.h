#pragma once
// One entry of the preset load history joined with the preset it names.
#include <cstdint>
#include <string>

struct HistoryItem {
    int32_t historyId = -1;
    int64_t seconds = 0;  // seconds since 1970 of the stored local date and time
    int32_t day = 0;
    int32_t month = 0;
    int32_t year = 0;
    std::string timeOfDay;  // "HH:MM"
    int32_t presetId = -1;
    std::string name;
    std::string fileName;
    int32_t dirId = -1;
    bool isFavorite = false;
    int32_t type = 0;
    int32_t index = -1;
};
