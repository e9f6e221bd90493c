/*
 * Converts between bytes and base64 text by regrouping bits: three bytes make 24 bits, which are
 * four sextets. Encoding handles whole groups first and then pads a rest of one or two bytes.
 * Decoding collects sextets in an accumulator, emits three bytes per full group, and settles an
 * unfinished group at the end.
 */
#include "platform/kit/Base64.h"

#include <cstdint>

namespace kit {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet: a character's position there, or -1 for one outside it, '=' included.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The uint8_t casts keep a negative char from setting the higher bits. "Man" is 0x4D616E,
        // sextets 19, 22, 5 and 46, so "TWFu".
        const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest) {
        // The absent bytes count as zero bits: "M" becomes 0x4D0000 and is written as "TQ==".
        uint32_t v = uint8_t(bytes[i]) << 16;
        if (rest == 2) v |= uint8_t(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t accumulator = 0;
    int count = 0;     // sextets in the current group
    int padding = 0;   // '=' seen; only more '=' or blanks may follow
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
        if (c == '=') {
            if (count < 2) return std::nullopt;
            ++padding;
            // Padding may fill a group but not overrun it: "TQ==" reaches 4 and passes, "TWE=="
            // reaches 5 and fails.
            if (count + padding > 4) return std::nullopt;
            continue;
        }
        if (padding) return std::nullopt;
        const int s = sextet(c);
        if (s < 0) return std::nullopt;
        accumulator = (accumulator << 6) | static_cast<uint32_t>(s);
        if (++count == 4) {
            out += static_cast<char>((accumulator >> 16) & 0xFF);
            out += static_cast<char>((accumulator >> 8) & 0xFF);
            out += static_cast<char>(accumulator & 0xFF);
            accumulator = 0;
            count = 0;
        }
    }
    // A single sextet holds 6 bits, too few for a byte.
    if (count == 1) return std::nullopt;
    // Two sextets hold 12 bits, of which the low 4 are filler: "TQ" gives 0x4D0, and shifting by 4
    // leaves 0x4D, "M".
    if (count == 2) out += static_cast<char>((accumulator >> 4) & 0xFF);
    if (count == 3) {
        out += static_cast<char>((accumulator >> 10) & 0xFF);
        out += static_cast<char>((accumulator >> 2) & 0xFF);
    }
    return out;
}

}  // namespace kit
