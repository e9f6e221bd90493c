#include "storage/NewFileIndexerImpl.h"

#include <sqlite3.h>

#include <thread>

#include "storage/MetadataStorage.h"
#include "storage/ReindexerFileListItemOp.h"

NewFileIndexerImpl::NewFileIndexerImpl(MetadataStorage& storage, Bank* bank, const std::string& baseFolder, bool factory)
    : storage_(storage) {
    const StorageResult opened = storage_.openOwnConnection(db_);
    if (opened.isError()) {
        // Without a workspace there is no index to miss; a database that is there but will not open is
        // a failure like any other.
        if (!storage_.getDatabasePath().empty()) openFailure_ = opened.code;
        return;
    }
    op_ = std::make_unique<ReindexerFileListItemOp>(db_, bank, baseFolder, factory, nullptr);
    bank_ = bank;
    baseFolder_ = baseFolder;
    factory_ = factory;
}

NewFileIndexerImpl::~NewFileIndexerImpl() {
    op_.reset();
    // A batch never committed is discarded.
    if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

int NewFileIndexerImpl::indexFile(const std::string& relativePath, bool isDirectory) {
    if (!op_) return -1;
    if (sqlite3_get_autocommit(db_) == 0) return op_->process(relativePath, isDirectory);  // inside a batch
    if (failure() != 0) return -1;
    // An entry's rows go in whole or not at all: another instance taking the lock between two of its
    // statements would leave a folder without its presets or a preset without its author, which the
    // entry, named as not indexed, would never get back. A rescan lists it whole.
    if (const int begun = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); begun != SQLITE_OK) {
        entryFailure_ = begun;
        return -1;
    }
    const int id = op_->process(relativePath, isDirectory);
    if (op_->failure() == SQLITE_OK) {
        const int committed = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (committed == SQLITE_OK) return id;
        entryFailure_ = committed;
    }
    if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return -1;
}

int NewFileIndexerImpl::failure() const {
    if (!op_) return openFailure_;
    return op_->failure() != 0 ? op_->failure() : entryFailure_;
}

std::string NewFileIndexerImpl::categoryForName(const std::string& name) {
    return op_ ? op_->categoryForName(name) : std::string();
}

void NewFileIndexerImpl::finish(bool withMetadata) {
    if (op_) op_->recount(withMetadata);
}

bool NewFileIndexerImpl::beginBatch(std::chrono::milliseconds wait) {
    if (!op_) return false;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const int code = sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        if (code == SQLITE_OK) break;
        if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || std::chrono::steady_clock::now() >= deadline) {
            entryFailure_ = code;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A fresh op: its caches must not hold ids another instance may have changed before the lock.
    op_ = std::make_unique<ReindexerFileListItemOp>(db_, bank_, baseFolder_, factory_, nullptr);
    entryFailure_ = 0;
    return true;
}

bool NewFileIndexerImpl::commitBatch() {
    if (!op_ || sqlite3_get_autocommit(db_) != 0) return false;  // never begun, or SQLite rolled it back
    if (op_->failure() == SQLITE_OK) {
        const int committed = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (committed == SQLITE_OK) return true;
        entryFailure_ = committed;
    }
    if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}
