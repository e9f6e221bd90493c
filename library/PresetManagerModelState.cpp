// The browser's part of the plug-in state: the "preset_manager" object the session state carries.
#include <algorithm>
#include <cstddef>
#include <limits>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>

#include "library/PresetManagerModel.h"
#include "platform/kit/Json.h"
#include "storage/FolderItem.h"
#include "storage/MetadataStorage.h"

namespace {

using Json = nlohmann::ordered_json;

// The cap holds in both directions: saveState writes no more ids than this, and restoreState reads
// no further into the array, so a longer array in the text is cut before it reaches the database.
constexpr std::size_t kMaxSavedPresets = 128;  // browse-list rows kept in the state

// Readers of one member; a missing member, null or a value of another type gives the default.
const Json* member(const Json& object, const char* name) {
    // The type test lets lookups be chained: a scalar, an array or kNull in place of an object
    // gives null here, and the readers turn that into their default. The pointer returned points
    // into object and lives no longer than it.
    if (!object.is_object()) return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

int32_t readInt(const Json* value, int32_t fallback) {
    if (!value || !value->is_number_integer()) return fallback;
    // The parser keeps non-negative literals as unsigned, so they are compared as unsigned first.
    // Read as int64_t, 18446744073709551615 would turn into -1 and pass the range test below; here
    // it gives the fallback, as 2147483648 does.
    if (value->is_number_unsigned()) {
        const auto n = value->get<uint64_t>();
        return n <= uint64_t(std::numeric_limits<int32_t>::max()) ? int32_t(n) : fallback;
    }
    const auto n = value->get<int64_t>();
    return n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max() ? int32_t(n) : fallback;
}

bool readBool(const Json* value, bool fallback) { return value && value->is_boolean() ? value->get<bool>() : fallback; }

std::string readText(const Json* value) { return value && value->is_string() ? value->get<std::string>() : std::string(); }

const Json kNull;
const Json& child(const Json& object, const char* name) {
    const Json* value = member(object, name);
    return value ? *value : kNull;
}

}  // namespace

std::string PresetManagerModel::saveState() {
    Json state = Json::object();
    state["filter"] = filterText;
    state["fav_only"] = favoritesOnly;
    state["sel_folder"]["id"] = selectedFolder.id;
    state["sel_folder"]["label"] = selectedFolder.name;
    // This is the left view, not a position among folders. restoreState applies it even when the
    // folder itself is not found again.
    state["sel_folder"]["index"] = leftViewIndex;
    state["from_history"] = fromHistory;
    state["show_history"] = showHistory;
    state["sel_preset"]["index"] = browseIndex;
    state["sel_preset"]["id"] = selectedPreset.id;
    state["sel_preset"]["type"] = selectedPreset.type;
    state["sel_preset"]["name"] = selectedPreset.name;
    state["sel_preset"]["dir_id"] = selectedPreset.dirId;
    Json metadata = Json::array();
    for (const MetadataSelection& selection : metadataSelection) {
        // The position in the array is the only thing that tells the selections apart (authors
        // first, then tags), so restoreState depends on this order.
        metadata.push_back({{"m_id", selection.item.id},
                            {"m_type", selection.item.kind},
                            {"m_name", selection.item.value},
                            {"md_id", selection.folder.metadataId},
                            {"md_dir_id", selection.folder.folderId},
                            {"md_type", selection.folder.type},
                            {"md_is_factory", selection.folder.isFactory}});
    }
    state["metadata"] = std::move(metadata);
    // An empty list writes no "presets" member, which restoreState reads as an empty list too.
    if (!browseList.empty()) {
        Json ids = Json::array();
        const std::size_t count = std::min(browseList.size(), kMaxSavedPresets);
        for (std::size_t i = 0; i < count; ++i) ids.push_back(browseList[i].id);
        state["presets"] = std::move(ids);
    }
    // Names come from files and the database: bytes that are not UTF-8 are replaced, never thrown on.
    return state.dump(-1, ' ', false, Json::error_handler_t::replace);
}

StorageResult PresetManagerModel::restoreState(const std::string& objectJson) {
    const std::optional<Json> parsed = kit::parseJson(objectJson);
    // Valid JSON that is not an object, such as "[]", is turned away like unreadable text, with a
    // result that carries no error.
    if (!parsed || !parsed->is_object()) return StorageResult();
    const Json& state = *parsed;

    // The index is asked first, and the model changes only once every answer came: a read another
    // instance's lock refused would leave part of the saved place restored as if it were all of it.
    // A folder or preset is taken back only while the database still holds it under the saved name.
    const Json& folder = child(state, "sel_folder");
    const int32_t folderId = readInt(member(folder, "id"), -1);
    const std::string folderName = readText(member(folder, "label"));
    std::optional<BrowserFolder> folderFound;
    if (folderId >= 0 && storage_) {
        FolderItem row;
        if (StorageResult read = storage_->getFolderById(folderId, row); read.isError()) return read;
        // The id alone does not prove it is the same folder: if "Pads" was saved under id 7 and
        // row 7 is now named "Bass", folderFound stays empty and selectedFolder keeps its present
        // value.
        if (row.id == folderId && row.name == folderName) folderFound = BrowserFolder::fromFolderItem(row, false);
    }

    const Json& preset = child(state, "sel_preset");
    const int32_t presetId = readInt(member(preset, "id"), -1);
    const int32_t presetType = readInt(member(preset, "type"), -1);
    const std::string presetName = readText(member(preset, "name"));
    const int32_t presetDirId = readInt(member(preset, "dir_id"), -1);
    std::optional<TableItem> presetFound;
    // Negative ids are not looked up, neither the -1 of a missing member nor the -2 of the
    // built-in init preset; selectedPreset then stays as it is.
    if (presetId >= 0 && storage_) {
        PresetRecord row;
        if (StorageResult read = storage_->getPresetById(presetId, row); read.isError()) return read;
        // Type and folder must match as well, so a preset moved to another folder since the save
        // is not taken back.
        if (row.id == presetId && row.type == presetType && row.name == presetName && row.dirId == presetDirId) {
            TableItem item;
            item.id = presetId;
            // The favourite and factory flags are not in the saved text, so they come from the row
            // as it is now.
            item.name = row.name;
            item.type = row.type;
            item.isFavorite = row.isFavorite;
            item.dirId = row.dirId;
            item.isFactory = row.isFactory;
            presetFound = item;
        }
    }

    std::vector<TableItem> browsed;
    const Json* presets = member(state, "presets");
    if (presets && presets->is_array() && storage_) {
        std::vector<int32_t> ids;
        // The limit counts array entries, not usable ids: an entry skipped as invalid still uses
        // up one of the 128.
        for (std::size_t i = 0; i < presets->size() && i < kMaxSavedPresets; ++i) {
            const int32_t id = readInt(&(*presets)[i], -1);
            if (id >= 0) ids.push_back(id);
        }
        if (!ids.empty()) {
            std::vector<PresetRecord> rows;
            if (StorageResult read = storage_->getPresetsByIds(ids, rows, false); read.isError()) return read;
            // The list keeps the saved order whatever order the query answers in; vanished ids drop out.
            std::map<int32_t, const PresetRecord*> byId;
            // The map points into rows, which must stay unchanged until the loop below has copied
            // the items. With saved ids 5, 9, 2 and rows answered as 2, 5, the list becomes 5, 2.
            for (const PresetRecord& row : rows) byId.emplace(row.id, &row);
            for (int32_t id : ids)
                if (auto it = byId.find(id); it != byId.end()) browsed.push_back(TableItem::fromPresetRecord(*it->second, it->second->dirId, false));
        }
    }

    // No database read follows, so the assignments from here on run to the end. A missing plain
    // value is reset to its default, while a folder or preset not found leaves the current one.
    filterText = readText(member(state, "filter"));
    favoritesOnly = readBool(member(state, "fav_only"), false);
    if (folderFound) selectedFolder = *folderFound;
    leftViewIndex = readInt(member(folder, "index"), 0);
    fromHistory = readBool(member(state, "from_history"), false);
    showHistory = readBool(member(state, "show_history"), false);
    browseIndex = readInt(member(preset, "index"), -1);
    if (presetFound) selectedPreset = *presetFound;

    if (const Json* metadata = member(state, "metadata"); metadata && metadata->is_array()) {
        // Both bounds are needed, as the text may hold fewer or more entries than the model has
        // selections. Selections without a saved entry keep their value; an entry that is not an
        // object resets its selection to the defaults.
        for (std::size_t i = 0; i < metadataSelection.size() && i < metadata->size(); ++i) {
            const Json& saved = (*metadata)[i];
            MetadataSelection& selection = metadataSelection[i];
            selection.item.id = readInt(member(saved, "m_id"), -1);
            selection.item.kind = readInt(member(saved, "m_type"), -1);
            selection.item.value = readText(member(saved, "m_name"));
            selection.folder.metadataId = readInt(member(saved, "md_id"), -1);
            selection.folder.folderId = readInt(member(saved, "md_dir_id"), -1);
            selection.folder.type = readInt(member(saved, "md_type"), -1);
            selection.folder.isFactory = readBool(member(saved, "md_is_factory"), false);
        }
    }
    // Assigned even when empty, so rows of the previous browse list never survive a completed
    // restore.
    browseList = std::move(browsed);
    return StorageResult();
}
