#include "core/Config.h"

#include <sys/stat.h>

#include "core/DataFolders.h"
#include "core/ParameterTable.h"
#include "core/SaleNoticeService.h"
#include "core/SalesCheckThread.h"
#include "platform/kit/HttpClient.h"
#include "platform/kit/Base64.h"
#include "platform/kit/Deflate.h"
#include "platform/kit/FileTimes.h"
#include "platform/kit/Files.h"
#include "platform/kit/Json.h"
#include "platform/kit/NumberText.h"
#include "platform/os/MutexGuard.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>

namespace {

std::atomic<Config::DefaultValuesProvider> defaultValuesProvider{nullptr};

// The legacy settings files, read in this order; a later one overrides what an earlier one set.
constexpr const char* kLegacyFiles[] = {"zelvo.cfg", "zelvo2.cfg", "zelvo3.cfg"};
constexpr size_t kLegacyHeaderBytes = 20;
constexpr size_t kLegacyPathBytes = 1023;
constexpr size_t kMaxDefaultPresetBytes = 1u << 20;  // far above 2900; guards against inflating a bomb

// Range limits of the editor settings. The comparisons are unsigned, so a negative value counts as large.
int32_t limitScale(int32_t v) { return static_cast<uint32_t>(v) > 5 ? 0 : v; }
int32_t limitPanel(int32_t v) { return static_cast<uint32_t>(v) > 1 ? 1 : v; }
int32_t limitTheme(int32_t v) { return static_cast<uint32_t>(v) > 4 ? 0 : v; }
int32_t limitExpand(int32_t v) { return v < -1 || v > 1 ? -1 : v; }

int32_t toInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int32_t limitSeed(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int32_t>(v); }

int32_t readInt32LE(const unsigned char* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The first `characters` code points of a UTF-8 text, never cutting inside a sequence.
std::string firstCharacters(const std::string& text, int characters) {
    size_t i = 0;
    for (int n = 0; n < characters && i < text.size(); ++n) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return text.substr(0, i);
}

std::string packFloats(const std::array<float, Config::kParameterCount>& values) {
    std::string bytes(values.size() * 4, '\0');
    for (size_t k = 0; k < values.size(); ++k) {
        uint32_t bits;
        std::memcpy(&bits, &values[k], 4);
        for (int b = 0; b < 4; ++b) bytes[k * 4 + b] = static_cast<char>((bits >> (8 * b)) & 0xFF);
    }
    return bytes;
}

float unpackFloat(const std::string& bytes, size_t k) {
    uint32_t bits = 0;
    for (int b = 0; b < 4; ++b) bits |= uint32_t(static_cast<unsigned char>(bytes[k * 4 + b])) << (8 * b);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

}  // namespace

void Config::setDefaultValuesProvider(DefaultValuesProvider provider) { defaultValuesProvider.store(provider); }

static_assert(Config::kParameterCount == ::kParameterCount, "the default preset holds every parameter");

std::array<float, Config::kParameterCount> Config::parameterDefaults() {
    std::array<float, kParameterCount> values{};
    if (DefaultValuesProvider provider = defaultValuesProvider.load()) {
        provider(values.data(), kParameterCount);
    } else {
        for (int k = 0; k < kParameterCount; ++k) values[k] = parameterDefinition(k).initialValue();
    }
    return values;
}

bool Config::checkIsDue(int64_t lastCheck, int64_t now) {
    // Written as a subtraction from now so that a huge stored time cannot overflow.
    return lastCheck < now - kSaleCheckIntervalSeconds;
}

Config::Config() : defaultPresetValues(parameterDefaults()) {
    const std::string cacheFolder = getCacheFolder();
    kit::ensureFolder(cacheFolder);
    cacheFilePath = cacheFolder + kCacheFileName;
}

Config::~Config() {
    // Not under `mutex`: a check in progress takes it to save, and must be able to finish.
    delete saleCheckThread;
    saleCheckThread = nullptr;
}

std::string Config::getDefaultPresetName() {
    MutexGuard guard(&mutex);
    return defaultPresetName;
}

void Config::setDefaultPreset(const std::string& name, const float* values) {
    MutexGuard guard(&mutex);
    defaultPresetName = firstCharacters(name, kPresetNameCharacters);
    std::memcpy(defaultPresetValues.data(), values, sizeof(float) * kParameterCount);
}

AIParams Config::getAiParams() {
    MutexGuard guard(&mutex);
    return aiParams;
}

void Config::setAiParams(const AIParams& params) {
    MutexGuard guard(&mutex);
    aiParams = params;
}

std::string jsonStringOrEmpty(const kit::JsonDocument& json, std::string_view path) {
    return json.stringOf(path).value_or(std::string());
}

double readAiWeight(const kit::JsonDocument& json) {
    const auto text = json.stringOf("ai.weight");
    if (!text) return json.hasMember("ai.weight") ? 0.0 : 50.0;
    if (text->empty()) return 0.0;
    char* end = nullptr;
    const double v = textToDouble(text->c_str(), &end);
    return end == text->c_str() ? 0.0 : v;
}

Config::FileStamp Config::fileStamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, int64_t(st.st_size), int64_t(st.st_ino)};
}

