#pragma once
// The status of the user's AI account as the AI service reports it.
#include <cstdint>
#include <string>

namespace kit {
class JsonDocument;
}

class AITokenInfo {
public:
    AITokenInfo() = default;

    // [any thread] Fills every field from the account object: raw = its compact text; status or
    // "Not available"; the counters absent -> -1, empty text -> 0, else the leading integer of their text.
    void parseJson(const kit::JsonDocument& json);

    std::string raw;
    std::string status = "Not available";
    std::string expiration_date;
    int32_t presets_left_today = -1;
    int32_t presets_left = -1;
    int32_t pause_until_generation = -1;
    std::string info_main_page;
    std::string info_config_page;
};
