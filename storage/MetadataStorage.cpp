// Connection handling, schema set-up and upgrade, transactions and the workspace UUID.
#include "storage/MetadataStorage.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/kit/Files.h"
#include "platform/kit/Uuid.h"
#include "storage/Bank.h"
#include "storage/StorageText.h"
#include "storage/WorkspaceStatement.h"
#include "platform/os/ThreadCheck.h"

namespace {

// Run in this order on a fresh or repaired database.
const char* const kCreateStatements[] = {
    "CREATE TABLE IF NOT EXISTS `aax_dir_tree` ( `id` INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, `parent_id` INTEGER NOT NULL DEFAULT -1, `name` TEXT NOT NULL, `path` TEXT NOT NULL, `is_factory` INTEGER DEFAULT 0, `type` INTEGER DEFAULT 0, `preset_count` INTEGER NOT NULL DEFAULT 0, `fav_preset_count` INTEGER NOT NULL DEFAULT 0, `is_expandable` INTEGER NOT NULL DEFAULT 0, UNIQUE(`path`, `is_factory`) ON CONFLICT REPLACE );",
    "CREATE TABLE IF NOT EXISTS `aax_metadata` ( `id` INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, `type` INTEGER NOT NULL, `value` TEXT NOT NULL, `preset_count` INTEGER NOT NULL DEFAULT 0 );",
    "CREATE TABLE IF NOT EXISTS `aax_metadata_dir` ( `id` INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, `metadata_id` INTEGER NOT NULL, `dir_id` INTEGER NOT NULL, `preset_count` INTEGER NOT NULL DEFAULT 0, FOREIGN KEY(`metadata_id`) REFERENCES `aax_metadata`(`id`) ON DELETE CASCADE, FOREIGN KEY(`dir_id`) REFERENCES `aax_dir_tree`(`id`) ON DELETE CASCADE, UNIQUE(`metadata_id`, `dir_id`) ON CONFLICT REPLACE );",
    "CREATE TABLE IF NOT EXISTS `aax_preset` ( `id` INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, `name` TEXT NOT NULL, `filename` TEXT NOT NULL, `dir_id` INTEGER NOT NULL, `is_favorite` INTEGER NOT NULL DEFAULT 0, `type` INTEGER NOT NULL, `index` INTEGER NOT NULL DEFAULT 0, FOREIGN KEY(`dir_id`) REFERENCES `aax_dir_tree`(`id`) ON DELETE CASCADE );",
    "CREATE TABLE IF NOT EXISTS `aax_preset_metadata` ( `id` INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, `preset_id` INTEGER NOT NULL, `metadata_id` INTEGER NOT NULL, FOREIGN KEY(`metadata_id`) REFERENCES `aax_metadata`(`id`) ON DELETE CASCADE, FOREIGN KEY(`preset_id`) REFERENCES `aax_preset`(`id`) ON DELETE CASCADE );",
    "CREATE TABLE IF NOT EXISTS `aax_preset_history` ( `hid` INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, `preset_id` INTEGER NOT NULL, `timestamp` DATE DEFAULT (datetime('now','localtime')) );",
    "CREATE TABLE IF NOT EXISTS `reindex_state` ( `platform` TEXT NOT NULL PRIMARY KEY, `need_reindex` INTEGER NOT NULL );",
    "CREATE TABLE IF NOT EXISTS `workspace_uuid` ( `id` INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, `uuid` char(36) NOT NULL );",
    // index name                                      table                   column
    "CREATE INDEX IF NOT EXISTS `aax_dir_tree_path_idx` ON `aax_dir_tree` (`path`);",
    "CREATE INDEX IF NOT EXISTS `aax_dir_tree_is_factory_idx` ON `aax_dir_tree` (`is_factory`);",
    "CREATE INDEX IF NOT EXISTS `aax_dir_tree_parent_id_idx` ON `aax_dir_tree` (`parent_id`);",
    "CREATE INDEX IF NOT EXISTS `aax_preset_name_idx` ON `aax_preset` (`name`);",
    "CREATE INDEX IF NOT EXISTS `aax_preset_filename_idx` ON `aax_preset` (`filename`);",
    "CREATE INDEX IF NOT EXISTS `aax_preset_dir_id_idx` ON `aax_preset` (`dir_id`);",
    "CREATE INDEX IF NOT EXISTS `aax_preset_type_idx` ON `aax_preset` (`type`);",
    "CREATE INDEX IF NOT EXISTS `aax_preset_index_idx` ON `aax_preset` (`index`);",
    "CREATE INDEX IF NOT EXISTS `aax_preset_is_favorite_idx` ON `aax_preset` (`is_favorite`);",
    "CREATE INDEX IF NOT EXISTS `aax_preset_metadata_preset_id_idx` ON `aax_preset_metadata` (`preset_id`);",
    "CREATE INDEX IF NOT EXISTS `aax_preset_metadata_metadata_id_idx` ON `aax_preset_metadata` (`metadata_id`);",
    "CREATE INDEX IF NOT EXISTS `aax_metadata_value_idx` ON `aax_metadata` (`value`);",
    "CREATE INDEX IF NOT EXISTS `aax_metadata_type_idx` ON `aax_metadata` (`type`);",
    // The reindexer looks up every file's rows by these column sets; with only the single-column
    // indexes above SQLite picks one of them and scans most of the table for each file. Named apart
    // from the aax_ index set, which stays as it was.
    "CREATE INDEX IF NOT EXISTS `lookup_preset_dir_id_filename_idx` ON `aax_preset` (`dir_id`, `filename`);",
    "CREATE INDEX IF NOT EXISTS `lookup_preset_metadata_pair_idx` ON `aax_preset_metadata` (`preset_id`, `metadata_id`);",
    "CREATE INDEX IF NOT EXISTS `lookup_metadata_type_value_idx` ON `aax_metadata` (`type`, `value` COLLATE NOCASE);",
    "CREATE TABLE IF NOT EXISTS `ai_task_state` ( `task_uuid` char(36) NOT NULL PRIMARY KEY, `payload` TEXT NOT NULL NULL, `plug_uuid` char(36) NOT NULL );",
};

bool isLockCode(int code) { return code == SQLITE_BUSY || code == SQLITE_LOCKED; }

}  // namespace

