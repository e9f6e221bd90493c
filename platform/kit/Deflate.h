#pragma once
// Raw deflate (RFC 1951, no zlib or gzip wrapper), the compression of the program's state texts and of
// the default preset in the configuration file.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// [any thread] Compresses the bytes at the default level.
std::string deflateRaw(std::string_view bytes);

// [any thread] Decompresses a raw deflate stream. Nothing when the data is corrupt or truncated, or when
// the output would exceed maxOutputBytes (a guard against decompression bombs in outside files).
std::optional<std::string> inflateRaw(std::string_view compressed, size_t maxOutputBytes = 256u << 20);

}  // namespace kit
