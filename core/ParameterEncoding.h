#pragma once
// The encodings every reader of a parameter value shares: the editor, presets, the host binding
// and the engine. A stepped parameter has an option-word list; its value encodes a word position
// either as position / 999 (steps 1000, what menus and the engine use) or as
// position / (wordCount - 1) (steps 0). Every reader decodes int((N - 0.01) x value) in single
// precision, N = 1000 or the word count.
//
// Word lists are texts of words each followed by one space. A "-" between two words is a menu
// separator and takes no position; "-" words at the end are placeholder positions; tabs are
// ignored everywhere.
#include <cstddef>
#include <map>
#include <string>
#include <type_traits>

// The single-precision constant nearest to 1/999.
inline constexpr float kStepUnit = 0.001001001f;

// Compacts a word list in place: removes every "-" separator that stands between two words and
// keeps "-" placeholders at the end. buf holds len characters (no terminator needed); returns the
// new length. Shared by the constant table (at compile time) and ParameterInfo.
constexpr std::size_t compactWordList(char* buf, std::size_t len) {
    auto find = [&](std::size_t from) -> std::size_t {
        for (std::size_t i = from; i + 2 < len; ++i)
            if (buf[i] == ' ' && buf[i + 1] == '-' && buf[i + 2] == ' ') return i;
        return len;
    };
    std::size_t p = find(0);
    while (p + 3 < len) {
        const bool dashRun = buf[p + 1] == '-' && buf[p + 2] == ' ' && buf[p + 3] == '-';
        if (!dashRun) {
            for (std::size_t i = p + 1; i + 2 < len; ++i) buf[i] = buf[i + 2];
            len -= 2;
        }
        p = find(p + 1);
    }
    return len;
}

// [any thread] The compacted copy of a word list (host state names, word count rule).
std::string compactStateList(const char* words);

// Number of value positions of a word list: the spaces of its compacted form. Evaluated at compile
// time for the parameter table; at run time any length is handled.
constexpr int countValuePositions(const char* words) {
    if (!words) return 0;
    auto countSpaces = [](const char* text, std::size_t len) {
        int n = 0;
        for (std::size_t i = 0; i < len; ++i)
            if (text[i] == ' ') ++n;
        return n;
    };
    if (!std::is_constant_evaluated()) {
        const std::string compact = compactStateList(words);
        return countSpaces(compact.data(), compact.size());
    }
    std::size_t len = 0;
    while (words[len]) ++len;
    // The longest list in the table, the modulation target list, has about 2000 characters; a
    // longer one fails to compile here rather than miscounting.
    char buf[4096] = {};
    if (len > sizeof buf) throw "word list too long for compile-time counting";
    for (std::size_t i = 0; i < len; ++i) buf[i] = words[i];
    return countSpaces(buf, compactWordList(buf, len));
}

// [any thread] Normalised value of word position k: k x kStepUnit for steps 1000,
// k / (wordCount - 1) for steps 0.
float encodeStepIndex(int k, int steps, int wordCount);

// [any thread] The undecoded position int((N - 0.01) x value), not limited to the words; a value
// that is not a number gives -1. Huge values are held to +-2^30 so the conversion stays defined.
int rawStepIndex(float value, int steps, int wordCount);

// [any thread] rawStepIndex limited to 0..wordCount - 1.
int decodeStepIndex(float value, int steps, int wordCount);

// [any thread] The set-value rule of a stepped parameter. A value that decodes beyond the last word
// (or lies above 1) becomes the encoding of the last word; a negative value or NaN becomes 0; any
// other value is kept as given (not snapped). Writes the decoded position to *index when given.
float limitSteppedValue(float value, int steps, int wordCount, int* index);

// [any thread] A continuous value limited to 0..1; NaN gives 0.
float limitContinuousValue(float value);

// [any thread] Writes the word at undecoded position k of a list into out (at most capacity - 1
// characters, terminated). Separators take no position; an out-of-range k gives an empty text.
const char* wordAtPosition(const char* words, int k, char* out, std::size_t capacity);

// [any thread] The text of a continuous value: round(value x 1000), halves away from zero,
// limited to 0..1000.
const char* formatContinuousValue(float value, char* out, std::size_t capacity);

// [any thread] The display text of a parameter value: formatContinuousValue when words is null,
// else the word at the undecoded position, that position first replaced through map (item number
// -> word position) when the map holds it.
const char* formatParameterText(const char* words, int steps, int wordCount, float value,
                                const std::map<int, int>* map, char* out, std::size_t capacity);