bool isDamagedFileCode(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

namespace {

}  // namespace

MetadataStorage::MetadataStorage() = default;

MetadataStorage::~MetadataStorage() {
    rollback();
    close();
}

StorageResult MetadataStorage::openWithFlags(int flags, bool runPragma) {
    // Every public call opens its connection here: none may come from the audio thread (file I/O).
    ZELVO_EXPECT_NOT_AUDIO("MetadataStorage");
    if (databasePath_.empty()) return noDatabase();
    bool expected = false;
    if (!slotClaimed_.compare_exchange_strong(expected, true)) {
        // Another user (the rescan worker) holds the connection: refuse rather than share it.
        return makeStorageResult(SQLITE_BUSY);
    }
    const int code = sqlite3_open_v2(databasePath_.c_str(), &db_, flags, nullptr);
    if (code != SQLITE_OK) {
        close();
        slotClaimed_.store(false);  // also when SQLite gave no handle to close
        return makeStorageResult(code);
    }
    if (runPragma) {
        // SQLite's own crash safety stays on: the file keeps its rollback journal (or the WAL another
        // build chose) and the default synchronous level. A journal kept only in memory lets a process
        // killed during a long write, such as a reindex, leave the file malformed for good.
        open_ = true;
    }
    return makeStorageResult(code);
}

StorageResult MetadataStorage::open(bool create) {
    return openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0), true);
}

StorageResult MetadataStorage::openReadOnly() { return openWithFlags(SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, false); }

void MetadataStorage::close() {
    if (db_ != nullptr) {
        // close_v2 defers the real close past any statement still alive, so nothing leaks or dangles.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        slotClaimed_.store(false);
    }
    open_ = false;
}

bool MetadataStorage::beginRead(StorageResult& result) {
    result = openReadOnly();
    return !result.isError();
}

StorageResult MetadataStorage::probe() {
    StorageResult r = open(false);
    if (!r.isError()) close();
    return r;
}

std::string MetadataStorage::getWorkspaceUuid() const { return workspaceUuid_; }

bool MetadataStorage::isOpen() const { return open_; }

bool MetadataStorage::hasVersionChanged() const { return versionChanged_; }

