#pragma once
// The user's settings, shared by every plug-in instance of one user through "zelvo_config.json" in the
// user data folder. Each instance core owns one Config; it is read with force at start-up and again
// whenever a component asks for it after the file changed on disk, so a setting saved by one instance
// reaches the others. A first read without the file converts the settings files of older versions.
//
// The fields are public: GUI-thread components read and write them directly. load() and save() hold
// `mutex` for their whole run; code on another thread writes fields only under `mutex`.
#include "core/AIParams.h"
#include "platform/os/Mutex.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kit {
class JsonDocument;
}
class SalesCheckThread;

class Config {
public:
    static constexpr int kParameterCount = 725;
    static constexpr int kPresetNameCharacters = 24;
    static constexpr int64_t kSaleCheckIntervalSeconds = 86000;
    static constexpr const char* kFileName = "zelvo_config.json";
    static constexpr const char* kCacheFileName = "4F1A9C3E07B5D2861EC4A0B79F3D5E28.dat";

    // The 725 parameter defaults fill a default preset that is missing or unreadable in the file. They are
    // the initial values of the parameter table unless a provider is installed in their place.
    using DefaultValuesProvider = void (*)(float* values, int count);
    // [main thread] Process-wide; null restores the parameter table's initial values.
    static void setDefaultValuesProvider(DefaultValuesProvider provider);
    // [any thread] The 725 defaults.
    static std::array<float, kParameterCount> parameterDefaults();

    // [main thread] Initial values; creates the cache folder. Reads no file.
    Config();
    // [main thread] Writes every setting, atomically (temporary file + rename), creating the user data
    // folder when needed, and records the file's time. False, with lastError set, when the file could not
    // be written (the previous file is then untouched).
    virtual bool save();
    // [main thread or the sale-notice thread] Reads the file when forced or when it changed on disk since
    // this object last read or wrote it; converts the legacy files and writes a new file when there is
    // none. False when it skipped an unchanged file. May start the sale-notice check.
    virtual bool load(bool force);
    // [main thread] Stops and joins the sale-notice thread first, so it never outlives the configuration.
    virtual ~Config();

    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    // [any thread] Copies under the lock.
    std::string getDefaultPresetName();
    void setDefaultPreset(const std::string& name, const float* values);
    AIParams getAiParams();
    void setAiParams(const AIParams& params);

    // [any thread] True when a check whose last run was at lastCheck (Unix seconds) is due at now.
    static bool checkIsDue(int64_t lastCheck, int64_t now);

    // The sale-notice thread's two touches of the configuration. GUI-thread code reads and writes the
    // fields without the lock, so the worker must not rewrite them all (as a reload would) nor read them
    // all (as a save would): it reads and writes the three sale fields only.
    // [sale-notice thread] The check time stored in the file now (another instance may have checked since
    // this one read it); the one in memory when the file cannot be read.
    int64_t storedSaleCheckTime();
    // [sale-notice thread] Records a check: the sale fields in memory (a null text leaves the sale as it
    // was), and "sale_check_time" and "sale_end_time" in the file, whose other members stay as they are on
    // disk. Nothing is written when the file is missing or unreadable (the next save writes everything).
    bool storeSaleCheck(int64_t checkTime, const std::string* saleText, int64_t saleEnd);

    SalesCheckThread* saleCheckThread = nullptr;
    std::string cacheFilePath;
    AIParams aiParams;
    int64_t saleCheckTime = 0;
    int64_t saleEndTime = -1;
    std::string saleEndText;
    std::string userDataFolder;
    std::string configFilePath;
    int32_t guiScaleIndex = 1;
    int32_t showPerfPanel = 1;
    int32_t themeId = 0;
    int32_t expandFactory = -1;
    std::string workspaceDir;
    std::string defaultAuthor;
    std::string defaultVendor;
    bool confirmSavingChanges = false;
    bool saveChangesWithoutConfirm = false;
    std::array<float, kParameterCount> defaultPresetValues{};
    std::string defaultPresetName;
    int32_t convertLegacyOnImport = 1;
    int32_t applyInitToCurrent = 1;
    // False keeps the program offline: no update, sale or AI request opens a connection
    // ("network_access" in the file; the user's choice, kept across saves).
    bool networkAccess = true;
    int64_t lastFileTime = -1;
    Mutex mutex;

    // Why the last load or save had a problem ("" when it had none): an unreadable or corrupt file (kept
    // beside it as "zelvo_config.json.corrupt" before it is replaced) or a failed write.
    std::string lastError;

private:
    void readFields(const kit::JsonDocument& json);
    void convertLegacyFiles();
    void keepCorruptCopy(int64_t fileTimeNs);

    int64_t lastFileTimeNs_ = -1;     // the same moment in nanoseconds, so two writes within a second differ
    // Time, size and inode of the file as last read or written: what tells another writer's save.
    struct FileStamp {
        int64_t timeNs = -1, size = -1, inode = -1;
        bool operator==(const FileStamp& o) const { return timeNs == o.timeNs && size == o.size && inode == o.inode; }
    };
    static FileStamp fileStamp(const std::string& path);
    FileStamp lastFileStamp_;
    int64_t lastCorruptCopyNs_ = -1;  // the corrupt file version already kept
    bool legacyConverted_ = false;    // the legacy files are read once per object, even if the save failed
};

// [any thread] The member's text, or the empty text when it is missing.
std::string jsonStringOrEmpty(const kit::JsonDocument& json, std::string_view path);
// [any thread] "ai.weight" as a decimal number: 50 when missing, 0 when empty or not a number.
double readAiWeight(const kit::JsonDocument& json);
