/*
 * Turns option words into checked values, and failures into one stderr line with an exit code.
 * OptionValues takes the word after an option and moves the caller's index, then readNumber checks
 * spelling and range through decimalNumber. A failure returns false with a text in *error, and
 * that text carries its own kind: usageError puts a mark in front, which failCommandLine strips
 * and answers with 2.
 */
#include "host/CommandLine.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {
// Marks a usage error inside the text until it is printed; never shown.
constexpr char kUsageMark = '\x01';

// A limit as a user would write it: 8000, not 8000.000000.
std::string shortNumber(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}
}  // namespace

std::string unknownOption(const std::string& option) {
    return usageError("unknown option " + option + " ('zelvo-host COMMAND --help' lists the options)");
}

std::string missingValue(const std::string& option) { return usageError(option + " needs a value"); }

// The mark must stay the first character: with anything put before it, the error would exit with 1
// and print the mark.
std::string usageError(const std::string& text) { return kUsageMark + text; }

int failCommandLine(const std::string& error) {
    const bool usage = !error.empty() && error[0] == kUsageMark;
    std::fprintf(stderr, "zelvo-host: %s\n", usage ? error.c_str() + 1 : error.c_str());
    return usage ? 2 : 1;
}

std::optional<double> decimalNumber(const std::string& text, bool whole) {
    size_t digits = 0, points = 0;
    // Checked by hand first, because from_chars would also accept a minus sign or a word such as
    // inf.
    for (char c : text) {
        if (c >= '0' && c <= '9') ++digits;
        else if (c == '.' && !whole && points == 0) ++points;
        else return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    // from_chars reads the point whatever the locale says; the text is checked to be all it reads.
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (end != text.data() + text.size() || (error != std::errc() && error != std::errc::result_out_of_range))
        return std::nullopt;
    // A number too long for a double is beyond every range here.
    if (error == std::errc::result_out_of_range || !std::isfinite(value)) value = HUGE_VAL;
    return value;
}

bool readNumber(const std::string& option, const std::string& text, double lo, double hi, const char* whole, double& out,
                std::string* error) {
    const std::string range = shortNumber(lo) + " to " + shortNumber(hi);
    const std::optional<double> value = decimalNumber(text, false);
    // Range is tested before wholeness: for whole numbers from 1 to 10, 12.5 fails here, while 2.5
    // passes and is refused below. out keeps its old value on either failure.
    if (value && (*value < lo || *value > hi)) return *error = option + " " + text + ": expected a number from " + range, false;
    if (!value || (whole && !decimalNumber(text, true)))
        return *error = option + " " + text + ": expected " + (whole ? whole : "a number") + " from " + range, false;
    out = *value;
    return true;
}

OptionValues::OptionValues(int argc, char** argv, std::vector<std::string> shortOptions)
    : argc_(argc), argv_(argv), shortOptions_(std::move(shortOptions)) {}

bool OptionValues::isOption(const std::string& word) const {
    if (word.rfind("--", 0) == 0 || word == "-h") return true;
    for (const std::string& o : shortOptions_)
        if (word == o) return true;
    return false;
}

bool OptionValues::text(int& i, std::string& out, std::string* error) const {
    const std::string option = argv_[i];
    // A missing value leaves i on the option. A word like -5 counts as a value unless it is a
    // listed short option, so number() refuses it with exit code 1, not 2.
    if (i + 1 >= argc_ || isOption(argv_[i + 1])) return *error = missingValue(option), false;
    out = argv_[++i];
    return true;
}

bool OptionValues::fileName(int& i, std::string& out, std::string* error) const {
    const std::string option = argv_[i];
    if (!text(i, out, error)) return false;
    if (out.empty()) return *error = option + ": the file name is empty", false;
    return true;
}

bool OptionValues::number(int& i, double lo, double hi, const char* whole, double& out, std::string* error) const {
    // Copied before text() moves i to the value, since readNumber's message names the option.
    const std::string option = argv_[i];
    std::string value;
    return text(i, value, error) && readNumber(option, value, lo, hi, whole, out, error);
}