StorageResult MetadataStorage::beginExclusive(bool create) {
    StorageResult r = open(create);
    if (r.isError()) return r;
    const int code = execWorkspaceSql(db_, "BEGIN EXCLUSIVE");
    if (code != SQLITE_OK) {
        close();
        return makeStorageResult(code);
    }
    return makeStorageResult(SQLITE_OK);
}

StorageResult MetadataStorage::commit() {
    if (db_ == nullptr) return makeStorageResult(SQLITE_OK);
    const int code = execWorkspaceSql(db_, "COMMIT");
    close();
    return makeStorageResult(code);
}

StorageResult MetadataStorage::rollback() {
    if (db_ == nullptr) return makeStorageResult(SQLITE_OK);
    const int code = execWorkspaceSql(db_, "ROLLBACK");
    close();
    return makeStorageResult(code);
}

StorageResult MetadataStorage::checkWritable() {
    StorageResult begun = beginExclusive(false);
    if (begun.isError()) return begun;
    // A write statement starts a write transaction even when it changes no row, and that is where a
    // read-only file (its header, its mode or its mount) is refused.
    const int code = execWorkspaceSql(db_, "UPDATE `reindex_state` SET `need_reindex`=`need_reindex` WHERE 0;");
    rollback();
    return makeStorageResult(code);
}

void MetadataStorage::markOtherPlatformsForReindex() {
    WorkspaceStatement s(db_, "UPDATE `reindex_state` SET `need_reindex`=1 WHERE `platform`!=?;");
    s.bindText(1, kPlatformName);
    s.step();
}

StorageResult MetadataStorage::initSchema() { return initSchemaWaiting(std::chrono::milliseconds(0)); }

std::string MetadataStorage::ensureWorkspaceUuid() {
    if (!workspaceUuid_.empty() || databasePath_.empty()) return workspaceUuid_;
    StorageResult schema = initSchemaWaiting(std::chrono::milliseconds(0));
    if (!schema.isError() && !workspaceUuid_.empty()) {
        if (needReindex_) reindex(false, true, std::string());
        restoreSalvagedRows();
    }
    return workspaceUuid_;
}

