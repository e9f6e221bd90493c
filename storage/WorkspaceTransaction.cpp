/*
 * Ties a transaction to a scope: open_ holds from a successful begin until the first commit or
 * rollback, and the destructor rolls back only while it holds.
 */
#include "storage/WorkspaceTransaction.h"

#include "storage/MetadataStorage.h"

WorkspaceTransaction::WorkspaceTransaction(MetadataStorage& storage, bool create) : storage_(storage) {
    begin_ = storage_.beginExclusive(create);
    open_ = !begin_.isError();
}

WorkspaceTransaction::~WorkspaceTransaction() {
    if (open_) storage_.rollback();
}

StorageResult WorkspaceTransaction::commit() {
    if (!open_) return makeStorageResult(0);
    // Cleared before the call, so the destructor adds no rollback even when the commit fails.
    open_ = false;
    return storage_.commit();
}

StorageResult WorkspaceTransaction::rollback() {
    if (!open_) return makeStorageResult(0);
    open_ = false;
    return storage_.rollback();
}
