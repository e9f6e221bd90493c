#pragma once
// The workspace database "workspace.db": the index of the preset library (folders, presets, authors and
// tags), the preset load history, the workspace UUID, and the lock between plug-in instances that share a
// workspace folder.
//
// Threads: one MetadataStorage has one connection, opened without SQLite's own mutex. It is used by one
// thread at a time: the host's main thread or the GUI thread, or the rescan worker from the exclusive
// transaction the GUI thread began for it until its commit or rollback. The connection slot is claimed
// atomically, so an operation that meets the slot taken (a rescan running on the worker) is refused with
// the "locked" result instead of touching the worker's connection. The abort flag is the only member
// written by one thread while another reads it.
//
// Every operation opens the database itself and closes it before returning, except those that run inside
// a caller's exclusive transaction (addFolder, renameFolder). No busy time-out is set: another instance's
// exclusive transaction makes an operation fail at once with code 5 and the text "Workspace is locked by
// another Zelvo. Please try later."
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/PresetListItem.h"
#include "core/PresetRecord.h"
#include "storage/FolderItem.h"
#include "storage/HistoryItem.h"
#include "storage/MetadataFolderItem.h"
#include "storage/MetadataItem.h"
#include "storage/AiTaskRow.h"
#include "storage/StorageResult.h"

struct sqlite3;
class Bank;
class NewFileIndexer;
class Preset;

class MetadataStorage {
public:
    // The visitor of a library walk.
    class FileItemOp {
    public:
        virtual ~FileItemOp() = default;
        // One entry: path relative to the library root ('/' or '\' separators), directory flag.
        virtual int process(const std::string& relativePath, bool isDirectory) = 0;
        virtual void finished() = 0;
        virtual void aborted() = 0;
        virtual void failed() = 0;
        // A folder (path relative to the library root, "" for the root) that could not be listed: its
        // entries were not visited, and what it holds is unknown rather than gone.
        virtual void unreadable(const std::string& relativePath) {}
        // True when the walk should end now (the visitor can no longer do its work).
        virtual bool stopRequested() const { return false; }
    };

    static constexpr const char* kDatabaseFileName = "workspace.db";
    static constexpr const char* kPlatformName = "aax";
    static constexpr const char* kPluginVersion = "1.5.21";
    static constexpr const char* kOldestCurrentIndexVersion = "1.5.11";

    MetadataStorage();
    virtual ~MetadataStorage();
    MetadataStorage(const MetadataStorage&) = delete;
    MetadataStorage& operator=(const MetadataStorage&) = delete;

