#pragma once
// The factory library's sound design: each preset is the init sound with a few parameters changed,
// named and filed under a category folder.
#include <string>
#include <utility>
#include <vector>

struct FactoryPreset {
    const char* category;  // folder below "Factory Presets"
    const char* name;
    std::vector<std::pair<const char*, float>> settings;  // parameter short name, normalised value
};

// Every preset of the library, category by category.
const std::vector<FactoryPreset>& factoryLibrary();

// Writes the library below folder (one sub-folder per category); false when a file could not be
// written or a setting names no parameter (errorText says which).
bool writeFactoryLibrary(const std::string& folder, std::string* errorText);
