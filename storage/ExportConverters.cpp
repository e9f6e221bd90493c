/*
 * Turns each walked file into archive entries, choosing the conversion by the file's extension.
 * Both converters split the relative path, read the file through the manager or a scratch Bank,
 * and name the entry from the source folder and stem, or from the preset when a bank is unpacked.
 * One produces legacy preset records, the other patch text. A file that fails to load returns
 * early and leaves the success flag alone, which only the end of the walk changes.
 */
#include "storage/ExportConverters.h"

#include "storage/FileNameSanitizer.h"

#include "platform/kit/PathParts.h"
#include "storage/Bank.h"
#include "storage/Preset.h"
#include "storage/PresetExportSource.h"
#include "storage/SiblingPatch.h"
#include "storage/StorageText.h"

#include <string_view>

namespace {
// Compared with == against the whole extension, dot included, so ".zvp2" is never taken for
// ".zvp", and a file with any other extension adds nothing.
constexpr std::string_view kPresetFile = ".zvp2";
constexpr std::string_view kLegacyBank = ".zvk";
constexpr std::string_view kLegacyPreset = ".zvp";
}  // namespace

ExportConverterBase::ExportConverterBase(const std::string& root, kit::ZipWriter* archive, PresetExportSource* manager)
    : archive_(archive), root_(root), manager_(manager) {}

// "Basses/Deep.zvp2" gives folderPart "Basses/", name "Deep" and extension ".zvp2". The separators
// are put back here so that callers can join the parts by plain concatenation.
ExportConverterBase::FileParts ExportConverterBase::split(const std::string& relativePath) const {
    const kit::PathParts parts = kit::splitPath(relativePath);
    FileParts out;
    out.fullPath = root_ + "/" + relativePath;
    out.folderPart = parts.folder.empty() ? std::string() : parts.folder + "/";
    out.name = parts.stem;
    out.extension = parts.extension.empty() ? std::string() : "." + parts.extension;
    return out;
}

ConvertToLegacyPresetFileOp::ConvertToLegacyPresetFileOp(const std::string& root, kit::ZipWriter* archive,
                                                         PresetExportSource* manager)
    : ExportConverterBase(root, archive, manager), bank_(std::make_unique<Bank>()) {}

// Defined here, where Bank is a complete type; the header only declares it, and unique_ptr cannot
// delete an incomplete type.
ConvertToLegacyPresetFileOp::~ConvertToLegacyPresetFileOp() = default;

void ConvertToLegacyPresetFileOp::process(const std::string& relativePath, bool isDirectory) {
    if (isDirectory) return;
    const FileParts file = split(relativePath);
    Bank& instanceBank = manager_->getBank();
    // bank_ is reused for every file, so the instance's defaults are copied in afresh before each
    // conversion.
    bank_->copyDefaultsFrom(instanceBank);

    std::size_t size = 0;
    if (file.extension == kPresetFile) {
        const auto preset = manager_->loadPresetFile(file.fullPath, instanceBank, nullptr);
        if (!preset) return;
        bank_->loadPreset(preset.get(), false);
        const unsigned char* image = bank_->buildLegacyPresetImage(&size, false);
        archive_->addBytes(normalizeSlashes(file.folderPart + file.name + ".zvp"),
                           std::string_view(reinterpret_cast<const char*>(image), size));
    } else if (file.extension == kLegacyBank) {
        if (!bank_->loadLegacyBankFile(file.fullPath, false)) return;
        // selectPreset must come first in each round: both the image and the name used for the
        // entry are taken from the bank's current preset.
        for (int i = 0; i < Bank::kPresetCount; ++i) {
            bank_->selectPreset(i);
            const unsigned char* image = bank_->buildLegacyPresetImage(&size, false);
            // A bank's records go to the archive's root, numbered, whatever folder the bank is in.
            const std::string entry =
                sanitizeFileName(std::to_string(i + 1) + "." + bank_->getCurrentWorkingPreset()->getName()) + ".zvp";
            // The number and name are sanitized together before ".zvp" is added. A '/' in a preset
            // name therefore becomes '_' and cannot open a folder in the archive, and the entry
            // stays within 204 bytes: 200 from the sanitizer plus 4 for the extension.
            archive_->addBytes(entry, std::string_view(reinterpret_cast<const char*>(image), size));
        }
    } else if (file.extension == kLegacyPreset) {
        // Already in the target format, so the bytes are copied as they are, without being parsed
        // or checked.
        std::string bytes;
        if (!manager_->readFile(file.fullPath, bytes)) return;
        archive_->addBytes(normalizeSlashes(file.folderPart + file.name + ".zvp"), bytes);
    }
}

ConvertToOvpatchFileOp::ConvertToOvpatchFileOp(const std::string& root, kit::ZipWriter* archive,
                                               PresetExportSource* manager)
    : ExportConverterBase(root, archive, manager) {}

void ConvertToOvpatchFileOp::process(const std::string& relativePath, bool isDirectory) {
    if (isDirectory) return;
    const FileParts file = split(relativePath);
    Bank& instanceBank = manager_->getBank();

    std::string text;
    if (file.extension == kPresetFile) {
        const auto preset = manager_->loadPresetFile(file.fullPath, instanceBank, nullptr);
        if (!preset) return;
        exportSiblingPatch(*preset, instanceBank, text);
        archive_->addText(normalizeSlashes(file.folderPart + file.name + ".ovpatch"), text);
    } else if (file.extension == kLegacyBank) {
        // A fresh bank for each file, so nothing loaded from an earlier one can carry over; this
        // converter keeps no bank of its own.
        auto bank = std::make_unique<Bank>();
        bank->copyDefaultsFrom(instanceBank);
        if (!bank->loadLegacyBankFile(file.fullPath, false)) return;
        for (int i = 0; i < Bank::kPresetCount; ++i) {
            // One string serves all rounds and is emptied so that each entry starts from blank
            // text.
            text.clear();
            const Preset& preset = *bank->getWorkingPreset(i);
            exportSiblingPatch(preset, instanceBank, text);
            // The bank's extension stays in the folder name, which keeps "Basses.zvk/" apart from
            // a folder "Basses" holding other presets. Only the preset part is sanitized, as the
            // slash before it has to survive.
            const std::string entry = file.folderPart + file.name + file.extension + "/" +
                                      sanitizeFileName(std::to_string(i + 1) + ". " + preset.getName()) + ".ovpatch";
            archive_->addText(normalizeSlashes(entry), text);
        }
    } else if (file.extension == kLegacyPreset) {
        std::string bytes;
        if (!manager_->readFile(file.fullPath, bytes)) return;
        // The raw image has to pass through a bank to become a Preset, since exportSiblingPatch
        // works on presets and not on legacy bytes.
        auto bank = std::make_unique<Bank>();
        bank->copyDefaultsFrom(instanceBank);
        if (!bank->loadLegacyPresetImage(bytes.data(), bytes.size())) return;
        exportSiblingPatch(*bank->getWorkingPreset(-1), instanceBank, text);
        archive_->addText(normalizeSlashes(file.folderPart + file.name + ".ovpatch"), text);
    }
}
