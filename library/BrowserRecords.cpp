/*
 * Fills metadata records from presets and orders metadata items for sorting.
 */
#include "library/BrowserRecords.h"

#include <algorithm>

#include "storage/Preset.h"

// Overwrites these seven fields only; anything else in metadata keeps its value.
void fillPresetMetadata(PresetMetadata& metadata, const Preset& preset) {
    metadata.name = preset.getName();
    metadata.author = preset.getAuthor();
    metadata.vendor = preset.getVendor();
    metadata.notes = preset.getNotes();
    metadata.bank = preset.getBank();
    metadata.icon = preset.getIcon();
    metadata.tags = preset.getTags();
}

namespace {
// ASCII only, so the order does not depend on the C locale.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
}  // namespace

bool caseInsensitiveLess(const MetadataItem& a, const MetadataItem& b) {
    // Values differing only in case, such as "Pad" and "pad", are equivalent: neither is less. A
    // prefix sorts before the longer value.
    return std::lexicographical_compare(a.value.begin(), a.value.end(), b.value.begin(), b.value.end(),
                                        [](char x, char y) { return asciiLower(x) < asciiLower(y); });
}
