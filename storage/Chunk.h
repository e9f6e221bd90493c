#pragma once
// The instance's session state: the editor settings of one instance, its identity, and the
// serialiser that turns the instance state into the text the host stores in its session (compact
// JSON, raw deflate, base64) and back. Restoring is all or nothing: data that cannot be decoded is
// refused before anything changes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/Mutex.h"
#include "storage/StorageResult.h"

class Bank;
class Config;
class MetadataStorage;
class MicrotuningState;

// What the session state needs of the browser model (PresetManagerModel derives from it): its state as
// the text of a JSON object, and back.
class ChunkBrowserState {
public:
    virtual ~ChunkBrowserState() = default;
    // [main thread] The browser state as a compact JSON object text.
    virtual std::string saveState() = 0;
    // [main thread] Restores from a JSON object text made by saveState; the index's refusal of a read it
    // needed (and then nothing of it was restored), else code 0.
    virtual StorageResult restoreState(const std::string& objectJson) = 0;
};

class Chunk {
public:
    // [main thread] Initial settings and a new random instance UUID.
    Chunk();
    virtual ~Chunk();
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;

    // [any thread] Editor settings.
    virtual int getGuiScale() const { return guiScale_; }
    virtual void setGuiScale(int scale) { guiScale_ = scale & 0xFF; }
    virtual int getThemeId() const { return themeId_; }
    virtual void setThemeId(int id) { themeId_ = id; }
    virtual void setSelectedBank(const std::string& text) { selectedBank_ = text; }
    virtual std::string getSelectedBank() const { return selectedBank_; }
    virtual void setPerfPanelShown(int shown) { perfPanelShown_ = shown; }
    virtual int isPerfPanelShown() const { return perfPanelShown_; }
    virtual void setFactoryExpanded(int expanded) { factoryExpanded_ = expanded; }
    virtual int getFactoryExpanded() const { return factoryExpanded_; }
    // The first word of the text, lower-cased.
    virtual void setHostName(const std::string& text);
    const std::string& getHostName() const { return hostName_; }

    virtual void setBank(Bank* bank) { bank_ = bank; }
    virtual void setMicrotuning(MicrotuningState* tuning) { tuning_ = tuning; }
    virtual void setMetadataStorage(MetadataStorage* database) { database_ = database; }
    virtual void setPresetManagerModel(ChunkBrowserState* model) { presetManager_ = model; }
    // [main thread] Keeps the configuration and seeds the editor settings from it.
    virtual void setConfig(Config* config);

    // [main thread] Builds the serialised text (NUL-terminated) into the buffer; returns its length
    // including the NUL, or 0 on failure (the buffer then keeps its old contents).
    virtual size_t serialize(const char** out = nullptr);
    // [main thread] Restores the state from stored bytes; 1 on success. 0 for bytes that are not a
    // readable state, and then nothing has changed.
    virtual int deserialize(const char* bytes, size_t length);
    virtual size_t getSerializedSize() { return serialize(nullptr); }
    // [main thread, under the lock] The binary form of older versions, written while the presets of a
    // restored old state are not yet safe in the workspace: its length including the settings' NUL.
    virtual size_t writeLegacyState(const char** out = nullptr);
    // [main thread, under the lock] Restores a binary state of older versions and exports its 128
    // presets into "Old Projects Presets"; 1 when the export succeeded. Data that is not such a state
    // is refused (0) before anything changes.
    virtual int readLegacyState(const char* bytes, size_t length);
    bool isLegacy() const { return legacy_; }
    bool hasExportFailed() const { return exportFailed_; }
    // [main thread, after deserialize] Whether the last restore changed the instance: also when it
    // returned 0 because an old state was restored but its presets could not be exported.
    bool wasRestoreApplied() const { return restoreApplied_; }
    // [main thread, after deserialize] Why the last restore's export of old presets failed, or why the
    // index refused a read the restore of the loaded preset's place or the browser's state needed, for the
    // storage-error dialog; code 0 when nothing failed (or was not tried).
    const StorageResult& getExportFailure() const { return exportFailure_; }
    virtual const char* getBuffer() const { return buffer_.c_str(); }

    virtual void setControllerValues(float* values, int count) { controllerValues_ = values, controllerCount_ = count; }
    virtual float* getControllerValues(int* count) const {
        if (count) *count = controllerCount_;
        return controllerValues_;
    }
    virtual std::string getPlugUuid() const { return plugUuid_; }
    int getCurrentPresetIndex() const { return currentPresetIndex_; }

private:
    int guiScale_ = 1;
    int themeId_ = 0;
    std::string selectedBank_;
    int perfPanelShown_ = 1;
    int factoryExpanded_ = 1;
    Bank* bank_ = nullptr;
    MicrotuningState* tuning_ = nullptr;
    Config* config_ = nullptr;
    MetadataStorage* database_ = nullptr;
    int currentPresetIndex_ = 0;
    std::string hostName_;
    ChunkBrowserState* presetManager_ = nullptr;
    std::string buffer_;   // the last serialised text, without its NUL (c_str() supplies it)
    bool legacy_ = false;         // serialise writes the binary form
    bool exportFailed_ = false;   // set for the instance's life once an export failed
    bool restoreApplied_ = false;
    StorageResult exportFailure_;
    float* controllerValues_ = nullptr;
    int controllerCount_ = 0;
    std::string plugUuid_;
    Mutex lock_;

    std::string workspaceUuid() const;
    bool exportLegacyPresets(const std::string& digestInput);
};
