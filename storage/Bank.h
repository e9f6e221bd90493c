#pragma once
// The instance's preset store and the owner of the 725 parameter records: 128 presets and their
// 128 working copies (the working copy at the current index is the sound the instance plays and
// the editor edits), the default values, and the legacy bank header. Everything that turns a
// preset into parameter values, or parameter values into a preset, goes through the bank.
//
// No lock of its own: the GUI thread and the host's main thread use it and serialise their use
// (the chunk's lock around state save and restore). Indexes are not checked: callers keep preset
// indexes in 0..127 and parameter indexes in 0..724.
#include "core/ParameterTable.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class ParameterInfo;
class Preset;

class Bank {
public:
    static constexpr int kPresetCount = 128;
    static constexpr int kParameterCount = ::kParameterCount;
    static constexpr std::size_t kLegacyPresetImageBytes = 3165;
    static constexpr std::size_t kLegacyBankImageBytes = 407687;

    // Header of the legacy bank file format, kept with the bank.
    struct LegacyHeader {
        char magic[4] = {'z', 'v', 'k', '\0'};
        char version[4] = {'0', '9', '2', '0'};  // no terminator
        unsigned char headerByte = 0;
        char bankName[256] = "Zelvo Factory Bank";
        char secondName[256] = "Zelvo Factory Bank";
        char author[256] = "Tovlin Darir";
        char webText[256] = "https://www.tovlinsound.com";
    };

    // [main thread] 256 new presets, current index 0, file name "Untitled.zvk". The parameter
    // records are defined from the parameter table right away, so every bank (also a temporary
    // one used for a conversion) limits values by the right rules.
    Bank();
    virtual ~Bank();
    Bank(const Bank&) = delete;
    Bank& operator=(const Bank&) = delete;

    // [any thread] The record of parameter i.
    virtual ParameterInfo* getParameterInfo(int i);
    virtual const ParameterInfo* getParameterInfo(int i) const;
    // [any thread] Copy of parameter i's short name.
    virtual std::string getParameterName(int i) const;

    // [one thread at a time, per block] Advances the records' per-block smoothing by sampleCount
    // (at most 8192) samples: each pending record glides its smoothed value toward its target and
    // writes the block into its sample buffer (allocated on first use, so call it once before the
    // audio thread does).
    virtual void smoothParameters(int sampleCount, float sampleRateHz = 44100.0f);

    // [main/GUI thread] Writes a whole file (a temporary beside it renamed into place, so a failed
    // write never leaves a torn file). False when it cannot be written.
    virtual bool writeFile(const std::string& path, const void* bytes, std::size_t length);
    // [main/GUI thread] Reads at most capacity bytes of a file into buffer; outSize (when given)
    // receives the file's full size. False when the file cannot be opened or read.
    virtual bool readFile(const std::string& path, void* buffer, std::size_t capacity,
                          std::size_t* outSize = nullptr);

    // [main/GUI thread] Stores the records into the current working copy and builds it as a
    // legacy single-preset file image in the bank's preset buffer; outSize (when given) receives
    // 3,165 bytes, or 3,133 with the old layout (714 parameters). The image stays valid until the
    // next call.
    virtual const unsigned char* buildLegacyPresetImage(std::size_t* outSize, bool oldLayout = false);
    // [main/GUI thread] Makes a preset the current working copy and applies it: name, values (the
    // bank's defaults beyond the preset's parameter count; 720 and 721 kept when keepWheels),
    // metadata. Values are limited to their parameters' ranges on the way in. Returns true.
    virtual bool loadPreset(const Preset* preset, bool keepWheels);
    // [main/GUI thread] Reads a legacy single-preset image (278 to 6,076 bytes) into the current
    // working copy and applies it. False, with nothing changed, for any other length.
    virtual bool loadLegacyPresetImage(const void* bytes, std::size_t length);
    // [main/GUI thread] Stores the records into the current working copy and builds the 128
    // working copies as a legacy bank file image in the bank's bank buffer; outSize (when given)
    // receives 407,687 bytes, or 402,055 with the old layout. Valid until the next call.
    virtual const unsigned char* buildLegacyBankImage(std::size_t* outSize, bool oldLayout = false);
    // [main/GUI thread] Writes the bank image to path (temporary + rename); on success the bank's
    // file name becomes the path's last component.
    virtual bool saveLegacyBank(const std::string& path, bool oldLayout = false);
    // [main/GUI thread] Reads a legacy bank file (at most 407,687 bytes of it) into the bank; on
    // success, with takeName, the file name becomes the path's last component. False, with the
    // bank unchanged, when the file cannot be read or is no bank (see parseLegacyBankImage).
    virtual bool loadLegacyBankFile(const std::string& path, bool takeName);
    // [main/GUI thread] Reads a bank image into the 128 presets and working copies; the current
    // index becomes 0 and its preset is applied. False, with the bank unchanged, for an image
    // without the magic "zvk"+NUL, of a version other than "0920" or "0910", with a negative
    // parameter count, or cut short inside its records.
    virtual bool parseLegacyBankImage(const void* image, std::size_t length);
    // [any thread] Why the last legacy read refused its input.
    const std::string& lastLegacyError() const { return legacyError_; }

