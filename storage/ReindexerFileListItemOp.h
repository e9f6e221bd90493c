#pragma once
// Turns the entries of a library folder into rows of the workspace database: folders, presets, their
// authors and tags (or the category a legacy preset's name suggests) and the links between them. Rows that
// already exist are found and reused, so indexing an unchanged library again changes nothing.
//
// [the thread that holds the exclusive transaction] It works on the connection it is given (inside the
// caller's transaction) and never opens or closes one; only recount() may begin its own transaction.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "storage/CategoryKeywords.h"
#include "storage/MetadataStorage.h"

struct sqlite3;
class Bank;
class Preset;
class WorkspaceStatement;

// Row ids by unprefixed table name: "dir_tree", "metadata", "metadata_dir", "preset", "preset_metadata".
using WorkspaceRowIds = std::map<std::string, std::set<int64_t>>;

class ReindexerFileListItemOp : public MetadataStorage::FileItemOp {
public:
    ReindexerFileListItemOp(sqlite3* connection, Bank* bank, std::string baseFolder, bool factory, WorkspaceRowIds* seenRows);
    ~ReindexerFileListItemOp() override;

    // One entry: the folder id for a directory, the preset id for a preset file, -1 for a bank file,
    // any other file and failures.
    int process(const std::string& relativePath, bool isDirectory) override;
    void finished() override {}
    void aborted() override {}
    void failed() override {}
    // Remembers the folder; keepRowsOfUnreadableFolders keeps its rows.
    void unreadable(const std::string& relativePath) override;

    int64_t ensureFolder(const std::string& relativePath, bool bankFile);
    int64_t getFolderId(const std::string& normalisedPath);
    int64_t getOrInsertPreset(const Preset& preset, const std::string& normalisedFilePath, int type, int bankIndex);
    int64_t indexPreset(const Preset& preset, const std::string& relativeFilePath, bool deriveCategory, int type, int bankIndex);
    int64_t getOrInsertMetadata(const std::string& value, int type);
    void linkMetadata(int64_t presetId, int64_t metadataId);
    std::string categoryForName(const std::string& name) const { return categories_.categoryForName(name); }

    // Fills existing with the ids of every row of the five index tables.
    void loadExistingRows(WorkspaceRowIds& existing);
    // Counts the rows of every unreadable folder and everything below it (folders, presets, their links
    // and values) as seen, so deleteStaleRows keeps them.
    void keepRowsOfUnreadableFolders();
    // Counts the rows of a file that exists but could not be read (a preset file's row, a bank file's
    // folder row and entries) as seen.
    void keepRowsOfFile(const std::string& relativePath);
    // Folders met by the walk that could not be listed, relative to the base folder.
    const std::vector<std::string>& getUnreadableFolders() const { return unreadableFolders_; }
    // Deletes the rows of existing that the walk did not see.
    void deleteStaleRows(const WorkspaceRowIds& existing);
    // Recomputes the preset counts of every folder and, with metadata, the per-value counts; false when a
    // write failed (failure() then says how).
    bool recount(bool withMetadata);
    // The first failed step of this indexer's statements (a full disk, an I/O error), SQLITE_OK while
    // none failed. Once set, entries are no longer indexed: an index built on after a failed write
    // would be incomplete without saying so.
    int failure() const { return failure_; }
    bool stopRequested() const override { return failure_ != 0; }

private:
    enum class Reused { findPreset, addPreset, findLink, addLink, count };
    // The statement prepared once for this indexer's connection.
    WorkspaceStatement& reused(Reused which);
    void remember(const char* table, int64_t id);
    // The step's code; a failure is remembered in failure_.
    int checked(int code);
    // Marks the presets chosen by a query's first column, with their links and linked values, as seen.
    void keepPresetsOf(WorkspaceStatement& presets);
    const Bank& parameterBank();

    sqlite3* db_;
    Bank* bank_;
    std::string baseFolder_;
    bool factory_;
    std::map<std::string, int64_t> folderCache_;
    std::map<std::string, int64_t> metadataCache_;
    CategoryKeywords categories_;
    WorkspaceRowIds* seenRows_;
    std::unique_ptr<Bank> ownBank_;  // only when no instance bank was given
    std::vector<std::string> unreadableFolders_;
    int failure_ = 0;
    std::array<std::unique_ptr<WorkspaceStatement>, static_cast<std::size_t>(Reused::count)> reused_;
};

// [any thread] Whether the index lists the file at path: a ".zvp2", ".zvp" or ".zvk" file (by its last
// extension) that the index's own reader for that kind takes. bank gives the defaults the readers start
// from (may be null).
bool isIndexablePresetFile(const std::string& path, const Bank* bank);

// [any thread] The whole file when its size is at most 4 MiB (4,194,304 bytes); nothing when it is
// larger or cannot be read.
std::optional<std::string> readSmallFile(const std::string& path);
