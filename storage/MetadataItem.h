#pragma once
// One row of the browser's author or tag list.
#include <cstdint>
#include <string>

struct MetadataItem {
    std::string value;
    int32_t id = -1;
    int32_t kind = -1;  // 0 tag or derived category, 1 author
    int32_t presetCount = 0;
    std::string label;  // value + countSuffix()

    // [GUI thread] Sets the value and its label.
    void setName(const std::string& text);
    // [GUI thread] "  (" + count + ")": "0" for a negative count, "9999+" from 9999 on.
    std::string countSuffix() const;
};

// [any thread] The shared form of the count suffix of the author, tag and folder rows.
std::string metadataCountSuffix(int32_t count);
