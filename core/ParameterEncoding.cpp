#include "core/ParameterEncoding.h"

#include <cmath>
#include <cstdio>

std::string compactStateList(const char* words) {
    std::string out = words ? words : "";
    out.resize(compactWordList(out.data(), out.size()));
    return out;
}

float encodeStepIndex(int k, int steps, int wordCount) {
    if (steps != 0) return static_cast<float>(k) * kStepUnit;
    if (wordCount < 2) return 0.0f;
    return static_cast<float>(k) / static_cast<float>(wordCount - 1);
}

static float stepScale(int steps, int wordCount) {
    const int n = steps != 0 ? steps : wordCount;
    return static_cast<float>(n) - 0.01f;
}

int rawStepIndex(float value, int steps, int wordCount) {
    constexpr float kLimit = 1073741824.0f;  // 2^30
    const float p = stepScale(steps, wordCount) * value;
    if (std::isnan(p)) return -1;
    if (p >= kLimit) return 1 << 30;
    if (p <= -kLimit) return -(1 << 30);
    return static_cast<int>(p);  // truncation toward zero
}

int decodeStepIndex(float value, int steps, int wordCount) {
    const int k = rawStepIndex(value, steps, wordCount);
    if (k < 0) return 0;
    if (k >= wordCount) return wordCount > 0 ? wordCount - 1 : 0;
    return k;
}

float limitSteppedValue(float value, int steps, int wordCount, int* index) {
    int k;
    // A value above 1 would decode inside the list for a word-count encoding (1.99 x 1.001 < 2)
    // and be kept as is; it is treated as beyond the last word so stored values stay in 0..1.
    // Likewise a small negative value truncates to position 0 and is stored as 0, never negative.
    if (std::isnan(value) || value < 0.0f) {
        k = 0;
        value = 0.0f;
    } else if (value > 1.0f || rawStepIndex(value, steps, wordCount) >= wordCount) {
        k = wordCount > 0 ? wordCount - 1 : 0;
        value = steps != 0 ? static_cast<float>(k) * kStepUnit : 1.0f;
    } else {
        k = rawStepIndex(value, steps, wordCount);
    }
    if (index) *index = k;
    return value;
}

float limitContinuousValue(float value) {
    if (value >= 1.0f) return 1.0f;
    if (!(value >= 0.0f)) return 0.0f;  // negative or NaN
    return value;
}

const char* wordAtPosition(const char* words, int k, char* out, std::size_t capacity) {
    if (!out || capacity == 0) return out;
    out[0] = '\0';
    if (!words || k < 0) return out;
    std::size_t n = 0;
    bool testSeparator = true;
    for (std::size_t i = 0; words[i]; ++i) {
        const char c = words[i];
        if (c == '\t') continue;
        if (testSeparator && c == '-' && i > 0 && words[i - 1] == ' ' && words[i + 1] == ' ') {
            ++i;  // the separator and the space after it take no position
            // The character after that space is not tested as a separator again, so the second
            // "-" of a run counts as a word.
            testSeparator = false;
            continue;
        }
        testSeparator = true;
        if (k > 0) {
            if (c == ' ') --k;
            continue;
        }
        if (c == ' ') {
            out[n] = '\0';
            return out;
        }
        if (n + 1 < capacity) out[n++] = c;
    }
    // The walk ended without reaching the end of a word: the position is outside the list.
    out[0] = '\0';
    return out;
}

const char* formatContinuousValue(float value, char* out, std::size_t capacity) {
    if (!out || capacity == 0) return out;
    const float scaled = value * 1000.0f;
    long n = 0;
    if (scaled >= 1000.0f) n = 1000;
    else if (scaled > 0.0f) n = std::lround(scaled);  // halves away from zero
    std::snprintf(out, capacity, "%ld", n);
    return out;
}

const char* formatParameterText(const char* words, int steps, int wordCount, float value,
                                const std::map<int, int>* map, char* out, std::size_t capacity) {
    if (!words) return formatContinuousValue(value, out, capacity);
    int k = rawStepIndex(value, steps, wordCount);
    if (map) {
        const auto it = map->find(k);
        if (it != map->end()) k = it->second;
    }
    return wordAtPosition(words, k, out, capacity);
}
