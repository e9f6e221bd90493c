#pragma once
// The AI parameters file: the Main-tab choices of the AI generator dialog as a small JSON object
// ("Zelvo AI Parameters", extension "json"), saved and opened through the generic file dialogs.
// Threads: the GUI thread.
#include <cstdint>
#include <string>

#include "platform/kit/Json.h"
#include "storage/DataHolder.h"

class NNPresetDataHolder : public DataHolder {
public:
    NNPresetDataHolder();
    // Empties the document and loads it from text; false when the text is not valid JSON.
    bool setJsonText(const std::string& text);

    const FileExtensionDescriptor& getFileExtension() const override { return descriptor; }
    const FileExtensionDescriptor& getSaveFileExtension() const override { return descriptor; }
    bool loadData(const char* bytes, std::size_t length, int fileIndex, int fileCount, const std::string& path) override;
    const char* saveData(const std::string& path, std::size_t* outLength) override;
    std::string getOpenTitle() const override { return "Zelvo AI Parameters"; }
    std::string getSaveTitle() const override { return "Zelvo AI Parameters"; }
    std::string getDefaultSaveName() const override { return "Default"; }
    int getCapabilities() const override { return kCanOpen | kCanSave; }

    const kit::JsonDocument& document() const { return json; }
    const std::string& getLoadedName() const { return loadedName; }
    const std::string& getLoadedFolder() const { return loadedFolder; }
    const std::string& getSavedName() const { return savedName; }

private:
    FileExtensionDescriptor descriptor;
    kit::JsonDocument json;
    std::string loadedName;
    std::string loadedFolder;
    std::string savedName;
    std::string savedText;  // valid until the next save
};

// The file's text for the dialog's current texts, members in the file's order. The count and weight are
// written from their fields' texts (a text that is not a number is written as 0); the seed text is read as
// an unsigned 32-bit number and split into its four bytes, highest first.
std::string aiParametersText(const std::string& net, const std::string& model, const std::string& corrector,
                             const std::string& countText, const std::string& seedText, const std::string& timbre,
                             const std::string& mode, const std::string& weightText);

// What an imported file gives the dialog: texts as found (empty when missing), the seed from its four
// bytes (each taken modulo 256, a missing one drawn at random), count clamped to 0..128 (1 when missing),
// weight clamped to 0..100 (50 when missing).
struct ImportedAIParameters {
    std::string net, model, corrector, timbre, mode;
    uint64_t seed = 0;
    int64_t count = 1;
    int64_t weight = 50;
};
ImportedAIParameters readAIParameters(const kit::JsonDocument& json);

// Number rules shared by the AI generator dialog and its parameters file.
namespace aidialog {
// The leading integer of a text (digits after a decimal point dropped); empty or no number reads as 0.
int64_t readInteger(const std::string& text);
// seed0 x 2^24 + seed1 x 2^16 + seed2 x 2^8 + seed3 in 64 bits.
uint64_t combineSeed(int64_t seed0, int64_t seed1, int64_t seed2, int64_t seed3);
}  // namespace aidialog
