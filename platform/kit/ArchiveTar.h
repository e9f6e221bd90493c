#pragma once
// gzip (RFC 1952) and POSIX tar archives, as the AI service delivers generated presets. Extraction is
// confined to its target folder: an entry with an absolute name, a ".." component, or of a kind other
// than file or folder (links, devices) is refused, nothing is written through a link that already sits
// in the target, and each file is written whole (temporary file + rename) or not at all.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// [any thread] The decompressed bytes of a gzip stream; nothing when it is not gzip, is corrupt or
// truncated, or would exceed maxOutputBytes.
std::optional<std::string> gunzip(std::string_view compressed, std::size_t maxOutputBytes = 256u << 20);

struct ArchiveExtractResult {
    bool ok = false;                     // every entry read and written, none refused
    int filesWritten = 0;
    std::vector<std::string> written;    // '/'-separated names of the files written, in archive order
    std::vector<std::string> refused;    // names of entries refused as unsafe
    std::string error;                   // why ok is false
};

// [any thread] Extracts a tar archive, plain or gzip-compressed, into folder (created when missing).
// Existing files of the same name are replaced. Extraction stops with an error when the archive is
// corrupt, the files would exceed maxTotalBytes or the entries maxEntries; files already written stay.
ArchiveExtractResult extractTarToFolder(std::string_view archiveBytes, const std::string& folder,
                                        std::size_t maxTotalBytes = 512u << 20, std::size_t maxEntries = 10000);

// [any thread] True when name is a relative '/'-separated path that stays inside its folder: not
// empty, no leading '/', no '\', no ".." component, no NUL.
bool isConfinedEntryName(std::string_view name);

// [any thread] True when an entry of that name may be written below folder: a confined name, and no
// component of it that already exists below folder is a link (or, before the last, anything but a folder).
bool isSafeEntryPath(const std::string& folder, const std::string& name);

// [any thread] Why an entry of that name may not be written below folder, as the end of a sentence
// about it ("names a place outside the folder it unpacks into", "would be written through a link");
// empty where isSafeEntryPath allows it.
std::string entryPathRefusal(const std::string& folder, const std::string& name);

// [any thread] ArchiveExtractResult::error of an extraction that refused entries: the first of them
// named, with why (as entryPathRefusal says it, or "is a link"), and how many more were refused.
std::string refusedEntriesError(const std::string& firstName, const std::string& firstWhy, std::size_t refused);

}  // namespace kit
