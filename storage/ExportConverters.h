#pragma once
// The two visitors that turn a walked folder of the workspace into archive entries: legacy
// single-preset records (".zvp.zip") and sibling-product patches (".ovpatch.zip"). They recognise
// ".zvp2" preset files, ".zvk" legacy banks and ".zvp" legacy presets (extensions compared
// case-sensitively) and only add entries to the archive they are given; files that give no
// preset are skipped silently, and so are entries the archive refuses.
#include "platform/kit/ZipWriter.h"
#include "storage/DirectoryWalk.h"

#include <memory>
#include <string>

class Bank;
class PresetExportSource;

// Fields and steps both converters share.
class ExportConverterBase : public FileItemOp {
public:
    // [GUI thread] Whether the walk completed: true until fail, true again after finish.
    bool succeeded() const { return success_; }
    void finish() override { success_ = true; }
    void fail() override { success_ = false; }

protected:
    ExportConverterBase(const std::string& root, kit::ZipWriter* archive, PresetExportSource* manager);

    // The parts of a walked file: full path, folder part ("" or ending in '/'), name without
    // folder and extension, extension with its dot ("" when none).
    struct FileParts {
        std::string fullPath, folderPart, name, extension;
    };
    FileParts split(const std::string& relativePath) const;

    kit::ZipWriter* archive_;
    bool success_ = true;
    std::string root_;
    PresetExportSource* manager_;
};

class ConvertToLegacyPresetFileOp : public ExportConverterBase {
public:
    // [GUI thread] Neither the archive nor the source is owned; both outlive the converter.
    ConvertToLegacyPresetFileOp(const std::string& root, kit::ZipWriter* archive, PresetExportSource* manager);
    ~ConvertToLegacyPresetFileOp() override;
    // [GUI thread] Adds the file's legacy records: one for a preset file or legacy preset, 128 at
    // the archive's root ("1.init.zvp" ...) for a legacy bank. Folders add nothing.
    void process(const std::string& relativePath, bool isDirectory) override;

private:
    std::unique_ptr<Bank> bank_;  // receives each converted preset, across files
};

class ConvertToOvpatchFileOp : public ExportConverterBase {
public:
    // [GUI thread] Neither the archive nor the source is owned; both outlive the converter.
    ConvertToOvpatchFileOp(const std::string& root, kit::ZipWriter* archive, PresetExportSource* manager);
    // [GUI thread] Adds the file's patches as UTF-8 text: one for a preset file or legacy preset,
    // 128 in a folder named after a legacy bank file ("Basses.zvk/1. init.ovpatch" ...).
    void process(const std::string& relativePath, bool isDirectory) override;
};
