// Folder tree reads and the folder edits. The edits change the index only; the browser handles the
// directories on disk around them.
#include <sqlite3.h>

#include <algorithm>
#include <set>

#include "storage/MetadataStorage.h"
#include "storage/WorkspaceStatement.h"

namespace {

// Reads the folder tree and edits its rows; a row names its parent by id and also carries its
// whole path, so moving a folder means rewriting the paths below it. The reads open a connection
// through beginRead and close it before returning. addFolder and renameFolder work inside a
// transaction the caller has begun: they roll it back on failure and leave the commit to the
// caller. deleteFolder begins and commits its own. Successful reads return the last step's code,
// SQLITE_ROW or SQLITE_DONE, rather than SQLITE_OK.
int32_t slashCount(const std::string& path) { return static_cast<int32_t>(std::count(path.begin(), path.end(), '/')); }

// Nesting depth shown by the tree: 0 for a root row, -1 for a nameless non-root row.
int32_t folderLevel(int32_t parentId, const std::string& name, const std::string& path) {
    // The level comes from the slashes in the path, not from walking up the parents: below a root
    // row, "Bass" gives 1 and "Bass/Deep" gives 2.
    if (parentId == -1) return 0;
    if (name.empty()) return -1;
    return slashCount(path) + 1;
}

// Length of a UTF-8 text in characters, the unit of SQLite's SUBSTR on texts.
int64_t utf8Length(const std::string& text) {
    int64_t n = 0;
    for (unsigned char c : text) {
        // Continuation bytes have the form 10xxxxxx and are skipped, so only the first byte of a
        // character counts: "é" is C3 A9 and adds one.
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

// For a completed step only; the SQLITE_OK of a successful bind does not pass.
bool stepOk(int code) { return code == SQLITE_DONE || code == SQLITE_ROW; }

// SQLite's NOCASE folds ASCII letters only.
std::string lowerAscii(std::string text) {
    // Bytes outside A to Z stay as they are, so "É" and "é" remain different names here just as
    // they do under NOCASE.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The folder table replaces a row whose (path, library) pair is inserted again, which would give the
// folder a new id and orphan its sub-folders and presets: an edit onto a taken path fails instead.
StorageResult folderTaken(const std::string& name) {
    StorageResult r;
    r.code = SQLITE_CONSTRAINT;
    r.message = "Folder '" + name + "' is already exists";
    return r;
}

// The id of another folder of the library (0 workspace, 2 factory) at path, not excludeId; -1 when there
// is none. code is the step's.
int64_t folderAt(sqlite3* db, const std::string& path, int64_t factoryValue, int64_t excludeId, int& code) {
    WorkspaceStatement s(db, "SELECT `id` FROM `aax_dir_tree` WHERE `path`=? AND `is_factory`=? AND `id`!=? LIMIT 1;");
    code = s.code();
    // The chain stops at the first failed bind and leaves its error in code. Since -1 is returned
    // both for a failure and for a free path, callers have to test code before they trust the id.
    if (!s.ok() || (code = s.bindText(1, path)) != SQLITE_OK || (code = s.bindInt(2, factoryValue)) != SQLITE_OK ||
        (code = s.bindInt(3, excludeId)) != SQLITE_OK)
        return -1;
    code = s.step();
    if (code == SQLITE_ROW) return s.columnInt(0);
    return -1;
}

}  // namespace

// Appends the direct children of parentId to out without clearing it, higher types first and then
// by name. The items do not get their parentId filled in. A complete read ends with SQLITE_DONE.
StorageResult MetadataStorage::getChildFolders(std::vector<FolderItem>& out, bool factory, int32_t parentId) {
    StorageResult result;
    if (!beginRead(result)) return result;
    int code;
    {
        WorkspaceStatement s(db_,
            "SELECT `id`, `name`, `type`, `path`, `preset_count`, `fav_preset_count`, `is_expandable` FROM `aax_dir_tree` "
            "WHERE `parent_id` = ? AND `is_factory`= ? ORDER BY `type` DESC, LOWER(`name`) ASC;");
        if (!s.ok()) {
            code = s.code();
        } else if ((code = s.bindInt(1, parentId)) == SQLITE_OK && (code = s.bindInt(2, factory ? 2 : 0)) == SQLITE_OK) {
            // Siblings share one depth, so it is worked out once, from the first row that has a
            // name; -1 means not known yet, and nameless rows met until then are skipped. Root
            // rows start at 0, so none of them is skipped.
            int32_t level = parentId == -1 ? 0 : -1;
            while ((code = s.step()) == SQLITE_ROW) {
                FolderItem item;
                item.name = s.columnText(1);
                item.path = s.columnText(3);
                if (level < 0) {
                    if (item.name.empty()) continue;
                    level = slashCount(item.path) + 1;
                }
                item.id = static_cast<int32_t>(s.columnInt(0));
                item.type = static_cast<int32_t>(s.columnInt(2));
                item.presetCount = static_cast<int32_t>(s.columnInt(4));
                item.favoritePresetCount = static_cast<int32_t>(s.columnInt(5));
                item.isExpandable = s.columnInt(6) != 0;
                item.level = level;
                item.isFactory = factory;
                out.push_back(std::move(item));
            }
        }
    }
    // The statement's block has ended by now, so the statement is destroyed before its connection
    // is closed.
    close();
    return makeStorageResult(code);
}

// A missing folder is not an error: the result is then SQLITE_DONE and out.id is -1, while a hit
// gives SQLITE_ROW. If the read cannot begin, out is left untouched.
StorageResult MetadataStorage::getFolderById(int32_t folderId, FolderItem& out) {
    StorageResult result;
    if (!beginRead(result)) return result;
    out.id = -1;
    int code;
    {
        WorkspaceStatement s(db_,
            "SELECT `name`, `type`, `path`, `preset_count`, `parent_id`, `is_factory`, `fav_preset_count`, `is_expandable` "
            "FROM `aax_dir_tree` d WHERE d.`id` = ? AND (d.`is_factory` = 0 OR d.`is_factory` = 2);");
        if (!s.ok()) {
            code = s.code();
        } else if ((code = s.bindInt(1, folderId)) == SQLITE_OK) {
            code = s.step();
            if (code == SQLITE_ROW) {
                FolderItem item;
                item.id = folderId;
                item.name = s.columnText(0);
                item.type = static_cast<int32_t>(s.columnInt(1));
                item.path = s.columnText(2);
                item.presetCount = static_cast<int32_t>(s.columnInt(3));
                item.parentId = static_cast<int32_t>(s.columnInt(4));
                item.isFactory = s.columnInt(5) > 0;
                item.favoritePresetCount = static_cast<int32_t>(s.columnInt(6));
                item.isExpandable = s.columnInt(7) != 0;
                item.level = folderLevel(item.parentId, item.name, item.path);
                out = std::move(item);
            }
        }
    }
    close();
    return makeStorageResult(code);
}

// Finds the folder through the preset's dir_id. The join yields nothing when either the preset or
// its folder row is missing, and out.id then stays -1.
StorageResult MetadataStorage::getFolderOfPreset(int32_t presetId, FolderItem& out) {
    StorageResult result;
    if (!beginRead(result)) return result;
    out.id = -1;
    int code;
    {
        WorkspaceStatement s(db_,
            "SELECT d.`name`, d.`type`, d.`path`, d.`preset_count`, d.`parent_id`, d.`is_factory`, d.`id`, d.`fav_preset_count` "
            "FROM `aax_dir_tree` d  INNER JOIN `aax_preset` p ON d.`id` = p.`dir_id` WHERE p.`id`=? "
            "AND (d.`is_factory` = 0 OR d.`is_factory` = 2);");
        if (!s.ok()) {
            code = s.code();
        } else if ((code = s.bindInt(1, presetId)) == SQLITE_OK) {
            code = s.step();
            if (code == SQLITE_ROW) {
                FolderItem item;
                item.name = s.columnText(0);
                item.type = static_cast<int32_t>(s.columnInt(1));
                item.path = s.columnText(2);
                item.presetCount = static_cast<int32_t>(s.columnInt(3));
                // The parent id serves only to compute the level; it is not stored in the item, so
                // callers that need it have to use getFolderById.
                item.level = folderLevel(static_cast<int32_t>(s.columnInt(4)), item.name, item.path);
                item.isFactory = s.columnInt(5) > 0;
                item.id = static_cast<int32_t>(s.columnInt(6));
                out = std::move(item);
            }
        }
    }
    close();
    return makeStorageResult(code);
}

// Looks among the workspace folders only and ignores ASCII case. The flag is also false when the
// query fails, so the result must be checked before a name is taken as free.
StorageResult MetadataStorage::folderNameExists(int32_t parentId, const std::string& name, bool& exists) {
    exists = false;
    StorageResult result;
    if (!beginRead(result)) return result;
    int code;
    {
        WorkspaceStatement s(db_,
            "SELECT EXISTS(SELECT 1 FROM `aax_dir_tree` WHERE `parent_id` = ? AND `is_factory`= 0 AND `name`= ? COLLATE NOCASE LIMIT 1);");
        if (!s.ok()) {
            code = s.code();
        } else if ((code = s.bindInt(1, parentId)) == SQLITE_OK && (code = s.bindText(2, name)) == SQLITE_OK) {
            code = s.step();
            // EXISTS yields one row whether or not a match was found, so the answer is in the
            // column and not in the step code.
            if (code == SQLITE_ROW) exists = s.columnInt(0) > 0;
        }
    }
    close();
    return makeStorageResult(code);
}

// Leaves name empty on every failure. With "new folder" and "New Folder (2)" taken, the first two
// candidates are refused and the result is "New Folder (3)".
StorageResult MetadataStorage::makeUniqueFolderName(int32_t parentId, std::string& name) {
    name.clear();
    // The sibling names are read once and the candidates checked against them, as folderNameExists
    // would check each (ASCII case ignored), so a crowded folder costs one query instead of thousands.
    std::set<std::string> taken;
    StorageResult result;
    if (!beginRead(result)) return result;
    int code;
    {
        WorkspaceStatement s(db_, "SELECT `name` FROM `aax_dir_tree` WHERE `parent_id` = ? AND `is_factory`= 0;");
        if (!s.ok()) {
            code = s.code();
        } else if ((code = s.bindInt(1, parentId)) == SQLITE_OK) {
            while ((code = s.step()) == SQLITE_ROW) taken.insert(lowerAscii(s.columnText(0)));
        }
    }
    close();
    // Anything but SQLITE_DONE means the sibling list may be incomplete, and a candidate checked
    // against it could already be in use.
    if (code != SQLITE_DONE) return makeStorageResult(code);

    std::string candidate = "New Folder";
    bool exists = taken.count(lowerAscii(candidate)) > 0;
    // The numbered candidates run from 2 to 9999.
    for (int counter = 2; exists && counter < 10000; ++counter) {
        candidate = "New Folder (" + std::to_string(counter) + ")";
        exists = taken.count(lowerAscii(candidate)) > 0;
    }
    // Every name up to the last is taken: no name rather than one that would collide.
    if (exists) return folderTaken(candidate);
    name = candidate;
    // The same code a successful folderNameExists check returns, although the read here ended with
    // SQLITE_DONE.
    return makeStorageResult(SQLITE_ROW);
}

// Adds a workspace folder of type 0 below parentId. On success the transaction is still open and
// the row becomes permanent only with the caller's commit; on failure it has already been rolled
// back.
StorageResult MetadataStorage::addFolder(int32_t parentId, const std::string& path, const std::string& name) {
    {
        // Checked inside the caller's exclusive transaction, so no other instance can add the path between
        // the check and the insert.
        int code = SQLITE_OK;
        const int64_t existing = folderAt(db_, path, 0, -1, code);
        if (!stepOk(code) || existing >= 0) {
            rollback();
            return stepOk(code) ? folderTaken(name) : makeStorageResult(code);
        }
    }
    {
        WorkspaceStatement insert(db_,
            "INSERT INTO `aax_dir_tree` (`path`, `name`, `is_factory`, `type`, `parent_id`) VALUES(?,?,?,?,?);");
        int code = insert.code();
        if (insert.ok()) {
            if ((code = insert.bindText(1, path)) == SQLITE_OK && (code = insert.bindText(2, name)) == SQLITE_OK &&
                (code = insert.bindInt(3, 0)) == SQLITE_OK && (code = insert.bindInt(4, 0)) == SQLITE_OK &&
                (code = insert.bindInt(5, parentId)) == SQLITE_OK) {
                code = insert.step();
                if (stepOk(code)) code = SQLITE_OK;
            }
        }
        if (code != SQLITE_OK) {
            // Ended by hand, because the destructor would run only after the rollback and the
            // statement should not outlive the transaction it belongs to.
            insert.finalize();
            rollback();
            return makeStorageResult(code);
        }
    }
    {
        WorkspaceStatement parent(db_, "UPDATE `aax_dir_tree` SET `is_expandable`=1 WHERE `id`= ?;");
        int code = parent.code();
        if (parent.ok()) {
            if ((code = parent.bindInt(1, parentId)) == SQLITE_OK) {
                code = parent.step();
                if (stepOk(code)) code = SQLITE_OK;
            }
        }
        // A failure here undoes the insert above as well, so the new folder is not left behind on
        // its own.
        if (code != SQLITE_OK) {
            parent.finalize();
            rollback();
            return makeStorageResult(code);
        }
    }
    updateExpandableFlags();
    markOtherPlatformsForReindex();
    return makeStorageResult(SQLITE_OK);
}

// Reads the old path and library first, because the update overwrites the path that the subtree
// rewrite needs. Sub-folders keep their ids, names and parents and change only their paths;
// presets refer to the folder by id and need no change. SQLITE_ROW is the normal success code,
// while SQLITE_DONE tells that no folder has this id.
StorageResult MetadataStorage::renameFolder(int32_t folderId, const std::string& newPath, const std::string& newName) {
    std::string oldPath;
    int64_t factoryValue = 0;
    int found;
    {
        WorkspaceStatement select(db_, "SELECT `path`, `is_factory` FROM `aax_dir_tree` WHERE `id`=?;");
        int code = select.code();
        if (select.ok()) code = select.bindInt(1, folderId);
        if (code != SQLITE_OK) {
            select.finalize();
            rollback();
            return makeStorageResult(code);
        }
        found = select.step();
        if (found == SQLITE_ROW) {
            oldPath = select.columnText(0);
            factoryValue = select.columnInt(1);
        }
    }
    if (found == SQLITE_ROW) {
        int code = SQLITE_OK;
        // The folder itself is left out of the search, so a rename that keeps its path is not
        // refused. The same path in the other library does not count as taken.
        const int64_t existing = folderAt(db_, newPath, factoryValue, folderId, code);
        if (!stepOk(code) || existing >= 0) {
            rollback();
            return stepOk(code) ? folderTaken(newName) : makeStorageResult(code);
        }
    }
    {
        WorkspaceStatement update(db_, "UPDATE `aax_dir_tree` SET `path`=?, `name`=? WHERE `id`=?;");
        int code = update.code();
        if (update.ok() && (code = update.bindText(1, newPath)) == SQLITE_OK && (code = update.bindText(2, newName)) == SQLITE_OK &&
            (code = update.bindInt(3, folderId)) == SQLITE_OK) {
            code = update.step();
            if (stepOk(code)) code = SQLITE_OK;
        }
        if (code != SQLITE_OK) {
            update.finalize();
            rollback();
            return makeStorageResult(code);
        }
    }
    if (found == SQLITE_ROW) {
        // The subtree is rewritten only within the renamed folder's own library: the other library may
        // hold a folder with the same relative path, which must keep its name.
        const std::string oldPrefix = oldPath + "/";
        // INSTR compares literally, so "%" or "_" in a folder name has no special meaning as it
        // would with LIKE. The slash at the end of the prefix keeps "Bassoon" out when "Bass" is
        // renamed.
        WorkspaceStatement subtree(db_,
            "UPDATE `aax_dir_tree` SET `path`=? || SUBSTR(path, ?) WHERE INSTR(`path`, ?) = 1 AND `is_factory`=?");
        int code = subtree.code();
        if (subtree.ok() && (code = subtree.bindText(1, newPath)) == SQLITE_OK &&
            (code = subtree.bindInt(2, utf8Length(oldPrefix))) == SQLITE_OK && (code = subtree.bindText(3, oldPrefix)) == SQLITE_OK &&
            (code = subtree.bindInt(4, factoryValue)) == SQLITE_OK) {
            code = subtree.step();
            if (stepOk(code)) code = SQLITE_OK;
        }
        if (code != SQLITE_OK) {
            subtree.finalize();
            rollback();
            return makeStorageResult(code);
        }
    }
    markOtherPlatformsForReindex();
    return makeStorageResult(found);
}

// Removes the folder's row, then its descendants, then the presets left without a folder, all in
// one transaction, so a failure at any of these deletes restores everything. An id of -1 is
// accepted and does nothing.
StorageResult MetadataStorage::deleteFolder(int32_t folderId) {
    if (folderId == -1) return makeStorageResult(SQLITE_OK);
    StorageResult begun = beginExclusive(false);
    if (begun.isError()) return begun;
    auto fail = [this](int code) {
        rollback();
        return makeStorageResult(code);
    };
    {
        WorkspaceStatement s(db_, "DELETE FROM `aax_dir_tree` WHERE `id`=?;");
        int code = s.code();
        if (s.ok() && (code = s.bindInt(1, folderId)) == SQLITE_OK) {
            code = s.step();
            if (stepOk(code)) code = SQLITE_OK;
        }
        if (code != SQLITE_OK) {
            s.finalize();
            return fail(code);
        }
    }
    // Each run removes one more generation of orphans; root rows (parent -1) are never touched.
    while (true) {
        // With A holding B and B holding C, deleting A makes B an orphan; the first run removes B,
        // the second C, and the third finds nothing and ends the loop.
        WorkspaceStatement s(db_,
            "DELETE FROM `aax_dir_tree` WHERE `parent_id` NOT IN (SELECT `id` FROM `aax_dir_tree`) AND `parent_id`>=0;");
        int code = s.code();
        if (s.ok()) {
            code = s.step();
            if (stepOk(code)) code = SQLITE_OK;
        }
        if (code != SQLITE_OK) {
            s.finalize();
            return fail(code);
        }
        // Has to be read before another statement changes rows on this connection, since it
        // reports only the latest change.
        if (sqlite3_changes(db_) == 0) break;
    }
    // The presets of the deleted folders go with them, as deletePreset removes a preset's row.
    {
        // Must follow the loop: while sub-folder rows still exist, their presets do not count as
        // orphaned and would be kept. It also removes presets whose folder was already missing
        // before this call.
        WorkspaceStatement s(db_, "DELETE FROM `aax_preset` WHERE `dir_id` NOT IN (SELECT `id` FROM `aax_dir_tree`);");
        int code = s.code();
        if (s.ok()) {
            code = s.step();
            if (stepOk(code)) code = SQLITE_OK;
        }
        if (code != SQLITE_OK) {
            s.finalize();
            return fail(code);
        }
    }
    updateExpandableFlags();
    markOtherPlatformsForReindex();
    StorageResult committed = commit();
    // A failed commit can leave the transaction open, so it is rolled back; the caller still gets
    // the commit's error.
    if (committed.isError()) rollback();
    return committed;
}

// Recomputes the flag for the whole table, on the connection and in the transaction that are
// already open. Clearing comes first because the second update only sets flags: a folder that lost
// its last child would otherwise stay expandable.
int MetadataStorage::updateExpandableFlags() {
    const int cleared = execWorkspaceSql(db_, "UPDATE `aax_dir_tree` SET `is_expandable` = 0;");
    if (cleared != SQLITE_OK) return cleared;
    return execWorkspaceSql(db_,
        "UPDATE `aax_dir_tree` SET `is_expandable` = 1 WHERE  EXISTS(SELECT 1 FROM `aax_dir_tree` d WHERE d.`parent_id`=`aax_dir_tree`.`id` LIMIT 1);");
}
