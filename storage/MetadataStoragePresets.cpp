// Read-only preset queries. Search and filter texts reach SQLite only as bound LIKE patterns.
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "storage/MetadataStorage.h"
#include "storage/PresetItemOrder.h"
#include "storage/StorageText.h"
#include "storage/WorkspaceStatement.h"

namespace {

// Answers questions about presets from the workspace database: lists by name, folder or metadata,
// single records by id, and lookups by file or location. A query opens the connection with
// beginRead, runs its statement, calls close(), and turns the last SQLite code into the
// StorageResult. The folder queries first have collectFolderList expand the folder into a list,
// then appendPresetsOfFolders runs one statement for each folder in it; both need the connection
// to be open already. The row readers depend on the column order of the SELECT texts, so a query
// and its reader must change together.
void readListItem(const WorkspaceStatement& s, PresetListItem& item, bool withIndex) {
    int c = 0;
    item.id = static_cast<int32_t>(s.columnInt(c++));
    item.name = s.columnText(c++);
    item.isFavorite = s.columnInt(c++) != 0;
    item.type = static_cast<int32_t>(s.columnInt(c++));
    // The running column number lets one reader serve both row shapes: `is_factory` is column 5
    // when the index is selected and column 4 when it is not. Without it item.index keeps its
    // initial value.
    if (withIndex) item.index = static_cast<int32_t>(s.columnInt(c++));
    item.isFactory = s.columnInt(c++) != 0;
}

// Columns 0 to 7 follow the order in kPresetByIdSql. The id is not among them, so the caller
// passes in the one it bound.
void readPresetRecord(const WorkspaceStatement& s, int32_t id, PresetRecord& out) {
    out.id = id;
    out.name = s.columnText(0);
    out.fileName = s.columnText(1);
    out.isFavorite = s.columnInt(2) != 0;
    out.type = static_cast<int32_t>(s.columnInt(3));
    out.bankIndex = static_cast<int32_t>(s.columnInt(4));
    out.folderPath = s.columnText(5);
    out.isFactory = s.columnInt(6) > 0;
    out.dirId = static_cast<int32_t>(s.columnInt(7));
}

// Ends without a semicolon so that callers can append a further condition. A preset whose folder
// has an `is_factory` value other than 0 or 2 is not found, even if its id exists.
const char* const kPresetByIdSql =
    "SELECT p.`name`, p.`filename`, p.`is_favorite`, p.`type`, p.`index`, d.`path`, d.`is_factory`, p.`dir_id` "
    "FROM `aax_preset` p INNER JOIN `aax_dir_tree` d ON d.`id` = p.`dir_id` WHERE p.`id`=? "
    "AND (d.`is_factory` = 0 OR d.`is_factory` = 2)";

// Runs sql (parameter 1 a folder id, the others bound by bindRest) once per folder, appending the rows;
// SQLITE_DONE, or the first failure, which ends the loop.
int appendPresetsOfFolders(sqlite3* db, const std::string& sql, const std::vector<int32_t>& folders, bool withIndex,
                           const std::function<int(WorkspaceStatement&)>& bindRest, std::vector<PresetListItem>& out) {
    WorkspaceStatement s(db, sql);
    if (!s.ok()) return s.code();
    // This is also the answer for an empty folder list, where the loop never runs.
    int code = SQLITE_DONE;
    for (int32_t folder : folders) {
        // bindRest has to return SQLITE_OK to let the query run, also when it has nothing to bind;
        // any other code ends the loop and is returned.
        if ((code = s.bindInt(1, folder)) != SQLITE_OK || (code = bindRest(s)) != SQLITE_OK) break;
        while ((code = s.step()) == SQLITE_ROW) {
            PresetListItem item;
            readListItem(s, item, withIndex);
            out.push_back(std::move(item));
        }
        // The first failure is the answer: a folder the lock refused must not hide behind the next
        // folder's success.
        if (code != SQLITE_DONE) break;
        // SQLite refuses new bindings on a statement that was stepped and not reset, so this must
        // come before the next folder's bindInt.
        s.reset();
    }
    return code;
}

}  // namespace

