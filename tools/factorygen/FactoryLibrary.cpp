/*
 * Turns a tree of text tables into a matching tree of preset files. Reading finds and parses the
 * tables, a second step lays each one over the bank's default values, and writing saves the result
 * in a folder named after its category. Failures come back as false, with a message if the caller
 * passed a string for it.
 */
#include "tools/factorygen/FactoryLibrary.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "storage/Bank.h"
#include "storage/Preset.h"
#include "storage/PresetFile.h"

namespace {

constexpr const char* kAuthor = "Zelvo Factory";
constexpr const char* kVendor = "Zelvo";

}  // namespace

std::string factorySourceFolder() { return ZELVO_FACTORY_SOURCE; }

// Appends to tables, which must not be null, and stops at the first failure, leaving the tables
// parsed until then in place. errorText may be null.
bool readFactoryTables(const std::string& folder, std::vector<PresetTable>* tables, std::string* errorText) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(fs::u8path(folder), error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && it->path().extension() == ".txt") files.push_back(it->path());
    if (error) {
        if (errorText) *errorText = "cannot read " + folder + ": " + error.message();
        return false;
    }
    // Directory iteration has no set order; sorting gives the same order on each run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // This catches a file that could not be opened. An empty one gets through and is left to
        // the parser.
        if (!in) {
            if (errorText) *errorText = "cannot read " + file.string();
            return false;
        }
        PresetTable table;
        // The path supplies both names: Bass/Deep.txt gives category Bass and name Deep. A table
        // lying directly in the source folder takes that folder's name as its category.
        table.category = file.parent_path().filename().string();
        table.name = file.stem().string();
        std::string why;
        if (!parsePresetTable(text.str(), &table, &why)) {
            if (errorText) *errorText = file.string() + ": " + why;
            return false;
        }
        tables->push_back(std::move(table));
    }
    return true;
}

void makeFactoryPreset(const PresetTable& table, const Bank& bank, Preset* preset) {
    // Defaults must go in first, as they cover all parameters and would overwrite the table's
    // settings.
    preset->setAllParameters(bank.getDefaultValues());
    for (const PresetSetting& s : table.settings) preset->setParameter(s.index, s.value);
    preset->setNameString(table.name);
    preset->setAuthor(kAuthor);
    preset->setVendor(kVendor);
    preset->setNotes(table.notes);
    preset->setTags({table.category});
}

// All tables are parsed before anything is written, so a bad table leaves the target untouched. A
// failed write stops the run but keeps the presets already saved.
bool writeFactoryLibrary(const std::string& sourceFolder, const std::string& folder, std::string* errorText) {
    std::vector<PresetTable> tables;
    if (!readFactoryTables(sourceFolder, &tables, errorText)) return false;
    if (tables.empty()) {
        if (errorText) *errorText = "no preset tables in " + sourceFolder;
        return false;
    }
    Bank bank;
    bank.initPresets();
    for (const PresetTable& table : tables) {
        Preset preset;
        makeFactoryPreset(table, bank, &preset);
        const std::filesystem::path dir = std::filesystem::u8path(folder) / std::filesystem::u8path(table.category);
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        const std::string path = (dir / std::filesystem::u8path(table.name + ".zvp2")).string();
        // A folder that already exists is no error. If creating it failed, the write is not
        // attempted.
        if (error || !writePresetFile(path, preset, bank)) {
            if (errorText) *errorText = "cannot write " + path;
            return false;
        }
    }
    return true;
}

bool writeFactoryLibrary(const std::string& folder, std::string* errorText) {
    return writeFactoryLibrary(factorySourceFolder(), folder, errorText);
}