    // ---- connection and schema ------------------------------------------------------------------------
    // [main thread] Creates or upgrades the schema, decides the need-reindex and version-changed flags and
    // reads or creates the workspace UUID. Another instance holding the database: nothing happens, success.
    // A damaged file (not a database, or its integrity check fails): code 11 or 26, nothing changed.
    virtual StorageResult initSchema();
    // [connection's thread] Read-only connection (no create).
    virtual StorageResult openReadOnly();
    // [connection's thread] Read-write connection, creating the file with create set; journal in memory.
    virtual StorageResult open(bool create);
    // [connection's thread] Closes the current connection (an open transaction is discarded).
    virtual void close();
    // [connection's thread] Walks root (or root/subPath) for op; false only when the walk itself failed.
    virtual bool walkWorkspace(const std::string& root, FileItemOp& op, bool recurse, const std::string& subPath);
    // [connection's thread, inside a transaction] Tells the other builds sharing the file to reindex.
    virtual void markOtherPlatformsForReindex();
    // [connection's thread, inside a transaction] Recomputes every folder's is_expandable; the first
    // failed statement's SQLite code, 0 when both went through.
    virtual int updateExpandableFlags();
    // [main or GUI thread] Opens without create and closes; the open's result.
    virtual StorageResult probe();
    // [main or GUI thread] The UUID as last read; empty while unknown.
    virtual std::string getWorkspaceUuid() const;
    // [main thread] The UUID; while it is unknown because the set-up met the file locked by another
    // instance, the set-up is tried again (without waiting) and, when it gets through, the reindex it
    // asks for runs. Empty while the file stays locked.
    virtual std::string ensureWorkspaceUuid();
    // [main thread] Whether the UUID is unknown because the last set-up met another instance's lock.
    bool workspaceUuidKeptByLock() const { return uuidKeptByLock_; }
    // [main thread] How long setWorkspace waits for another instance's lock before it gives up for now
    // (default 5 s); the wait ends as soon as the lock is free.
    void setStartupLockWait(std::chrono::milliseconds wait) { startupLockWait_ = wait; }
    // [connection's thread]
    virtual bool isOpen() const;
    // [main thread] Points the database at workspaceFolder/workspace.db, creating the folder and file,
    // sets the schema up and reindexes when needed. A file that is no readable database or fails its
    // integrity check is replaced by a new one holding the workspace UUID, AI tasks, favourites and load
    // history read from it where SQLite still can, and the reindexed library; the damaged file is kept as
    // "workspace.db.corrupt-<local time>" (never erased). The new file is completed under another name
    // before the swap, so when it cannot be made (a full disk) the damaged file stays in place for the next
    // start to salvage. False when the file cannot be made or replaced.
    // A workspace folder in the factory library (by its path, a link or a bind mount to it) is not opened:
    // nothing is made or written there, the folder is kept as the workspace for getWorkspaceFolder, and every
    // operation fails with code 14 and getWorkspaceRefusalText.
    virtual bool setWorkspace(Bank* bank, const std::string& workspaceFolder, const std::string& factoryFolder);
    // [main or GUI thread] Why the last setWorkspace did not open its folder as a workspace (one line ending
    // in '.'), empty when it did or failed for another cause.
    const std::string& getWorkspaceRefusal() const { return workspaceRefusal_; }
    // [main or GUI thread] The same as the user reads it in the storage-error box; empty with no refusal.
    std::string getWorkspaceRefusalText() const;
    static constexpr const char* kWorkspaceNotOpened = "Failed to open the workspace directory";

    // ---- reindexing -----------------------------------------------------------------------------------
    // [main thread, or the rescan worker inside the transaction its GUI thread began] Rebuilds the index
    // from the files. With ownTransaction off the caller holds the exclusive transaction.
    // Rows below a folder that could not be read (a missing factory folder, a sub-folder without
    // permission) and of files that exist but could not be read are kept; getUnreadableFolders reports
    // those folders.
    virtual StorageResult reindex(bool force, bool ownTransaction, const std::string& subPath);
    // [the rescan worker, inside the transaction its GUI thread began] Indexes the named entries of the
    // workspace folder (paths relative to it, '/'-separated, each with whether it is a folder; their
    // folders are added as needed), then recounts; nothing else of the index changes. The first failed
    // step's result (the caller then rolls back); an abort between two entries ends it with success, as
    // a cancelled rebuild does.
    virtual StorageResult indexEntries(const std::vector<std::pair<std::string, bool>>& entries);
    // [the reindex's thread, after it] Absolute paths of the folders the last reindex could not read.
    const std::vector<std::string>& getUnreadableFolders() const { return unreadableFolders_; }
    // [any thread] Asks a running reindex to stop between two entries.
    virtual void requestAbort();
    // [main or GUI thread] The index was made by a version older than "1.5.11" and wants a rescan.
    virtual bool hasVersionChanged() const;
    // [any thread]
    virtual bool isAbortRequested() const;

    // ---- folder tree ----------------------------------------------------------------------------------
    // [GUI thread] Appends the children of parentId (-1: the root row) of one tree; 101 after the last.
    virtual StorageResult getChildFolders(std::vector<FolderItem>& out, bool factory, int32_t parentId);
    // [GUI thread] 100 when found, 101 when not (out.id is then -1).
    virtual StorageResult getFolderById(int32_t folderId, FolderItem& out);
    // [GUI thread] The folder holding the preset; 100 when found, 101 when not (out.id is then -1).
    virtual StorageResult getFolderOfPreset(int32_t presetId, FolderItem& out);

