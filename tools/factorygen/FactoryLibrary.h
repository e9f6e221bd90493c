#pragma once
// The factory library: one table per preset (see PresetTable.h) below a source folder,
// <folder>/<Category>/<Name>.txt, turned into the bundle's preset files.
#include <string>
#include <vector>

#include "tools/factorygen/PresetTable.h"

class Preset;
class Bank;

// The tables of the source tree (ZELVO_FACTORY_SOURCE, the project's tools/factorygen/presets).
std::string factorySourceFolder();

// [main thread] Reads every table below folder, sorted by category and name; false with errorText
// naming the file and line of the first bad table.
bool readFactoryTables(const std::string& folder, std::vector<PresetTable>* tables, std::string* errorText);

// [main thread] The preset of a table: the init patch with the table's settings, named, tagged with
// its category and carrying its notes.
void makeFactoryPreset(const PresetTable& table, const Bank& bank, Preset* preset);

// Writes the library of sourceFolder below folder (one sub-folder per category); false when a table
// is bad or a file could not be written (errorText says which).
bool writeFactoryLibrary(const std::string& sourceFolder, const std::string& folder, std::string* errorText);
// The same from the source tree's tables.
bool writeFactoryLibrary(const std::string& folder, std::string* errorText);
