// A workspace file that SQLite cannot use at start-up is moved aside, never erased, and a new one is
// built: the library itself is reindexed from the files, and what only the database knew (the
// workspace UUID, favourites, load history, AI tasks) is read from the damaged copy where SQLite
// still can. Favourites and history refer to presets by row id, which a rebuild changes, so they are
// carried over by location (folder, library, file name, name, kind, bank index).
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kit/Files.h"
#include "storage/MetadataStorage.h"
#include "storage/ReindexerFileListItemOp.h"
#include "storage/WorkspaceStatement.h"

namespace {

struct SalvagedLocation {
    std::string folderPath;
    int64_t factory = 0;
    std::string fileName;
    std::string name;
    int64_t type = 0;
    int64_t index = 0;
};

// Reads rows of one query from the damaged copy until the end or the first error: every row read
// before the damage counts.
template <typename Row>
void readWhatIsReadable(sqlite3* db, const char* sql, Row&& row) {
    WorkspaceStatement s(db, sql);
    while (s.ok() && s.step() == SQLITE_ROW) row(s);
}

SalvagedLocation locationAt(const WorkspaceStatement& s, int first) {
    return {s.columnText(first), s.columnInt(first + 1), s.columnText(first + 2),
            s.columnText(first + 3), s.columnInt(first + 4), s.columnInt(first + 5)};
}

std::string localTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Moves the file and whatever SQLite keeps beside it (a hot journal belongs to its file).
bool moveDatabaseFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) return false;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        std::error_code ignored;
        if (std::filesystem::exists(from + suffix, ignored)) std::filesystem::rename(from + suffix, to + suffix, ignored);
    }
    return true;
}

}  // namespace

struct MetadataStorage::SalvagedRows {
    std::vector<std::pair<SalvagedLocation, int64_t>> favourites;  // every preset's mark, set or cleared
    std::vector<std::pair<std::string, SalvagedLocation>> history;  // timestamp, preset
};

bool MetadataStorage::salvageDamagedFile() {
    close();
    const std::string damagedPath = databasePath_;
    struct stat damagedFile{};
    if (::stat(damagedPath.c_str(), &damagedFile) != 0) return false;

    std::string uuid;
    std::vector<std::vector<std::string>> aiTasks;
    std::vector<std::string> otherPlatforms;
    auto rows = std::make_shared<SalvagedRows>();
    sqlite3* damaged = nullptr;
    // Read-write, so that SQLite can roll back a journal left beside the file before reading it.
    if (sqlite3_open_v2(damagedPath.c_str(), &damaged, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
        readWhatIsReadable(damaged, "SELECT `uuid` FROM `workspace_uuid` ORDER BY id ASC LIMIT 1;",
                           [&](WorkspaceStatement& s) { uuid = s.columnText(0); });
        readWhatIsReadable(damaged, "SELECT `task_uuid`, `payload`, `plug_uuid` FROM `ai_task_state`;", [&](WorkspaceStatement& s) {
            aiTasks.push_back({s.columnText(0), s.columnText(1), s.columnText(2)});
        });
        readWhatIsReadable(damaged, "SELECT `platform` FROM `reindex_state`;", [&](WorkspaceStatement& s) {
            if (s.columnText(0) != kPlatformName) otherPlatforms.push_back(s.columnText(0));
        });
        readWhatIsReadable(damaged,
            "SELECT d.`path`, d.`is_factory`, p.`filename`, p.`name`, p.`type`, p.`index`, p.`is_favorite` FROM `aax_preset` p "
            "JOIN `aax_dir_tree` d ON d.`id`=p.`dir_id`;",
            [&](WorkspaceStatement& s) { rows->favourites.emplace_back(locationAt(s, 0), s.columnInt(6) != 0 ? 1 : 0); });
        readWhatIsReadable(damaged,
            "SELECT h.`timestamp`, d.`path`, d.`is_factory`, p.`filename`, p.`name`, p.`type`, p.`index` FROM `aax_preset_history` h "
            "JOIN `aax_preset` p ON p.`id`=h.`preset_id` JOIN `aax_dir_tree` d ON d.`id`=p.`dir_id` ORDER BY h.`hid`;",
            [&](WorkspaceStatement& s) { rows->history.emplace_back(s.columnText(0), locationAt(s, 1)); });
    }
    sqlite3_close_v2(damaged);

    // The replacement is built whole under a name of its own while the damaged file stays where it is:
    // a failure on the way (a full disk) leaves the workspace exactly as it was, and the next start
    // salvages from the same file again. Only a complete replacement takes its place.
    std::string rebuild = damagedPath + ".rebuild-XXXXXX";
    const int fd = ::mkstemp(rebuild.data());
    if (fd < 0) return false;
    ::fchmod(fd, static_cast<mode_t>(kit::newFileMode()));
    ::close(fd);
    const auto discard = [&] {
        close();
        salvaged_.reset();
        databasePath_ = damagedPath;
        std::error_code ignored;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(rebuild + suffix, ignored);
        return false;
    };
    databasePath_ = rebuild;

    // What must be there before the schema: the UUID (so that saved sessions still match this
    // workspace), the AI jobs and the other builds' rows, which are told to rebuild their own index.
    if (beginExclusive(true).isError()) return discard();
    bool written = true;
    const auto run = [&](const char* sql) { written = written && execWorkspaceSql(db_, sql) == SQLITE_OK; };
    const auto stepped = [&](WorkspaceStatement& s) {
        const int code = s.step();
        written = written && (code == SQLITE_DONE || code == SQLITE_ROW);
        s.reset();
    };
    run("CREATE TABLE IF NOT EXISTS `workspace_uuid` ( `id` INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, `uuid` char(36) NOT NULL );");
    run("CREATE TABLE IF NOT EXISTS `ai_task_state` ( `task_uuid` char(36) NOT NULL PRIMARY KEY, `payload` TEXT NOT NULL NULL, `plug_uuid` char(36) NOT NULL );");
    run("CREATE TABLE IF NOT EXISTS `reindex_state` ( `platform` TEXT NOT NULL PRIMARY KEY, `need_reindex` INTEGER NOT NULL, `plug_version` char(32) NOT NULL DEFAULT '' );");
    if (written && uuid.size() == 36) {
        WorkspaceStatement s(db_, "INSERT INTO `workspace_uuid`(`uuid`) VALUES (?);");
        s.bindText(1, uuid);
        stepped(s);
    }
    if (written) {
        WorkspaceStatement s(db_, "INSERT OR IGNORE INTO `ai_task_state`(`task_uuid`, `payload`, `plug_uuid`) VALUES (?,?,?);");
        for (const auto& task : aiTasks) {
            for (int i = 0; i < 3; ++i) s.bindText(i + 1, task[size_t(i)]);
            stepped(s);
        }
    }
    if (written) {
        WorkspaceStatement s(db_, "INSERT OR IGNORE INTO `reindex_state`(`platform`, `need_reindex`, `plug_version`) VALUES (?,1,'');");
        for (const std::string& platform : otherPlatforms) {
            s.bindText(1, platform);
            stepped(s);
        }
    }
    if (!written) return discard();
    if (commit().isError()) return discard();

    // The schema, the index of the library and the user's marks, all in the new file before it is used.
    if (initSchemaWaiting(std::chrono::milliseconds(0)).isError()) return discard();
    if (reindex(true, true, std::string()).isError()) return discard();
    salvaged_ = rows;
    if (!restoreSalvagedRows()) return discard();

    // Another instance that met the same damaged file may have replaced it meanwhile: its file is as
    // good as this one and may already be in use, so it stays.
    struct stat current{};
    if (::stat(damagedPath.c_str(), &current) != 0 || current.st_ino != damagedFile.st_ino || current.st_dev != damagedFile.st_dev)
        return discard(), true;

    std::string aside = damagedPath + ".corrupt-" + localTimeText();
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(aside, ec); ++n) aside = damagedPath + ".corrupt-" + localTimeText() + "-" + std::to_string(n);
    if (!moveDatabaseFile(damagedPath, aside)) return discard();
    if (::rename(rebuild.c_str(), damagedPath.c_str()) != 0) {
        // Put the damaged file back rather than leave the workspace without one.
        moveDatabaseFile(aside, damagedPath);
        return discard();
    }
    databasePath_ = damagedPath;
    salvagedFile_ = aside;
    return true;
}

