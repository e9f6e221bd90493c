/*
 * Chains raw deflate and base64 to keep a text in printable form; reading undoes them in reverse
 * order and gives nothing if either step fails.
 */
#include "platform/kit/CompressedText.h"

#include "platform/kit/Base64.h"
#include "platform/kit/Deflate.h"

namespace kit {

std::string deflateToBase64(std::string_view text) { return base64Encode(deflateRaw(text)); }

std::optional<std::string> inflateFromBase64(std::string_view base64, std::size_t maxOutputBytes) {
    const auto compressed = base64Decode(base64);
    if (!compressed) return std::nullopt;
    return inflateRaw(*compressed, maxOutputBytes);
}

}  // namespace kit