// Fills folders with folderId first and then, if asked, its descendants, and returns SQLITE_DONE
// on success. The whole tree is read in one query and linked in memory. With 1 the parent of 2 and
// 3, and 2 the parent of 4, the list grows from 1 to 1, 2, 3 and then 1, 2, 3, 4. The folder
// itself is not checked for existence.
int MetadataStorage::collectFolderList(int32_t folderId, bool withSubfolders, std::vector<int32_t>& folders) {
    folders.assign(1, folderId);
    if (!withSubfolders) return SQLITE_DONE;
    std::map<int64_t, std::vector<int32_t>> children;
    int code;
    {
        WorkspaceStatement s(db_, "SELECT `id`, `parent_id` FROM  `aax_dir_tree`;");
        if (!s.ok()) return s.code();
        while ((code = s.step()) == SQLITE_ROW) children[s.columnInt(1)].push_back(static_cast<int32_t>(s.columnInt(0)));
    }
    // A tree read only in part would list some of the folders' presets as if they were all.
    if (code != SQLITE_DONE) return code;
    // Breadth first, one generation at a time; a damaged table with a parent loop is visited once.
    std::set<int32_t> visited{folderId};
    // The list is also the work queue: children are appended while it is walked, so the size is
    // read again on each pass and an index is used, since push_back can invalidate iterators.
    for (std::size_t i = 0; i < folders.size(); ++i) {
        auto it = children.find(folders[i]);
        if (it == children.end()) continue;
        for (int32_t child : it->second) {
            if (visited.insert(child).second) folders.push_back(child);
        }
    }
    return SQLITE_DONE;
}

// Searches preset names across all folders, whatever their `is_factory` value. Rows are appended
// to out without clearing it, and the sort then covers the whole vector, including what the caller
// had in it.
StorageResult MetadataStorage::searchPresets(std::vector<PresetListItem>& out, const std::string& text) {
    StorageResult result;
    if (!beginRead(result)) return result;
    int code;
    {
        // The inner block destroys the statement before close() runs, because SQLite does not
        // fully close a connection that still has prepared statements. The C++ literal gives SQL a
        // single backslash as the escape character.
        WorkspaceStatement s(db_,
            "SELECT p.`id`, p.`name`, p.`is_favorite`, p.`type`, p.`index`, d.`is_factory` FROM `aax_preset` p "
            "INNER JOIN `aax_dir_tree` d ON d.`id`=p.`dir_id` WHERE p.`name` LIKE ? ESCAPE '\\';");
        if (!s.ok()) {
            code = s.code();
        } else {
            s.bindText(1, likePattern(text));
            while ((code = s.step()) == SQLITE_ROW) {
                PresetListItem item;
                readListItem(s, item, true);
                out.push_back(std::move(item));
            }
        }
    }
    close();
    std::sort(out.begin(), out.end(), presetItemLess);
    return makeStorageResult(code);
}

// Lists the presets of one folder, or of its whole subtree, optionally narrowed by name and
// favourite mark. If a later folder fails, the rows already appended stay in out beside the error
// result.
StorageResult MetadataStorage::getPresetsOfFolder(std::vector<PresetListItem>& out, int32_t folderId, bool favoritesOnly,
                                                  bool withSubfolders, const std::string& nameFilter) {
    StorageResult result;
    if (!beginRead(result)) return result;
    std::vector<int32_t> folders;
    int code = collectFolderList(folderId, withSubfolders, folders);

    std::string sql =
        "SELECT p.`id`, p.`name`, p.`is_favorite`, p.`type`, p.`index`, d.`is_factory` FROM `aax_preset` p "
        "INNER JOIN `aax_dir_tree` d ON d.`id`=p.`dir_id` WHERE `dir_id`= ? ";
    // This one flag decides both whether the SQL has a second placeholder and whether the lambda
    // binds it. The two must agree, as SQLite rejects a binding to a parameter that does not
    // exist.
    const bool filtered = !nameFilter.empty();
    if (filtered) sql += " AND p.`name` LIKE ? ESCAPE '\\' ";
    sql += favoritesOnly ? " AND `is_favorite`=1;" : ";";
    const std::string pattern = filtered ? likePattern(nameFilter) : std::string();
    // SQLITE_DONE is collectFolderList's success code. Any other code skips the query but still
    // goes through close() and reaches the caller.
    if (code == SQLITE_DONE)
        code = appendPresetsOfFolders(db_, sql, folders, true,
                                      [&](WorkspaceStatement& s) { return filtered ? s.bindText(2, pattern) : SQLITE_OK; }, out);
    close();
    // Stable, so presets that presetItemLess ranks as equal stay in the order of the folder list,
    // parents before their subfolders.
    std::stable_sort(out.begin(), out.end(), presetItemLess);
    return makeStorageResult(code);
}

