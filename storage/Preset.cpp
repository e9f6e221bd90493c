/*
 * Holds a preset's values and texts, with the parameter block shared between presets until one of
 * them writes. Every write to the values goes through ownParameters, which first gives this preset
 * a block of its own if the current one is shared; const reads use the shared block directly. Name
 * and legacy notes live in fixed, zero-filled buffers that copyCut fills, while the other texts
 * are plain strings. The content hash is computed from the values alone, so renaming or retagging
 * a preset leaves it unchanged.
 */
#include "storage/Preset.h"

#include "core/ParameterEncoding.h"
#include "core/ParameterIndexes.h"
#include "core/ParameterInfo.h"
#include "platform/kit/Sha256.h"
#include "storage/Bank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Length of text kept within maxBytes without splitting a UTF-8 sequence: when the first byte
// left out continues a sequence, the cut moves back to that sequence's first byte.
std::size_t cutAtCharacterBoundary(const char* text, std::size_t maxBytes) {
    // Looks one byte past the limit, no further: a longer result proves that text[maxBytes] exists
    // and can be examined below.
    const std::size_t len = ::strnlen(text, maxBytes + 1);
    if (len <= maxBytes) return len;
    std::size_t cut = maxBytes;
    // A sequence is at most four bytes: never back off more than three continuation bytes, so
    // text that is not UTF-8 at all is still cut at maxBytes.
    for (int i = 0; i < 3 && cut > 0; ++i) {
        // With maxBytes 24 and a two-byte character at bytes 23 and 24, text[24] is a continuation
        // byte, so cut drops to 23; text[23] is the lead byte, and 23 bytes are kept.
        if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80) return cut;
        --cut;
    }
    // After three steps back only a lead byte justifies the shorter cut.
    const unsigned char lead = static_cast<unsigned char>(text[cut]);
    return (lead & 0xC0) == 0xC0 ? cut : maxBytes;
}

// The field is cleared before text is read, so text must not point into it. Copying at most
// fieldBytes - 1 bytes leaves a terminating NUL, and a null text gives an empty field.
void copyCut(char* field, std::size_t fieldBytes, const char* text) {
    std::memset(field, 0, fieldBytes);
    if (!text) return;
    std::memcpy(field, text, cutAtCharacterBoundary(text, fieldBytes - 1));
}

// One block of zeros for every preset of the process until it is given values.
const std::shared_ptr<float[]>& zeroParameters() {
    // The static pointer keeps a reference of its own, so a preset using this block sees a use
    // count of at least 2 and copies it before writing. The zeros therefore stay zeros.
    static const std::shared_ptr<float[]> zeros = std::make_shared<float[]>(Preset::kMaxParameters);
    return zeros;
}

}  // namespace

Preset::Preset() : parameters_(zeroParameters()) {
    copyCut(name_, sizeof name_, "init");
    copyCut(legacyNotes_, sizeof legacyNotes_, "no notes");
}

float* Preset::ownParameters() {
    if (parameters_.use_count() != 1) {
        // The block can start uninitialised because the copy below fills all of it.
        std::shared_ptr<float[]> own = std::make_shared_for_overwrite<float[]>(kMaxParameters);
        std::copy(parameters_.get(), parameters_.get() + kMaxParameters, own.get());
        parameters_ = std::move(own);
    }
    return parameters_.get();
}

void Preset::shareParameters(const Preset& other) { parameters_ = other.parameters_; }

Preset::~Preset() = default;

void Preset::setParameter(int index, float value) {
    if (index >= 0 && index < kMaxParameters) ownParameters()[index] = value;
}

void Preset::setParameters(const float* values, int count, int start) {
    if (!values || start < 0 || start >= kMaxParameters || count <= 0) return;
    // Clipped to what is left after start: with 725 positions, start 720 and count 10, five values
    // are copied.
    count = std::min(count, kMaxParameters - start);
    std::copy(values, values + count, ownParameters() + start);
}

// The non-const form detaches the block even if the caller only reads. Do not write through a
// pointer kept from before this preset was copied or shared: the write would reach the other
// preset too.
float* Preset::getParameters() { return ownParameters(); }
const float* Preset::getParameters() const { return parameters_.get(); }

// A count above kMaxParameters leaves the rest of out untouched.
void Preset::copyParameters(float* out, int count) const {
    if (!out || count <= 0) return;
    std::copy(parameters_.get(), parameters_.get() + std::min(count, kMaxParameters), out);
}

void Preset::setAuthor(const std::string& text) { if (&text != &author_) author_ = text; }
void Preset::setVendor(const std::string& text) { if (&text != &vendor_) vendor_ = text; }
void Preset::setIcon(const std::string& base64Png) { if (&base64Png != &icon_) icon_ = base64Png; }
void Preset::setNotes(const std::string& text) { if (&text != &notes_) notes_ = text; }
void Preset::setTags(const std::vector<std::string>& tags) { if (&tags != &tags_) tags_ = tags; }

