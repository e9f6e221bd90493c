#pragma once
// The order of the browser's preset lists.
#include "core/PresetListItem.h"

// [any thread] Bank entries (type 2) come after every other preset and among themselves by index;
// otherwise names numbered before their first '.' ("12. Pad") come first, by that number, and the rest
// by name with ASCII case ignored. A strict weak order, so any sort may use it.
bool presetItemLess(const PresetListItem& a, const PresetListItem& b);
