/*
 * Loads the patches of a zip archive into memory, all or nothing: texts gather in a local vector
 * and reach the caller's only after the last entry has been read. Each entry passes a name and
 * size filter, then a running total, before it is opened. A filtered entry is only counted, while
 * an unreadable one or a broken limit ends the import through fail. The zip handles have scoped
 * owners, so every exit closes an entry before its archive.
 */
#include "storage/SiblingPatchArchive.h"

#include "platform/kit/PathParts.h"
#include "storage/SiblingPatch.h"

#include <sys/stat.h>
#include <zip.h>

#include <memory>
#include <new>

namespace {

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }  // read-only: nothing to write back
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Returns false so that a caller can set the text and leave in one statement; a null errorText
// drops the text.
bool fail(std::string* errorText, const std::string& why) {
    if (errorText) *errorText = why;
    return false;
}

// Names a patch can come from: a relative path without ".." components, not a folder.
bool usableName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\' || name.back() == '/' || name.back() == '\\')
        return false;
    if (name.size() > 1 && name[1] == ':') return false;  // a drive letter
    std::size_t start = 0;
    // The bound includes size() so that an empty last component is visited too; after the last
    // component start is size() + 1, which ends the loop. "a/.." is cut into "a" and "..", and
    // refused at the second.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (end - start == 2 && name.compare(start, 2, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

bool isLink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // Attributes that cannot be read count as "not a link", so such an entry stays in the import.
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
    // Archives made on Unix keep the file mode in the upper 16 bits of the attributes; for other
    // systems these bits have no such meaning.
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

}  // namespace

bool readSiblingPatchArchive(const std::string& path, std::vector<SiblingPatchEntry>& out, std::size_t* skipped,
                             std::string* errorText) try {
    int code = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        // Copied into a string because zip_error_fini frees the text that zip_error_strerror
        // returned.
        const std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        return fail(errorText, "Cannot open the archive " + path + ": " + why);
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0 || std::size_t(count) > kMaxSiblingArchiveEntries)
        return fail(errorText, "The archive holds too many entries: " + path);

    std::vector<SiblingPatchEntry> entries;
    std::size_t skippedHere = 0, total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // libzip flags the fields it could fill in; name and size are both relied on below, so an
        // entry lacking either ends the import.
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE))
            return fail(errorText, "The archive is damaged: " + path);
        const std::string name = st.name;
        // The folder is dropped, so "a/Pad.ovpatch" and "b/Pad.ovpatch" both arrive as "Pad";
        // duplicates are kept.
        const std::string stem = kit::splitPath(name).stem;
        if (!usableName(name) || stem.empty() || stem == "." || isLink(archive.get(), zip_uint64_t(i)) ||
            st.size > kMaxSiblingPatchBytes) {
            ++skippedHere;
            continue;
        }
        // The filter above has capped this entry at 4 MiB and the total was within 256 MiB, so the
        // sum cannot wrap before it is tested. Skipped entries do not count.
        total += std::size_t(st.size);
        if (total > kMaxSiblingArchiveBytes) return fail(errorText, "The archive is too large to import: " + path);

        std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen_index(archive.get(), zip_uint64_t(i), 0));
        if (!file) return fail(errorText, "Cannot read " + name + " in " + path + ": " + zip_strerror(archive.get()));
        // One byte more than the stated size, so an entry that inflates beyond it is caught.
        std::string text(std::size_t(st.size) + 1, '\0');
        const zip_int64_t got = zip_fread(file.get(), text.data(), text.size());
        // With a stated size of 10 the buffer takes 11 bytes: only a read of exactly 10 passes, 9
        // being cut short and 11 too long.
        if (got < 0 || zip_uint64_t(got) != st.size)
            return fail(errorText, "The archive entry " + name + " is damaged: " + path);
        text.resize(std::size_t(got));
        entries.push_back(SiblingPatchEntry{stem, std::move(text)});
    }
    out.insert(out.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    if (skipped) *skipped = skippedHere;
    return true;
} catch (const std::bad_alloc&) {
    // The locals are already destroyed when this handler runs, so the handles are closed and the
    // gathered texts freed; the parameters are still usable.
    return fail(errorText, "Not enough memory to read the archive " + path);
}