void Preset::setTag(const std::string& text) {
    std::string tag = text;  // text may be one of our own tags
    tags_.clear();
    if (!tag.empty()) tags_.push_back(std::move(tag));
}

void Preset::setBank(const std::string& text) { if (&text != &bank_) bank_ = text; }
void Preset::setFavorite(int favorite) { favorite_ = favorite; }
void Preset::setDatabaseId(int id) { databaseId_ = id; }
void Preset::setFilePath(const std::string& path) { if (&path != &filePath_) filePath_ = path; }
void Preset::setLocationJson(const std::string& json) { if (&json != &locationJson_) locationJson_ = json; }
void Preset::setBankIndex(int index) { bankIndex_ = index; }

const std::string& Preset::getAuthor() const { return author_; }
const std::string& Preset::getVendor() const { return vendor_; }
const std::string& Preset::getIcon() const { return icon_; }
const std::string& Preset::getNotes() const { return notes_; }
const std::vector<std::string>& Preset::getTags() const { return tags_; }
const std::string& Preset::getBank() const { return bank_; }
int Preset::isFavorite() const { return favorite_; }
int Preset::getDatabaseId() const { return databaseId_; }
const std::string& Preset::getFilePath() const { return filePath_; }
const std::string& Preset::getLocationJson() const { return locationJson_; }
int Preset::getBankIndex() const { return bankIndex_; }

std::string Preset::contentHash() const {
    // Parameters bend_wheel to lfo_all_rt (wheels, anti-click, global pitch and rate) are
    // performance state, not part of the sound.
    constexpr int kHashedParameters = P::bend_wheel;
    std::string text = "{\"preset\":{\"params\":[";
    // Five characters per value fit "1000," for a value of 1; longer numbers only make the string
    // grow.
    text.reserve(text.size() + kHashedParameters * 5 + 4);
    for (int i = 0; i < kHashedParameters; ++i) {
        // The fraction is dropped, not rounded: 0.5 and 0.5004 both give 500, so such small
        // differences do not change the hash.
        const float scaled = parameters_[i] * 1000.0f;
        long long n = 0;  // not-a-number hashes as 0; huge values saturate instead of overflowing
        if (scaled >= 2147483647.0f) n = 2147483647;
        else if (scaled <= -2147483648.0f) n = -2147483647LL - 1;
        else if (!std::isnan(scaled)) n = static_cast<long long>(scaled);
        if (i) text += ',';
        text += std::to_string(n);
    }
    text += "]}}";
    return kit::sha256Hex(text, true);
}

int Preset::getMaxParameterCount() const { return kMaxParameters; }
// Only stored: the copies, the clamping and the hash in this class go by kMaxParameters or their
// own count instead.
void Preset::setParameterCount(int count) { parameterCount_ = count; }
int Preset::getParameterCount() const { return parameterCount_; }

void Preset::clampToParameterRanges(const Bank& bank) {
    for (int i = 0; i < kMaxParameters; ++i) {
        const ParameterInfo* p = bank.getParameterInfo(i);
        // The first pass detaches a shared block; later passes find it already owned and copy
        // nothing.
        float& x = ownParameters()[i];
        // A parameter with words is limited as a stepped value, one without as a continuous value.
        x = p->words ? limitSteppedValue(x, p->steps, p->wordCount, nullptr) : limitContinuousValue(x);
    }
}

void Preset::assignCore(const Preset& other, int count) {
    if (&other == this) return;
    std::memcpy(name_, other.name_, sizeof name_);
    std::memcpy(legacyNotes_, other.legacyNotes_, sizeof legacyNotes_);
    sourceType_ = other.sourceType_;
    // 0 means all and a negative count means none, though name, notes and source type are still
    // copied. A full copy shares the other's block; a partial one, say 10, overwrites the first 10
    // values and keeps the rest of this preset's own.
    const int n = count == 0 ? kMaxParameters : std::clamp(count, 0, kMaxParameters);
    if (n == kMaxParameters)
        parameters_ = other.parameters_;
    else
        std::copy(other.parameters_.get(), other.parameters_.get() + n, ownParameters());
}

void Preset::setNameString(const std::string& name) { setName(name.c_str()); }
void Preset::setName(const char* name) {
    // Setting the name to its own buffer has to stop here, since copyCut would clear it before
    // reading.
    if (name == name_) return;
    copyCut(name_, sizeof name_, name);
}
void Preset::setLegacyNotes(const char* notes) {
    if (notes == legacyNotes_) return;
    copyCut(legacyNotes_, sizeof legacyNotes_, notes);
}
const char* Preset::getName() const { return name_; }
const char* Preset::getLegacyNotes() const { return legacyNotes_; }
int Preset::getSourceType() const { return sourceType_; }
void Preset::setSourceType(int type) { sourceType_ = type; }
// A non-null values must point to at least kMaxParameters floats; null is ignored by
// setParameters.
void Preset::setAllParameters(const float* values) { setParameters(values, kMaxParameters, 0); }
int Preset::getParametersByteSize() const { return static_cast<int>(kMaxParameters * sizeof(float)); }
