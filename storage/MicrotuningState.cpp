/*
 * Turns a scale, held as a list of cents and ratio entries, into a table of semitone offsets, and
 * carries the whole tuning state to and from JSON text. Code here that replaces the entries ends
 * in rebuildPitchTable, so the table stays one element longer than the list. Reading JSON passes
 * the entries and both integers through the same setters as direct changes, so loaded values meet
 * the same limits.
 */
#include "storage/MicrotuningState.h"

#include "platform/kit/Json.h"
#include "platform/kit/LineEnds.h"
#include "platform/kit/NumberText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

using ojson = nlohmann::ordered_json;

// A JSON value as an integer: numbers truncated toward zero and kept within the int range, the
// leading integer of a string, 0 for anything else.
int toInt(const ojson& v) {
    double d = 0.0;
    if (v.is_number_integer()) {
        // An unsigned value above INT64_MAX is capped before the cast; otherwise it would turn
        // negative and end at INT32_MIN instead of INT32_MAX.
        const int64_t i = v.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX))
                                                 : v.get<int64_t>();
        return static_cast<int>(std::clamp<int64_t>(i, INT32_MIN, INT32_MAX));
    }
    if (v.is_number_float()) d = v.get<double>();
    else if (v.is_string()) return static_cast<int>(std::clamp<int64_t>(textToInt64(v.get_ref<const std::string&>()), INT32_MIN, INT32_MAX));
    // Null, booleans, arrays and objects get here with d still 0.
    if (!std::isfinite(d)) return 0;
    // The clamp comes before the cast because converting a double outside the int range is
    // undefined.
    return static_cast<int>(std::clamp(std::trunc(d), double(INT32_MIN), double(INT32_MAX)));
}

// A JSON value as a number: a number itself, the number at the start of a string, else 0.
double toDouble(const ojson& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return textToDouble(v.get_ref<const std::string&>().c_str());
    return 0.0;
}

// Gives null for an absent key and also when the value is not an object, since find then returns
// end(). The pointer refers into the document and lives only as long as it.
const ojson* member(const ojson& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

MicrotuningState::MicrotuningState() { rebuildPitchTable(); }

MicrotuningState::~MicrotuningState() = default;

void MicrotuningState::assign(const MicrotuningState& other) {
    if (&other != this) entries_ = other.entries_;
    rebuildPitchTable();
}

void MicrotuningState::setEntries(std::vector<ScaleEntry> entries) {
    if (entries.size() > static_cast<std::size_t>(kMaxEntries)) entries.resize(kMaxEntries);
    // A cents value that is not finite becomes 0 here, so the stored entries agree with the table,
    // which would show 0 for it anyway.
    for (ScaleEntry& e : entries)
        if (!std::isfinite(e.cents)) e.cents = 0.0;
    entries_ = std::move(entries);
    rebuildPitchTable();
}

void MicrotuningState::setReferenceNote(int note) { referenceNote_ = std::clamp(note, 0, 127); }
void MicrotuningState::setA4Index(int index) { a4Index_ = std::clamp(index, 0, 7); }

void MicrotuningState::rebuildPitchTable() {
    // Element 0 stays 0 for the scale's start, so entry i lands at i + 1.
    pitchTable_.assign(entries_.size() + 1, 0.0f);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const ScaleEntry& e = entries_[i];
        float semitones;
        if (e.type == ScaleEntry::kRatio) {
            const float ratio = static_cast<float>(e.numerator) / static_cast<float>(e.denominator);
            // 3/2 gives log2(1.5) = 0.585, times 1200 = 702 cents, times 0.01 = 7.02 semitones.
            semitones = 1200.0f * std::log2(ratio) * 0.01f;
        } else {
            semitones = static_cast<float>(e.cents * 0.01);
        }
        // A ratio with a zero or negative part has no pitch; the engine must still get a number.
        pitchTable_[i + 1] = std::isfinite(semitones) ? semitones : 0.0f;
    }
}

std::string MicrotuningState::toJson() const {
    ojson root = ojson::object();
    ojson& list = root["microtuning"] = ojson::array();
    for (const ScaleEntry& e : entries_) {
        ojson item = ojson::object();
        item["type"] = e.type;
        if (e.type == ScaleEntry::kRatio) {
            item["num"] = e.numerator;
            item["den"] = e.denominator;
        } else {
            auto number = kit::jsonNumberFromText(doubleToText(e.cents));
            item["rat"] = number ? *number : ojson(0);
        }
        list.push_back(std::move(item));
    }
    root["selected_file"] = selectedFile_;
    root["ref_note"] = referenceNote_;
    root["a4_freq"] = a4Index_;
    // With the replace handler, bytes in the file path that are not valid UTF-8 become replacement
    // characters; the default handler would throw.
    return kit::toCrLf(root.dump(2, ' ', false, ojson::error_handler_t::replace));
}

bool MicrotuningState::fromJson(std::string_view text) {
    kit::JsonDocument doc;
    std::vector<ScaleEntry> entries;
    if (!doc.load(text)) {
        selectedFile_.clear();
        referenceNote_ = 0;
        a4Index_ = 0;
        setEntries({});
        return true;
    }
    const ojson& root = doc.value();
    if (const ojson* list = member(root, "microtuning"); list && list->is_array()) {
        for (const ojson& item : *list) {
            if (!item.is_object()) continue;
            if (entries.size() == static_cast<std::size_t>(kMaxEntries)) break;
            const ojson* type = member(item, "type");
            // A missing type becomes -1 and the entry is skipped, while a null type reads as 0 and
            // so counts as cents.
            const int t = type ? toInt(*type) : -1;
            ScaleEntry e;
            if (t == ScaleEntry::kCents) {
                const ojson* rat = member(item, "rat");
                e.cents = rat ? toDouble(*rat) : 0.0;
            } else if (t == ScaleEntry::kRatio) {
                e.type = ScaleEntry::kRatio;
                const ojson* num = member(item, "num");
                const ojson* den = member(item, "den");
                e.numerator = num ? toInt(*num) : 0;
                e.denominator = den ? toInt(*den) : 0;
            } else {
                continue;
            }
            entries.push_back(e);
        }
    }
    const ojson* file = member(root, "selected_file");
    selectedFile_ = file && file->is_string() ? file->get<std::string>() : std::string();
    // Absent and null differ: without "a4_freq" the index is 0, with null it is kDefaultA4Index.
    // Any other value goes through toInt and is then clamped by the setter, so 12 ends as 7.
    auto integer = [&](const char* key, int nullValue) {
        const ojson* v = member(root, key);
        if (!v) return 0;
        return v->is_null() ? nullValue : toInt(*v);
    };
    setReferenceNote(integer("ref_note", kDefaultReferenceNote));
    setA4Index(integer("a4_freq", kDefaultA4Index));
    setEntries(std::move(entries));
    return true;
}
