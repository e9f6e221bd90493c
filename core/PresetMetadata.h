#pragma once
// The editable metadata of one or several presets, carried by the preset-info events.
#include <string>
#include <vector>

struct PresetMetadata {
    std::string author;
    std::string vendor;
    std::string notes;
    std::vector<std::string> tags;
    std::string icon;  // base64 PNG
    std::string name;
    std::string bank;
};
