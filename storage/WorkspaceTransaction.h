#pragma once
// An exclusive transaction on a MetadataStorage that rolls back unless committed, so an early return or
// an error path can never leave the workspace file locked for the other instances.
//
// [the thread that uses the MetadataStorage] Begun, used and ended on one thread.
#include "storage/StorageResult.h"

class MetadataStorage;

class WorkspaceTransaction {
public:
    WorkspaceTransaction(MetadataStorage& storage, bool create);
    ~WorkspaceTransaction();
    WorkspaceTransaction(const WorkspaceTransaction&) = delete;
    WorkspaceTransaction& operator=(const WorkspaceTransaction&) = delete;

    // The result of beginning: code 0 when the transaction is open.
    const StorageResult& beginResult() const { return begin_; }
    bool isOpen() const { return open_; }
    // COMMIT and close; a failed COMMIT leaves nothing to roll back (the close discards the rest).
    StorageResult commit();
    // ROLLBACK and close.
    StorageResult rollback();

private:
    MetadataStorage& storage_;
    StorageResult begin_;
    bool open_ = false;
};
