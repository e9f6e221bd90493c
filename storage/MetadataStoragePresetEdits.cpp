// Preset edits: the browser has written, renamed or deleted preset files, or changed a preset's author
// and tags; these keep the preset rows and their links in step. Files are never touched here.
#include <sqlite3.h>

#include <filesystem>

#include "storage/MetadataStorage.h"
#include "storage/Preset.h"
#include "storage/ReindexerFileListItemOp.h"
#include "storage/StorageText.h"
#include "storage/WorkspaceStatement.h"
#include "storage/WorkspaceTransaction.h"

namespace {

constexpr int kTagType = 0;
constexpr int kAuthorType = 1;

bool stepOk(int code) { return code == SQLITE_DONE || code == SQLITE_ROW; }

// Binds one id (and optionally a flag before it) to a statement prepared once and steps it for each id;
// SQLITE_OK or the first failure.
int stepForEachId(WorkspaceStatement& s, const std::vector<int32_t>& ids, const int* flag) {
    if (!s.ok()) return s.code();
    for (int32_t id : ids) {
        int position = 1;
        int code = SQLITE_OK;
        if (flag != nullptr) code = s.bindInt(position++, *flag);
        if (code == SQLITE_OK) code = s.bindInt(position, id);
        if (code == SQLITE_OK) {
            code = s.step();
            if (stepOk(code)) code = SQLITE_OK;
        }
        if (code == SQLITE_OK) code = s.reset();
        if (code != SQLITE_OK) return code;
    }
    return SQLITE_OK;
}

struct MetadataLink {
    int64_t linkId;
    int64_t metadataId;
    int type;
    std::string value;
};

}  // namespace

StorageResult MetadataStorage::addPreset(int32_t folderId, const std::string& name, const std::string& fileName,
                                         bool favorite, int32_t& newId) {
    newId = -1;
    int code;
    {
        // Checked inside the caller's exclusive transaction, so of two instances that both validated the
        // same name only the first gets it; the file counts too, for one saved but not indexed yet.
        bool taken = false;
        std::string folderPath;
        WorkspaceStatement s(db_,
            "SELECT d.`path`, d.`is_factory`, EXISTS(SELECT 1 FROM `aax_preset` p WHERE p.`dir_id` = d.`id` AND "
            "(p.`name` = ?2 COLLATE NOCASE OR p.`filename` = ?3 COLLATE NOCASE)) FROM `aax_dir_tree` d WHERE d.`id` = ?1;");
        code = s.code();
        if (s.ok()) {
            if (code == SQLITE_OK) code = s.bindInt(1, folderId);
            if (code == SQLITE_OK) code = s.bindText(2, name);
            if (code == SQLITE_OK) code = s.bindText(3, fileName);
            if (code == SQLITE_OK) {
                code = s.step();
                if (code == SQLITE_ROW) {
                    taken = s.columnInt(2) != 0;
                    folderPath = s.columnText(0);
                    if (!taken && s.columnInt(1) == 0 && !workspaceFolder_.empty()) {
                        std::error_code ec;
                        const std::string file = normalizeSlashes(workspaceFolder_ + "/" + folderPath + "/" + fileName);
                        taken = std::filesystem::exists(std::filesystem::symlink_status(file, ec));
                    }
                }
            }
        }
        if (taken) {
            s.finalize();
            rollback();
            StorageResult refused = makeStorageResult(SQLITE_CONSTRAINT);
            refused.message = "Preset '" + name + "' is already exists";
            return refused;
        }
    }
    if (stepOk(code)) {
        WorkspaceStatement s(db_,
            "INSERT INTO `aax_preset` (`name`, `filename`, `dir_id`, `is_favorite`, `type`, `index`) VALUES(?, ?, ?, ?, ?, -1);");
        code = s.code();
        if (s.ok()) {
            if (code == SQLITE_OK) code = s.bindText(1, name);
            if (code == SQLITE_OK) code = s.bindText(2, fileName);
            if (code == SQLITE_OK) code = s.bindInt(3, folderId);
            if (code == SQLITE_OK) code = s.bindInt(4, favorite ? 1 : 0);
            if (code == SQLITE_OK) code = s.bindInt(5, 0);  // always a preset file
            if (code == SQLITE_OK) {
                code = s.step();
                if (stepOk(code)) newId = static_cast<int32_t>(sqlite3_last_insert_rowid(db_));
            }
        }
    }
    if (!stepOk(code)) {
        rollback();
        return makeStorageResult(code);
    }
    updateExpandableFlags();
    markOtherPlatformsForReindex();
    return makeStorageResult(code);
}

StorageResult MetadataStorage::setFavorite(const std::vector<int32_t>& presetIds, bool favorite) {
    WorkspaceTransaction transaction(*this, false);
    if (!transaction.isOpen()) return transaction.beginResult();
    const int flag = favorite ? 1 : 0;
    int code;
    {
        WorkspaceStatement s(db_, "UPDATE `aax_preset` SET `is_favorite`= ? WHERE `id`=?;");
        code = stepForEachId(s, presetIds, &flag);
    }
    if (code != SQLITE_OK) return transaction.rollback(), makeStorageResult(code);
    // The folders' favourite counts change with the marks, under the same lock: counted later, another
    // instance's lock between the two would leave the favourites tree without the folder of a first mark.
    ReindexerFileListItemOp counts(db_, bank_, workspaceFolder_, false, nullptr);
    if (!counts.recount(false)) return transaction.rollback(), makeStorageResult(counts.failure());
    return transaction.commit();
}