StorageResult MetadataStorage::initSchemaWaiting(std::chrono::milliseconds lockWait) {
    ZELVO_EXPECT_NOT_AUDIO("MetadataStorage::initSchema");
    needReindex_ = false;
    versionChanged_ = false;
    uuidKeptByLock_ = false;

    StorageResult begun = beginExclusive(true);
    // Another instance's transactions are short, except its reindex: wait a bounded time rather than
    // start without knowing the workspace.
    const auto deadline = std::chrono::steady_clock::now() + lockWait;
    while (begun.isError() && isLockCode(begun.code) && !slotClaimed_.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        begun = beginExclusive(true);
    }
    if (begun.isError()) {
        // beginExclusive closed what it opened; a refusal because this object's own connection is busy
        // (a rescan holds it) must not close that connection either. Another instance holds the file: start with the index as it is. Any other failure means the
        // file is not a usable database; say so rather than pretend success (the file is left untouched).
        if (isLockCode(begun.code)) {
            uuidKeptByLock_ = workspaceUuid_.empty();
            return makeStorageResult(SQLITE_OK);
        }
        return begun;
    }

    bool sound = false;
    {
        WorkspaceStatement check(db_, "PRAGMA integrity_check;");
        if (check.ok()) {
            while (check.step() == SQLITE_ROW) {
                if (check.columnText(0) == "ok") {
                    sound = true;
                    break;
                }
            }
        }
    }
    if (!sound) {
        // Dropping and rebuilding tables inside a damaged file may fail half-way or damage it further,
        // and the index tables hold favourites that exist nowhere else: setWorkspace moves the file
        // aside and rebuilds from what can still be read.
        rollback();
        return makeStorageResult(SQLITE_CORRUPT);
    }

    for (const char* sql : kCreateStatements) {
        const int code = execWorkspaceSql(db_, sql);
        if (code != SQLITE_OK) {
            rollback();
            return makeStorageResult(code);
        }
    }

    {
        WorkspaceStatement upgrade(db_,
            "SELECT EXISTS(SELECT * FROM sqlite_master WHERE tbl_name = 'reindex_state' AND sql LIKE '%plug_version%');");
        if (!upgrade.ok()) {
            const int code = upgrade.code();
            rollback();
            return makeStorageResult(code);
        }
        if (upgrade.step() == SQLITE_ROW && upgrade.columnInt(0) == 0) {
            upgrade.finalize();
            const int code = execWorkspaceSql(db_,
                "ALTER TABLE `reindex_state` ADD COLUMN `plug_version` char(32) NOT NULL DEFAULT '';");
            if (code != SQLITE_OK) {
                rollback();
                return makeStorageResult(code);
            }
        }
    }

    if (!needReindex_) {
        WorkspaceStatement count(db_, "SELECT COUNT(*) FROM `aax_dir_tree`;");
        if (count.step() == SQLITE_ROW && count.columnInt(0) < 2) needReindex_ = true;
    }
    if (!needReindex_) {
        WorkspaceStatement flag(db_, "SELECT COUNT(1) FROM `reindex_state` WHERE `need_reindex`=1 AND `platform`=?;");
        flag.bindText(1, kPlatformName);
        if (flag.step() == SQLITE_ROW && flag.columnInt(0) > 0) needReindex_ = true;
    }

    {
        WorkspaceStatement version(db_, "SELECT `plug_version` FROM `reindex_state` WHERE `platform`=? LIMIT 1;");
        version.bindText(1, kPlatformName);
        if (version.step() == SQLITE_ROW) {
            const std::string stored = version.columnText(0);
            versionChanged_ = stored.empty() || isVersionNewer(stored, kOldestCurrentIndexVersion);
        }
    }

    {
        WorkspaceStatement reg(db_,
            "INSERT OR IGNORE INTO `reindex_state`(`platform`, `need_reindex`, `plug_version`) VALUES (?,'0',?);");
        reg.bindText(1, kPlatformName);
        reg.bindText(2, kPluginVersion);
        reg.step();
    }

    {
        WorkspaceStatement read(db_, "SELECT `uuid` FROM `workspace_uuid` ORDER BY id ASC;");
        if (read.step() == SQLITE_ROW) {
            workspaceUuid_ = read.columnText(0);
        } else {
            read.finalize();
            workspaceUuid_ = kit::newUuid();
            WorkspaceStatement store(db_, "INSERT INTO `workspace_uuid`(`uuid`) VALUES (?);");
            store.bindText(1, workspaceUuid_);
            store.step();
        }
    }

    commit();
    return makeStorageResult(SQLITE_OK);
}

StorageResult MetadataStorage::noDatabase() const {
    StorageResult result = makeStorageResult(SQLITE_CANTOPEN);
    if (!workspaceRefusal_.empty()) result.message = getWorkspaceRefusalText();
    return result;
}

std::string MetadataStorage::getWorkspaceRefusalText() const {
    if (workspaceRefusal_.empty()) return std::string();
    return std::string(kWorkspaceNotOpened) + "\n" + workspaceRefusal_ + "\nChoose another workspace directory in PREFS.";
}

bool MetadataStorage::setWorkspace(Bank* bank, const std::string& workspaceFolder, const std::string& factoryFolder) {
    workspaceFolder_ = workspaceFolder;
    factoryFolder_ = factoryFolder;
    bank_ = bank;
    databasePath_ = workspaceFolder + "/" + kDatabaseFileName;
    salvagedFile_.clear();
    salvaged_.reset();
    // The UUID belongs to the workspace; a locked new workspace must not inherit the old one's.
    workspaceUuid_.clear();
    // A workspace that lies in the factory library (an older build's PREFS could choose it, a link or a
    // bind mount leads there) would take its index into the bundle at every start: it has no index at all.
    workspaceRefusal_ = factoryLibraryRefusal(workspaceFolder, factoryFolder);
    if (!workspaceRefusal_.empty()) {
        databasePath_.clear();
        return false;
    }

    if (!kit::ensureFolder(workspaceFolder)) return false;
    std::error_code ec;
    static_cast<void>(std::filesystem::exists(databasePath_, ec));
    if (ec) return false;
    const int fd = ::open(databasePath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);

    StorageResult schema = initSchemaWaiting(startupLockWait_);
    if (isDamagedFileCode(schema.code)) {
        if (!salvageDamagedFile()) return false;
        schema = initSchemaWaiting(startupLockWait_);
    }
    if (schema.isError()) return false;
    if (needReindex_) reindex(false, true, std::string());
    restoreSalvagedRows();
    return true;
}