bool MetadataStorage::restoreSalvagedRows() {
    if (!salvaged_) return true;
    if (salvaged_->favourites.empty() && salvaged_->history.empty()) {
        salvaged_.reset();
        return true;
    }
    // Kept for a later try (ensureWorkspaceUuid) while another instance holds the file.
    if (beginExclusive(false).isError()) return false;
    bool written = true;
    const std::shared_ptr<SalvagedRows> rows = std::move(salvaged_);
    {
        WorkspaceStatement find(db_,
            "SELECT p.`id` FROM `aax_preset` p JOIN `aax_dir_tree` d ON d.`id`=p.`dir_id` WHERE d.`path`=? AND d.`is_factory`=? "
            "AND p.`filename`=? AND p.`name`=? AND p.`type`=? AND p.`index`=? LIMIT 1;");
        const auto idAt = [&](const SalvagedLocation& at) {
            find.reset();
            find.bindText(1, at.folderPath);
            find.bindInt(2, at.factory);
            find.bindText(3, at.fileName);
            find.bindText(4, at.name);
            find.bindInt(5, at.type);
            find.bindInt(6, at.index);
            return find.step() == SQLITE_ROW ? find.columnInt(0) : int64_t(-1);
        };
        // The files know only some marks; the user's later choices, also the cleared ones, come back.
        WorkspaceStatement favourite(db_, "UPDATE `aax_preset` SET `is_favorite`=? WHERE `id`=?;");
        for (const auto& [at, mark] : rows->favourites) {
            if (const int64_t id = idAt(at); id >= 0) {
                favourite.bindInt(1, mark);
                favourite.bindInt(2, id);
                const int code = favourite.step();
                written = written && (code == SQLITE_DONE || code == SQLITE_ROW);
                favourite.reset();
            }
        }
        WorkspaceStatement history(db_, "INSERT INTO `aax_preset_history`(`preset_id`, `timestamp`) VALUES (?,?);");
        for (const auto& [timestamp, at] : rows->history) {
            if (const int64_t id = idAt(at); id >= 0) {
                history.bindInt(1, id);
                history.bindText(2, timestamp);
                const int code = history.step();
                written = written && (code == SQLITE_DONE || code == SQLITE_ROW);
                history.reset();
            }
        }
    }
    // The favourite counts of the folders follow the restored marks.
    written = written && ReindexerFileListItemOp(db_, bank_, workspaceFolder_, false, nullptr).recount(false);
    if (!written) {
        rollback();
        salvaged_ = rows;
        return false;
    }
    if (commit().isError()) {
        salvaged_ = rows;
        return false;
    }
    return true;
}
