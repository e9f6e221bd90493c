/*
 * Reads a zip through libzip by way of an entry list built once in open. Reading and extraction
 * use that list for names, claimed sizes and kinds, and go to libzip only for the bytes. Position
 * i in the list is libzip's entry i, so the list and the open handle are filled and dropped
 * together. Extraction walks the list in order, skips refused entries, and passes each file's
 * bytes through read to an atomic write.
 */
#include "platform/kit/ArchiveZipReader.h"

#include "platform/kit/Files.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>

namespace kit {

namespace fs = std::filesystem;

ArchiveZipReader::~ArchiveZipReader() { close(); }

void ArchiveZipReader::close() {
    // zip_discard drops the handle without writing anything back to the archive.
    if (archive_) zip_discard(archive_);
    archive_ = nullptr;
    entries_.clear();
}

bool ArchiveZipReader::open(const std::string& path) {
    close();
    int error = 0;
    // ZIP_CHECKCONS adds libzip's stricter consistency checks, so an archive whose headers
    // contradict each other fails here rather than during a read.
    archive_ = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive_) return false;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // One entry without a readable name fails the whole open; skipping it would shift the
        // later positions away from libzip's.
        if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            close();
            return false;
        }
        Entry e;
        e.name = st.name;
        std::replace(e.name.begin(), e.name.end(), '\\', '/');
        e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        // Tested after the separators are replaced, so a name stored as "bank\" also counts as a
        // folder.
        e.isFolder = !e.name.empty() && e.name.back() == '/';
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive_, static_cast<zip_uint64_t>(i), 0, &opsys, &attributes) == 0 &&
            opsys == ZIP_OPSYS_UNIX)
            e.isLink = ((attributes >> 16) & S_IFMT) == S_IFLNK;
        entries_.push_back(std::move(e));
    }
    return true;
}

std::optional<std::string> ArchiveZipReader::read(std::size_t index, std::size_t maxBytes) const {
    if (!archive_ || index >= entries_.size() || entries_[index].isFolder || entries_[index].size > maxBytes)
        return std::nullopt;
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (!file) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    zip_int64_t n = 0;
    while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<std::size_t>(n));
        // The claimed size passed the check above, but the real data may be longer; reading ends
        // at most one buffer past the limit.
        if (bytes.size() > maxBytes) break;
    }
    zip_fclose(file);
    // A negative n is a read error from libzip, so the bytes gathered before it are dropped.
    if (n < 0 || bytes.size() > maxBytes) return std::nullopt;
    return bytes;
}

std::optional<std::string> ArchiveZipReader::read(const std::string& name, std::size_t maxBytes) const {
    // The name must be spelled with '/', as the list holds it; of duplicates the first one is
    // found.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == name) return read(i, maxBytes);
    return std::nullopt;
}

ArchiveExtractResult ArchiveZipReader::extractTo(const std::string& folder, std::size_t maxTotalBytes,
                                                 std::size_t maxEntries) const {
    ArchiveExtractResult result;
    if (!archive_) {
        result.error = "no archive is open";
        return result;
    }
    if (entries_.size() > maxEntries) {
        result.error = "the archive has more entries than allowed";
        return result;
    }
    if (folder.empty() || !ensureFolder(folder)) {
        result.error = "cannot create the folder " + folder;
        return result;
    }
    const fs::path root(folder);
    std::size_t total = 0;
    std::string firstRefusal;  // why the first refused entry was
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        std::string name = e.name;
        while (!name.empty() && name.back() == '/') name.pop_back();
        // Checked against the disk just before each entry is handled, so what earlier entries
        // created is taken into account.
        if (std::string why = e.isLink ? "is a link" : entryPathRefusal(folder, name); !why.empty()) {
            if (result.refused.empty()) firstRefusal = std::move(why);
            result.refused.push_back(e.name);
            continue;
        }
        std::error_code ec;
        if (e.isFolder) {
            fs::create_directories(root / name, ec);
            continue;
        }
        if (total + e.size > maxTotalBytes) {
            result.error = "the archive's files are larger than allowed";
            return result;
        }
        // The header's size is only a claim: an entry is read no further than it, so a header that
        // understates a huge entry cannot get past the limit.
        const auto bytes = read(i, static_cast<std::size_t>(e.size));
        // read already gives nothing for an entry longer than its header says; the size comparison
        // catches a shorter one.
        if (!bytes || bytes->size() != e.size) {
            result.error = "damaged archive entry " + e.name;
            return result;
        }
        total += bytes->size();
        const fs::path target = root / name;
        // An archive need not list a folder before the files in it.
        fs::create_directories(target.parent_path(), ec);
        std::string writeError;
        if (!writeFileAtomic(target.string(), *bytes, &writeError)) {
            result.error = "cannot write " + target.string() + ": " + writeError;
            return result;
        }
        ++result.filesWritten;
        result.written.push_back(name);
    }
    // Refusals do not stop the loop, so ok can be false although all the other files were written.
    if (!result.refused.empty()) result.error = refusedEntriesError(result.refused.front(), firstRefusal, result.refused.size());
    result.ok = result.refused.empty();
    return result;
}

}  // namespace kit
