#include "storage/FileNameSanitizer.h"

#include <cstdint>

namespace {

// Length of the valid UTF-8 sequence at text[at] and its code point; 0 when the bytes there are not
// one (bad lead byte, missing or bad continuation, overlong form, surrogate, beyond U+10FFFF).
std::size_t decodeUtf8(std::string_view text, std::size_t at, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) length = 2, codePoint = lead & 0x1F, minimum = 0x80;
    else if ((lead & 0xF0) == 0xE0) length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    else if ((lead & 0xF8) == 0xF0) length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    else return 0;
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// CON, PRN, AUX, NUL, COM1-9, LPT1-9, alone or before an extension, in any case.
bool isReservedDeviceName(std::string_view name) {
    std::string stem;
    for (char c : name.substr(0, name.find('.'))) stem.push_back(upperAscii(c));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    return stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) && stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

std::string sanitizeFileName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        char32_t c = 0;
        const std::size_t length = decodeUtf8(name, at, c);
        if (length == 0) {
            out.push_back('_');
            ++at;
            continue;
        }
        std::string_view piece = name.substr(at, length);
        at += length;
        if (isControl(c) || c == '/' || c == '\\') piece = "_";
        // Cut at a character boundary: a whole character fits or none of it is taken.
        if (out.size() + piece.size() > kMaxSanitizedFileNameBytes) break;
        out.append(piece);
    }
    if (!out.empty() && out.front() == '.') out.front() = '_';
    if (isReservedDeviceName(out)) {
        out.insert(out.begin(), '_');
        // Drop whole characters from the end until it fits again.
        while (out.size() > kMaxSanitizedFileNameBytes) {
            while ((static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
            out.pop_back();
        }
    }
    if (out.empty()) out.push_back('_');   // not out = "_": GCC 12 warns falsely (-Wrestrict) on that assignment here
    return out;
}
