// The AI task table: pending generation jobs, the folder each one fills and the instance that owns it.
// Each operation is one short use of the connection.
#include <sqlite3.h>

#include "storage/MetadataStorage.h"
#include "storage/WorkspaceStatement.h"

namespace {

// Takes the columns by position, so a SELECT read through it must list task_uuid, payload and
// plug_uuid in that order.
AiTaskRow readRow(const WorkspaceStatement& s) { return {s.columnText(0), s.columnText(1), s.columnText(2)}; }

// Stops at the first parameter that fails to bind and returns its code. SQLite numbers parameters
// from 1, so params[0] goes to the first "?" of the statement.
int bindTexts(WorkspaceStatement& s, const std::vector<std::string>& params) {
    for (size_t i = 0; i < params.size(); ++i)
        if (int code = s.bindText(static_cast<int>(i) + 1, params[i]); code != SQLITE_OK) return code;
    return SQLITE_OK;
}

}  // namespace

// Opens without create, runs the statement once and folds its step code into 0 or a failure.
// Values travel as bound parameters, never inside the SQL text.
StorageResult MetadataStorage::runAiTaskWrite(const char* sql, const std::vector<std::string>& params) {
    StorageResult opened = open(false);
    // A failed open has closed what it opened; it must not close a connection another user holds.
    if (opened.isError()) return opened;
    int code;
    {
        // The inner block ends the statement's life before close(), so no statement outlives its
        // connection; the reads below keep the same order.
        WorkspaceStatement s(db_, sql);
        code = s.ok() ? bindTexts(s, params) : s.code();
        if (code == SQLITE_OK) {
            code = s.step();
            // A finished write steps to SQLITE_DONE (101), which becomes 0 here. A DELETE or
            // UPDATE that matches no row ends the same way and so counts as success.
            if (code == SQLITE_DONE || code == SQLITE_ROW) code = SQLITE_OK;
        }
    }
    close();
    return code == SQLITE_OK ? opened : makeStorageResult(code);
}

StorageResult MetadataStorage::addAiTask(const AiTaskRow& row) {
    return runAiTaskWrite("INSERT INTO `ai_task_state` (`task_uuid`, `payload`, `plug_uuid`) VALUES(?,?,?);",
                          {row.taskUuid, row.payload, row.plugUuid});
}

StorageResult MetadataStorage::deleteAiTask(const std::string& taskUuid) {
    return runAiTaskWrite("DELETE FROM `ai_task_state` WHERE `task_uuid`=?;", {taskUuid});
}

// With no WHERE clause, rows of every other instance change owner too.
StorageResult MetadataStorage::claimAiTasks(const std::string& plugUuid) {
    return runAiTaskWrite("UPDATE `ai_task_state` SET `plug_uuid`=?;", {plugUuid});
}

StorageResult MetadataStorage::getAiTasks(std::vector<AiTaskRow>& out) {
    StorageResult result;
    if (!beginRead(result)) return result;
    int code;
    {
        WorkspaceStatement s(db_, "SELECT `task_uuid`, `payload`, `plug_uuid` FROM `ai_task_state`;");
        if (!s.ok()) {
            code = s.code();
        } else {
            // Cleared only once the statement is prepared: a failed open or prepare leaves the
            // caller's list as it was, while a failure midway leaves the rows read so far.
            out.clear();
            while ((code = s.step()) == SQLITE_ROW) out.push_back(readRow(s));
        }
    }
    close();
    return makeStorageResult(code);
}

StorageResult MetadataStorage::getAiTaskCount(int32_t& count) {
    StorageResult result;
    if (!beginRead(result)) return result;
    int code;
    {
        WorkspaceStatement s(db_, "SELECT COUNT(1) FROM `ai_task_state`;");
        if (!s.ok()) {
            code = s.code();
        } else {
            count = 0;
            // COUNT without GROUP BY yields one row even for an empty table, so success is 100 and
            // not 101.
            code = s.step();
            if (code == SQLITE_ROW) count = static_cast<int32_t>(s.columnInt(0));
        }
    }
    close();
    return makeStorageResult(code);
}

StorageResult MetadataStorage::getAiTask(const std::string& taskUuid, AiTaskRow& out, bool& found) {
    // Reset before the open, so each failure path reports not found; out is written only when a
    // row was read.
    found = false;
    StorageResult result;
    if (!beginRead(result)) return result;
    int code;
    {
        WorkspaceStatement s(db_, "SELECT `task_uuid`, `payload`, `plug_uuid` FROM `ai_task_state` WHERE `task_uuid`=?;");
        code = s.ok() ? s.bindText(1, taskUuid) : s.code();
        if (code == SQLITE_OK) {
            code = s.step();
            if (code == SQLITE_ROW) {
                out = readRow(s);
                found = true;
            }
        }
    }
    close();
    return makeStorageResult(code);
}

StorageResult MetadataStorage::getForeignAiTaskCount(const std::string& plugUuid, bool& foreign) {
    foreign = false;
    StorageResult result;
    if (!beginRead(result)) return result;
    int code;
    {
        // The product is non-zero exactly when some row has another owner: 3 rows with 1 foreign
        // give 3*1=3, 3 rows with none give 3*0=0, and an empty table gives 0*0=0.
        WorkspaceStatement s(db_,
            "SELECT (SELECT COUNT(1) FROM `ai_task_state`) * (SELECT COUNT(1) FROM `ai_task_state` WHERE `plug_uuid`!=?);");
        code = s.ok() ? s.bindText(1, plugUuid) : s.code();
        if (code == SQLITE_OK) {
            code = s.step();
            if (code == SQLITE_ROW) foreign = s.columnInt(0) != 0;
        }
    }
    close();
    return makeStorageResult(code);
}
