// The binary session state of older versions, which carries a whole 128-preset bank. Reading one
// exports its presets into the workspace folder "Old Projects Presets"; until that has succeeded the
// instance keeps saving this form, so nothing of the old bank is lost by saving the session again.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdlib.h>
#include <unistd.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/Config.h"
#include "core/ParameterIndexes.h"
#include "core/ParameterInfo.h"
#include "platform/kit/Files.h"
#include "platform/kit/FolderTree.h"
#include "platform/kit/Json.h"
#include "platform/kit/LineEnds.h"
#include "platform/kit/Sha512.h"
#include "platform/os/MutexGuard.h"
#include "core/ProgramConstants.h"
#include "storage/Bank.h"
#include "storage/Chunk.h"
#include "storage/FileNameSanitizer.h"
#include "storage/LegacyFormat.h"
#include "storage/MetadataStorage.h"
#include "storage/MicrotuningState.h"
#include "storage/NewFileIndexer.h"
#include "storage/Preset.h"
#include "storage/PresetFile.h"
#include "storage/StorageText.h"

using Json = nlohmann::ordered_json;

namespace {

constexpr int kWrittenParameters = kParameterCount;
constexpr int kOldestParameters = 438;     // states without magic
constexpr size_t kMinStateBytes = 32768;
constexpr size_t kValuesOffset = 7;        // after the magic and the count
// How a failed export of old presets reaches the storage-error dialog: the I/O error code of SQLite's
// numbering, which the storage results use, with a text of its own.
constexpr int kExportFailedCode = 10;
constexpr const char* kExportFailedText =
    "The presets of this project could not be saved to the workspace folder \"Old Projects Presets\". They stay in the project.";
constexpr int kPresets = 128;
// The export's indexing waits as long as the workspace start does for another instance's lock.
constexpr std::chrono::milliseconds kIndexLockWait{5000};
constexpr int kIndexFailedCode = 5;  // busy, as SQLite numbers it
constexpr const char* kIndexFailedText =
    " of this project were saved to the workspace folder \"Old Projects Presets\" but could not be added to the "
    "library index, so the browser does not show them yet. Rescan the workspace to add them.";
constexpr int kBendWheel = 720;            // keeps its live value on a restore
// Every stored value is a normalised parameter value; float rounding of the step encodings may
// leave it a hair outside 0..1, anything further out means the bytes are no state of ours.
constexpr float kValueSlack = 1e-4f;

size_t stateHeaderBytes(int parameterCount) { return kValuesOffset + 4 * size_t(parameterCount) + 4; }

int readIntMember(const Json& object, const char* key, int absent) {
    auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<int>() : absent;
}

bool plausibleValue(float x) { return std::isfinite(x) && x >= -kValueSlack && x <= 1.0f + kValueSlack; }

// A record that a version of ours could have written: a name of text (not empty, no control bytes, not
// only spaces) and a sound, whose parameters are never all one value. Values within 1e-6 of each other
// count as one, so a stray bit in a block of zeros or of one value does not make a sound.
bool looksLikePreset(const unsigned char* record, int parameters) {
    bool visible = false;
    for (size_t i = 0; i < legacy::kNameBytes && record[legacy::kNameOffset + i] != 0; ++i) {
        const unsigned char c = record[legacy::kNameOffset + i];
        if (c < 0x20 || c == 0x7f) return false;
        visible = visible || c != ' ';
    }
    if (!visible) return false;
    const unsigned char* values = record + legacy::kParametersOffset;
    const float first = legacy::getFloat(values);
    for (int i = 1; i < parameters; ++i)
        if (std::fabs(legacy::getFloat(values + 4 * size_t(i)) - first) > 1e-6f) return true;
    return false;
}

struct LegacyLayout {
    bool valid = false;
    int parameters = 0;       // per preset and in the current values
    size_t valuesAt = 0;      // offset of the current values
    std::optional<Json> settings;
};

// The layout of an old state, checked as a whole: every version wrote the header, all 256 records
// and, last, '|' with the settings object. Bytes that do not fit it are refused.
LegacyLayout checkLegacyLayout(const unsigned char* bytes, size_t length) {
    LegacyLayout layout;
    if (!bytes || length < kMinStateBytes) return layout;
    int n = kOldestParameters;
    size_t at = 0;
    if (std::memcmp(bytes, "zvk", 3) == 0 || std::memcmp(bytes, "zvq", 3) == 0) {
        // The versions with the magic wrote from the oldest count of parameters up to today's.
        const uint32_t count = legacy::getU32(bytes + 3);
        if (count < uint32_t(kOldestParameters) || count > uint32_t(kWrittenParameters)) return layout;
        n = int(count);
        at = kValuesOffset;
    }
    const size_t record = legacy::recordBytes(n);
    const size_t recordsAt = at + 4 * size_t(n) + 4;
    const size_t recordsEnd = recordsAt + 2 * size_t(kPresets) * record;
    if (length < recordsEnd) return layout;
    // Zeros throughout are no state: every version wrote its parameter values and preset names.
    if (std::all_of(bytes, bytes + recordsEnd, [](unsigned char b) { return b == 0; })) return layout;
    for (int i = 0; i < n; ++i)
        if (!plausibleValue(legacy::getFloat(bytes + at + 4 * size_t(i)))) return layout;
    bool somePreset = false;
    for (int r = 0; r < 2 * kPresets; ++r) {
        const unsigned char* p = bytes + recordsAt + size_t(r) * record;
        for (int i = 0; i < n; ++i)
            if (!plausibleValue(legacy::getFloat(p + legacy::kParametersOffset + 4 * size_t(i)))) return layout;
        somePreset = somePreset || looksLikePreset(p, n);
    }
    // Every version wrote named presets with their sounds; bytes where no record has both (zeros with a
    // stray byte, a fill pattern) are no state of ours and must not become 128 empty preset files.
    if (!somePreset) return layout;
    // After the records: nothing (the oldest versions), or a reserved byte, '|' and the settings.
    if (recordsEnd < length) {
        const size_t rest = length - recordsEnd;
        const bool allZero = std::all_of(bytes + recordsEnd, bytes + length, [](unsigned char b) { return b == 0; });
        if (rest >= 2 && bytes[recordsEnd + 1] == '|') {
            const char* text = reinterpret_cast<const char*>(bytes) + recordsEnd + 2;
            const size_t textBytes = ::strnlen(text, rest - 2);
            std::optional<Json> read = kit::parseJson(std::string_view(text, textBytes));
            if (!read || !read->is_object()) return layout;
            Json parsed = std::move(*read);
            if (auto it = parsed.find("version"); it != parsed.end() && !it->is_string()) return layout;
            layout.settings = std::move(parsed);
        } else if (!allZero) {
            return layout;  // padding of a host's buffer may follow, other bytes may not
        }
    }
    layout.parameters = n;
    layout.valuesAt = at;
    layout.valid = true;
    return layout;
}

}  // namespace