bool Config::load(bool force) {
    MutexGuard guard(&mutex);
    userDataFolder = getAppDataFolder();
    configFilePath = userDataFolder + kFileName;

    if (kit::fileExists(configFilePath)) {
        const int64_t t = kit::lastModifiedSeconds(configFilePath);
        const int64_t tNs = kit::lastModifiedNanoseconds(configFilePath);
        // The file's identity, not its time alone: a file system may give two writes within one clock tick
        // the same time, but a save replaces the file (a new inode) and usually changes its size.
        const FileStamp stamp = fileStamp(configFilePath);
        if (!force && stamp == lastFileStamp_) return false;
        kit::JsonDocument json;
        if (json.loadFile(configFilePath)) {
            readFields(json);
            lastFileTime = t;
            lastFileTimeNs_ = tNs;
            lastFileStamp_ = stamp;
            lastError.clear();
        } else {
            // Every field keeps its value; the next save replaces the file, so keep the user's text first.
            keepCorruptCopy(tNs);
            lastError = configFilePath + ": " + json.error() + "; settings left as they were";
        }
    } else {
        // Once only: should the new file fail to be written, a later load must not throw away settings
        // made since by reading the old files again.
        if (!legacyConverted_) convertLegacyFiles();
        legacyConverted_ = true;
        save();
    }

    if (workspaceDir.empty()) workspaceDir = getDefaultWorkspaceFolder();  // not saved here
    return true;
}

