/*
 * Maps SQLite result codes to a user text and passes a result's text to the message dialog over
 * the event bus. The code is kept in every case; the message stays empty for the three success
 * codes.
 */
#include "storage/StorageResult.h"

#include "core/DialogEvents.h"
#include "core/EventBus.h"

namespace {
constexpr int kSqliteOk = 0;
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteRow = 100;
constexpr int kSqliteDone = 101;
}  // namespace

StorageResult makeStorageResult(int code) {
    StorageResult r;
    r.code = code;
    if (code == kSqliteOk || code == kSqliteRow || code == kSqliteDone) return r;
    if (code == kSqliteBusy || code == kSqliteLocked) {
        r.message = "Workspace is locked by another Zelvo. Please try later.";
    } else {
        // The number is put into the text, so code 11 reads "error (11)".
        r.message = "Workspace index file error (" + std::to_string(code) + "). Please rescan workspace.";
    }
    return r;
}

void showStorageError(const StorageResult& result, EventBus& bus) {
    // The event borrows the text; result outlives the synchronous publish.
    ShowMessageOkDialogEvent event(&result.message, 0, "Workspace action error");
    bus.publish(&event);
}
