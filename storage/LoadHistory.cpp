#include "storage/LoadHistory.h"

#include <sqlite3.h>

#include "core/EventBus.h"
#include "core/PresetEvents.h"
#include "storage/MetadataStorage.h"

StorageResult recordPresetLoad(MetadataStorage& storage, EventBus& bus, int32_t presetId) {
    if (presetId < 0) return makeStorageResult(0);
    const StorageResult added = storage.addHistory(presetId);
    if (!added.isError()) {
        RefreshHistoryTabEvent refresh(true);
        bus.publish(&refresh);
    } else if (added.code == SQLITE_BUSY || added.code == SQLITE_LOCKED) {
        // The load itself went through; the history, which another instance holds now, lacks it.
        showStorageError({added.code, added.message + "\nThe load is not in the load history."}, bus);
    }
    return added;
}
