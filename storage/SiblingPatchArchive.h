#pragma once
// Reading a patch archive ".ovpatch.zip" for import: the texts of its file entries, each with the
// name its preset takes (the entry's file name without folder and extension). The archive is
// outside input: nothing is extracted to disk, entry names are used only for that name, links
// and folders are skipped, and sizes are bounded before anything is read.
#include <cstddef>
#include <string>
#include <vector>

struct SiblingPatchEntry {
    std::string name;  // the entry's file name without folder and extension
    std::string text;  // the entry's content (UTF-8 patch text)
};

// Limits of what an import reads from one archive.
inline constexpr std::size_t kMaxSiblingArchiveEntries = 65536;
inline constexpr std::size_t kMaxSiblingArchiveBytes = 256u << 20;  // all entries together, uncompressed

// [GUI thread] The file entries of the archive in archive order. Entries that cannot be a patch
// (folders, links, names with "..", absolute names, an empty name, more than kMaxSiblingPatchBytes)
// are skipped and counted in skipped (when given). False, out untouched, when the file is no
// readable zip archive, an entry is damaged (bad data or checksum), or the archive exceeds the
// limits above; errorText (when given) then says why.
bool readSiblingPatchArchive(const std::string& path, std::vector<SiblingPatchEntry>& out, std::size_t* skipped = nullptr,
                             std::string* errorText = nullptr);
