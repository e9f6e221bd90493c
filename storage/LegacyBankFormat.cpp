// The bank's legacy binary formats: the single-preset file ".zvp" and the bank file ".zvk".
#include "core/ParameterTable.h"
#include "storage/Bank.h"
#include "storage/LegacyFormat.h"
#include "storage/Preset.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

static_assert(Bank::kLegacyPresetImageBytes == legacy::kPresetFileBytes);
static_assert(Bank::kLegacyBankImageBytes == legacy::kBankFileBytes);

namespace legacy {

// A text field read up to its first NUL, never beyond the field.
std::string fieldText(const unsigned char* field, std::size_t bytes) {
    const auto* text = reinterpret_cast<const char*>(field);
    return std::string(text, ::strnlen(text, bytes));
}

void writeRecord(unsigned char* at, const Preset& p, int parameterCount) {
    std::memcpy(at + legacy::kNameOffset, p.getName(), legacy::kNameBytes);
    std::memcpy(at + legacy::kNotesOffset, p.getLegacyNotes(), legacy::kNotesBytes);
    legacy::putU32(at + legacy::kSourceTypeOffset, static_cast<uint32_t>(p.getSourceType()));
    const float* values = p.getParameters();
    for (int i = 0; i < parameterCount; ++i) legacy::putFloat(at + legacy::kParametersOffset + 4 * std::size_t(i), values[i]);
}

// Name, notes (up to notesBytes of the field) and source type of a record.
void readRecordTexts(const unsigned char* at, std::size_t notesBytes, Preset& p) {
    p.setNameString(fieldText(at + legacy::kNameOffset, legacy::kNameBytes));
    p.setLegacyNotes(fieldText(at + legacy::kNotesOffset, notesBytes).c_str());
    p.setSourceType(static_cast<signed char>(at[legacy::kSourceTypeOffset]));
}

}  // namespace legacy

namespace {

using legacy::fieldText;
using legacy::readRecordTexts;
using legacy::writeRecord;

void copyHeaderText(char* field, std::size_t fieldBytes, const unsigned char* from, std::size_t bytes) {
    std::memset(field, 0, fieldBytes);
    std::memcpy(field, from, bytes);
    field[fieldBytes - 1] = '\0';
}

}  // namespace

const unsigned char* Bank::buildLegacyPresetImage(std::size_t* outSize, bool oldLayout) {
    storeParametersToCurrent();
    const int n = oldLayout ? legacy::kOldParameters : legacy::kParameters;
    legacyPresetImage_.assign(kLegacyPresetImageBytes, 0);
    unsigned char* image = legacyPresetImage_.data();
    const Preset& w = *getCurrentWorkingPreset();
    writeRecord(image, w, n);
    image[legacy::kExtraFlagOffset] = 1;
    for (int k = 0; k < 3; ++k)
        legacy::putFloat(image + legacy::kExtraOffsets[k], w.getParameters()[P::anticlick + k]);
    if (outSize) *outSize = legacy::recordBytes(n);
    return image;
}

bool Bank::loadLegacyPresetImage(const void* bytes, std::size_t length) {
    if (!bytes || length < legacy::kMinPresetImageBytes || length > legacy::kMaxPresetImageBytes) {
        legacyError_ = "not a legacy preset: " + std::to_string(length) + " bytes";
        return false;
    }
    const auto* image = static_cast<const unsigned char*>(bytes);
    const bool extras = image[legacy::kExtraFlagOffset] == 1;
    Preset& w = *getCurrentWorkingPreset();
    // With the flag set, the bytes from the flag on hold parameters, not notes: the notes end
    // there, so they never pick up the flag and the values' bytes as text.
    readRecordTexts(image, extras ? legacy::kExtraFlagOffset - legacy::kNotesOffset : legacy::kNotesBytes, w);

    const int count = std::min<int>(static_cast<int>((length - legacy::kParametersOffset) / 4), kParameterCount);
    float values[kParameterCount];
    std::copy(defaults_, defaults_ + kParameterCount, values);
    for (int i = 0; i < count; ++i) values[i] = legacy::getFloat(image + legacy::kParametersOffset + 4 * std::size_t(i));
    if (extras)
        for (int k = 0; k < 3; ++k) values[P::anticlick + k] = legacy::getFloat(image + legacy::kExtraOffsets[k]);
    w.setAllParameters(values);
    w.clampToParameterRanges(*this);
    applyCurrentPreset();
    legacyError_.clear();
    return true;
}

const unsigned char* Bank::buildLegacyBankImage(std::size_t* outSize, bool oldLayout) {
    storeParametersToCurrent();
    const int n = oldLayout ? legacy::kOldParameters : legacy::kParameters;
    legacyBankImage_.assign(kLegacyBankImageBytes, 0);
    unsigned char* image = legacyBankImage_.data();
    std::memcpy(image + legacy::kMagicOffset, header_.magic, 4);
    std::memcpy(image + legacy::kVersionOffset, legacy::kVersion0920, 4);
    image[legacy::kHeaderByteOffset] = 0;
    std::memcpy(image + legacy::kBankNameOffset, header_.bankName, legacy::kHeaderTextBytes);
    std::memcpy(image + legacy::kSecondNameOffset, header_.secondName, legacy::kHeaderTextBytes);
    std::memcpy(image + legacy::kAuthorOffset, header_.author, legacy::kHeaderTextBytes);
    std::memcpy(image + legacy::kWebOffset, header_.webText, legacy::kWebBytes);
    legacy::putU32(image + legacy::kCountOffset, static_cast<uint32_t>(n));
    for (int i = 0; i < kPresetCount; ++i)
        writeRecord(image + legacy::kRecordsOffset + std::size_t(i) * legacy::recordBytes(n), working_[i], n);
    // The tail lies beyond the old layout's size; it is written all the same and left out by the size.
    unsigned char* tail = image + legacy::tailOffset(n);
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < kPresetCount; ++i)
            legacy::putFloat(tail + 4 * std::size_t(k * kPresetCount + i), std::as_const(working_[i]).getParameters()[P::anticlick + k]);
    if (outSize) *outSize = oldLayout ? legacy::kOldBankFileBytes : legacy::kBankFileBytes;
    return image;
}

