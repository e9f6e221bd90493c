/*
 * Stateless text functions that take views and return plain values or new strings, so no result
 * depends on the caller's buffer. The version comparison splits both texts at the dots, turns the
 * parts into numbers pair by pair and stops at the first difference.
 */
#include "storage/StorageText.h"

#include <vector>

namespace {

// The parts are views into text, which must outlive them. Empty parts are kept: "1..2" gives three
// and an empty text gives one.
std::vector<std::string_view> splitDots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

// Reads a component like a C-library integer conversion: optional blanks and sign, then digits; anything
// unreadable is 0. Saturates instead of overflowing on absurdly long digit runs.
long long componentValue(std::string_view part) {
    std::size_t i = 0;
    while (i < part.size() && (part[i] == ' ' || (part[i] >= '\t' && part[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < part.size() && (part[i] == '+' || part[i] == '-')) negative = part[i++] == '-';
    long long value = 0;
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
        // Once value has reached 10^17, further digits are passed over, so it stays below 10^18
        // and can be negated without overflow.
        if (value < 100000000000000000LL) value = value * 10 + (part[i] - '0');
    }
    return negative ? -value : value;
}

bool isTrimmedSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

bool isVersionNewer(std::string_view current, std::string_view candidate) {
    const auto a = splitDots(current);
    const auto b = splitDots(candidate);
    const std::size_t shared = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < shared; ++i) {
        const long long x = componentValue(a[i]);
        const long long y = componentValue(b[i]);
        // Numbers decide, not characters: from "1.9" to "1.10" is newer because 9 < 10.
        if (x != y) return x < y;
    }
    // Equal over the shared positions means not newer, so "2.0.1" does not count as newer than
    // "2.0".
    return false;
}

std::string trimText(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isTrimmedSpace(text[begin])) ++begin;
    while (end > begin && isTrimmedSpace(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string trimSpaces(std::string_view text) { return trimText(text); }

bool endsWith(std::string_view text, std::string_view suffix) {
    // The size test comes first because the subtraction would wrap for a suffix longer than text.
    // An empty suffix matches.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string normalizeSlashes(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        // Converting before the collapse test lets mixed pairs merge as well: "a\/b" becomes
        // "a/b".
        if (c == '\\') c = '/';
        // Collapsing while copying gives the same text as repeated "//" -> "/" passes.
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    return out;
}

std::string likePattern(std::string_view text) {
    std::string out = "%";
    for (char c : text) {
        // The escape character itself is escaped too. "5%_a" becomes "%5\%\_a%"; an empty text
        // gives "%%", which matches any text.
        if (c == '\\' || c == '%' || c == '_') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('%');
    return out;
}
