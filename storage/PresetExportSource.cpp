/*
 * Supplies presets and raw file bytes by forwarding to readPresetFile and to readFileWithin, the
 * latter with kMaxPresetFileBytes as its bound.
 */
#include "storage/PresetExportSource.h"

#include "storage/Bank.h"
#include "storage/DataHolder.h"
#include "storage/Preset.h"
#include "storage/PresetFile.h"

std::unique_ptr<Preset> BankExportSource::loadPresetFile(const std::string& path, Bank& bank, std::string* errorText) {
    return readPresetFile(path, bank, errorText);
}

bool BankExportSource::readFile(const std::string& path, std::string& bytes) {
    return readFileWithin(path, kMaxPresetFileBytes, bytes);
}
