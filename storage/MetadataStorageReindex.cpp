// The library walk and the full or partial reindex.
#include <sqlite3.h>

#include "platform/kit/FolderTree.h"
#include "platform/os/Trash.h"
#include "storage/MetadataStorage.h"
#include "storage/ReindexerFileListItemOp.h"
#include "storage/StorageText.h"
#include "storage/WorkspaceStatement.h"

namespace {

// Whether relative lies in (or is) the folder inside (both '/'-separated, from the same folder).
bool isIn(const std::string& relative, const std::string& inside) {
    return !inside.empty() && relative.compare(0, inside.size(), inside) == 0 &&
           (relative.size() == inside.size() || relative[inside.size()] == '/');
}

}  // namespace

void MetadataStorage::requestAbort() { abort_.store(true); }

bool MetadataStorage::isAbortRequested() const { return abort_.load(); }

bool MetadataStorage::walkWorkspace(const std::string& root, FileItemOp& op, bool recurse, const std::string& subPath) {
    const std::string base = subPath.empty() ? root : root + "/" + subPath + "/";
    op.process(std::string(), true);
    const auto withSubPath = [&](const std::string& relative) {
        if (subPath.empty()) return relative;
        return relative.empty() ? subPath : subPath + "/" + relative;
    };
    // A disk mounted in the library (the workspace itself too, where it is the top of its disk) holds that
    // disk's trash at its top: neither it nor anything in it is the library's. Its relative path while the
    // walk is in it.
    std::string diskTrash;
    kit::walkFolder(
        base,
        [&](const kit::FolderEntry& entry) {
            if (abort_.load() || op.stopRequested()) return false;
            if (isIn(entry.relativePath, diskTrash)) return true;
            if (entry.isFolder && os::isDiskTrash(base + "/" + entry.relativePath)) {
                diskTrash = entry.relativePath;
                return true;
            }
            const bool nested = entry.relativePath.find('/') != std::string::npos;
            // Without recursion only the base folder's own files count.
            if (recurse || (!entry.isFolder && !nested)) op.process(withSubPath(entry.relativePath), entry.isFolder);
            return !abort_.load() && !op.stopRequested();
        },
        [&](const std::string& relative) {
            if (!isIn(relative, diskTrash)) op.unreadable(withSubPath(relative));
        });
    // The kit's walker skips folders it cannot list and never fails half-way, so the walk always ends
    // as finished or aborted.
    if (abort_.load()) op.aborted();
    else op.finished();
    return true;
}

StorageResult MetadataStorage::indexEntries(const std::vector<std::pair<std::string, bool>>& entries) {
    abort_.store(false);
    ReindexerFileListItemOp workspace(db_, bank_, workspaceFolder_, false, nullptr);
    for (const auto& [relativePath, isFolder] : entries) {
        if (abort_.load() || workspace.stopRequested()) break;
        workspace.process(relativePath, isFolder);
    }
    const auto failed = [this](int code) {
        // SQLite may have rolled the transaction back by itself: nothing more may run on the connection.
        if (code == SQLITE_OK && db_ != nullptr && sqlite3_get_autocommit(db_) != 0) code = SQLITE_ABORT;
        return code;
    };
    if (const int code = failed(workspace.failure()); code != SQLITE_OK) return makeStorageResult(code);
    if (abort_.load()) return makeStorageResult(SQLITE_OK);
    markOtherPlatformsForReindex();
    workspace.recount(true);
    if (const int code = failed(workspace.failure()); code != SQLITE_OK) return makeStorageResult(code);
    if (const int code = failed(updateExpandableFlags()); code != SQLITE_OK) return makeStorageResult(code);
    return makeStorageResult(SQLITE_OK);
}

