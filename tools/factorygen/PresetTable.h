#pragma once
// A factory preset as a readable table: the parameters it changes from the init patch, one a line,
// by short name and shown word (stepped parameters) or normalised value (continuous ones):
//
//     # a comment
//     notes = Warm sine bass. Macro 1: filter opens ...
//     osc1_type = HardFM
//     flt1_cut = 0.42
//     slot1_Src1 = ModWheel
//
// The preset's name is the file's name without ".txt"; its category is the folder's name.
// "notes" lines are joined with line breaks.
#include <string>
#include <utility>
#include <vector>

struct PresetSetting {
    std::string name;    // parameter short name
    std::string text;    // as written in the table
    int index = -1;      // parameter index
    float value = 0.0f;  // normalised value
};

struct PresetTable {
    std::string category;
    std::string name;
    std::string notes;
    std::vector<PresetSetting> settings;   // in the order of the table
};

// [main thread] Parses a table's text. false with errorText ("line 4: no parameter 'fl1_cut'")
// for an unknown parameter, an unknown word, a value outside 0..1, a parameter set twice or a line
// that is not "name = value".
bool parsePresetTable(const std::string& text, PresetTable* table, std::string* errorText);

// [main thread] The normalised value that a stepped parameter stores for a shown word; words
// compare with '_' and ' ' alike. For the filter modes (102, 106) the words of filterType (a type
// word position) apply. false when the parameter has no such word.
bool steppedValueOfWord(int index, const std::string& word, int filterType, float* value);
