#include "storage/PresetItemOrder.h"

#include <climits>
#include <string_view>

namespace {

constexpr int32_t kBankEntryType = 2;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The part before the first '.', or nothing when the name has no '.' or no digit before it.
bool numberedPrefix(std::string_view name, std::string_view& prefix) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return false;
    prefix = name.substr(0, dot);
    for (char c : prefix) {
        if (isDigit(c)) return true;
    }
    return false;
}

// Reads like a formatted stream read of an int: blanks skipped, optional sign, digits; 0 when the text
// does not begin with a number; out-of-range values saturate as the stream does.
int readInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    bool any = false;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        any = true;
        if (value <= INT_MAX) value = value * 10 + (text[i] - '0');
    }
    if (!any) return 0;
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

bool lowerLess(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(lowerAscii(a[i]));
        const unsigned char y = static_cast<unsigned char>(lowerAscii(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

}  // namespace

bool presetItemLess(const PresetListItem& a, const PresetListItem& b) {
    const bool bankA = a.type == kBankEntryType;
    const bool bankB = b.type == kBankEntryType;
    if (bankA && bankB) return a.index < b.index;
    // Other presets carry index -1 and so precede bank entries; deciding by type keeps the order
    // consistent even for a row whose stored index is not -1.
    if (bankA != bankB) return bankB;

    std::string_view prefixA, prefixB;
    const bool numberedA = numberedPrefix(a.name, prefixA);
    const bool numberedB = numberedPrefix(b.name, prefixB);
    if (numberedA != numberedB) return numberedA;
    if (numberedA) return readInt(prefixA) < readInt(prefixB);
    return lowerLess(a.name, b.name);
}