StorageResult MetadataStorage::deletePreset(const std::vector<int32_t>& presetIds) {
    WorkspaceTransaction transaction(*this, false);
    if (!transaction.isOpen()) return transaction.beginResult();
    int code;
    {
        WorkspaceStatement s(db_, "DELETE FROM `aax_preset` WHERE `id`=?;");
        code = stepForEachId(s, presetIds, nullptr);
    }
    if (code != SQLITE_OK) return transaction.rollback(), makeStorageResult(code);
    updateExpandableFlags();
    markOtherPlatformsForReindex();
    return transaction.commit();
}

StorageResult MetadataStorage::renamePreset(int32_t presetId, const std::string& newName) {
    StorageResult opened = open(false);
    if (opened.isError()) return opened;
    int code;
    {
        WorkspaceStatement s(db_,
            "UPDATE `aax_preset` SET `name`= ?, `filename`= CASE WHEN `type`=0 THEN ? || '.zvp2' WHEN `type`=1 THEN ? || "
            "'.zvp' ELSE `filename` END WHERE `id`=?;");
        code = s.code();
        if (s.ok()) {
            for (int position = 1; position <= 3 && code == SQLITE_OK; ++position) code = s.bindText(position, newName);
            if (code == SQLITE_OK) code = s.bindInt(4, presetId);
            if (code == SQLITE_OK) code = s.step();
        }
    }
    if (stepOk(code)) markOtherPlatformsForReindex();
    close();
    return makeStorageResult(code);
}

StorageResult MetadataStorage::updatePresetMetadata(const Preset& preset) {
    WorkspaceTransaction transaction(*this, false);
    if (!transaction.isOpen()) return transaction.beginResult();

    // Position 0 is the author, the rest the tags, each with its metadata type.
    std::vector<std::pair<std::string, int>> wanted;
    wanted.emplace_back(trimSpaces(preset.getAuthor()), kAuthorType);
    for (const std::string& tag : preset.getTags()) wanted.emplace_back(trimSpaces(tag), kTagType);
    const int32_t presetId = preset.getDatabaseId();

    std::vector<MetadataLink> current;
    int readCode;
    {
        WorkspaceStatement s(db_,
            "SELECT pm.`id`, m.`id`, m.`type`, m.`value` FROM `aax_preset_metadata` pm  JOIN `aax_metadata` m ON "
            "m.`id`=pm.`metadata_id` WHERE `preset_id`=?;");
        if (!s.ok()) return transaction.rollback(), makeStorageResult(s.code());
        if (int bound = s.bindInt(1, presetId); bound != SQLITE_OK) return transaction.rollback(), makeStorageResult(bound);
        while ((readCode = s.step()) == SQLITE_ROW)
            current.push_back({s.columnInt(0), s.columnInt(1), static_cast<int>(s.columnInt(2)), s.columnText(3)});
    }
    // Links read in part would have the update add what is there already and keep what should go: the
    // whole update is refused instead.
    if (readCode != SQLITE_DONE) return transaction.rollback(), makeStorageResult(readCode);

    auto isWanted = [&](const MetadataLink& link) {
        if (link.value.empty()) return false;
        for (const auto& [value, type] : wanted)
            if (!value.empty() && type == link.type && value == link.value) return true;
        return false;
    };
    {
        WorkspaceStatement s(db_, "DELETE FROM `aax_preset_metadata` WHERE `id`=?");
        for (const MetadataLink& link : current) {
            if (isWanted(link)) continue;
            int code = s.ok() ? s.bindInt(1, link.linkId) : s.code();
            if (code == SQLITE_OK) code = s.step();
            if (stepOk(code)) code = s.reset();
            if (code != SQLITE_OK) return transaction.rollback(), makeStorageResult(code);
        }
    }

    ReindexerFileListItemOp indexer(db_, bank_, workspaceFolder_, false, nullptr);
    for (const auto& [value, type] : wanted) {
        if (value.empty()) continue;
        bool present = false;
        for (const MetadataLink& link : current) present = present || (link.type == type && link.value == value);
        if (present) continue;
        const int64_t metadataId = indexer.getOrInsertMetadata(value, type);
        if (metadataId >= 0) indexer.linkMetadata(presetId, metadataId);
        // Nothing more is written after a failed step: SQLite may have ended the transaction with it, and
        // the next write would stand on its own.
        if (indexer.failure() != SQLITE_OK) return transaction.rollback(), makeStorageResult(indexer.failure());
    }
    if (!indexer.recount(true)) return transaction.rollback(), makeStorageResult(indexer.failure());

    static const char* const kRemoveUnused[] = {
        "DELETE FROM `aax_metadata` WHERE `id` NOT IN (SELECT DISTINCT(`metadata_id`) FROM `aax_preset_metadata`);",
        "DELETE FROM `aax_metadata_dir` WHERE `metadata_id` NOT IN (SELECT DISTINCT(`metadata_id`) FROM `aax_preset_metadata`);",
    };
    for (const char* sql : kRemoveUnused) {
        WorkspaceStatement s(db_, sql);
        const int code = s.ok() ? s.step() : s.code();
        if (!stepOk(code)) return transaction.rollback(), makeStorageResult(code);
    }
    markOtherPlatformsForReindex();
    if (StorageResult committed = transaction.commit(); committed.isError()) return committed;
    return makeStorageResult(SQLITE_DONE);
}
