#include "storage/LoadHistory.h"

#include "core/EventBus.h"
#include "core/PresetEvents.h"
#include "storage/MetadataStorage.h"

StorageResult recordPresetLoad(MetadataStorage& storage, EventBus& bus, int32_t presetId) {
    if (presetId < 0) return makeStorageResult(0);
    const StorageResult added = storage.addHistory(presetId);
    if (!added.isError()) {
        RefreshHistoryTabEvent refresh(true);
        bus.publish(&refresh);
    }
    return added;
}
