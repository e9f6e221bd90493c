#pragma once
// Turns the entries of a library folder into rows of the workspace database: folders, presets, their
// authors and tags (or the category a legacy preset's name suggests) and the links between them. Rows that
// already exist are found and reused, so indexing an unchanged library again changes nothing.
//
// [the thread that holds the exclusive transaction] It works on the connection it is given (inside the
// caller's transaction) and never opens or closes one; only recount() may begin its own transaction.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "storage/CategoryKeywords.h"
#include "storage/MetadataStorage.h"

struct sqlite3;
class Bank;
class Preset;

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

    int64_t ensureFolder(const std::string& relativePath, bool bankFile);
    int64_t getFolderId(const std::string& normalisedPath);
    int64_t getOrInsertPreset(const Preset& preset, const std::string& normalisedFilePath, int type, int bankIndex);
    int64_t indexPreset(const Preset& preset, const std::string& relativeFilePath, bool deriveCategory, int type, int bankIndex);
    int64_t getOrInsertMetadata(const std::string& value, int type);
    void linkMetadata(int64_t presetId, int64_t metadataId);
    std::string categoryForName(const std::string& name) const { return categories_.categoryForName(name); }

    // Fills existing with the ids of every row of the five index tables.
    void loadExistingRows(WorkspaceRowIds& existing);
    // Deletes the rows of existing that the walk did not see.
    void deleteStaleRows(const WorkspaceRowIds& existing);
    // Recomputes the preset counts of every folder and, with metadata, the per-value counts.
    bool recount(bool withMetadata);

private:
    void remember(const char* table, int64_t id);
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
};

// [any thread] The whole file when its size is at most 4 MiB (4,194,304 bytes); nothing when it is
// larger or cannot be read.
std::optional<std::string> readSmallFile(const std::string& path);
