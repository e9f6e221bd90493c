// The preset load history: one short connection per call.
#include <sqlite3.h>

#include "storage/MetadataStorage.h"
#include "storage/WorkspaceStatement.h"

// Records which presets were loaded and lists them with the latest entry first. An entry stores
// only the preset id, with hid and timestamp left to the table, and getHistory joins in the name,
// file and folder when it reads. A renamed preset therefore appears under its present name in old
// entries too. A preset id of -1 is ignored.
StorageResult MetadataStorage::addHistory(int32_t presetId) {
    if (presetId == -1) return makeStorageResult(SQLITE_OK);
    StorageResult opened = open(false);
    if (opened.isError()) return opened;
    int code = SQLITE_OK;
    {
        WorkspaceStatement s(db_, "INSERT INTO `aax_preset_history` (`preset_id`) VALUES(?);");
        if (!s.ok()) code = s.code();
        else if ((code = s.bindInt(1, presetId)) == SQLITE_OK) {
            code = s.step();
            if (code == SQLITE_DONE || code == SQLITE_ROW) code = SQLITE_OK;
        }
    }
    close();
    // Success hands back what open reported rather than a fresh result; clearHistory does the
    // same.
    return code == SQLITE_OK ? opened : makeStorageResult(code);
}

StorageResult MetadataStorage::clearHistory() {
    StorageResult opened = open(false);
    if (opened.isError()) return opened;
    const int code = execWorkspaceSql(db_, "DELETE FROM `aax_preset_history`");
    close();
    return code == SQLITE_OK ? opened : makeStorageResult(code);
}

StorageResult MetadataStorage::getHistory(std::vector<HistoryItem>& out) {
    StorageResult result;
    if (!beginRead(result)) return result;
    int code;
    {
        // The inner join hides entries whose preset row is gone, though they stay in the table.
        // strftime returns text, which columnInt turns into numbers, so "07" becomes 7; without a
        // time zone modifier the stored time is used as it is.
        WorkspaceStatement s(db_,
            "SELECT h.`hid`, strftime('%s', h.`timestamp`), strftime('%d', h.`timestamp`), strftime('%m', h.`timestamp`), "
            "strftime('%Y', h.`timestamp`), strftime('%H:%M', h.`timestamp`), p.`id`, p.`name`, p.`filename`, p.`dir_id`, "
            "p.`is_favorite`, p.`type`, p.`index` FROM `aax_preset_history` h JOIN `aax_preset` p ON h.`preset_id`=p.`id` "
            "ORDER BY h.`hid` DESC");
        if (!s.ok()) {
            code = s.code();
        } else {
            // A failed prepare leaves the caller's list alone, but an error during the steps
            // leaves a partial one, so only SQLITE_DONE means the history is complete.
            out.clear();
            while ((code = s.step()) == SQLITE_ROW) {
                HistoryItem item;
                item.historyId = static_cast<int32_t>(s.columnInt(0));
                item.seconds = s.columnInt(1);
                item.day = static_cast<int32_t>(s.columnInt(2));
                item.month = static_cast<int32_t>(s.columnInt(3));
                item.year = static_cast<int32_t>(s.columnInt(4));
                item.timeOfDay = s.columnText(5);
                item.presetId = static_cast<int32_t>(s.columnInt(6));
                item.name = s.columnText(7);
                item.fileName = s.columnText(8);
                item.dirId = static_cast<int32_t>(s.columnInt(9));
                item.isFavorite = s.columnInt(10) > 0;
                item.type = static_cast<int32_t>(s.columnInt(11));
                item.index = static_cast<int32_t>(s.columnInt(12));
                out.push_back(std::move(item));
            }
        }
    }
    close();
    return makeStorageResult(code);
}
