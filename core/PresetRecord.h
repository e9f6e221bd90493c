#pragma once
// The detail row of one preset; as PresetLocation it is where the loaded preset lives.
#include <cstdint>
#include <string>

struct PresetRecord {
    int32_t id = -1;
    std::string name;
    int32_t type = 0;
    bool isFavorite = false;
    int32_t bankIndex = 0;   // entry inside a legacy bank (type 2)
    std::string folderPath;  // relative path of the holding folder, '/' separators
    std::string fileName;
    bool isFactory = false;
    int32_t dirId = -1;

    // [any thread] Compact JSON with exactly "name", "type", "index", "rel_path", "filename", "factory",
    // "id" in that order (the favourite flag and the folder id are not written).
    std::string toJson() const;
};

using PresetLocation = PresetRecord;
