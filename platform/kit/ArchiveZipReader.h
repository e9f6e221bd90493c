#pragma once
// Reading zip archives (imports of preset and patch archives). Entry names are UTF-8 with '/'
// separators ('\' from other systems' archives is read as '/'). Extraction is confined to its target
// folder like tar extraction: absolute names, ".." components and link entries are refused, nothing is
// written through a link already in the folder, and each file is written whole or not at all.
#include "platform/kit/ArchiveTar.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct zip;

namespace kit {

class ArchiveZipReader {
public:
    struct Entry {
        std::string name;      // '/'-separated
        uint64_t size = 0;     // uncompressed bytes
        bool isFolder = false;
        bool isLink = false;   // a symbolic link recorded by a Unix archiver
    };

    ArchiveZipReader() = default;
    ~ArchiveZipReader();
    ArchiveZipReader(const ArchiveZipReader&) = delete;
    ArchiveZipReader& operator=(const ArchiveZipReader&) = delete;

    // [any thread] Opens an archive read-only (closing any open one). False when it is not a readable zip.
    bool open(const std::string& path);
    void close();
    // [any thread] The entries in archive order; empty when none is open.
    const std::vector<Entry>& entries() const { return entries_; }
    // [any thread] An entry's bytes; nothing when absent, a folder, damaged or larger than maxBytes.
    std::optional<std::string> read(std::size_t index, std::size_t maxBytes = 64u << 20) const;
    std::optional<std::string> read(const std::string& name, std::size_t maxBytes = 64u << 20) const;
    // [any thread] Extracts every entry into folder (created when missing); the result says which files
    // were written and which entries were refused. An entry whose real size differs from its header's
    // stops the extraction as damaged; files already written stay, so callers extract into a staging
    // folder.
    ArchiveExtractResult extractTo(const std::string& folder, std::size_t maxTotalBytes = 512u << 20,
                                   std::size_t maxEntries = 10000) const;

private:
    zip* archive_ = nullptr;
    std::vector<Entry> entries_;
};

}  // namespace kit
