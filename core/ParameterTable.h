#pragma once
// The table of the 725 synthesizer parameters: short name, kind, option words, initial value and
// smoothing speed of every parameter index. Constant data readable without a bank, so the engine
// and the host binding use it directly; defineParameters applies it to the bank's records.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/ParameterIndexes.h"

class ParameterInfo;

enum class ParameterKind : unsigned char {
    Continuous,     // value 0..1, no words
    Stepped1000,    // word position k stored as k / 999
    SteppedByWords  // word position k stored as k / (wordCount - 1)
};

struct ParameterDefinition {
    const char* name;      // short name: host parameter id and preset-file key
    ParameterKind kind;
    int steps;             // 1000 or 0 (0 also for continuous parameters)
    const char* words;     // option-word list; null when continuous
    int defaultIndex;      // default word position of a stepped parameter
    float initial;         // initial value of a continuous parameter
    float smoothing;       // smoothing speed: 0, 3 or 6
    int wordCount;         // value positions of words; 0 when continuous

    constexpr bool isStepped() const { return words != nullptr; }
    // The normalised initial value (the encoding of defaultIndex for a stepped parameter).
    float initialValue() const;
};

// [any thread] Row i of the table (0..724; not checked).
const ParameterDefinition& parameterDefinition(int index);

// [any thread] The index of a short name, or -1. Case-sensitive, as preset files and host ids are.
int parameterIndex(std::string_view shortName);

// [any thread] Whether a parameter is written to preset files (all but bend_wheel, osc_all_pt and
// lfo_all_rt).
bool isParameterSavedInPresets(int index);

// Matrix sources and targets (and the envelope and LFO targets) store the item number of the
// editor's menu, not the word position. These give the item number of every word position.
// [any thread] Null for parameters whose stored index is the word position.
const std::vector<int>* parameterItemNumbers(int index);
// [any thread] The map item number -> word position that formatValue takes for those parameters;
// null for the others. Built once on first use (call it first off the audio thread).
const std::map<int, int>* parameterItemMap(int index);

// [any thread] The words of the filter-mode parameters (flt1_mode, flt2_mode) for a filter type
// position 0..6; the list of type 1 for any other position.
const char* filterModeWords(int filterTypeIndex);

// [any thread] The display text of a value of parameter index without a record: what
// ParameterInfo::formatValue gives for the defined record (map applied as there).
std::string parameterValueText(int index, float value, const std::map<int, int>* map = nullptr);

// [main thread] The host's state names of a 1000-step parameter: the compacted words (for the
// matrix lists the word whose item number is k at state k), padded with "N/A" to 1000 names.
// Empty for other parameters.
std::vector<std::string> parameterStateNames(int index);

// [main thread] Defines one record from row index.
void defineParameter(ParameterInfo& record, int index);
// [main thread] Defines records[0..724] from the table.
void defineParameters(ParameterInfo* records);
