/*
 * Parsing goes line by line: a name becomes a parameter index, and its value becomes a normalised
 * float through the word lists or, for continuous parameters, through strtod. Filter modes are the
 * exception, because their words depend on the filter type, which may stand further down the
 * table; they wait for a second pass over the collected settings. The parser appends to the table
 * it is given, so it expects an empty one, and after a failure the settings read so far stay in
 * it.
 */
#include "tools/factorygen/PresetTable.h"

#include <cstdlib>
#include <set>
#include <sstream>

#include "core/ParameterEncoding.h"
#include "core/ParameterTable.h"

namespace {

// Stripping the carriage return too lets tables with CRLF line ends parse like the others.
std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

std::string spaced(std::string s) {
    for (char& c : s)
        if (c == '_') c = ' ';
    return s;
}

// A word is closed by the space after it, so the list has to end in one: "Off On " gives two
// words, "Off On" only the first. Two spaces in a row give an empty word, which keeps the
// positions of the words behind it.
std::vector<std::string> splitWords(const std::string& compact) {
    std::vector<std::string> words;
    std::string word;
    for (char c : compact) {
        if (c == '\t') continue;
        if (c == ' ') {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

bool parseNumber(const std::string& text, float* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The whole text must be a number, so "0.5x" fails. The range test is written in the negative
    // so that NaN, which fails every comparison, is refused as well.
    if (end == text.c_str() || *end != '\0' || !(v >= 0.0 && v <= 1.0)) return false;
    *value = static_cast<float>(v);
    return true;
}

// A table lists what it changes: a line that repeats the init value would claim a change that is
// none. Stepped values compare by the word they decode to.
bool sameAsInit(int index, float value) {
    const ParameterDefinition& d = parameterDefinition(index);
    const float init = d.initialValue();
    // Several floats can decode to one step, so comparing the raw values could miss a repeated
    // init value.
    if (d.words) return decodeStepIndex(value, d.steps, d.wordCount) == decodeStepIndex(init, d.steps, d.wordCount);
    return value == init;
}

}  // namespace

// The position of the matching word becomes the step that is encoded. Placeholders ("-" or "N/A")
// never match but still count, otherwise the later words would move to wrong steps. The output is
// written only on a match.
bool steppedValueOfWord(int index, const std::string& word, int filterType, float* value) {
    const ParameterDefinition& d = parameterDefinition(index);
    if (!d.words) return false;
    const std::string wanted = spaced(word);
    if (index == P::flt1_mode || index == P::flt2_mode) {
        const std::vector<std::string> words = splitWords(compactStateList(filterModeWords(filterType)));
        for (size_t k = 0; k < words.size(); ++k)
            if (words[k] != "-" && spaced(words[k]) == wanted) {
                *value = encodeStepIndex(static_cast<int>(k), d.steps, d.wordCount);
                return true;
            }
        return false;
    }
    if (d.steps == 1000) {
        // State names carry the menus' item numbers (matrix sources and targets).
        const std::vector<std::string> names = parameterStateNames(index);
        for (size_t k = 0; k < names.size(); ++k)
            if (names[k] != "N/A" && spaced(names[k]) == wanted) {
                *value = encodeStepIndex(static_cast<int>(k), d.steps, d.wordCount);
                return true;
            }
        return false;
    }
    const std::vector<std::string> words = splitWords(compactStateList(d.words));
    for (size_t k = 0; k < words.size(); ++k)
        if (words[k] != "-" && spaced(words[k]) == wanted) {
            *value = encodeStepIndex(static_cast<int>(k), d.steps, d.wordCount);
            return true;
        }
    return false;
}

bool parsePresetTable(const std::string& text, PresetTable* table, std::string* errorText) {
    // Returns false so that a caller can report and leave in one statement.
    auto fail = [&](int line, const std::string& why) {
        if (errorText) *errorText = "line " + std::to_string(line) + ": " + why;
        return false;
    };
    std::istringstream in(text);
    std::string raw;
    int lineNumber = 0;
    std::set<int> seen;
    std::vector<std::pair<int, size_t>> modeLines;   // filter-mode settings, resolved after the types
    while (std::getline(in, raw)) {
        ++lineNumber;
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        // Only the first '=' splits, so a notes text may contain more of them.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return fail(lineNumber, "expected 'name = value'");
        const std::string name = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        if (name == "notes") {
            if (!table->notes.empty()) table->notes += "\n";
            table->notes += value;
            continue;
        }
        const int index = parameterIndex(name);
        if (index < 0) return fail(lineNumber, "no parameter '" + name + "'");
        if (!isParameterSavedInPresets(index)) return fail(lineNumber, "'" + name + "' is not kept in presets");
        if (!seen.insert(index).second) return fail(lineNumber, "'" + name + "' is set twice");
        PresetSetting setting{name, value, index, 0.0f};
        const ParameterDefinition& d = parameterDefinition(index);
        if (index == P::flt1_mode || index == P::flt2_mode) {
            // The size before the push_back below is the index this setting will get; an index
            // stays valid when the vector grows, a pointer would not.
            modeLines.emplace_back(lineNumber, table->settings.size());
        } else if (d.words) {
            if (!steppedValueOfWord(index, value, 0, &setting.value))
                return fail(lineNumber, "'" + value + "' is no value of " + name);
        } else if (!parseNumber(value, &setting.value)) {
            return fail(lineNumber, "'" + value + "' is not a number from 0 to 1 (" + name + ")");
        }
        // Modes still hold the placeholder 0 here, so their comparison waits for the second pass.
        if (!(index == P::flt1_mode || index == P::flt2_mode) && sameAsInit(index, setting.value))
            return fail(lineNumber, "'" + name + "' is the init patch's value already");
        table->settings.push_back(setting);
    }
    for (const auto& [lineNo, at] : modeLines) {
        PresetSetting& setting = table->settings[at];
        const int typeIndex = setting.index == P::flt1_mode ? P::flt1_type : P::flt2_type;
        const ParameterDefinition& typeDef = parameterDefinition(typeIndex);
        // A table that doesn't set the type keeps the init patch's type, whose mode words then
        // apply.
        float typeValue = typeDef.initialValue();
        for (const PresetSetting& s : table->settings)
            if (s.index == typeIndex) typeValue = s.value;
        const int type = decodeStepIndex(typeValue, typeDef.steps, typeDef.wordCount);
        if (!steppedValueOfWord(setting.index, setting.text, type, &setting.value))
            return fail(lineNo, "'" + setting.text + "' is no mode of that filter type (" + setting.name + ")");
        if (sameAsInit(setting.index, setting.value))
            return fail(lineNo, "'" + setting.name + "' is the init patch's value already");
    }
    return true;
}
