#include "host/ParameterWords.h"

#include <cstdio>
#include <optional>
#include <strings.h>

#include "host/CommandLine.h"
#include "platform/aax/AaxEffectModel.h"
#include "platform/aax/AaxHostParameter.h"

namespace {

// States a parameter shows as words: a switch's two, a discrete parameter's steps; 0 for a continuous one.
int stateCount(const AaxHostParameter& p) {
    if (p.valueType() == kAaxValueBool) return 2;
    return p.kind() == kAaxDiscrete && p.stepCount() >= 2 ? p.stepCount() : 0;
}

double stateValue(const AaxHostParameter& p, int state) { return double(state) / double(stateCount(p) - 1); }

std::string joined(const std::vector<ParameterWord>& words) {
    std::string text;
    for (const ParameterWord& w : words) text += (text.empty() ? "" : ", ") + w.text;
    return text;
}

bool unused(const std::string& word) { return word.empty() || word == "N/A" || word == "-"; }

// What a user types for a switch. Most of the plug-in's switches are continuous parameters to a host
// (their display is a number), so these words are taken by every parameter of at most two states:
// off is its lowest value, on its highest.
struct SwitchWord {
    const char* text;
    bool on;
};
constexpr SwitchWord kSwitchWords[] = {{"on", true},  {"off", false}, {"yes", true},
                                       {"no", false}, {"true", true}, {"false", false}};

}  // namespace

std::vector<ParameterWord> parameterWords(const AaxHostParameter& p) {
    std::vector<ParameterWord> words;
    for (int s = 0; s < stateCount(p); ++s) {
        std::string text = p.valueText(stateValue(p, s));
        if (!unused(text)) words.push_back({std::move(text), stateValue(p, s)});
    }
    return words;
}

const AaxHostParameter* findParameter(const AaxEffectModel& plugin, const std::string& id) {
    for (int32_t i = 0; i < plugin.parameterCount(); ++i)
        if (const AaxHostParameter* p = plugin.parameterAt(i); p && p->id() == id) return p;
    return nullptr;
}

bool parameterValueFromText(const AaxHostParameter& p, const std::string& text, double& normalized, std::string* error) {
    // The words come first: a parameter whose display shows numbers ("1" voice, octave "01") means
    // what it shows, not a normalised value that happens to be written the same way. A number is such
    // a word by its value, however it is written: "1", "01" and "1.0" are the word "01".
    const std::vector<ParameterWord> words = parameterWords(p);
    // Read as every number of the command line is: "0.5" or "1", not "0x1" or " 0.5".
    const std::optional<double> number = decimalNumber(text, false);
    for (const ParameterWord& w : words) {
        const std::optional<double> wordNumber = decimalNumber(w.text, false);
        if ((!text.empty() && strcasecmp(w.text.c_str(), text.c_str()) == 0) || (number && wordNumber && *number == *wordNumber)) {
            normalized = w.normalized;
            return true;
        }
    }
    if (number && *number <= 1.0) {
        normalized = *number;
        return true;
    }
    if (stateCount(p) <= 2)
        for (const SwitchWord& w : kSwitchWords)
            if (strcasecmp(w.text, text.c_str()) == 0) {
                normalized = w.on ? 1.0 : 0.0;
                return true;
            }
    if (words.empty())
        *error = p.id() + " takes a normalised value from 0 to 1 (or, as a switch, on/off, yes/no, true/false), not '" +
                 text + "'";
    else
        *error = p.id() + " takes one of " + joined(words) + " (or a normalised value from 0 to 1), not '" + text + "'";
    return false;
}

std::string describeParameter(const AaxHostParameter& p) {
    std::string text = p.id() + (p.name() != p.id() ? " (" + p.name() + ")" : std::string()) + "\n";
    const std::vector<ParameterWord> words = parameterWords(p);
    if (!words.empty()) {
        text += "words (" + std::to_string(words.size()) + "): " + joined(words) + "\n";
        char values[32];
        std::snprintf(values, sizeof values, "%.6g", words.front().normalized);
        text += std::string("normalised values: ") + values;
        std::snprintf(values, sizeof values, "%.6g", words.back().normalized);
        text += std::string(" (") + words.front().text + ") to " + values + " (" + words.back().text + ")\n";
    } else {
        text += "range: " + p.valueText(0.0) + " to " + p.valueText(1.0) + " (normalised 0 to 1)\n";
    }
    text += "default: " + p.valueText(p.normalizedDefault()) + "\n";
    text += std::string(p.automatable() ? "automatable" : "not automatable") + "\n";
    return text;
}
