#pragma once
// Standard base64 (RFC 4648 alphabet, '=' padding).
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// [any thread] One line, no line breaks.
std::string base64Encode(std::string_view bytes);

// [any thread] Accepts line breaks and blanks between groups and missing final padding. Nothing when any
// other character appears or the length cannot be a base64 text.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace kit
