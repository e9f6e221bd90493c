#include "storage/Chunk.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <sqlite3.h>
#include <vector>

#include "core/Config.h"
#include "core/ProgramConstants.h"
#include "platform/kit/Base64.h"
#include "platform/kit/Deflate.h"
#include "platform/kit/Json.h"
#include "platform/kit/NumberText.h"
#include "platform/kit/Uuid.h"
#include "platform/os/MutexGuard.h"
#include "storage/Bank.h"
#include "storage/MetadataStorage.h"
#include "storage/MicrotuningState.h"
#include "storage/Preset.h"
#include "storage/StorageText.h"

using Json = nlohmann::ordered_json;

namespace {

constexpr size_t kMaxStateBytes = 64u << 20;   // inflated state text; a guard against hostile data
constexpr int kMaxTags = 5;

// Numbers as the program's files write them: general notation, six significant digits.
Json number(double value) {
    auto n = kit::jsonNumberFromText(doubleToText(value));
    return n ? *n : Json(0);
}

float readFloat(const Json& v) {
    if (v.is_number()) return v.get<float>();
    if (v.is_string()) return textToFloat(v.get_ref<const std::string&>().c_str());
    return 0.0f;
}

int readInt(const Json& object, const char* key, int absent) {
    auto it = object.find(key);
    if (it == object.end()) return absent;
    if (it->is_number()) return it->get<int>();
    if (it->is_string()) return int(textToInt64(it->get_ref<const std::string&>()));
    if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
    return 0;
}

std::optional<std::string> readText(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// A location member: an object, or (as some older states hold it) the text of one.
std::optional<Json> locationObject(const Json& member) {
    if (member.is_object()) return member;
    if (member.is_string()) {
        std::optional<Json> parsed = kit::parseJson(member.get_ref<const std::string&>());
        if (parsed && parsed->is_object()) return parsed;
    }
    return std::nullopt;
}

// Takes a saved location for the working copy: its JSON, its database id and, from the index, its file.
// The index's refusal of the record's read, else code 0.
StorageResult applyLocation(Preset& preset, const Json& location, MetadataStorage* database, Config* config) {
    preset.setLocationJson(location.dump(-1, ' ', false, Json::error_handler_t::replace));
    const int id = readInt(location, "id", -1);
    preset.setDatabaseId(id);
    if (id == -1 || !database) return StorageResult();
    PresetRecord record;
    // A refused read (another instance holds the index) leaves the file path as it is too, and is said.
    if (StorageResult read = database->getPresetById(id, record); read.isError()) return read;
    // A preset the index no longer has leaves the file path alone: a path built from empty parts
    // would name the library folder itself.
    if (record.id == -1) return StorageResult();
    // The factory folder the database indexes is the factory presets folder the instance was given.
    const std::string factoryRoot = database->getFactoryFolder().empty() ? factoryPresetsDir() : database->getFactoryFolder();
    const std::string root = record.isFactory ? factoryRoot : (config ? config->workspaceDir : std::string());
    preset.setFilePath(normalizeSlashes(root + "/" + record.folderPath + "/" + record.fileName));
    return StorageResult();
}

}  // namespace

Chunk::Chunk() : plugUuid_(kit::newUuid()) {}

Chunk::~Chunk() = default;

std::string Chunk::workspaceUuid() const { return database_ ? database_->ensureWorkspaceUuid() : std::string(); }

void Chunk::setHostName(const std::string& text) {
    size_t end = 0;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    hostName_ = text.substr(0, end);
    for (char& c : hostName_) c = char(std::tolower(static_cast<unsigned char>(c)));
}

void Chunk::setConfig(Config* config) {
    config_ = config;
    if (!config_) return;
    config_->load(false);
    themeId_ = config_->themeId >= 0 && config_->themeId <= 4 ? config_->themeId : 0;
    perfPanelShown_ = config_->showPerfPanel != 0 ? 1 : 0;
    guiScale_ = config_->guiScaleIndex >= 1 && config_->guiScaleIndex <= 3 ? config_->guiScaleIndex : 1;
}

size_t Chunk::serialize(const char** out) {
    MutexGuard guard(&lock_);
    if (!bank_) return 0;
    if (legacy_) return writeLegacyState(out);
    bank_->storeParametersToCurrent();
    const Preset& preset = *bank_->getCurrentWorkingPreset();

    Json state = Json::object();
    Json params = Json::array();
    for (int i = 0; i < Preset::kMaxParameters; ++i) params.push_back(number(preset.getParameters()[i]));
    state["preset"] = {{"params", std::move(params)}, {"current", currentPresetIndex_}};
    if (controllerValues_ && controllerCount_ > 0) {
        Json ctrl = Json::array();
        for (int i = 0; i < controllerCount_; ++i) ctrl.push_back(number(controllerValues_[i]));
        state["ctrl"] = {{"params", std::move(ctrl)}};
    }
    state["plug_uuid"] = plugUuid_;
    state["selected_bank"] = selectedBank_;
    state["gui_scale"] = guiScale_;
    state["aax_perf_panel_show"] = perfPanelShown_;
    state["theme_id"] = themeId_;
    state["version"] = versionWithBuild();
    state["scala"] = tuning_ ? tuning_->toJson() : MicrotuningState().toJson();
    // Unknown while another instance kept the workspace locked: an empty UUID would match any workspace
    // on restore, so the member is left out instead.
    if (const std::string uuid = workspaceUuid(); !uuid.empty()) state["uuid"] = uuid;
    const Json location = kit::parseJson(preset.getLocationJson()).value_or(Json());
    state["preset_path_obj"] = location.is_object() ? location : Json::object();
    state["factory_expanded"] = factoryExpanded_;
    Json meta = {{"name", preset.getName()},    {"author", preset.getAuthor()}, {"vendor", preset.getVendor()},
                 {"bank", preset.getBank()},    {"notes", preset.getNotes()},   {"icon", preset.getIcon()}};
    if (!preset.getTags().empty()) meta["tags"] = preset.getTags();
    state["preset_meta"] = std::move(meta);
    const Json browser = presetManager_ ? kit::parseJson(presetManager_->saveState()).value_or(Json()) : Json::object();
    state["preset_manager"] = browser.is_object() ? browser : Json::object();

    std::string text;
    try {
        text = state.dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (...) {
        return 0;
    }
    std::string encoded = kit::base64Encode(kit::deflateRaw(text));
    if (encoded.empty()) return 0;
    buffer_ = std::move(encoded);
    if (out) *out = buffer_.c_str();
    return buffer_.size() + 1;
}

int Chunk::deserialize(const char* bytes, size_t length) {
    MutexGuard guard(&lock_);
    restoreApplied_ = false;
    exportFailure_ = StorageResult();
    if (!bytes || length == 0 || !bank_) return 0;
    // Everything is decoded and checked first; the instance changes only once the state is known good.
    // What is not the current form goes to the reader of the older binary form, which refuses what it
    // cannot use.
    if (exportFailed_) return readLegacyState(bytes, length);
    std::string text(bytes, length);
    text.resize(std::find(text.begin(), text.end(), '\0') - text.begin());
    auto compressed = kit::base64Decode(text);
    if (!compressed) return readLegacyState(bytes, length);
    auto json = kit::inflateRaw(*compressed, kMaxStateBytes);
    if (!json || json->empty()) return readLegacyState(bytes, length);
    std::optional<Json> parsed = kit::parseJson(*json);
    if (!parsed || !parsed->is_object()) return readLegacyState(bytes, length);
    const Json state = std::move(*parsed);

    Preset& preset = *bank_->getCurrentWorkingPreset();
    if (auto it = state.find("preset"); it != state.end() && it->is_object()) {
        int current = readInt(*it, "current", 0);
        currentPresetIndex_ = current >= 0 && current <= 127 ? current : 0;
        if (auto p = it->find("params"); p != it->end() && p->is_array()) {
            const size_t n = std::min(p->size(), size_t(Preset::kMaxParameters));
            for (size_t i = 0; i < n; ++i) preset.setParameter(int(i), readFloat((*p)[i]));
            bank_->applyCurrentPreset();
        }
    }
    if (auto it = state.find("ctrl"); controllerValues_ && it != state.end() && it->is_object()) {
        if (auto p = it->find("params"); p != it->end() && p->is_array())
            for (size_t i = 0; i < std::min(p->size(), size_t(controllerCount_)); ++i) controllerValues_[i] = readFloat((*p)[i]);
    }
    if (auto t = readText(state, "selected_bank")) selectedBank_ = *t;
    if (auto t = readText(state, "plug_uuid")) plugUuid_ = *t;
    int scale = readInt(state, "gui_scale", 0);
    guiScale_ = scale >= 1 && scale <= 3 ? scale : 1;
    perfPanelShown_ = readInt(state, "aax_perf_panel_show", 1);
    int theme = readInt(state, "theme_id", 0);
    themeId_ = theme >= 0 && theme <= 4 ? theme : 0;
    const std::string savedUuid = readText(state, "uuid").value_or("");
    const std::string ownUuid = workspaceUuid();
    const bool sameWorkspace = !savedUuid.empty() && savedUuid == ownUuid;
    // The first read the index refused, for the storage-error dialog: the rest of the state is restored.
    const auto refused = [this](const StorageResult& read, const char* notRestored) {
        if (read.isError() && !exportFailure_.isError()) exportFailure_ = {read.code, read.message + "\n" + notRestored};
    };
    const char* const kPlaceNotRestored = "The loaded preset's place in the library was not restored.";
    // Another instance's lock kept this workspace's id from being read: the saved place may be this
    // workspace's, and is left as it is with the lock said rather than passed over as another's.
    if (!savedUuid.empty() && ownUuid.empty() && database_ && database_->workspaceUuidKeptByLock())
        refused(makeStorageResult(SQLITE_BUSY), kPlaceNotRestored);
    if (auto it = state.find("scala"); tuning_ && it != state.end() && it->is_string())
        tuning_->fromJson(it->get_ref<const std::string&>());
    if (auto it = state.find("preset_path"); sameWorkspace && it != state.end())
        if (auto location = locationObject(*it)) refused(applyLocation(preset, *location, database_, config_), kPlaceNotRestored);
    int expanded = readInt(state, "factory_expanded", 0);
    factoryExpanded_ = expanded == 0 || expanded == 1 ? expanded : -1;
    if (auto it = state.find("preset_path_obj"); sameWorkspace && it != state.end() && it->is_object()) {
        if (config_) config_->load(false);
        refused(applyLocation(preset, *it, database_, config_), kPlaceNotRestored);
    }
    if (auto it = state.find("preset_meta"); it != state.end() && it->is_object()) {
        const Json& meta = *it;
        if (auto t = readText(meta, "author")) preset.setAuthor(*t);
        if (auto t = readText(meta, "vendor")) preset.setVendor(*t);
        if (auto t = readText(meta, "bank")) preset.setBank(*t);
        if (auto t = readText(meta, "notes")) preset.setNotes(*t);
        if (auto t = readText(meta, "icon")) preset.setIcon(*t);
        if (auto t = readText(meta, "name")) preset.setNameString(*t);
        if (auto tags = meta.find("tags"); tags != meta.end() && tags->is_array()) {
            std::vector<std::string> list;
            for (size_t i = 0; i < tags->size() && int(i) < kMaxTags; ++i)
                list.push_back((*tags)[i].is_string() ? (*tags)[i].get<std::string>() : (*tags)[i].dump());
            preset.setTags(list);
        }
    }
    if (auto it = state.find("preset_manager"); presetManager_ && sameWorkspace && it != state.end() && it->is_object())
        refused(presetManager_->restoreState(it->dump()), "The browser's place from the saved state was not restored.");
    restoreApplied_ = true;
    return 1;
}
