/*
 * Turns UTF-8 bytes into UTF-16 units and back by way of whole code points. Towards UTF-16, the
 * lead byte picks a rule, the continuation bytes are checked against it while their bits are
 * gathered, and the result is split into surrogates where needed. Towards UTF-8, a high surrogate
 * is held until the next unit shows whether it has a partner. The functions share no state, and
 * ill-formed input yields replacement characters, not an error.
 */
#include "platform/os/TextConversion.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf16(std::u16string& out, char32_t c) {
    if (c > 0xFFFF) {
        // For U+1F600 the offset 0xF600 gives 0xD800 + 0x3D = 0xD83D, then 0xDC00 + 0x200 =
        // 0xDE00. The low half needs no subtraction because 0x10000 has its lower ten bits clear.
        out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Lead bytes fix the length and the range the second byte must lie in; that range is what excludes
// overlong forms (E0, F0), encoded surrogates (ED) and values above U+10FFFF (F4).
struct LeadRule {
    int length;
    uint8_t secondLow, secondHigh;
    char32_t initialBits;
};

// Returns false for bytes that can start no sequence: 0x80 to 0xC1 and 0xF5 upwards. ASCII must be
// handled before the call, since it is refused here too.
bool leadRule(uint8_t b, LeadRule& rule) {
    if (b >= 0xC2 && b <= 0xDF) rule = {2, 0x80, 0xBF, static_cast<char32_t>(b & 0x1F)};
    else if (b == 0xE0) rule = {3, 0xA0, 0xBF, 0};
    else if (b == 0xED) rule = {3, 0x80, 0x9F, 0x0D};
    else if (b >= 0xE1 && b <= 0xEF) rule = {3, 0x80, 0xBF, static_cast<char32_t>(b & 0x0F)};
    else if (b == 0xF0) rule = {4, 0x90, 0xBF, 0};
    else if (b >= 0xF1 && b <= 0xF3) rule = {4, 0x80, 0xBF, static_cast<char32_t>(b & 0x07)};
    else if (b == 0xF4) rule = {4, 0x80, 0x8F, 0x04};
    else return false;
    return true;
}

std::u16string decodeUtf8(const uint8_t* s, size_t n) {
    std::u16string out;
    // Enough for the whole result: no sequence gives more units than it has bytes, four bytes
    // making two units.
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        const uint8_t b = s[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        LeadRule rule;
        if (!leadRule(b, rule)) {
            appendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        char32_t c = rule.initialBits;
        size_t j = i + 1;
        bool complete = true;
        for (int k = 1; k < rule.length; ++k, ++j) {
            const uint8_t low = k == 1 ? rule.secondLow : 0x80;
            const uint8_t high = k == 1 ? rule.secondHigh : 0xBF;
            // The bounds test comes first, so a sequence cut off by the end is never read past it.
            // For E2 82 41, the 41 fails here, giving U+FFFD and then 'A'.
            if (j >= n || s[j] < low || s[j] > high) {
                complete = false;
                break;
            }
            c = (c << 6) | (s[j] & 0x3F);
        }
        // An incomplete sequence is replaced once; the byte that broke it is read afresh.
        appendUtf16(out, complete ? c : kReplacement);
        i = j;
    }
    return out;
}

}  // namespace

std::u16string utf8ToWString(const std::string& text) {
    const size_t n = std::strlen(text.c_str());
    return decodeUtf8(reinterpret_cast<const uint8_t*>(text.data()), n);
}

std::u16string utf8ToWString(const char* text) {
    if (!text) return {};
    return decodeUtf8(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

std::string wstringToUtf8(const char16_t* text) {
    std::string out;
    if (!text) return out;
    // Zero means no high surrogate is waiting, as a real one is at least 0xD800.
    char32_t pendingHigh = 0;
    for (const char16_t* p = text; *p; ++p) {
        const char16_t u = *p;
        if (u >= 0xD800 && u <= 0xDBFF) {
            // Of two high surrogates in a row only the first is lost; the second may still find
            // its partner.
            if (pendingHigh) appendUtf8(out, kReplacement);
            pendingHigh = u;
            continue;
        }
        if (u >= 0xDC00 && u <= 0xDFFF) {
            if (pendingHigh) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                appendUtf8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (u - 0xDC00));
                pendingHigh = 0;
            } else {
                appendUtf8(out, kReplacement);
            }
            continue;
        }
        if (pendingHigh) {
            appendUtf8(out, kReplacement);
            pendingHigh = 0;
        }
        appendUtf8(out, u);
    }
    // Text that ends on a high surrogate still owes its replacement.
    if (pendingHigh) appendUtf8(out, kReplacement);
    return out;
}

std::string wstringToUtf8(const std::u16string& text) { return wstringToUtf8(text.c_str()); }
