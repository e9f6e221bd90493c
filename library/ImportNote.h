#pragma once
// A note in the workspace folder of what an import is about to move into the library, kept until the
// index lists it. The files are in place before a rescan can list them; a process ended in between (a
// kill, a crash) would leave them on disk with no row, unseen by the user. The next panel finishes any
// import so noted: it indexes the files the note names and removes the note.
//
// The note is a small file ".zelvo-import-note-" and six random characters in the workspace folder,
// locked (flock) by the process whose import it belongs to while that process lives, so that another
// panel, here or in another process, takes only the notes of imports that were cut short. Its text:
//   zelvo import note 1
//   folder <the folder moved into, relative to the workspace folder>
//   dir <a folder inside it, relative to that folder>   (any number, folders before their content)
//   file <a file inside it, relative to that folder>    (any number)
//   tree <a folder inside it, or nothing for the folder itself: everything in it> (any number)
//   end
// with '%', control characters and DEL written as %XX. A note without its last line is one whose
// writing was cut short (before anything moved).
#include <memory>
#include <string>
#include <utility>
#include <vector>

// An entry to index: its path relative to the workspace folder ('/'-separated) and whether it is a folder.
using ImportNoteEntry = std::pair<std::string, bool>;

class ImportNote {
public:
    // [any thread] Writes the note in workspaceRoot for the folder (an absolute path inside workspaceRoot)
    // and the entries that are to come into it (relative to the folder). ok() is false when the note
    // could not be written or the folder is not inside the workspace; the import then goes on without it.
    // wholeFolder: the folder is noted with everything in it, for work whose files may take other names
    // than the entries' as they move in (a name in use gets " (n)").
    ImportNote(const std::string& workspaceRoot, const std::string& folder, const std::vector<ImportNoteEntry>& entries,
               bool wholeFolder = false);
    // Removes the note unless placed() was called; the lock goes with the object.
    ~ImportNote();
    ImportNote(const ImportNote&) = delete;
    ImportNote& operator=(const ImportNote&) = delete;

    bool ok() const { return fd_ >= 0; }
    // [owner's thread] The entries are in place: the note stays (for the next panel, should this process
    // end) until remove().
    void placed() { placed_ = true; }
    // [owner's thread] The index lists the entries: the note goes.
    void remove();
    const std::string& path() const { return path_; }
    // Whether the note lies in that workspace folder.
    bool isIn(const std::string& workspaceRoot) const;

    // The name's beginning; six characters of mkstemp's follow it.
    static constexpr const char* kPrefix = ".zelvo-import-note-";
    // A note larger than this is none of ours.
    static constexpr std::size_t kMaxBytes = 16u << 20;

    // [any thread] Whether workspaceRoot holds a note that no living import holds, one that takeAbandoned
    // would take (a cheap look, for a panel's start-up). Both reach workspaceRoot as it is named, through a
    // link there too (a workspace moved to another disk and linked back), and follow no link below it.
    static bool anyAbandoned(const std::string& workspaceRoot);
    // [any thread] Takes every note in workspaceRoot that no living import holds: each readable one is
    // returned (locked, as placed) and its entries that exist, as what they were noted as, inside the
    // workspace folder through real folders (no link on the way), are appended to entries, the folder
    // itself first. A note that cannot be read (cut short, damaged) is removed; a file of a note's name
    // that is no regular file, larger than kMaxBytes, or one that does not begin as a note begins (with
    // the first line, or empty: killed as it was made) is not ours and is left alone.
    static std::vector<std::unique_ptr<ImportNote>> takeAbandoned(const std::string& workspaceRoot,
                                                                  std::vector<ImportNoteEntry>& entries);

    // [any thread] The entries of a staging folder, in walk order (a folder before its content); false when
    // it could not be walked whole.
    static bool entriesOf(const std::string& folder, std::vector<ImportNoteEntry>& entries);

private:
    ImportNote() = default;
    std::string path_;
    int fd_ = -1;  // holds the lock
    bool placed_ = false;
};
