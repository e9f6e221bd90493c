#pragma once
// The outcome of a workspace database operation: an SQLite result code and the text the user sees.
#include <string>

class EventBus;

struct StorageResult {
    int code = 0;  // SQLite result code; 14 (cannot open) when no database path is set
    std::string message;

    // [any thread] 100 (a row is ready) or 101 (done).
    bool isRowOrDone() const { return code == 100 || code == 101; }
    // [any thread] Anything but 0, 100 and 101.
    bool isError() const { return code != 0 && code != 100 && code != 101; }
    // [any thread] 100.
    bool isRow() const { return code == 100; }
    // [any thread] 19: the name is taken by another row or file; refused before anything changed.
    bool isNameTaken() const { return code == 19; }
    // [any thread] 5 (busy) or 6 (locked): another instance holds the index; the text is the lock's.
    bool isLocked() const { return code == 5 || code == 6; }
};

// [any thread] The result for a code with its user text: none for success, the lock text for busy and
// locked, the index-file text for everything else.
StorageResult makeStorageResult(int code);

// [caller's thread, usually the GUI thread] Shows a failed result in an Ok message dialog titled
// "Workspace action error", published synchronously on the bus. The code is not tested.
void showStorageError(const StorageResult& result, EventBus& bus);
