// Connections handed out to the single-file indexer.
#include <sqlite3.h>

#include "storage/MetadataStorage.h"
#include "storage/NewFileIndexerImpl.h"
#include "storage/WorkspaceStatement.h"
#include "platform/os/ThreadCheck.h"

// Gives the single-file indexer a connection of its own, opened read-write, and builds the indexer
// itself. The connection comes back null on any failure.
StorageResult MetadataStorage::openOwnConnection(sqlite3*& connection) {
    ZELVO_EXPECT_NOT_AUDIO("MetadataStorage::openOwnConnection");
    connection = nullptr;
    if (databasePath_.empty()) return noDatabase();
    const int code =
        sqlite3_open_v2(databasePath_.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, so it is closed here before
        // the pointer is cleared.
        sqlite3_close_v2(connection);
        connection = nullptr;
        return makeStorageResult(code);
    }
    execWorkspaceSql(connection, "PRAGMA journal_mode = MEMORY");
    return makeStorageResult(code);
}

NewFileIndexer* MetadataStorage::createNewFileIndexer(const std::string& baseFolder, bool factory) {
    return new NewFileIndexerImpl(*this, bank_, baseFolder, factory);
}