    // ---- presets --------------------------------------------------------------------------------------
    // [GUI thread] Details of each id that exists, in id order; the last id's step code, or the first
    // failed id's code when one failed (the ids after it are still read).
    virtual StorageResult getPresetsByIds(const std::vector<int32_t>& ids, std::vector<PresetRecord>& out,
                                          bool favoritesOnly);
    // [GUI thread] Appends the presets of a folder (and below), then sorts the whole list stably. The
    // reading ends at the first failure (the folder tree's or one folder's), which is the result.
    virtual StorageResult getPresetsOfFolder(std::vector<PresetListItem>& out, int32_t folderId, bool favoritesOnly,
                                             bool withSubfolders, const std::string& nameFilter);
    // [GUI thread] Appends the presets whose name contains the text (taken literally, ASCII case ignored).
    virtual StorageResult searchPresets(std::vector<PresetListItem>& out, const std::string& text);
    // [GUI thread] Appends the presets of a folder (and below) linked to one author or tag; fails as
    // getPresetsOfFolder does.
    virtual StorageResult getPresetsOfFolderWithMetadata(std::vector<PresetListItem>& out, int32_t folderId,
                                                         int32_t metadataId, bool favoritesOnly, bool withSubfolders);
    // [GUI thread] 100 when found, 101 when not (out.id is then -1).
    virtual StorageResult getPresetById(int32_t presetId, PresetRecord& out);
    // [GUI thread] The id of the preset at an exact location; 100 when found, 101 when not (id -1).
    virtual StorageResult getPresetIdByLocation(const PresetRecord& location, int32_t& id);
    // [GUI thread] The favourite mark the index holds for the preset file at an absolute path in the
    // workspace folder (a file of its own, not a bank entry): 100 with listed set, 101 with listed false
    // when no row names that file.
    virtual StorageResult getFavoriteOfFile(const std::string& path, bool& listed, bool& favorite);
    // [GUI thread] Whether a workspace folder under parentId has the name, ASCII case ignored; 100.
    virtual StorageResult folderNameExists(int32_t parentId, const std::string& name, bool& exists);
    // [GUI thread] Whether the folder holds a preset of that name, ASCII case ignored; 100.
    virtual StorageResult presetNameExists(int32_t folderId, const std::string& name, bool& exists);
    // [GUI thread, outside a transaction] "New Folder", "New Folder (2)", ... the first free name; when
    // every name up to "New Folder (9999)" is taken, code 19 with the name left empty.
    virtual StorageResult makeUniqueFolderName(int32_t parentId, std::string& name);

    // ---- transactions ---------------------------------------------------------------------------------
    // [GUI or main thread] Opens read-write and takes the exclusive lock; 0 when the transaction is open,
    // else the failure with the connection closed (5: another connection holds the file).
    virtual StorageResult beginExclusive(bool create);
    // [the transaction's thread] COMMIT, then close (also when the COMMIT failed); 0 without a connection.
    virtual StorageResult commit();
    // [the transaction's thread] ROLLBACK, then close; 0 without a connection.
    virtual StorageResult rollback();
    // [GUI or main thread, outside a transaction] Whether the index would take a write now, asked before
    // an edit that changes files first: a write begun and rolled back, nothing changed. 0 when it would,
    // else the refusal (5: another connection holds the file; 8: the file or its mount is read-only).
    virtual StorageResult checkWritable();

