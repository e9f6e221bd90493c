#include "storage/PresetFile.h"

#include "core/ParameterTable.h"
#include "platform/kit/Files.h"
#include "platform/kit/Json.h"
#include "platform/kit/NumberText.h"
#include "platform/kit/PathParts.h"
#include "storage/Bank.h"
#include "storage/DataHolder.h"
#include "storage/Preset.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <vector>

namespace {

using ojson = nlohmann::ordered_json;

// Tags beyond this many are not read from a file.
constexpr std::size_t kMaxTagsRead = 5;

// A member's value as text: a string's own text, anything else its compact JSON; nothing for null.
bool valueText(const ojson& v, std::string& out) {
    if (v.is_null()) return false;
    if (v.is_string()) {
        out = v.get_ref<const std::string&>();
        return true;
    }
    out = v.dump(-1, ' ', false, ojson::error_handler_t::replace);
    return true;
}

// Parameter names, built once: every bank names its parameters from the same table.
struct ParameterNames {
    std::vector<std::string> byIndex;
    // Name to index; a name used twice means its first index, as a search from the front finds it.
    std::unordered_map<std::string, int> byName;
    // The indexes in the order the writer puts them in a file (each the one byName gives for its
    // name), so a reader usually finds the next member's index with a single comparison.
    std::vector<int> written;
    std::vector<std::size_t> placeInWritten;   // by index; written.size() when not written
};

const ParameterNames& parameterNames(const Bank& bank) {
    static const ParameterNames names = [&bank] {
        ParameterNames n;
        n.byName.reserve(Bank::kParameterCount);
        for (int i = 0; i < Bank::kParameterCount; ++i) {
            n.byIndex.push_back(bank.getParameterName(i));
            n.byName.emplace(n.byIndex.back(), i);
        }
        for (int i = 0; i < Bank::kParameterCount; ++i) {
            if (isParameterSavedInPresets(i) && n.byName.at(n.byIndex[i]) == i) n.written.push_back(i);
        }
        n.placeInWritten.assign(Bank::kParameterCount, n.written.size());
        for (std::size_t k = 0; k < n.written.size(); ++k) n.placeInWritten[n.written[k]] = k;
        return n;
    }();
    return names;
}

// The float that a parameter's value gives: the float at the start of its text. For a JSON number the
// text (the shortest that reads back as d) and d itself round to the same float, except when d lies
// exactly half-way between two floats: there the text may lie on either side, so only the text answers.
float floatOfValue(const ojson& v) {
    if (v.is_number_float()) {
        const double d = v.get<double>();
        const float f = static_cast<float>(d);
        if (static_cast<double>(f) == d || !std::isfinite(f)) return f;
        const float other = std::nextafter(f, d > static_cast<double>(f) ? std::numeric_limits<float>::infinity()
                                                                        : -std::numeric_limits<float>::infinity());
        if ((static_cast<double>(f) + static_cast<double>(other)) / 2 != d) return f;
    }
    std::string text;
    valueText(v, text);
    return ::textToFloat(text.c_str());
}

std::string buildText(const Preset& preset, const Bank& bank, bool withFavorite) {
    ojson root = ojson::object();
    root["author"] = preset.getAuthor();
    root["vendor"] = preset.getVendor();
    root["bank"] = preset.getBank();
    root["notes"] = preset.getNotes();
    root["icon"] = preset.getIcon();
    if (withFavorite) root["favorite"] = preset.isFavorite() ? "yes" : "no";
    root["tags"] = ojson::array();
    for (const std::string& tag : preset.getTags()) root["tags"].push_back(tag);
    ojson& parameters = root["parameters"] = ojson::object();
    kit::JsonObjectBuilder parameterMembers(parameters);
    const float* values = preset.getParameters();
    for (int i = 0; i < Bank::kParameterCount; ++i) {
        if (!isParameterSavedInPresets(i)) continue;
        // The six-digit text is what the file holds; a value that is not a number (never valid
        // for a parameter) is written as 0 so the file stays JSON.
        auto number = kit::jsonNumberFromText(doubleToText(values[i]));
        parameterMembers[bank.getParameterName(i)] = number ? *number : ojson(0);
    }
    return root.dump(2, ' ', false, ojson::error_handler_t::replace);
}

bool writeText(const std::string& path, const Preset& preset, const Bank& bank, bool withFavorite, std::string* why) {
    std::string text;
    try {
        text = buildText(preset, bank, withFavorite);
    } catch (const std::exception& e) {
        if (why) *why = "cannot write " + path + ": " + e.what();
        return false;
    }
    return kit::writeFileAtomic(path, text, why);
}

}  // namespace