    // [main thread] Captures the records' values as the defaults and saved defaults, then gives
    // all 256 presets those values and the names "init", "init2" ... "init128".
    virtual void initPresets();
    virtual void captureDefaults();
    virtual void restoreDefaults();
    // Sets every record but 720 to its default (out, when given, receives all 725 previous
    // values), then switches 711 and 712 on.
    virtual void applyDefaults(float* previousValues = nullptr);
    virtual void setParameterValues(const float* values);
    virtual void setCurrentPresetName(const std::string& name);
    virtual const char* getPresetName(int i) const;
    virtual const char* getCurrentPresetName() const;
    // Stores the records into the current working copy, switches to i and applies it; nothing
    // when i is already current.
    virtual void selectPreset(int i);
    virtual int getCurrentPresetIndex() const;
    virtual void storeParametersToCurrent();
    // Sets every record from the current working copy by the records' rules; the working copy
    // keeps the values the records accepted, so it never holds an out-of-range value.
    virtual void applyCurrentPreset();
    virtual float getDefaultValue(int i) const;
    virtual const float* getDefaultValues() const;
    virtual const float* getSavedDefaultValues() const;
    virtual void copyDefaultsFrom(const Bank& other);
    virtual std::string getFileName() const;
    // The text after the last '/', else after the last '\', else the whole path.
    virtual void setFileNameFromPath(const std::string& path);
    // Working copy i; -1 for the current one.
    virtual Preset* getWorkingPreset(int i = -1);
    virtual Preset* getCurrentWorkingPreset();

    // The stored preset i (what a legacy bank file holds beside the working copies).
    Preset* getStoredPreset(int i);

    LegacyHeader& legacyHeader() { return header_; }
    const LegacyHeader& legacyHeader() const { return header_; }
    // Buffers of the legacy single-preset record and bank file images.
    std::vector<unsigned char>& legacyPresetImage() { return legacyPresetImage_; }
    std::vector<unsigned char>& legacyBankImage() { return legacyBankImage_; }

private:
    LegacyHeader header_;
    int currentIndex_ = 0;
    std::unique_ptr<Preset[]> presets_;
    std::unique_ptr<Preset[]> working_;
    float defaults_[kParameterCount] = {};
    float savedDefaults_[kParameterCount] = {};
    std::string fileName_ = "Untitled.zvk";
    std::unique_ptr<ParameterInfo[]> records_;
    std::vector<unsigned char> legacyPresetImage_;
    std::vector<unsigned char> legacyBankImage_;
    std::string legacyError_;
};

// [main thread] Defines the bank's 725 records from the parameter table.
void defineParameters(Bank& bank);

// [any thread] The "Factory Presets" folder beside the folder of the library that holds this code,
// with a trailing '/'; empty when the library's path cannot be told.
std::string factoryPresetsDir();
std::string factoryPresetsDirWrapper();

// [any thread] Why nothing may be written at path (absolute: a file, or a folder): it is the factory library
// or lies inside it, by its path as written or by the folders themselves (the library's device and inode
// against the path's folder and each folder above it), whichever way the path reaches them: a link, a bind
// mount of the library or of the bundle. The library is the plug-in's own and
// comes whole with it; a write there would change every session's presets and vanish with an update. One line
// ending in '.', or empty where path lies elsewhere. factoryFolder: the library the instance was given
// (MetadataStorage::getFactoryFolder), factoryPresetsDir() when empty.
std::string factoryLibraryRefusal(const std::string& path, const std::string& factoryFolder = std::string());