// Works like getPresetsOfFolder, but the join keeps only presets linked to metadataId. The result
// is one item per matching link row.
StorageResult MetadataStorage::getPresetsOfFolderWithMetadata(std::vector<PresetListItem>& out, int32_t folderId,
                                                              int32_t metadataId, bool favoritesOnly, bool withSubfolders) {
    StorageResult result;
    if (!beginRead(result)) return result;
    std::vector<int32_t> folders;
    int code = collectFolderList(folderId, withSubfolders, folders);
    const char* sql = favoritesOnly
        ? "SELECT p.`id`, p.`name`, p.`is_favorite`, p.`type`, d.`is_factory` FROM `aax_preset` p  INNER JOIN `aax_dir_tree` d "
          "ON d.`id`=p.`dir_id`  INNER JOIN `aax_preset_metadata` pm ON p.`id`= pm.`preset_id` WHERE p.`dir_id`= ? "
          "AND pm.`metadata_id`=? AND `p`.is_favorite = 1; "
        : "SELECT p.`id`, p.`name`, p.`is_favorite`, p.`type`, d.`is_factory` FROM `aax_preset` p  INNER JOIN `aax_dir_tree` d "
          "ON d.`id`=p.`dir_id`  INNER JOIN `aax_preset_metadata` pm ON p.`id`= pm.`preset_id` WHERE p.`dir_id`= ? "
          "AND pm.`metadata_id`=?; ";
    // Neither SQL text selects `index`, so withIndex must be false here; true would read
    // `is_factory` as the index and then a column past the end.
    if (code == SQLITE_DONE)
        code = appendPresetsOfFolders(db_, sql, folders, false,
                                      [&](WorkspaceStatement& s) { return s.bindInt(2, metadataId); }, out);
    close();
    std::stable_sort(out.begin(), out.end(), presetItemLess);
    return makeStorageResult(code);
}

// The comparison ignores case for ASCII letters only: "Bass" matches "BASS", but "Ä" does not
// match "ä". exists is also false after a failure, so the result has to be checked before the name
// is taken as free.
StorageResult MetadataStorage::presetNameExists(int32_t folderId, const std::string& name, bool& exists) {
    exists = false;
    StorageResult result;
    if (!beginRead(result)) return result;
    int code;
    {
        // SELECT EXISTS yields one row holding 0 or 1 even when nothing matches, so the value has
        // to be read; getting a row proves nothing.
        WorkspaceStatement s(db_,
            "SELECT EXISTS(SELECT 1 FROM `aax_preset` WHERE `dir_id` = ? AND `name`= ? COLLATE NOCASE LIMIT 1);");
        if (!s.ok()) {
            code = s.code();
        } else if ((code = s.bindInt(1, folderId)) == SQLITE_OK && (code = s.bindText(2, name)) == SQLITE_OK) {
            code = s.step();
            if (code == SQLITE_ROW) exists = s.columnInt(0) > 0;
        }
    }
    close();
    return makeStorageResult(code);
}

StorageResult MetadataStorage::getPresetById(int32_t presetId, PresetRecord& out) {
    // An id still at -1 afterwards means that no record was read. The other fields of out are then
    // left as the caller passed them.
    out.id = -1;
    StorageResult result;
    if (!beginRead(result)) return result;
    int code;
    {
        WorkspaceStatement s(db_, std::string(kPresetByIdSql) + ";");
        if (!s.ok()) {
            code = s.code();
        } else if ((code = s.bindInt(1, presetId)) == SQLITE_OK) {
            code = s.step();
            if (code == SQLITE_ROW) readPresetRecord(s, presetId, out);
        }
    }
    close();
    return makeStorageResult(code);
}