    // ---- folder edits ---------------------------------------------------------------------------------
    // [GUI thread, inside the caller's transaction] Adds a plain workspace folder; 0. A path the workspace
    // tree already holds fails with code 19 and "Folder '<name>' is already exists", leaving that row as
    // it is. On failure the transaction is rolled back.
    virtual StorageResult addFolder(int32_t parentId, const std::string& path, const std::string& name);
    // [GUI thread, inside the caller's transaction] Renames a folder and rewrites the paths below it;
    // 100 when it existed, 101 when not. A new path that another folder of its library holds fails with
    // code 19 and "Folder '<name>' is already exists". On failure the transaction is rolled back.
    virtual StorageResult renameFolder(int32_t folderId, const std::string& newPath, const std::string& newName);
    // [GUI thread] Removes a folder row and its whole subtree in its own transaction; 0 for id -1.
    virtual StorageResult deleteFolder(int32_t folderId);

    // ---- metadata lists -------------------------------------------------------------------------------
    // [GUI thread] Every value of a kind (0 tags, 1 authors) with its count; 101.
    virtual StorageResult getMetadataOfType(int32_t kind, std::vector<MetadataItem>& out);
    // [GUI thread] Appends the folders under parentId (-1: the top-level folders) holding presets of the value.
    virtual StorageResult getFoldersWithMetadata(std::vector<MetadataFolderItem>& out, int32_t metadataId,
                                                 int32_t parentId, bool factoryOnly);

    // ---- load history ---------------------------------------------------------------------------------
    // [GUI thread] Appends an entry; -1 adds nothing.
    virtual StorageResult addHistory(int32_t presetId);
    // [GUI thread] Empties the history.
    virtual StorageResult clearHistory();
    // [GUI thread] Whether an entry the lock refused was said to the user and the history has taken none
    // since, so that a lock lasting many loads is said once (recordPresetLoad keeps it).
    bool historyRefusalSaid() const { return historyRefusalSaid_; }
    void setHistoryRefusalSaid(bool said) { historyRefusalSaid_ = said; }
    // [GUI thread] Every entry whose preset still exists, newest first; 101 when all were read.
    virtual StorageResult getHistory(std::vector<HistoryItem>& out);

    // ---- preset edits (the browser changed preset files; the database follows) ------------------------
    // [GUI thread, inside the caller's transaction] Adds the row of a newly saved preset file; 101 with
    // newId the row's id. On failure the transaction is rolled back and newId stays -1.
    virtual StorageResult addPreset(int32_t folderId, const std::string& name, const std::string& fileName, bool favorite,
                                    int32_t& newId);
    // [GUI thread] Sets or clears the favourite mark of each preset and recounts the folders' preset and
    // favourite counts, in one transaction of its own; the commit's code.
    virtual StorageResult setFavorite(const std::vector<int32_t>& presetIds, bool favorite);
    // [GUI thread] Deletes the preset rows (the files are gone already) in its own transaction; the
    // commit's code. Links and history rows stay until the next reindex.
    virtual StorageResult deletePreset(const std::vector<int32_t>& presetIds);
    // [GUI thread] Renames a preset; a preset file's or legacy preset's file name follows, a bank entry
    // keeps its bank's file name. 101.
    virtual StorageResult renamePreset(int32_t presetId, const std::string& newName);
    // [GUI thread] Replaces the preset's author and tag links by those of the edited preset and recounts,
    // in its own transaction; 101. Any failure, the reading of the current links too, rolls the whole
    // update back and gives its code.
    virtual StorageResult updatePresetMetadata(const Preset& preset);

    // ---- single-file indexer --------------------------------------------------------------------------
    // [GUI thread] An indexer on a connection of its own (holding one reference); the caller forgets it.
    virtual NewFileIndexer* createNewFileIndexer(const std::string& baseFolder, bool factory);
    // [GUI thread] A read-write connection (no create) that belongs to the caller, not to this object's
    // connection slot; the caller closes it with sqlite3_close_v2. Null, with the failure, when it
    // cannot be opened.
    virtual StorageResult openOwnConnection(sqlite3*& connection);