bool Bank::saveLegacyBank(const std::string& path, bool oldLayout) {
    std::size_t size = 0;
    const unsigned char* image = buildLegacyBankImage(&size, oldLayout);
    if (!writeFile(path, image, size)) return false;
    // Only a bank that reached its file takes the file's name.
    setFileNameFromPath(path);
    return true;
}

bool Bank::loadLegacyBankFile(const std::string& path, bool takeName) {
    std::vector<unsigned char>& buffer = legacyBankImage_;
    buffer.assign(kLegacyBankImageBytes, 0);
    std::size_t size = 0;
    if (!readFile(path, buffer.data(), buffer.size(), &size)) {
        legacyError_ = "cannot read " + path;
        return false;
    }
    if (!parseLegacyBankImage(buffer.data(), std::min(size, buffer.size()))) return false;
    if (takeName) setFileNameFromPath(path);
    return true;
}

bool Bank::parseLegacyBankImage(const void* bytes, std::size_t length) {
    const auto* image = static_cast<const unsigned char*>(bytes);
    // Everything is checked before anything changes: a refused image leaves the bank as it was.
    if (!image || length < legacy::kRecordsOffset) {
        legacyError_ = "not a legacy bank: too short";
        return false;
    }
    if (std::memcmp(image + legacy::kMagicOffset, legacy::kMagic, 4) != 0) {
        legacyError_ = "not a legacy bank: wrong magic";
        return false;
    }
    const bool v0910 = std::memcmp(image + legacy::kVersionOffset, legacy::kVersion0910, 4) == 0;
    if (!v0910 && std::memcmp(image + legacy::kVersionOffset, legacy::kVersion0920, 4) != 0) {
        legacyError_ = "unknown legacy bank version '" + fieldText(image + legacy::kVersionOffset, 4) + "'";
        return false;
    }
    int n = legacy::kVersion0910Parameters;
    if (!v0910) {
        const int32_t stored = static_cast<int32_t>(legacy::getU32(image + legacy::kCountOffset));
        if (stored < 0) {
            legacyError_ = "legacy bank with a negative parameter count";
            return false;
        }
        n = std::min<int32_t>(stored, legacy::kParameters);
    }
    const std::size_t end = legacy::recordsEnd(n);
    // The last 2 bytes of the records may be missing: files of the old layout end there.
    if (length < end - 2) {
        legacyError_ = "legacy bank cut short: " + std::to_string(length) + " of " + std::to_string(end) + " bytes";
        return false;
    }

    std::memcpy(header_.version, image + legacy::kVersionOffset, 4);
    header_.headerByte = image[legacy::kHeaderByteOffset];
    copyHeaderText(header_.bankName, sizeof header_.bankName, image + legacy::kBankNameOffset, legacy::kHeaderTextBytes);
    copyHeaderText(header_.secondName, sizeof header_.secondName, image + legacy::kSecondNameOffset, legacy::kHeaderTextBytes);
    copyHeaderText(header_.author, sizeof header_.author, image + legacy::kAuthorOffset, legacy::kHeaderTextBytes);
    copyHeaderText(header_.webText, sizeof header_.webText, image + legacy::kWebOffset, legacy::kWebBytes);

    const bool tail = length > end;
    for (int i = 0; i < kPresetCount; ++i) {
        const unsigned char* record = image + legacy::kRecordsOffset + std::size_t(i) * legacy::recordBytes(n);
        Preset& p = presets_[i];
        readRecordTexts(record, legacy::kNotesBytes, p);
        p.setParameterCount(n);
        float values[kParameterCount];
        std::copy(defaults_, defaults_ + kParameterCount, values);
        // Only values whose 4 bytes all lie inside the image are read; the image may end up to
        // 2 bytes before the last record does.
        const std::size_t first = legacy::kRecordsOffset + std::size_t(i) * legacy::recordBytes(n) + legacy::kParametersOffset;
        const int whole = static_cast<int>(std::min<std::size_t>(n, (length - std::min(length, first)) / 4));
        for (int k = 0; k < whole; ++k) values[k] = legacy::getFloat(record + legacy::kParametersOffset + 4 * std::size_t(k));
        // The last parameter of the last record is whole only when the records end the image: the
        // tail overwrites its high half, and the old layout leaves that half out. A value made of
        // half a float and stray bytes is no value; the default takes its place.
        if (i == kPresetCount - 1 && n > 0 && length != end) values[n - 1] = defaults_[n - 1];
        if (!tail) values[P::anticlick] = 1.0f;
        p.setAllParameters(values);
    }
    if (tail) {
        const std::size_t available = std::min(legacy::kTailValues, (length - legacy::tailOffset(n)) / 4);
        const unsigned char* at = image + legacy::tailOffset(n);
        for (std::size_t v = 0; v < available; ++v)
            presets_[v % kPresetCount].getParameters()[P::anticlick + v / kPresetCount] = legacy::getFloat(at + 4 * v);
    }
    for (int i = 0; i < kPresetCount; ++i) {
        working_[i].assignCore(presets_[i], kParameterCount);
        working_[i].setParameterCount(kParameterCount);
    }
    currentIndex_ = 0;
    applyCurrentPreset();
    legacyError_.clear();
    return true;
}
