#include "platform/kit/NumberText.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace {

// The "C" locale as an object, so that reading never depends on (or changes) the process's or the
// thread's locale. Made once; never freed, as it may be used until the process ends.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// Without a locale object (out of memory at the first call) no number is read rather than one read
// under a foreign decimal point.
template <typename T, T (*read)(const char*, char**, locale_t)>
T readInCLocale(const char* text, char** end) {
    const locale_t c = text ? cLocale() : locale_t(0);
    if (c) return read(text, end, c);
    if (end) *end = const_cast<char*>(text);
    return T(0);
}

}  // namespace

std::string doubleToText(double value) {
    // to_chars with a precision is printf's %g in the "C" locale: "50", "0.1", "1.23457e+06",
    // "inf", "-nan".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

double textToDouble(const char* text, char** end) { return readInCLocale<double, strtod_l>(text, end); }
float textToFloat(const char* text, char** end) { return readInCLocale<float, strtof_l>(text, end); }

int64_t textToInt64(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\f' || text[i] == '\v'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint64_t magnitude = 0;
    const uint64_t limit = negative ? static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1
                                    : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative) return magnitude == limit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
    return static_cast<int64_t>(magnitude);
}