size_t Chunk::writeLegacyState(const char** out) {
    MutexGuard guard(&lock_);
    if (!bank_) return 0;
    bank_->storeParametersToCurrent();

    Json settings = {{"selected_bank", selectedBank_}, {"gui_scale", guiScale_}, {"aax_perf_panel_show", perfPanelShown_},
                     {"theme_id", themeId_},         {"version", versionWithBuild()},
                     {"scala", tuning_ ? tuning_->toJson() : MicrotuningState().toJson()}};
    std::string settingsText;
    try {
        settingsText = kit::toCrLf(settings.dump(2, ' ', false, Json::error_handler_t::replace));
    } catch (...) {
        return 0;
    }

    const size_t record = legacy::recordBytes(kWrittenParameters);
    const size_t recordsAt = stateHeaderBytes(kWrittenParameters);
    const size_t barAt = recordsAt + 2 * kPresets * record + 1;
    std::string image(barAt + 1 + settingsText.size() + 1, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(image.data());
    std::memcpy(bytes, "zvk", 3);
    legacy::putU32(bytes + 3, kWrittenParameters);
    for (int i = 0; i < kWrittenParameters; ++i) legacy::putFloat(bytes + kValuesOffset + 4 * size_t(i), bank_->getParameterInfo(i)->value);
    legacy::putU32(bytes + kValuesOffset + 4 * kWrittenParameters, uint32_t(bank_->getCurrentPresetIndex()));
    for (int i = 0; i < kPresets; ++i) {
        legacy::writeRecord(bytes + recordsAt + size_t(i) * record, *bank_->getStoredPreset(i), kWrittenParameters);
        legacy::writeRecord(bytes + recordsAt + size_t(kPresets + i) * record, *bank_->getWorkingPreset(i), kWrittenParameters);
    }
    image[barAt] = '|';  // the reserved byte before it stays 0
    std::memcpy(bytes + barAt + 1, settingsText.data(), settingsText.size());

    buffer_ = std::move(image);
    if (out) *out = buffer_.data();
    return buffer_.size();
}

int Chunk::readLegacyState(const char* data, size_t length) {
    MutexGuard guard(&lock_);
    restoreApplied_ = false;
    if (!bank_ || !data || length < kMinStateBytes) return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    // Everything is read and checked before the instance changes: data that is no state of ours (the
    // old form has no magic to tell it) must neither overwrite the bank nor be exported.
    const LegacyLayout layout = checkLegacyLayout(bytes, length);
    if (!layout.valid) return 0;
    const int n = layout.parameters;
    size_t at = layout.valuesAt;

    std::vector<float> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) values[size_t(i)] = legacy::getFloat(bytes + at + 4 * size_t(i));
    at += 4 * size_t(n);
    uint32_t current = legacy::getU32(bytes + at);
    at += 4;
    if (current > 127) current = 0;

    const size_t record = legacy::recordBytes(n);
    std::vector<Preset> stored, working;
    std::string digestInput;
    while (working.size() < size_t(kPresets) && at + record <= length) {
        Preset p;
        legacy::readRecordTexts(bytes + at, legacy::kNotesBytes, p);
        std::vector<float> all(kWrittenParameters, 0.0f);
        for (int i = 0; i < n; ++i) all[size_t(i)] = legacy::getFloat(bytes + at + legacy::kParametersOffset + 4 * size_t(i));
        p.setAllParameters(all.data());
        p.clampToParameterRanges(*bank_);
        if (stored.size() < size_t(kPresets)) {
            stored.push_back(std::move(p));
        } else {
            digestInput.append(data + at, legacy::kNameBytes);
            digestInput.append(data + at + legacy::kParametersOffset, 4 * size_t(n));
            working.push_back(std::move(p));
        }
        at += record;
    }

    const std::optional<Json>& settings = layout.settings;

    // Apply: the current index first (its working copy is replaced below), then the presets, then the
    // live values, which the next save stores into the current working copy.
    const float bend = bank_->getParameterInfo(kBendWheel)->value;
    bank_->selectPreset(int(current));
    bank_->getParameterInfo(kBendWheel)->setValue(bend);
    currentPresetIndex_ = int(current);
    for (size_t i = 0; i < stored.size(); ++i) *bank_->getStoredPreset(int(i)) = stored[i];
    for (size_t i = 0; i < working.size(); ++i) *bank_->getWorkingPreset(int(i)) = working[i];
    for (int i = 0; i < n; ++i)
        if (i != kBendWheel) bank_->getParameterInfo(i)->setValue(values[size_t(i)]);
    if (settings) {
        if (auto it = settings->find("selected_bank"); it != settings->end() && it->is_string()) selectedBank_ = it->get<std::string>();
        const int scale = readIntMember(*settings, "gui_scale", 0);
        guiScale_ = scale >= 1 && scale <= 3 ? scale : 1;
        if (auto it = settings->find("aax_perf_panel_show"); it != settings->end() && it->is_number())
            perfPanelShown_ = std::min(it->get<int>(), 1);
        const int theme = readIntMember(*settings, "theme_id", 0);
        themeId_ = theme >= 0 && theme <= 4 ? theme : 0;
        if (auto it = settings->find("scala"); tuning_ && it != settings->end() && it->is_string())
            tuning_->fromJson(it->get_ref<const std::string&>());
    }

    restoreApplied_ = true;
    if (exportFailed_) return 0;
    legacy_ = true;
    if (!exportLegacyPresets(digestInput)) {
        exportFailed_ = true;
        exportFailure_.code = kExportFailedCode;
        exportFailure_.message = kExportFailedText;
        return 0;
    }
    legacy_ = false;
    return 1;
}

