#pragma once
// Value operations on the browser's records that the records' own headers (core/, storage/) leave to
// the browser.
#include "core/PresetMetadata.h"
#include "storage/MetadataItem.h"

class Preset;

// [GUI thread] Copies name, author, vendor, notes, bank, icon and tags of the preset into metadata.
void fillPresetMetadata(PresetMetadata& metadata, const Preset& preset);

// [any thread] a's value sorts strictly before b's when ASCII letter case is ignored.
bool caseInsensitiveLess(const MetadataItem& a, const MetadataItem& b);
