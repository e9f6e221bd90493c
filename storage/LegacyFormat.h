#pragma once
// Layout of the legacy binary formats: the preset record, the single-preset file ".zvp" and the
// 128-preset bank file ".zvk". Little-endian 32-bit integers and floats; texts are bytes ending at
// their first NUL within their field.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class Preset;

namespace legacy {

// Preset record, for a parameter count N.
inline constexpr std::size_t kNameOffset = 0;
inline constexpr std::size_t kNameBytes = 25;
inline constexpr std::size_t kNotesOffset = 25;
inline constexpr std::size_t kNotesBytes = 248;
inline constexpr std::size_t kSourceTypeOffset = 273;  // 32-bit when written; readers take the signed byte
inline constexpr std::size_t kParametersOffset = 277;
constexpr std::size_t recordBytes(int parameterCount) { return kParametersOffset + 4 * std::size_t(parameterCount); }

inline constexpr int kParameters = 722;         // parameters per record written today
inline constexpr int kOldParameters = 714;      // the old layout
inline constexpr int kVersion0910Parameters = 438;

// Single-preset file: one record, with parameters 722 to 724 inside the notes field.
inline constexpr std::size_t kExtraFlagOffset = 34;  // 1 when the three values below are present
inline constexpr std::size_t kExtraOffsets[3] = {35, 39, 43};
inline constexpr std::size_t kPresetFileBytes = recordBytes(kParameters);        // 3,165
inline constexpr std::size_t kOldPresetFileBytes = recordBytes(kOldParameters);  // 3,133
inline constexpr std::size_t kMinPresetImageBytes = 278;
inline constexpr std::size_t kMaxPresetImageBytes = 6076;

// Bank file header.
inline constexpr char kMagic[4] = {'z', 'v', 'k', '\0'};
inline constexpr char kVersion0920[4] = {'0', '9', '2', '0'};
inline constexpr char kVersion0910[4] = {'0', '9', '1', '0'};
inline constexpr std::size_t kMagicOffset = 0;
inline constexpr std::size_t kVersionOffset = 4;
inline constexpr std::size_t kHeaderByteOffset = 8;
inline constexpr std::size_t kBankNameOffset = 9;
inline constexpr std::size_t kSecondNameOffset = 265;
inline constexpr std::size_t kAuthorOffset = 521;
inline constexpr std::size_t kHeaderTextBytes = 256;
inline constexpr std::size_t kWebOffset = 777;
inline constexpr std::size_t kWebBytes = 252;
inline constexpr std::size_t kCountOffset = 1029;
inline constexpr std::size_t kRecordsOffset = 1033;
inline constexpr int kBankPresets = 128;

constexpr std::size_t recordsEnd(int parameterCount) {
    return kRecordsOffset + kBankPresets * recordBytes(parameterCount);
}
// The tail (parameter 722 of the 128 presets, then 723, then 724) starts 2 bytes before the end
// of the last record, so it overwrites the high half of preset 127's last parameter. Writers and
// readers of the format both place it there.
constexpr std::size_t tailOffset(int parameterCount) { return recordsEnd(parameterCount) - 2; }
inline constexpr std::size_t kTailValues = 3 * kBankPresets;
inline constexpr std::size_t kBankFileBytes = tailOffset(kParameters) + 4 * kTailValues;  // 407,687
inline constexpr std::size_t kOldBankFileBytes = tailOffset(kOldParameters);             // 402,055, no tail

static_assert(kPresetFileBytes == 3165 && kOldPresetFileBytes == 3133);
static_assert(kBankFileBytes == 407687 && kOldBankFileBytes == 402055);

inline uint32_t getU32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void putU32(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}
inline float getFloat(const unsigned char* p) {
    const uint32_t bits = getU32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
inline void putFloat(unsigned char* p, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    putU32(p, bits);
}

// A text field read up to its first NUL, never beyond the field.
std::string fieldText(const unsigned char* field, std::size_t bytes);
// Writes a preset record: name, legacy notes, source type (32-bit) and the first parameterCount values.
void writeRecord(unsigned char* at, const Preset& p, int parameterCount);
// Reads a record's name, notes (up to notesBytes of the field) and source type (its signed byte).
void readRecordTexts(const unsigned char* at, std::size_t notesBytes, Preset& p);

}  // namespace legacy