StorageResult MetadataStorage::reindex(bool force, bool ownTransaction, const std::string& subPath) {
    if (!needReindex_ && !force) return makeStorageResult(SQLITE_OK);
    if (ownTransaction) {
        StorageResult begun = beginExclusive(false);
        if (begun.isError()) return begun;
    }

    WorkspaceRowIds seenRows;
    WorkspaceRowIds existingRows;
    abort_.store(false);
    unreadableFolders_.clear();

    // A write that fails (a full disk) ends the rebuild with its code and nothing of it is kept: an index
    // that silently misses files is worse than the old one. SQLite may already have rolled the whole
    // transaction back by itself; later statements would then each commit on their own, so none runs.
    const auto failed = [this](int code) {
        if (code == SQLITE_OK && db_ != nullptr && sqlite3_get_autocommit(db_) != 0) code = SQLITE_ABORT;
        return code;
    };
    const auto fail = [&](int code) {
        if (ownTransaction) rollback();
        return makeStorageResult(code);
    };

    ReindexerFileListItemOp workspace(db_, bank_, workspaceFolder_, false, &seenRows);
    if (subPath.empty()) workspace.loadExistingRows(existingRows);
    walkWorkspace(workspaceFolder_, workspace, true, subPath);
    if (const int code = failed(workspace.failure()); code != SQLITE_OK) return fail(code);

    if (!subPath.empty()) {
        markOtherPlatformsForReindex();
        if (const int code = failed(updateExpandableFlags()); code != SQLITE_OK) return fail(code);
        if (ownTransaction) return commit();
        return makeStorageResult(SQLITE_OK);
    }

    ReindexerFileListItemOp factory(db_, bank_, factoryFolder_, true, &seenRows);
    walkWorkspace(factoryFolder_, factory, true, std::string());
    if (const int code = failed(factory.failure()); code != SQLITE_OK) return fail(code);

    const auto report = [this](const std::string& root, const std::vector<std::string>& folders) {
        for (const std::string& folder : folders)
            unreadableFolders_.push_back(normalizeSlashes(folder.empty() ? root : root + "/" + folder));
    };
    report(workspaceFolder_, workspace.getUnreadableFolders());
    report(factoryFolder_, factory.getUnreadableFolders());

    if (!abort_.load()) {
        // Only rows of files that are really gone go: what an unreadable folder holds is unknown.
        workspace.keepRowsOfUnreadableFolders();
        factory.keepRowsOfUnreadableFolders();
        // The factory's kept rows are in the same set: a read of them that failed leaves nothing to delete by.
        if (const int code = failed(factory.failure()); code != SQLITE_OK) return fail(code);
        workspace.deleteStaleRows(existingRows);
        if (const int code = failed(workspace.failure()); code != SQLITE_OK) return fail(code);
        workspace.recount(true);
        if (const int code = failed(workspace.failure()); code != SQLITE_OK) return fail(code);
        if (const int code = failed(updateExpandableFlags()); code != SQLITE_OK) return fail(code);
        {
            WorkspaceStatement s(db_, "DELETE FROM `aax_preset_history` WHERE `preset_id` NOT IN (SELECT `id` FROM `aax_preset`);");
            int code = s.code();
            if (s.ok()) {
                code = s.step();
                if (code == SQLITE_DONE || code == SQLITE_ROW) code = SQLITE_OK;
            }
            if (code != SQLITE_OK) {
                s.finalize();
                return fail(code);
            }
        }
        // Fresh statistics after a bulk change keep the planner on the composite indexes; a failure
        // here only costs speed.
        execWorkspaceSql(db_, "ANALYZE;");
        {
            WorkspaceStatement s(db_, "UPDATE `reindex_state` SET `need_reindex`=0, `plug_version`=? WHERE `platform`=?;");
            s.bindText(1, kPluginVersion);
            s.bindText(2, kPlatformName);
            const int code = s.step();
            if (code != SQLITE_DONE && code != SQLITE_ROW) {
                s.finalize();
                return fail(code);
            }
        }
        if (const int code = failed(SQLITE_OK); code != SQLITE_OK) return fail(code);
    }

    if (ownTransaction) {
        if (abort_.load()) {
            rollback();
        } else {
            StorageResult committed = commit();
            if (committed.isError()) return committed;
        }
    }
    if (!abort_.load()) {
        versionChanged_ = false;
        needReindex_ = false;
    }
    return makeStorageResult(SQLITE_OK);
}
