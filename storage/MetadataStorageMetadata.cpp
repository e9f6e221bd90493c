// The author and tag lists and the folders under one value.
#include <sqlite3.h>

#include "storage/MetadataStorage.h"
#include "storage/WorkspaceStatement.h"

// Reads the values of one metadata type with their preset counts, and the folders linked to one of
// those values. Both methods read on a connection from beginRead, close it before returning and
// report SQLITE_DONE after a complete read. getMetadataOfType replaces the caller's list, while
// getFoldersWithMetadata appends to it.
StorageResult MetadataStorage::getMetadataOfType(int32_t kind, std::vector<MetadataItem>& out) {
    StorageResult result;
    if (!beginRead(result)) return result;
    int code;
    {
        WorkspaceStatement s(db_, "SELECT `id`, `value`, `preset_count` FROM `aax_metadata` WHERE `type` = ?;");
        if (!s.ok()) {
            code = s.code();
        } else if ((code = s.bindInt(1, kind)) == SQLITE_OK) {
            // Emptied only now, so a failure to start the query leaves the caller's list as it was.
            out.clear();
            while ((code = s.step()) == SQLITE_ROW) {
                MetadataItem item;
                item.id = static_cast<int32_t>(s.columnInt(0));
                item.presetCount = static_cast<int32_t>(s.columnInt(2));
                item.kind = kind;
                item.setName(s.columnText(1));
                out.push_back(std::move(item));
            }
        }
    }
    close();
    return makeStorageResult(code);
}

// A parentId of -1 asks for the folders directly below the root rows, not for the root rows
// themselves. The preset count comes from the link between folder and value, so it belongs to this
// value and is not the folder's own total.
StorageResult MetadataStorage::getFoldersWithMetadata(std::vector<MetadataFolderItem>& out, int32_t metadataId,
                                                      int32_t parentId, bool factoryOnly) {
    StorageResult result;
    if (!beginRead(result)) return result;
    std::string sql = parentId == -1
        ? "SELECT d.`id`, d.`name`, d.`path`, d.`parent_id`, d.`is_factory`, d.`type`, m.`preset_count`, d.`is_expandable` "
          "FROM `aax_dir_tree` d JOIN `aax_metadata_dir` m ON m.`dir_id`=d.`id` AND m.`metadata_id`=? "
          "AND d.`parent_id` IN (SELECT `id` FROM `aax_dir_tree` WHERE `parent_id`=-1) "
        : "SELECT d.`id`, d.`name`, d.`path`, d.`parent_id`, d.`is_factory`, d.`type`, m.`preset_count`, d.`is_expandable` "
          "FROM `aax_dir_tree` d JOIN `aax_metadata_dir` m ON m.`dir_id`=d.`id` AND m.`metadata_id`=? AND d.`parent_id`=? ";
    // Both forms of the query end inside the join condition, so the library filter can be added
    // with AND.
    sql += factoryOnly ? " AND `is_factory`= 2;" : " AND (d.`is_factory` = 0 OR d.`is_factory` = 2);";
    int code;
    {
        WorkspaceStatement s(db_, sql);
        if (!s.ok()) {
            // The query for -1 has a single placeholder; binding a second value there would fail
            // with SQLITE_RANGE and no folder would be listed.
            code = s.code();
        } else if ((code = s.bindInt(1, metadataId)) == SQLITE_OK && (parentId == -1 || (code = s.bindInt(2, parentId)) == SQLITE_OK)) {
            while ((code = s.step()) == SQLITE_ROW) {
                MetadataFolderItem item;
                item.folderId = static_cast<int32_t>(s.columnInt(0));
                item.path = s.columnText(2);
                item.parentId = static_cast<int32_t>(s.columnInt(3));
                item.isFactory = s.columnInt(4) > 0;
                item.type = static_cast<int32_t>(s.columnInt(5));
                item.presetCount = static_cast<int32_t>(s.columnInt(6));
                item.isExpandable = s.columnInt(7) != 0;
                item.metadataId = metadataId;
                item.setName(s.columnText(1));
                out.push_back(std::move(item));
            }
        }
    }
    close();
    return makeStorageResult(code);
}
