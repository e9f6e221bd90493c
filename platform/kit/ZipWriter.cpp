/*
 * Collects named entries in memory and turns them into one zip file. Every entry goes in through
 * addBytes, which normalises and checks its name, so write can hand the names to libzip untested.
 * write lets libzip build the archive in a memory source, reads the finished bytes back from it
 * and passes them to writeFileAtomic. Each failure on the way ends in false with a reason in
 * errorText, if the caller gave one.
 */
#include "platform/kit/ZipWriter.h"

#include "platform/kit/Files.h"

#include <zip.h>

#include <algorithm>
#include <memory>

namespace kit {
namespace {

bool safeName(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        // Compares whole components: "a/../b" is refused at its second one (start 2, end 4), while
        // "a..b" passes.
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return name.back() != '/';
}

}  // namespace

bool ZipWriter::addBytes(std::string_view name, std::string_view bytes) {
    std::string n(name);
    std::replace(n.begin(), n.end(), '\\', '/');
    if (!safeName(n)) return false;
    // Names are compared after the slash change, so "a\b" is refused once "a/b" is in; files and
    // folders share one set of names.
    if (std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == n; })) return false;
    entries_.push_back(Entry{std::move(n), std::string(bytes)});
    return true;
}

bool ZipWriter::addText(std::string_view name, std::string_view utf8Text) { return addBytes(name, utf8Text); }

bool ZipWriter::addFolder(std::string_view name) {
    if (!addBytes(name, std::string_view())) return false;
    // addBytes has just appended the entry, so it is the last one.
    entries_.back().folder = true;
    return true;
}

bool ZipWriter::write(const std::string& path, std::string* errorText) const {
    auto fail = [&](const std::string& why) {
        if (errorText) *errorText = why;
        return false;
    };
    if (entries_.empty()) {
        // libzip writes nothing for an empty archive; an empty archive is still a valid export.
        static const char kEmptyZip[22] = {'P', 'K', 5, 6};
        return writeFileAtomic(path, std::string_view(kEmptyZip, sizeof kEmptyZip), errorText);
    }
    // The archive is made in memory and written as every user file is: a temporary that a killed
    // process cannot leave behind, named only once complete (libzip's own temporary beside the target
    // would stay).
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (!memory) {
        const std::string why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return fail(why);
    }
    zip_t* archive = zip_open_from_source(memory, ZIP_CREATE | ZIP_TRUNCATE, &ze);
    if (!archive) {
        const std::string why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        // A failed open leaves the source with the caller; a successful one hands it to the
        // archive.
        zip_source_free(memory);
        return fail(why);
    }
    zip_error_fini(&ze);
    // The archive's own reference goes when it is closed or discarded. This second one keeps the
    // memory readable, and Release gives it back on every way out.
    zip_source_keep(memory);  // read back after zip_close
    struct Release {
        zip_source_t* source;
        ~Release() { zip_source_free(source); }
    } release{memory};
    for (const Entry& e : entries_) {
        if (e.folder) {
            if (zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
                // The text belongs to the archive, so it is copied before zip_discard frees it.
                const std::string why = zip_strerror(archive);
                zip_discard(archive);
                return fail(why);
            }
            continue;
        }
        // The source refers to our buffer, which outlives zip_close below.
        zip_source_t* src = zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0);
        if (!src) {
            const std::string why = zip_strerror(archive);
            zip_discard(archive);
            return fail(why);
        }
        if (zip_file_add(archive, e.name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
            // zip_file_add takes over the source only when it succeeds.
            zip_source_free(src);
            const std::string why = zip_strerror(archive);
            zip_discard(archive);
            return fail(why);
        }
    }
    // libzip compresses the entries and writes the archive here, reading e.bytes only now. A
    // failed close leaves the archive open, so it still has to be discarded.
    if (zip_close(archive) != 0) {
        const std::string why = zip_strerror(archive);
        zip_discard(archive);
        return fail(why);
    }
    std::string bytes;
    if (zip_source_open(memory) != 0) return fail(zip_error_strerror(zip_source_error(memory)));
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_source_read(memory, buffer, sizeof buffer);
        if (n < 0) {
            const std::string why = zip_error_strerror(zip_source_error(memory));
            zip_source_close(memory);
            return fail(why);
        }
        // Zero marks the end of the data; a negative count was an error.
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    zip_source_close(memory);
    return writeFileAtomic(path, bytes, errorText);
}

}  // namespace kit
