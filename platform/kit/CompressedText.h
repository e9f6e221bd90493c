#pragma once
// A text stored compressed: raw deflate, then standard base64 on one line (the session state).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// [any thread] base64(deflateRaw(text)).
std::string deflateToBase64(std::string_view text);

// [any thread] The inverse; nothing when the text is not base64, the stream is corrupt, or the
// output would exceed maxOutputBytes.
std::optional<std::string> inflateFromBase64(std::string_view base64, std::size_t maxOutputBytes = 256u << 20);

}  // namespace kit