bool Chunk::exportLegacyPresets(const std::string& digestInput) {
    if (!config_) return false;
    config_->load(false);
    const std::string root = config_->workspaceDir;
    if (root.empty()) return false;
    const std::string project = kit::sha512Hex(digestInput, false).substr(0, 12);
    const std::string projectName = (hostName_.empty() ? std::string() : sanitizeFileName(hostName_)) + "_" + project;
    const std::string relativeFolder = "/Old Projects Presets/" + projectName + "/";
    const std::string folder = normalizeSlashes(root + relativeFolder);
    const std::string parent = normalizeSlashes(root + "/Old Projects Presets");

    // The files are written into a folder of this attempt's own and moved in only when every one was
    // written, so a failure (a full disk) never leaves half an export, and never touches the files an
    // earlier export left, which the user may have edited since.
    struct Pending {
        int index;
        std::string fileName;
        bool moved = false;
    };
    std::vector<Pending> pending;
    std::vector<std::string> fileNames(kPresets);
    NewFileIndexer* indexer = database_ ? database_->createNewFileIndexer(root, false) : nullptr;
    for (int w = 0; w < kPresets; ++w) {
        Preset& preset = *bank_->getWorkingPreset(w);
        const std::string display = std::to_string(w + 1) + ". " + preset.getName();
        fileNames[size_t(w)] = sanitizeFileName(display) + ".zvp2";
        if (indexer) {
            const std::string category = indexer->categoryForName(display);
            if (!category.empty()) {
                std::vector<std::string> tags = preset.getTags();
                tags.push_back(category);
                preset.setTags(tags);
            }
        }
        if (!kit::fileExists(folder + fileNames[size_t(w)])) pending.push_back({w, fileNames[size_t(w)]});
    }

    bool ok = kit::ensureFolder(parent);
    // A folder of this attempt's own: instances in one host process may restore sessions at once.
    std::string scratch = parent + "/." + projectName + ".partial-XXXXXX";
    if (ok && !pending.empty()) {
        ok = ::mkdtemp(scratch.data()) != nullptr;
        for (size_t i = 0; ok && i < pending.size(); ++i)
            ok = writePresetFile(scratch + "/" + pending[i].fileName, *bank_->getWorkingPreset(pending[i].index), *bank_);
    }
    std::error_code existsError;
    const bool folderExisted = std::filesystem::is_directory(folder, existsError);
    if (ok) ok = kit::ensureFolder(folder);
    for (size_t i = 0; ok && i < pending.size(); ++i) {
        std::error_code ec;
        const std::string target = folder + pending[i].fileName;
        if (kit::fileExists(target)) continue;  // appeared meanwhile: the file there wins
        std::filesystem::rename(scratch + "/" + pending[i].fileName, target, ec);
        ok = !ec;
        pending[i].moved = ok;
    }
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    // Other instances restoring sessions into the same workspace hold its lock for a moment each: the
    // files are indexed in one transaction that waits for the lock, and what could not be indexed is
    // said, never left for the user to find out.
    bool batch = false;
    size_t notIndexed = 0;
    if (!ok) {
        // Only what this attempt put in place goes; the database has seen none of it.
        for (const Pending& p : pending)
            if (p.moved) std::filesystem::remove(folder + p.fileName, ec);
        if (!folderExisted) kit::deleteFolder(folder, false);  // only when it is empty
    } else if (indexer) {
        batch = indexer->beginBatch(kIndexLockWait);
        for (const Pending& p : pending)
            if (!batch || indexer->indexFile((relativeFolder + p.fileName).substr(1), false) < 0) ++notIndexed;
    }

    const int current = bank_->getCurrentPresetIndex();
    if (ok && current >= 0 && current < kPresets) {
        Preset& preset = *bank_->getWorkingPreset(current);
        const std::string& fileName = fileNames[size_t(current)];
        const int id = batch ? indexer->indexFile((relativeFolder + fileName).substr(1), false) : -1;
        Json location = {{"name", std::to_string(current + 1) + ". " + preset.getName()},
                         {"type", 0},
                         {"index", -1},
                         {"rel_path", relativeFolder},
                         {"filename", fileName},
                         {"factory", 0},
                         {"id", id}};
        preset.setLocationJson(location.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    if (indexer) {
        indexer->finish(true);
        if (batch && !indexer->commitBatch()) notIndexed = pending.size();
        indexer->forget();
    }
    if (ok && notIndexed > 0) {
        // The files are safe in the folder; only the index lacks them until a rescan.
        exportFailure_.code = kIndexFailedCode;
        exportFailure_.message = std::to_string(notIndexed) + (notIndexed == 1 ? " preset" : " presets") +
                                 kIndexFailedText;
    }
    return ok;
}