void Config::readFields(const kit::JsonDocument& json) {
    guiScaleIndex = toInt32(json.intOf("gui_scale_index"));
    showPerfPanel = toInt32(json.intOf("show_perf_panel"));
    themeId = toInt32(json.intOf("theme_id"));
    expandFactory = toInt32(json.intOf("expand_factory"));
    workspaceDir = jsonStringOrEmpty(json, "workspace_dir");
    defaultAuthor = jsonStringOrEmpty(json, "default_author");
    defaultVendor = jsonStringOrEmpty(json, "default_vendor");
    confirmSavingChanges = json.boolOf("confirm_saving_changes");
    saveChangesWithoutConfirm = json.boolOf("save_changes_wo_confirm");
    if (saveChangesWithoutConfirm) confirmSavingChanges = false;
    applyInitToCurrent = !json.hasMember("apply_init_to_current") || json.intOf("apply_init_to_current") != 0 ? 1 : 0;
    convertLegacyOnImport = json.hasMember("convert_legacy_on_import") ? toInt32(json.intOf("convert_legacy_on_import")) : 1;

    networkAccess = !json.hasMember("network_access") || json.boolOf("network_access");
    if (!networkAccess) kit::setNetworkAccess(false);

    saleEndText = jsonStringOrEmpty(json, "sale_end_time");
    std::string payload;
    saleEndTime = verifySignedConfigValue(saleEndText, payload) ? textToInt64(payload) : -1;
    saleCheckTime = textToInt64(jsonStringOrEmpty(json, "sale_check_time"));

    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    std::srand(static_cast<unsigned>(now));
    // Offline there is nothing to check; the check time stays, so the next online start checks at once.
    if (checkIsDue(saleCheckTime, now) && !saleCheckThread && kit::networkAccessEnabled()) {
        saleCheckThread = new SalesCheckThread(this);
        // The check is no work of whoever loads the settings: without its thread that work goes on, and
        // one line says what is missed. The object stays, so that later loads neither retry nor repeat it.
        if (!saleCheckThread->start())
            std::fprintf(stderr, "The sale notice was not checked: cannot start a thread: %s\n",
                         std::strerror(saleCheckThread->startError()));
    }

    guiScaleIndex = limitScale(guiScaleIndex);
    showPerfPanel = limitPanel(showPerfPanel);
    themeId = limitTheme(themeId);
    expandFactory = limitExpand(expandFactory);

    // The default preset. Values that are missing or unreadable come from the parameter defaults, never
    // zeros: a zero is a real (and usually wrong) setting for most parameters.
    if (json.hasMember("default_preset.name") && json.hasMember("default_preset.params")) {
        std::optional<std::string> bytes;
        if (auto packed = kit::base64Decode(jsonStringOrEmpty(json, "default_preset.params")))
            bytes = kit::inflateRaw(*packed, kMaxDefaultPresetBytes);
        if (!bytes) {
            defaultPresetValues = parameterDefaults();
        } else {
            const size_t count = std::min<size_t>(bytes->size() / 4, kParameterCount);
            const auto defaults = parameterDefaults();
            for (size_t k = 0; k < count; ++k) {
                const float v = unpackFloat(*bytes, k);
                defaultPresetValues[k] = std::isfinite(v) ? v : defaults[k];
            }
            if (count > 0)
                defaultPresetName = firstCharacters(jsonStringOrEmpty(json, "default_preset.name"), kPresetNameCharacters);
        }
    } else {
        defaultPresetValues = parameterDefaults();
    }

    aiParams.net = jsonStringOrEmpty(json, "ai.net");
    aiParams.model = jsonStringOrEmpty(json, "ai.model");
    aiParams.corrector = jsonStringOrEmpty(json, "ai.corrector");
    aiParams.mode = jsonStringOrEmpty(json, "ai.mode");
    aiParams.timbre = jsonStringOrEmpty(json, "ai.timbre");
    aiParams.presetCount = toInt32(json.intOf("ai.presetCount"));
    aiParams.seed0 = limitSeed(json.intOf("ai.s0"));
    aiParams.seed1 = limitSeed(json.intOf("ai.s1"));
    aiParams.seed2 = limitSeed(json.intOf("ai.s2"));
    aiParams.seed3 = limitSeed(json.intOf("ai.s3"));
    aiParams.weight = AIParams::clampWeight(readAiWeight(json));
}

void Config::convertLegacyFiles() {
    for (const char* name : kLegacyFiles) {
        std::ifstream in(userDataFolder + name, std::ios::binary);
        if (!in) continue;
        unsigned char header[kLegacyHeaderBytes] = {};
        in.read(reinterpret_cast<char*>(header), kLegacyHeaderBytes);
        const size_t headerBytes = static_cast<size_t>(in.gcount());
        std::string path(kLegacyPathBytes, '\0');
        size_t pathBytes = 0;
        if (headerBytes == kLegacyHeaderBytes) {
            in.read(path.data(), kLegacyPathBytes);
            pathBytes = static_cast<size_t>(in.gcount());
        }
        // Each setting is taken only when the file holds its whole word.
        if (headerBytes >= 4 && readInt32LE(header) == 2) {
            if (headerBytes >= 8) guiScaleIndex = limitScale(readInt32LE(header + 4));
            if (headerBytes >= 12) showPerfPanel = limitPanel(readInt32LE(header + 8));
            if (headerBytes >= 16) themeId = limitTheme(readInt32LE(header + 12));
            if (headerBytes >= 20) expandFactory = limitExpand(readInt32LE(header + 16));
        }
        if (pathBytes > 0) workspaceDir = std::string(path.c_str(), strnlen(path.c_str(), pathBytes));
    }
}

void Config::keepCorruptCopy(int64_t fileTimeNs) {
    if (fileTimeNs != -1 && fileTimeNs == lastCorruptCopyNs_) return;
    if (auto bytes = kit::readWholeFile(configFilePath)) {
        if (kit::writeFileAtomic(configFilePath + ".corrupt", *bytes)) lastCorruptCopyNs_ = fileTimeNs;
    }
}