std::string presetFileText(const Preset& preset, const Bank& bank, bool withFavorite) {
    return buildText(preset, bank, withFavorite);
}

bool writePresetFile(const std::string& path, const Preset& preset, const Bank& bank, std::string* why) {
    return writeText(path, preset, bank, false, why);
}

bool writePresetFileWithFavorite(const std::string& path, const Preset& preset, const Bank& bank, std::string* why) {
    return writeText(path, preset, bank, true, why);
}

std::unique_ptr<Preset> presetFromFileText(std::string_view text, const std::string& name, const Bank& bank,
                                           PresetFileParts parts) {
    kit::JsonDocument doc;
    if (!doc.load(text, parts == PresetFileParts::metadataOnly ? "parameters" : "")) return nullptr;
    auto preset = std::make_unique<Preset>();
    preset->setNameString(name);

    const ojson* parameters = nullptr;
    std::string s;
    for (const auto& [key, value] : doc.value().items()) {
        if (key == "parameters") {
            if (value.is_object()) parameters = &value;
            continue;
        }
        if (key == "tags") {
            if (!value.is_array()) continue;
            std::vector<std::string> tags;
            for (const ojson& element : value) {
                if (tags.size() == kMaxTagsRead) break;
                // A tag is a text; numbers, objects and nulls in the list are no tags.
                if (element.is_string()) tags.push_back(element.get_ref<const std::string&>());
            }
            preset->setTags(tags);
            continue;
        }
        if (!valueText(value, s)) continue;
        if (key == "favorite") preset->setFavorite(s == "yes" ? 1 : 0);
        else if (key == "author") preset->setAuthor(s);
        else if (key == "vendor") preset->setVendor(s);
        else if (key == "bank") preset->setBank(s);
        else if (key == "notes") preset->setNotes(s);
        else if (key == "icon") preset->setIcon(s);
    }

    // One pass over the file's members instead of a linear search of them per parameter; the first
    // member of a name decides, as a search would find it.
    std::vector<float> values(Bank::kParameterCount);
    std::vector<bool> found(Bank::kParameterCount, false);
    for (int i = 0; i < Bank::kParameterCount; ++i) values[i] = bank.getDefaultValue(i);
    if (parameters) {
        const ParameterNames& names = parameterNames(bank);
        std::size_t next = 0;   // in names.written: where a file in the writer's order goes on
        for (const auto& [key, value] : parameters->get_ref<const ojson::object_t&>()) {
            int index;
            if (next < names.written.size() && names.byIndex[names.written[next]] == key) {
                index = names.written[next++];
            } else {
                const auto hit = names.byName.find(key);
                if (hit == names.byName.end()) continue;
                index = hit->second;
                if (names.placeInWritten[index] < names.written.size()) next = names.placeInWritten[index] + 1;
            }
            if (found[index]) continue;
            found[index] = true;
            if (value.is_null()) continue;
            const float v = floatOfValue(value);
            if (v >= 0.0f && v <= 1.0f) values[index] = v;  // also false for a value that is not a number
        }
    }
    for (int i = 0; i < Bank::kParameterCount; ++i) preset->setParameter(i, values[i]);
    return preset;
}

std::unique_ptr<Preset> readPresetFile(const std::string& path, const Bank& bank, std::string* errorText,
                                       PresetFileParts parts) try {
    auto fail = [&]() -> std::unique_ptr<Preset> {
        if (errorText) *errorText += kPresetLoadErrorText;
        return nullptr;
    };
    std::string text;
    if (!readFileWithin(path, kMaxPresetFileBytes, text)) return fail();
    auto preset = presetFromFileText(text, kit::splitPath(path).stem, bank, parts);
    if (!preset) return fail();
    return preset;
} catch (const std::exception&) {
    // Out of memory for a file within the size limit: the file simply gives no preset.
    if (errorText) *errorText += kPresetLoadErrorText;
    return nullptr;
}
