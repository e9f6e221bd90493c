#include "storage/LoadHistory.h"

#include "core/EventBus.h"
#include "core/PresetEvents.h"
#include "storage/MetadataStorage.h"

StorageResult recordPresetLoad(MetadataStorage& storage, EventBus& bus, int32_t presetId) {
    if (presetId < 0) return makeStorageResult(0);
    const StorageResult added = storage.addHistory(presetId);
    if (!added.isError()) {
        storage.setHistoryRefusalSaid(false);
        RefreshHistoryTabEvent refresh(true);
        bus.publish(&refresh);
    } else if (added.isLocked() && !storage.historyRefusalSaid()) {
        // The load itself went on. Said once: while another instance holds the index every load is refused
        // its entry, and a box on each would stand in the way of the next.
        storage.setHistoryRefusalSaid(true);
        showStorageError({added.code, added.message + "\nThe preset was loaded but not put in the load history."}, bus);
    }
    return added;
}