int64_t Config::storedSaleCheckTime() {
    MutexGuard guard(&mutex);
    kit::JsonDocument json;
    if (configFilePath.empty() || !json.loadFile(configFilePath)) return saleCheckTime;
    return textToInt64(jsonStringOrEmpty(json, "sale_check_time"));
}

bool Config::storeSaleCheck(int64_t checkTime, const std::string* saleText, int64_t saleEnd) {
    MutexGuard guard(&mutex);
    saleCheckTime = checkTime;
    if (saleText) {
        saleEndText = *saleText;
        saleEndTime = saleEnd;
    }
    if (configFilePath.empty()) return false;
    const int64_t beforeNs = kit::lastModifiedNanoseconds(configFilePath);
    const FileStamp beforeStamp = fileStamp(configFilePath);
    kit::JsonDocument json;
    if (!json.loadFile(configFilePath)) return false;
    json.updateNumber("sale_check_time", std::to_string(saleCheckTime));
    json.updateString("sale_end_time", saleEndText);
    if (!kit::writeFileAtomic(configFilePath, json.emit(false))) return false;
    // When nobody else had changed the file since this object last read or wrote it, the file still
    // matches memory and need not be read again; otherwise the next load picks up the other writer's
    // settings, as it would have anyway.
    if (beforeNs != -1 && beforeNs == lastFileTimeNs_ && beforeStamp == lastFileStamp_) {
        lastFileTime = kit::lastModifiedSeconds(configFilePath);
        lastFileTimeNs_ = kit::lastModifiedNanoseconds(configFilePath);
        lastFileStamp_ = fileStamp(configFilePath);
    }
    return true;
}

bool Config::save() {
    MutexGuard guard(&mutex);
    if (configFilePath.empty()) {
        lastError = "the configuration was never loaded, so it has no file to write";
        return false;
    }
    kit::JsonDocument json;
    json.updateInt("gui_scale_index", guiScaleIndex);
    json.updateInt("show_perf_panel", showPerfPanel);
    json.updateInt("theme_id", themeId);
    json.updateInt("expand_factory", expandFactory);
    json.updateString("workspace_dir", workspaceDir);
    json.updateString("default_author", defaultAuthor);
    json.updateString("default_vendor", defaultVendor);
    json.updateBool("confirm_saving_changes", confirmSavingChanges);
    json.updateBool("save_changes_wo_confirm", saveChangesWithoutConfirm);
    json.updateInt("apply_init_to_current", applyInitToCurrent);
    json.updateInt("convert_legacy_on_import", convertLegacyOnImport);
    if (!networkAccess) json.updateBool("network_access", false);  // present only when the user turned it off
    json.updateNumber("sale_check_time", std::to_string(saleCheckTime));
    json.updateString("sale_end_time", saleEndText);
    json.updateString("default_preset.name", defaultPresetName);
    json.updateString("default_preset.params", kit::base64Encode(kit::deflateRaw(packFloats(defaultPresetValues))));
    json.updateString("ai.net", aiParams.net);
    json.updateString("ai.model", aiParams.model);
    json.updateString("ai.corrector", aiParams.corrector);
    json.updateInt("ai.presetCount", aiParams.presetCount);
    json.updateInt("ai.s0", aiParams.seed0);
    json.updateInt("ai.s1", aiParams.seed1);
    json.updateInt("ai.s2", aiParams.seed2);
    json.updateInt("ai.s3", aiParams.seed3);
    json.updateString("ai.mode", aiParams.mode);
    json.updateString("ai.timbre", aiParams.timbre);
    json.updateNumber("ai.weight", doubleToText(AIParams::clampWeight(aiParams.weight)));

    std::string error;
    if (!kit::ensureFolder(userDataFolder)) {
        lastError = "cannot create the folder " + userDataFolder;
        return false;
    }
    if (!kit::writeFileAtomic(configFilePath, json.emit(false), &error)) {
        lastError = error;
        return false;
    }
    const int64_t t = kit::lastModifiedSeconds(configFilePath);
    const int64_t tNs = kit::lastModifiedNanoseconds(configFilePath);
    if (t != -1) {
        lastFileTime = t;
        lastFileTimeNs_ = tNs;
        lastFileStamp_ = fileStamp(configFilePath);
    }
    lastError.clear();
    return true;
}
