/*
 * Turns the account object of the AI service into plain fields. Each parse overwrites all of them,
 * so nothing from an earlier reply remains.
 */
#include "core/AITokenInfo.h"

#include "platform/kit/Json.h"
#include "platform/kit/NumberText.h"

#include <limits>

namespace {

int32_t readCounter(const kit::JsonDocument& json, const char* name) {
    const auto text = json.stringOf(name);
    if (!text) return -1;
    const int64_t v = textToInt64(*text);
    // Limit before narrowing: 3000000000 becomes 2147483647, where a bare cast would give
    // -1294967296.
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

}  // namespace

void AITokenInfo::parseJson(const kit::JsonDocument& json) {
    raw = json.emit(true);
    // The fallback replaces only an absent value; a status that is present but empty stays empty.
    status = json.stringOf("status").value_or("Not available");
    expiration_date = json.stringOf("expiration_date").value_or("");
    presets_left_today = readCounter(json, "presets_left_today");
    presets_left = readCounter(json, "presets_left");
    pause_until_generation = readCounter(json, "pause_until_generation");
    info_main_page = json.stringOf("info_main_page").value_or("");
    info_config_page = json.stringOf("info_config_page").value_or("");
}
