#pragma once
// The load history records every load of a preset of the library: a program change, a load from a
// file or from a bank. Both places that apply a loaded preset (the instance while no editor is open,
// the editor while it is) record through here, once per load.
#include <cstdint>

#include "storage/StorageResult.h"

class EventBus;
class MetadataStorage;

// [main or GUI thread, never the audio thread] Adds one history row for the preset's database row and
// tells the history view to refresh; a preset without a row (-1, e.g. a file outside the library)
// records nothing. The result of the database write. A write another instance's lock refused is said in
// a box with the lock's text, once: not again until the history takes an entry.
StorageResult recordPresetLoad(MetadataStorage& storage, EventBus& bus, int32_t presetId);
