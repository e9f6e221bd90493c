/*
 * Unpacks gzip data and tar archives held in memory, within limits the caller sets. Extraction
 * takes the entries in archive order, has each name checked first as text and then against the
 * links on disk, and writes each accepted file whole. A refused entry is noted and skipped, while
 * any other error ends the loop; either way the result is not ok, yet what was already written
 * stays in the folder. gunzip stands apart from this, since libarchive undoes the compression of a
 * tar archive itself.
 */
#include "platform/kit/ArchiveTar.h"

#include "platform/kit/Files.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <filesystem>
#include <system_error>

namespace kit {

namespace fs = std::filesystem;

std::optional<std::string> gunzip(std::string_view compressed, std::size_t maxOutputBytes) {
    // A gzip stream has at least a 10-byte header and an 8-byte trailer, hence 18.
    if (compressed.size() < 18 || static_cast<unsigned char>(compressed[0]) != 0x1f ||
        static_cast<unsigned char>(compressed[1]) != 0x8b)
        return std::nullopt;
    z_stream zs{};
    // Adding 16 to the window bits makes zlib expect the gzip wrapper and verify its checksum and
    // length.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    std::string out;
    char buffer[65536];
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    zs.avail_in = static_cast<uInt>(compressed.size());
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(buffer, sizeof buffer - zs.avail_out);
        // The check follows the append, so the text can briefly exceed the limit by up to one
        // buffer, but it is then dropped, not returned.
        if (out.size() > maxOutputBytes) {
            rc = Z_MEM_ERROR;
            break;
        }
        // Room left in the buffer shows that inflate had nothing more to give. A full buffer
        // proves nothing, as more output may be waiting, so the loop goes round again.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
            rc = Z_DATA_ERROR;  // input ended before the stream did
            break;
        }
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

// Judges the text alone, without touching the disk. Only a whole part equal to ".." is refused:
// "a/../b" fails, "a/..b" passes. A NUL would cut the path short in C calls.
bool isConfinedEntryName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        // Without a further slash, find gives npos and min takes the name's end. For "a/b" the
        // parts start at 0 and 2, then start becomes 4 and the loop ends.
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

namespace {

// Every existing component between the root and the entry must be a real folder (or, for the last, a
// regular file): a link there could lead the write out of the root.
bool pathStaysReal(const fs::path& root, const std::string& name) {
    fs::path current = root;
    std::size_t start = 0;
    while (start < name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        current /= part;
        std::error_code ec;
        // symlink_status reports on the link itself; status would follow it and hide it.
        const fs::file_status st = fs::symlink_status(current, ec);
        if (ec || !fs::exists(st)) return true;  // the rest is still to be made
        if (fs::is_symlink(st)) return false;
        // More text after this part means it must serve as a folder: in "a/b", start is 2 of 3
        // after "a", so a plain file "a" is refused.
        if (start < name.size() && !fs::is_directory(st)) return false;
    }
    return true;
}

}  // namespace

bool isSafeEntryPath(const std::string& folder, const std::string& name) { return entryPathRefusal(folder, name).empty(); }

// Returns an empty string when the entry may be written, otherwise a phrase that
// refusedEntriesError puts after the name. The text check must come first, because the walk over
// the disk has no handling of "..".
std::string entryPathRefusal(const std::string& folder, const std::string& name) {
    if (!isConfinedEntryName(name)) return "names a place outside the folder it unpacks into";
    if (!pathStaysReal(fs::path(folder), name)) return "would be written through a link";
    return std::string();
}

// The count includes the entry named: 1 adds nothing, 2 adds "(1 more entry refused)", 3 adds "(2
// more entries refused)".
std::string refusedEntriesError(const std::string& firstName, const std::string& firstWhy, std::size_t refused) {
    std::string text = "the archive's entry '" + firstName + "' " + firstWhy;
    if (refused > 1) text += " (" + std::to_string(refused - 1) + (refused == 2 ? " more entry" : " more entries") + " refused)";
    return text;
}

namespace {

// "./docs/" becomes "docs", and "./" becomes ".", which stands for the root folder itself. A
// leading slash before a name stays, so that the name check can refuse it.
std::string trimTrailingSlashes(std::string name) {
    while (!name.empty() && name.back() == '/') name.pop_back();
    while (name.rfind("./", 0) == 0) name.erase(0, 2);
    return name;
}

}  // namespace

// Both limits cover the whole archive, not a single file. The folder is created if need be, and
// written lists the cleaned names of the files only, not of folders.
ArchiveExtractResult extractTarToFolder(std::string_view archiveBytes, const std::string& folder,
                                        std::size_t maxTotalBytes, std::size_t maxEntries) {
    ArchiveExtractResult result;
    if (folder.empty() || !ensureFolder(folder)) {
        result.error = "cannot create the folder " + folder;
        return result;
    }
    const fs::path root(folder);
    archive* a = archive_read_new();
    archive_read_support_filter_gzip(a);
    archive_read_support_filter_none(a);
    archive_read_support_format_tar(a);
    if (archive_read_open_memory(a, archiveBytes.data(), archiveBytes.size()) != ARCHIVE_OK) {
        result.error = std::string("not a tar archive: ") + (archive_error_string(a) ? archive_error_string(a) : "");
        archive_read_free(a);
        return result;
    }
    std::size_t total = 0;
    bool failed = false;
    std::size_t entries = 0;
    std::string firstRefusal;  // why the first refused entry was
    archive_entry* entry = nullptr;
    for (;;) {
        const int rc = archive_read_next_header(a, &entry);
        if (rc == ARCHIVE_EOF) break;
        // Refused entries and folders count too: with a limit of 2, the third header ends the
        // extraction.
        if (++entries > maxEntries) {
            result.error = "the archive has more entries than allowed";
            failed = true;
            break;
        }
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
            result.error = std::string("corrupt archive: ") + (archive_error_string(a) ? archive_error_string(a) : "");
            failed = true;
            break;
        }
        const char* rawName = archive_entry_pathname(entry);
        const std::string name = trimTrailingSlashes(rawName ? rawName : "");
        const mode_t type = archive_entry_filetype(entry);
        if (name.empty() && type == AE_IFDIR) continue;  // the archive's own "./"
        // The link test comes first because a hard link in a tar archive can carry the type of a
        // regular file. The path is checked entry by entry, just before use, so it also sees what
        // earlier entries put on disk.
        std::string why = type == AE_IFLNK || archive_entry_hardlink(entry) != nullptr ? "is a link"
                          : type != AE_IFREG && type != AE_IFDIR                      ? "is neither a file nor a folder"
                                                                                      : entryPathRefusal(folder, name);
        if (!why.empty()) {
            // Set only while the list is empty, so that the reason belongs to refused.front() in
            // the final message.
            if (result.refused.empty()) firstRefusal = std::move(why);
            result.refused.push_back(rawName ? rawName : "");
            continue;
        }
        const fs::path target = root / name;
        if (type == AE_IFDIR) {
            std::error_code ec;
            fs::create_directories(target, ec);
            // An error does not matter if the folder is there anyway.
            if (ec && !fs::is_directory(target)) {
                result.error = "cannot create the folder " + target.string();
                failed = true;
                break;
            }
            continue;
        }
        std::string bytes;
        char buffer[65536];
        la_ssize_t n = 0;
        while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0) {
            // Counted across files and before the bytes are kept: with a limit of 100, files of 60
            // and 50 bytes stop at 110, and the second is not written.
            total += static_cast<std::size_t>(n);
            if (total > maxTotalBytes) break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        if (total > maxTotalBytes) {
            result.error = "the archive's files are larger than allowed";
            failed = true;
            break;
        }
        // The read loop ends on 0 at the end of the data and on a negative value for an error.
        if (n < 0) {
            result.error = "corrupt archive entry " + name;
            failed = true;
            break;
        }
        std::error_code ec;
        // An archive may list a file without listing its folders first.
        fs::create_directories(target.parent_path(), ec);
        std::string writeError;
        if (!writeFileAtomic(target.string(), bytes, &writeError)) {
            result.error = "cannot write " + target.string() + ": " + writeError;
            failed = true;
            break;
        }
        ++result.filesWritten;
        result.written.push_back(name);
    }
    archive_read_free(a);
    // An error that ended the loop keeps its own message; refusals are reported only when the
    // archive was read to its end.
    if (!failed && !result.refused.empty()) result.error = refusedEntriesError(result.refused.front(), firstRefusal, result.refused.size());
    result.ok = !failed && result.refused.empty();
    return result;
}

}  // namespace kit