// Records come in the order of ids, and a repeated id gives a repeated record. Ids that are
// unknown, or not favourites when favoritesOnly is set, are left out, so out can be shorter than
// ids; match by record.id, not by position.
StorageResult MetadataStorage::getPresetsByIds(const std::vector<int32_t>& ids, std::vector<PresetRecord>& out,
                                               bool favoritesOnly) {
    out.clear();
    StorageResult result;
    if (!beginRead(result)) return result;
    int code = SQLITE_DONE;
    {
        WorkspaceStatement s(db_, std::string(kPresetByIdSql) + (favoritesOnly ? " AND p.`is_favorite`=1;" : ";"));
        if (!s.ok()) {
            code = s.code();
        } else {
            // A failing id is remembered and the others still read; the result is that failure, not the
            // success of a later id.
            int failure = SQLITE_OK;
            for (int32_t id : ids) {
                s.bindInt(1, id);
                code = s.step();
                if (code == SQLITE_ROW) {
                    PresetRecord record;
                    readPresetRecord(s, id, record);
                    out.push_back(std::move(record));
                } else if (code != SQLITE_DONE && failure == SQLITE_OK) {
                    failure = code;
                }
                s.reset();
            }
            // With ids 5, 6 and 7, where 6 fails as busy and 7 is found, code holds SQLITE_ROW
            // here and is replaced by the busy code, while the records of 5 and 7 stay in out.
            if (failure != SQLITE_OK) code = failure;
        }
    }
    close();
    return makeStorageResult(code);
}

// Splits the path into the folder and file name that the tables store. With the workspace at /lib,
// /lib/a/b/x.y becomes folder "a/b" and file "x.y", and /lib/x.y gets an empty folder. listed
// tells a file without a matching row from one that is merely not a favourite.
StorageResult MetadataStorage::getFavoriteOfFile(const std::string& path, bool& listed, bool& favorite) {
    listed = false;
    favorite = false;
    const std::string root = normalizeSlashes(workspaceFolder_ + "/");
    const std::string file = normalizeSlashes(path);
    // The slash at the end of root keeps /library/x from counting as inside /lib. The size test
    // drops the root itself, and the empty check matters because root would otherwise be just "/".
    // Such paths are answered without opening the database.
    if (workspaceFolder_.empty() || file.size() <= root.size() || file.compare(0, root.size(), root) != 0)
        return makeStorageResult(SQLITE_DONE);
    const std::string relative = file.substr(root.size());
    const std::size_t slash = relative.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : relative.substr(0, slash);
    const std::string fileName = slash == std::string::npos ? relative : relative.substr(slash + 1);
    StorageResult result;
    if (!beginRead(result)) return result;
    int code;
    {
        // Several rows can share a file name, so the order by id makes the answer repeatable: the
        // lowest id decides.
        WorkspaceStatement s(db_,
            "SELECT p.`is_favorite` FROM `aax_preset` p JOIN `aax_dir_tree` d ON d.`id` = p.`dir_id` WHERE d.`path`=? "
            "AND d.`is_factory`=0 AND p.`filename`=? AND p.`type`<>2 ORDER BY p.`id` LIMIT 1;");
        if (!s.ok()) {
            code = s.code();
        } else if ((code = s.bindText(1, folder)) == SQLITE_OK && (code = s.bindText(2, fileName)) == SQLITE_OK) {
            code = s.step();
            if (code == SQLITE_ROW) {
                listed = true;
                favorite = s.columnInt(0) != 0;
            }
        }
    }
    close();
    return makeStorageResult(code);
}

// Finds the row id from folder, library, name, file name, type and bank index, which must all
// match. location.id and location.dirId are ignored, and id stays -1 when nothing matches.
StorageResult MetadataStorage::getPresetIdByLocation(const PresetRecord& location, int32_t& id) {
    id = -1;
    StorageResult result;
    if (!beginRead(result)) return result;
    int code;
    {
        WorkspaceStatement s(db_,
            "SELECT p.`id` FROM  `aax_preset` p JOIN `aax_dir_tree` d ON d.`id` = p.`dir_id` WHERE d.`path`=? "
            "AND d.`is_factory`=? AND p.`name`=? AND p.`filename`=? AND p.`type`=? AND p.`index`=?");
        if (!s.ok()) {
            // The library flag is stored as 2 or 0, the reverse of readPresetRecord, which turns 2
            // into true. The chain stops at the first binding that fails and leaves its code as
            // the result.
            code = s.code();
        } else if ((code = s.bindText(1, location.folderPath)) == SQLITE_OK &&
                   (code = s.bindInt(2, location.isFactory ? 2 : 0)) == SQLITE_OK &&
                   (code = s.bindText(3, location.name)) == SQLITE_OK && (code = s.bindText(4, location.fileName)) == SQLITE_OK &&
                   (code = s.bindInt(5, location.type)) == SQLITE_OK && (code = s.bindInt(6, location.bankIndex)) == SQLITE_OK) {
            code = s.step();
            if (code == SQLITE_ROW) id = static_cast<int32_t>(s.columnInt(0));
        }
    }
    close();
    return makeStorageResult(code);
}
