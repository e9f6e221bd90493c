#pragma once
// The Scala tuning file type (".scl"): opened and imported through the file dialogs, read into the
// instance's tuning state. Nothing is ever saved in this format.
#include "storage/DataHolder.h"
#include "storage/MicrotuningState.h"

#include <string>
#include <string_view>
#include <vector>

class ScalaDataHolder : public DataHolder {
public:
    // [GUI thread] Loads into the given tuning state (not owned; it outlives the holder).
    explicit ScalaDataHolder(MicrotuningState* tuning);
    ~ScalaDataHolder() override;

    const FileExtensionDescriptor& getFileExtension() const override;
    const FileExtensionDescriptor& getSaveFileExtension() const override;
    int getExtraExtensionCount() const override;
    // [GUI thread] Reads one Scala file into the tuning state's scale (selected file, reference
    // note and A4 index stay). False, and the tuning state untouched, for a text that is not a
    // Scala scale; lastError() then says why.
    bool loadData(const char* bytes, std::size_t length, int fileIndex, int fileCount,
                  const std::string& path) override;
    // Nothing to save: null and length 0.
    const char* saveData(const std::string& path, std::size_t* outLength) override;
    // The "scl" folder inside the default workspace folder, with a trailing separator.
    std::string getInitialDirectory() const override;
    std::string getOpenTitle() const override;
    std::string getSaveTitle() const override;
    std::string getDefaultSaveName() const override;
    std::string getImportTitle() const override;
    bool allowsMultipleFiles() const override;
    // Open and import.
    int getCapabilities() const override;

    // [any thread] Why the last loadData refused its file.
    const std::string& lastError() const { return error_; }

    // [any thread] The Scala reader: the text (up to a NUL byte) as a scale. Lines are trimmed;
    // lines starting with '!' are comments. The first other line is the description (it may be
    // empty), the next non-empty one the note count, then one pitch per non-empty line, at most
    // the count (fewer is accepted): its first word is a ratio "n/d", a cents value when it holds
    // a '.', else a whole-number ratio "n" (n/1); the rest of the line is a comment. False, with
    // error filled, when there is no count, the count is above 65,536, or a pitch is not a
    // positive ratio or a finite cents value.
    static bool parse(std::string_view text, std::vector<ScaleEntry>& entries, std::string& error);

private:
    MicrotuningState* tuning_;
    FileExtensionDescriptor extension_;
    std::string initialDirectory_;
    std::string error_;
};