    // ---- AI tasks -------------------------------------------------------------------------------------
    // [GUI thread] Records a submitted job; a task uuid already present fails with the constraint code.
    virtual StorageResult addAiTask(const AiTaskRow& row);
    // [GUI thread] Every row, in the database's order; 101 when all were read.
    virtual StorageResult getAiTasks(std::vector<AiTaskRow>& out);
    // [GUI thread] The number of rows; 100.
    virtual StorageResult getAiTaskCount(int32_t& count);
    // [GUI thread] The row of a task; 100 and found, or 101 and not found.
    virtual StorageResult getAiTask(const std::string& taskUuid, AiTaskRow& out, bool& found);
    // [GUI thread] Removes a task's row; a missing row is no failure.
    virtual StorageResult deleteAiTask(const std::string& taskUuid);
    // [GUI thread] Makes every row belong to the instance.
    virtual StorageResult claimAiTasks(const std::string& plugUuid);
    // [GUI thread] foreign = some row belongs to another instance than plugUuid.
    virtual StorageResult getForeignAiTaskCount(const std::string& plugUuid, bool& foreign);

    // Read access for code of the storage layer and for tests.
    const std::string& getDatabasePath() const { return databasePath_; }
    // [main thread] Where setWorkspace moved the last damaged file; empty when it moved none.
    const std::string& getSalvagedFilePath() const { return salvagedFile_; }
    const std::string& getWorkspaceFolder() const { return workspaceFolder_; }
    const std::string& getFactoryFolder() const { return factoryFolder_; }
    bool needsReindex() const { return needReindex_; }
    Bank* getBank() const { return bank_; }

protected:
    sqlite3* connection() const { return db_; }

private:
    // What a damaged file still told about the user's own data, put back after the rebuild.
    struct SalvagedRows;
    // Reads what it can from the damaged file and builds a whole new one beside it (UUID, AI tasks, the
    // other builds' reindex rows, the index, favourites and history); only then is the damaged file moved
    // aside and the new one put in its place. False, with the damaged file in place and nothing else
    // left behind, when the new one could not be completed.
    bool salvageDamagedFile();
    // After the reindex of a salvaged workspace: favourites and history, matched by location; false (the
    // rows kept for another try) when they could not be written.
    bool restoreSalvagedRows();
    StorageResult openWithFlags(int flags, bool runPragma);
    // The failure of an operation with no database path: the workspace's refusal when there is one.
    StorageResult noDatabase() const;
    StorageResult initSchemaWaiting(std::chrono::milliseconds lockWait);
    // Opens read-only for a read; false (result filled) when that failed.
    bool beginRead(StorageResult& result);
    // One statement with text parameters on a short connection of its own (AI task table).
    StorageResult runAiTaskWrite(const char* sql, const std::vector<std::string>& params);
    // The folder, and with withSubfolders every folder below it; SQLITE_DONE, or the failure that kept
    // the tree from being read.
    int collectFolderList(int32_t folderId, bool withSubfolders, std::vector<int32_t>& folders);

    sqlite3* db_ = nullptr;
    std::string workspaceFolder_;
    std::string factoryFolder_;
    bool open_ = false;
    std::string workspaceUuid_;
    bool uuidKeptByLock_ = false;
    std::atomic<bool> abort_{false};
    std::string databasePath_;
    std::string workspaceRefusal_;
    bool needReindex_ = false;
    bool versionChanged_ = false;
    Bank* bank_ = nullptr;
    // Set while some thread holds the connection slot; see the note at the top.
    std::atomic<bool> slotClaimed_{false};
    std::vector<std::string> unreadableFolders_;
    std::string salvagedFile_;
    std::chrono::milliseconds startupLockWait_{5000};
    std::shared_ptr<SalvagedRows> salvaged_;
    bool historyRefusalSaid_ = false;
};

// [any thread] SQLite codes that mean the file itself is damaged (corrupt, or not a database).
bool isDamagedFileCode(int code);
