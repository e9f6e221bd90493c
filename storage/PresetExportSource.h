#pragma once
// What the export converters need of the preset browser: the instance's bank and the browser
// model's two file readers. The browser panel implements it; BankExportSource is the plain form
// over a bank and the storage readers (the same rules the browser model applies).
#include <memory>
#include <string>

class Bank;
class Preset;

class PresetExportSource {
public:
    virtual ~PresetExportSource() = default;
    // [GUI thread] The instance's bank: short names and defaults of every conversion.
    virtual Bank& getBank() = 0;
    // [GUI thread] A new preset read from a preset file, named after the file; null when the file
    // gives none (errorText, when given, then says why).
    virtual std::unique_ptr<Preset> loadPresetFile(const std::string& path, Bank& bank, std::string* errorText) = 0;
    // [GUI thread] The whole file; false when it is missing, unreadable or larger than 4 MiB.
    virtual bool readFile(const std::string& path, std::string& bytes) = 0;
};

class BankExportSource : public PresetExportSource {
public:
    explicit BankExportSource(Bank& bank) : bank_(bank) {}
    Bank& getBank() override { return bank_; }
    std::unique_ptr<Preset> loadPresetFile(const std::string& path, Bank& bank, std::string* errorText) override;
    bool readFile(const std::string& path, std::string& bytes) override;

private:
    Bank& bank_;
};
