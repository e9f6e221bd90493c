/*
 * Turns preset files and folders into rows of the workspace's SQLite index. Control enters at
 * process, which makes the folder rows a path needs, reads the file with the reader for its
 * extension and hands each preset to indexPreset, which finds or adds the preset row, its metadata
 * and the links between them. Ids met on the way collect in seenRows_, so that deleteStaleRows,
 * run after the last file, can drop what is in the tables but was not met. The first SQLite error
 * stays in failure_ and stops later indexing and deleting. recount comes last, because it computes
 * the stored counts from the rows that remain.
 */
#include "storage/ReindexerFileListItemOp.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "platform/kit/Files.h"
#include "platform/kit/PathParts.h"
#include "storage/Bank.h"
#include "storage/Preset.h"
#include "storage/PresetFile.h"
#include "storage/StorageText.h"
#include "storage/WorkspaceStatement.h"

namespace {

// Values of the `type` column of `aax_preset`. Type 2 is the one presetItemLess sorts by index and
// puts after the others.
constexpr int kPresetFileType = 0;
constexpr int kLegacyPresetType = 1;
constexpr int kBankEntryType = 2;
constexpr int kBankEntries = 128;
// A file of exactly this many bytes is still read; one byte more is refused.
constexpr std::size_t kMaxSmallFileBytes = 4194304;
// Values of the `type` column of `aax_metadata`; an author and a tag with the same text are two
// rows.
constexpr int kAuthorType = 1;
constexpr int kTagType = 0;

// Table names without their `aax_` prefix; they also serve as keys of the WorkspaceRowIds maps.
// Nothing here remembers a metadata_dir row, so deleteStaleRows removes all of them that it is
// given and recount(true) writes them anew.
const char* const kIndexTables[] = {"dir_tree", "metadata", "metadata_dir", "preset", "preset_metadata"};

// An INSERT, UPDATE or DELETE that worked ends in SQLITE_DONE; SQLITE_ROW is accepted too, as it
// is no error.
bool stepOk(int code) { return code == SQLITE_DONE || code == SQLITE_ROW; }

// The statements run for every file, prepared once per indexer.
const char* const kReusedSql[] = {
    "SELECT `id` FROM `aax_preset` WHERE `name`=? AND `filename`=? AND `dir_id`=? AND `type`=? AND `index`=?;",
    "INSERT INTO `aax_preset` (`name`, `filename`, `dir_id`, `is_favorite`, `type`, `index`) VALUES(?, ?, ?, ?, ?, ?);",
    "SELECT `id` FROM `aax_preset_metadata` WHERE `preset_id`=? AND `metadata_id` = ?;",
    "INSERT INTO `aax_preset_metadata` (`preset_id`, `metadata_id`) VALUES(?, ?);",
};

// One use of a reused statement; it is reset when the use ends, so none stays active between uses.
class StatementUse {
public:
    explicit StatementUse(WorkspaceStatement& statement) : s_(statement) {}
    // Also runs on an early return, such as a failed insert in getOrInsertPreset. A SELECT that
    // stopped at its first row would otherwise stay active and hold its read open.
    ~StatementUse() { s_.reset(); }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    WorkspaceStatement* operator->() { return &s_; }

private:
    WorkspaceStatement& s_;
};

// Folds ASCII letters only and leaves the bytes of other UTF-8 characters as they are. SQLite's
// NOCASE folds the same letters, so a cache key made here and the query in getOrInsertMetadata
// agree on which values are equal.
std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// A bank for one file's legacy reader, with the instance's defaults when there is an instance bank.
std::unique_ptr<Bank> makeScratchBank(const Bank* defaults) {
    auto scratch = std::make_unique<Bank>();
    if (defaults != nullptr) scratch->copyDefaultsFrom(*defaults);
    return scratch;
}

// On success the preset is the scratch bank's working preset -1, where process picks it up. A file
// that is missing or too large gives false before the bank is touched.
bool loadLegacyPresetFile(Bank& scratch, const std::string& path) {
    const std::optional<std::string> bytes = readSmallFile(path);
    return bytes && scratch.loadLegacyPresetImage(bytes->data(), bytes->size());
}

// The extension with its dot, taken from the last dot of the file name: "Lead.old.zvp2" gives
// ".zvp2", and a dot in a folder name does not count. Letter case is kept, so the comparisons made
// with the result are case-sensitive.
std::string extensionOf(const std::string& path) {
    const std::string fileName = kit::splitPath(normalizeSlashes(path)).fileName;
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

}  // namespace

bool isIndexablePresetFile(const std::string& path, const Bank* bank) {
    const std::string extension = extensionOf(path);
    if (extension == ".zvk") return makeScratchBank(bank)->loadLegacyBankFile(path, false);
    if (extension == ".zvp") return loadLegacyPresetFile(*makeScratchBank(bank), path);
    if (extension == ".zvp2") {
        const std::unique_ptr<Bank> own = bank != nullptr ? nullptr : std::make_unique<Bank>();
        return readPresetFile(path, bank != nullptr ? *bank : *own, nullptr, PresetFileParts::metadataOnly) != nullptr;
    }
    return false;
}

ReindexerFileListItemOp::ReindexerFileListItemOp(sqlite3* connection, Bank* bank, std::string baseFolder, bool factory,
                                                 WorkspaceRowIds* seenRows)
    : db_(connection), bank_(bank), baseFolder_(std::move(baseFolder)), factory_(factory), seenRows_(seenRows) {
    // Gives each index table an entry, even if no row of it is met later. With a null seenRows
    // remember does nothing, and deleteStaleRows would then count every row it is given as stale.
    if (seenRows_ != nullptr) {
        for (const char* table : kIndexTables) (*seenRows_)[table];
    }
}

ReindexerFileListItemOp::~ReindexerFileListItemOp() = default;

// The enum value is the position in kReusedSql, so a statement added to one must go to the same
// place in the other. The reference is to be used through a StatementUse, which resets the
// statement for the next caller.
WorkspaceStatement& ReindexerFileListItemOp::reused(Reused which) {
    std::unique_ptr<WorkspaceStatement>& statement = reused_[static_cast<std::size_t>(which)];
    // A statement that failed to prepare is tried again on the next use, as a fresh one would be.
    if (!statement || !statement->ok())
        statement = std::make_unique<WorkspaceStatement>(db_, kReusedSql[static_cast<std::size_t>(which)]);
    return *statement;
}

// Passes the code through unchanged and keeps only the first error, since later ones are often
// just its consequences. Nothing in the methods here clears failure_ again, so one error ends the
// work of this object.
int ReindexerFileListItemOp::checked(int code) {
    if (code != SQLITE_ROW && code != SQLITE_DONE && code != SQLITE_OK && failure_ == SQLITE_OK) failure_ = code;
    return code;
}

void ReindexerFileListItemOp::remember(const char* table, int64_t id) {
    if (seenRows_ != nullptr) (*seenRows_)[table].insert(id);
}

// Returns the row id of the folder or the single preset. The result is -1 for a bank file, which
// has many presets, for an unknown extension, for an unreadable file and after any SQLite failure.
int ReindexerFileListItemOp::process(const std::string& relativePath, bool isDirectory) {
    if (failure_ != SQLITE_OK) return -1;
    if (isDirectory) return static_cast<int>(ensureFolder(relativePath, false));

    // Only the readers get the absolute path; the rows hold paths relative to the base folder.
    const std::string absolutePath = normalizeSlashes(baseFolder_ + "/" + relativePath);
    const std::string extension = extensionOf(relativePath);

    if (extension == ".zvk") {
        // A scratch bank per file: the legacy reader fills all 128 entries, then it is released.
        std::unique_ptr<Bank> scratch = makeScratchBank(bank_);
        if (!scratch->loadLegacyBankFile(absolutePath, false)) {
            // The file exists but could not be read, so its earlier rows are marked as seen.
            // Without this deleteStaleRows would remove them, and their favourite flags with them.
            keepRowsOfFile(relativePath);
            return -1;
        }
        for (int t = 0; t < kBankEntries; ++t) {
            Preset* entry = scratch->getWorkingPreset(t);
            // The first entry, t = 0, named "Lead" becomes "1. Lead". The number has to be in
            // place before indexPreset, because the name is part of what identifies the row.
            entry->setNameString(std::to_string(t + 1) + ". " + entry->getName());
            indexPreset(*entry, relativePath, true, kBankEntryType, t);
        }
        // Usually a cache hit, as indexing the entries has already made the row for the bank file.
        ensureFolder(relativePath, true);
        return -1;
    }
    if (extension == ".zvp") {
        std::unique_ptr<Bank> scratch = makeScratchBank(bank_);
        if (!loadLegacyPresetFile(*scratch, absolutePath)) {
            keepRowsOfFile(relativePath);
            return -1;
        }
        // Legacy presets get their tag from their name (deriveCategory is true), whereas .zvp2
        // presets below bring their own tags.
        return static_cast<int>(indexPreset(*scratch->getWorkingPreset(-1), relativePath, true, kLegacyPresetType, 0));
    }
    if (extension == ".zvp2") {
        std::unique_ptr<Preset> preset =
            readPresetFile(absolutePath, parameterBank(), nullptr, PresetFileParts::metadataOnly);
        if (!preset) {
            keepRowsOfFile(relativePath);
            return -1;
        }
        return static_cast<int>(indexPreset(*preset, relativePath, false, kPresetFileType, 0));
    }
    return -1;
}

// The .zvp2 reader does not change the bank, so one bank serves all files, unlike the scratch
// banks of the legacy formats.
const Bank& ReindexerFileListItemOp::parameterBank() {
    if (bank_ != nullptr) return *bank_;
    // Without an instance bank the file's values fall back to the built-in definitions; the index
    // reads only the name, favourite flag, author and tags anyway.
    if (!ownBank_) ownBank_ = std::make_unique<Bank>();
    return *ownBank_;
}

// Looks at the size first so that an oversized file is never loaded. The error_code overload turns
// a missing file into an empty result instead of an exception.
std::optional<std::string> readSmallFile(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxSmallFileBytes) return std::nullopt;
    std::optional<std::string> bytes = kit::readWholeFile(path);
    // The file may have grown between the two looks.
    if (bytes && bytes->size() > kMaxSmallFileBytes) return std::nullopt;
    return bytes;
}

// Links the preset to its author and to either one category derived from its name or the tags in
// the file. The returned id is that of the preset row even if a link could not be written; such an
// error shows only in failure_.
int64_t ReindexerFileListItemOp::indexPreset(const Preset& preset, const std::string& relativeFilePath, bool deriveCategory,
                                             int type, int bankIndex) {
    // An author of blanks only becomes empty here and gets no metadata row.
    const std::string author = trimSpaces(preset.getAuthor());
    const int64_t presetId = getOrInsertPreset(preset, normalizeSlashes(relativeFilePath), type, bankIndex);
    if (presetId < 0) return presetId;
    if (!author.empty()) linkMetadata(presetId, getOrInsertMetadata(author, kAuthorType));
    if (deriveCategory) {
        const std::string category = categoryForName(preset.getName());
        if (!category.empty()) linkMetadata(presetId, getOrInsertMetadata(category, kTagType));
    } else {
        // Tags that differ only in ASCII case, such as "Pad" and "pad", lead to the same metadata
        // id, and linkMetadata then finds the first link instead of adding a second.
        for (const std::string& tag : preset.getTags()) {
            const std::string trimmed = trimSpaces(tag);
            if (!trimmed.empty()) linkMetadata(presetId, getOrInsertMetadata(trimmed, kTagType));
        }
    }
    return presetId;
}

// A row is the same preset when name, file name, folder, type and index all match. A found row is
// returned as it is, so the favourite flag in the index outlives a rescan and the file's flag
// counts only when the row is first added. A renamed preset gets a new row, and the old one is
// left unseen.
int64_t ReindexerFileListItemOp::getOrInsertPreset(const Preset& preset, const std::string& normalisedFilePath, int type,
                                                   int bankIndex) {
    const kit::PathParts parts = kit::splitPath(normalisedFilePath);
    int64_t folderId;
    // Entries of a bank hang below the bank file, not below its folder: for "Banks/A.zvk" the row
    // "Banks" is a plain folder, and the row "Banks/A.zvk", of folder type 1, is the `dir_id` of
    // the entries.
    if (type == kBankEntryType) {
        ensureFolder(parts.folder, false);
        folderId = ensureFolder(normalisedFilePath, true);
    } else {
        folderId = ensureFolder(parts.folder, false);
    }
    if (folderId < 0) return -1;
    const std::string name = preset.getName();
    // Only bank entries have a position; every other preset stores -1, also in the lookup, or it
    // would never match its own row.
    const int64_t indexValue = type == kBankEntryType ? bankIndex : -1;

    int64_t id = -1;
    {
        StatementUse s(reused(Reused::findPreset));
        s->bindText(1, name);
        s->bindText(2, parts.fileName);
        s->bindInt(3, folderId);
        s->bindInt(4, type);
        s->bindInt(5, indexValue);
        if (checked(s->step()) == SQLITE_ROW) id = s->columnInt(0);
    }
    if (id < 0) {
        StatementUse s(reused(Reused::addPreset));
        s->bindText(1, name);
        s->bindText(2, parts.fileName);
        s->bindInt(3, folderId);
        s->bindInt(4, preset.isFavorite() ? 1 : 0);
        s->bindInt(5, type);
        s->bindInt(6, indexValue);
        if (!stepOk(checked(s->step()))) return -1;
        // Has to be read before any other insert on this connection, which would replace the
        // value.
        id = sqlite3_last_insert_rowid(db_);
    }
    remember("preset", id);
    return id;
}

// Looks in the cache, then in the table, and only then inserts, making missing parents first. For
// "A/B" in an empty table the rows come in the order "", "A", "A/B", so each has its parent's id
// at hand. bankFile matters only for a new row; a found one keeps its type.
int64_t ReindexerFileListItemOp::ensureFolder(const std::string& relativePath, bool bankFile) {
    std::string path = normalizeSlashes(relativePath);
    // "A/" and "A" have to be one key, in the cache and in the `path` column alike.
    if (!path.empty() && path.back() == '/') path.pop_back();

    // A cached id needs no second remember, since it was remembered when it entered the cache.
    if (auto hit = folderCache_.find(path); hit != folderCache_.end()) return hit->second;
    if (const int64_t id = getFolderId(path); id >= 0) return id;

    std::string name;
    // The root row has the empty path, an empty name and parent -1; this ends the recursion here
    // and the climb in recount.
    int64_t parentId = -1;
    if (!path.empty()) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            name = path;
            parentId = ensureFolder(std::string(), false);
        } else {
            name = path.substr(slash + 1);
            const std::string parentPath = path.substr(0, slash);
            if (auto hit = folderCache_.find(parentPath); hit != folderCache_.end()) {
                parentId = hit->second;
            } else {
                parentId = ensureFolder(parentPath, false);
                if (parentId >= 0) folderCache_[parentPath] = parentId;
            }
        }
    }

    WorkspaceStatement s(db_,
        "INSERT INTO `aax_dir_tree` (`path`, `name`, `is_factory`, `type`, `parent_id`) VALUES(?,?,?,?,?);");
    s.bindText(1, path);
    s.bindText(2, name);
    // The lookup in getFolderId uses the same two values, so a path can have one row in the
    // factory library and another in the user's.
    s.bindInt(3, factory_ ? 2 : 0);
    s.bindInt(4, bankFile ? 1 : 0);
    s.bindInt(5, parentId);
    if (!stepOk(checked(s.step()))) return -1;
    const int64_t id = sqlite3_last_insert_rowid(db_);
    folderCache_[path] = id;
    remember("dir_tree", id);
    return id;
}

// Never inserts, which lets keepRowsOfFile ask for a folder without creating it. A hit is cached
// and remembered; -1 means no such row or a failed read, and the latter is also kept in failure_.
int64_t ReindexerFileListItemOp::getFolderId(const std::string& normalisedPath) {
    WorkspaceStatement s(db_, "SELECT `id` FROM `aax_dir_tree` WHERE `path` = ? AND `is_factory`= ?;");
    s.bindText(1, normalisedPath);
    s.bindInt(2, factory_ ? 2 : 0);
    if (checked(s.step()) != SQLITE_ROW) return -1;
    const int64_t id = s.columnInt(0);
    folderCache_[normalisedPath] = id;
    remember("dir_tree", id);
    return id;
}

// Finds or adds a value regardless of ASCII case; the spelling that came first stays in the table.
int64_t ReindexerFileListItemOp::getOrInsertMetadata(const std::string& value, int type) {
    // The type in front keeps kinds apart: the tag "Pad" has the key "0.pad", an author of that
    // name "1.pad".
    const std::string key = std::to_string(type) + "." + lowerAscii(value);
    if (auto hit = metadataCache_.find(key); hit != metadataCache_.end()) return hit->second;
    int64_t id = -1;
    {
        WorkspaceStatement s(db_, "SELECT `id` FROM `aax_metadata` WHERE `value` = ? COLLATE NOCASE AND `type` = ?;");
        s.bindText(1, value);
        s.bindInt(2, type);
        if (checked(s.step()) == SQLITE_ROW) id = s.columnInt(0);
    }
    if (id < 0) {
        WorkspaceStatement s(db_, "INSERT INTO `aax_metadata` (`value`, `type`) VALUES(?, ?);");
        s.bindText(1, value);
        s.bindInt(2, type);
        if (!stepOk(checked(s.step()))) return -1;
        id = sqlite3_last_insert_rowid(db_);
    }
    metadataCache_[key] = id;
    remember("metadata", id);
    return id;
}

// Callers pass ids straight from the getOrInsert methods, so a negative one from a failed step is
// dropped here. Looking before inserting matters for recount too, where a doubled link would count
// the preset twice.
void ReindexerFileListItemOp::linkMetadata(int64_t presetId, int64_t metadataId) {
    if (presetId < 0 || metadataId < 0) return;
    int64_t id = -1;
    {
        StatementUse s(reused(Reused::findLink));
        s->bindInt(1, presetId);
        s->bindInt(2, metadataId);
        if (checked(s->step()) == SQLITE_ROW) id = s->columnInt(0);
    }
    if (id < 0) {
        StatementUse s(reused(Reused::addLink));
        s->bindInt(1, presetId);
        s->bindInt(2, metadataId);
        if (!stepOk(checked(s->step()))) return;
        id = sqlite3_last_insert_rowid(db_);
    }
    remember("preset_metadata", id);
}

// Strips outer slashes to get the form of the `path` column: "/Old/Pads/" becomes "Old/Pads". The
// base folder itself becomes "", which keepRowsOfUnreadableFolders takes as everything.
void ReindexerFileListItemOp::unreadable(const std::string& relativePath) {
    std::string path = normalizeSlashes(relativePath);
    while (!path.empty() && path.back() == '/') path.pop_back();
    while (!path.empty() && path.front() == '/') path.erase(0, 1);
    unreadableFolders_.push_back(path);
}

// Expects a bound statement whose first column is a preset id. Marks those presets as seen,
// together with their links and the metadata behind them; a kept preset would otherwise lose its
// author and tags to deleteStaleRows.
void ReindexerFileListItemOp::keepPresetsOf(WorkspaceStatement& presets) {
    // A read cut short would leave rows unkept, which deleteStaleRows would then take for gone: it fails
    // the indexer instead.
    std::vector<int64_t> ids;
    int code;
    while ((code = presets.step()) == SQLITE_ROW) ids.push_back(presets.columnInt(0));
    if (checked(code) != SQLITE_DONE) return;
    WorkspaceStatement links(db_, "SELECT `id`, `metadata_id` FROM `aax_preset_metadata` WHERE `preset_id`=?;");
    for (int64_t id : ids) {
        remember("preset", id);
        links.bindInt(1, id);
        while ((code = links.step()) == SQLITE_ROW) {
            remember("preset_metadata", links.columnInt(0));
            remember("metadata", links.columnInt(1));
        }
        if (checked(code) != SQLITE_DONE) return;
        links.reset();
    }
}

// Belongs after the last call of unreadable and before deleteStaleRows, as it marks the rows of
// folders whose files could not be visited.
void ReindexerFileListItemOp::keepRowsOfUnreadableFolders() {
    // The folder itself and every folder whose path continues it after a '/'; "" is the whole library.
    static const char* const kBelow =
        " d.`is_factory`=?1 AND (?2 = '' OR d.`path` = ?2 OR SUBSTR(d.`path`, 1, LENGTH(?3)) = ?3);";
    for (const std::string& folder : unreadableFolders_) {
        {
            WorkspaceStatement dirs(db_, std::string("SELECT d.`id` FROM `aax_dir_tree` d WHERE") + kBelow);
            dirs.bindInt(1, factory_ ? 2 : 0);
            // The slash at the end separates siblings: for "Pads" the prefix is "Pads/", which
            // matches "Pads/Old" but not "Pads2". The folder's own row is matched by the equality
            // on ?2.
            dirs.bindText(2, folder);
            dirs.bindText(3, folder + "/");
            int code;
            while ((code = dirs.step()) == SQLITE_ROW) remember("dir_tree", dirs.columnInt(0));
            if (checked(code) != SQLITE_DONE) return;
        }
        WorkspaceStatement presets(db_,
            std::string("SELECT p.`id` FROM `aax_preset` p JOIN `aax_dir_tree` d ON d.`id`=p.`dir_id` WHERE") + kBelow);
        presets.bindInt(1, factory_ ? 2 : 0);
        presets.bindText(2, folder);
        presets.bindText(3, folder + "/");
        keepPresetsOf(presets);
    }
}

// Marks as seen whatever the index already has for a file that cannot be read now. It only looks
// rows up, so a file never indexed before gets none.
void ReindexerFileListItemOp::keepRowsOfFile(const std::string& relativePath) {
    const std::string path = normalizeSlashes(relativePath);
    const kit::PathParts parts = kit::splitPath(path);
    // The cache and the table hold folder paths without a slash at the end.
    std::string folder = parts.folder;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    auto cached = folderCache_.find(folder);
    const int64_t folderId = cached != folderCache_.end() ? cached->second : getFolderId(folder);
    if (folderId >= 0) {
        WorkspaceStatement presets(db_, "SELECT `id` FROM `aax_preset` WHERE `dir_id`=? AND `filename`=?;");
        presets.bindInt(1, folderId);
        presets.bindText(2, parts.fileName);
        keepPresetsOf(presets);
    }
    // A bank file is also a folder row of its own holding its entries.
    if (const int64_t bankId = getFolderId(path); bankId >= 0) {
        // The row of the bank file was already remembered by getFolderId; this adds its entries.
        WorkspaceStatement entries(db_, "SELECT `id` FROM `aax_preset` WHERE `dir_id`=?;");
        entries.bindInt(1, bankId);
        keepPresetsOf(entries);
    }
}

// Adds the ids now in the tables to existing. If a read fails, the map is incomplete, but failure_
// is then set and deleteStaleRows leaves everything in place.
void ReindexerFileListItemOp::loadExistingRows(WorkspaceRowIds& existing) {
    for (const char* table : kIndexTables) {
        // Table names come from the fixed list above, never from outside input.
        WorkspaceStatement s(db_, std::string("SELECT `id` FROM `aax_") + table + "`;");
        std::set<int64_t>& ids = existing[table];
        int code;
        while ((code = s.step()) == SQLITE_ROW) ids.insert(s.columnInt(0));
        // Part of a table's rows would be part of the stale ones: the indexer fails instead.
        if (checked(code) != SQLITE_DONE) return;
    }
}

// Deletes the ids in existing that were not seen: with 1, 2, 3 existing and 1, 3 seen, row 2 goes.
// It must follow all indexing and all keeping of rows. No transaction is opened here, so unless
// the caller has one, deletions made before an error stay made.
void ReindexerFileListItemOp::deleteStaleRows(const WorkspaceRowIds& existing) {
    // After a failed read the rows seen are not all the rows there are.
    if (failure_ != SQLITE_OK) return;
    static const std::set<int64_t> kNone;
    for (const auto& [table, ids] : existing) {
        const std::set<int64_t>* seen = &kNone;
        if (seenRows_ != nullptr) {
            if (auto it = seenRows_->find(table); it != seenRows_->end()) seen = &it->second;
        }
        std::vector<int64_t> stale;
        for (int64_t id : ids) {
            if (seen->count(id) == 0) stale.push_back(id);
        }
        if (stale.empty()) continue;
        // The name becomes part of the SQL text and the map comes from the caller, so only names
        // from the fixed list get through.
        bool known = false;
        for (const char* name : kIndexTables) known = known || table == name;
        if (!known) continue;
        WorkspaceStatement s(db_, "DELETE FROM `aax_" + table + "` WHERE `id`=?;");
        for (int64_t id : stale) {
            s.bindInt(1, id);
            if (!stepOk(checked(s.step()))) return;
            s.reset();
        }
    }
}

// Reads everything into memory first, then writes the counts, so a failed read leaves the tables
// untouched. Without withMetadata the counts of authors and tags stay as they are. Returns true
// only if no SQLite error has occurred in this object, before or during the call.
bool ReindexerFileListItemOp::recount(bool withMetadata) {
    // Autocommit is off while a transaction is open. In that case the caller's transaction is
    // used, and ending it, also after a failure, is left to the caller.
    const bool ownTransaction = sqlite3_get_autocommit(db_) != 0;
    if (ownTransaction && checked(execWorkspaceSql(db_, "BEGIN EXCLUSIVE")) != SQLITE_OK) return false;

    struct FolderCounts {
        int64_t parentId = -1;
        std::map<int64_t, int64_t> counts;  // key -2: presets; 0 and above: metadata id
        int64_t favorites = 0;
    };
    constexpr int64_t kPresetKey = -2;
    std::map<int64_t, FolderCounts> folders;
    // Totals over all folders, in which each link counts once; the counts in FolderCounts repeat a
    // preset in every folder above it.
    std::map<int64_t, int64_t> metadataTotals;
    // A read that fails part-way gives counts of part of the library: nothing is written then, and the
    // counts stay as they were.
    const auto readAll = [&](WorkspaceStatement& s, auto&& row) {
        int code;
        while ((code = s.step()) == SQLITE_ROW) row(s);
        return checked(code) == SQLITE_DONE;
    };
    const auto abandon = [&] {
        if (ownTransaction) execWorkspaceSql(db_, "ROLLBACK");
        return false;
    };
    {
        // The folders must be complete before any counting, because addUpwards finds parents in
        // this map.
        WorkspaceStatement s(db_, "SELECT `id`, `parent_id` FROM  `aax_dir_tree`;");
        if (!readAll(s, [&](WorkspaceStatement& r) { folders[r.columnInt(0)].parentId = r.columnInt(1); })) return abandon();
    }
    // Adds to a folder and each ancestor, each at most once, so a damaged table with a parent loop
    // can neither hang the rescan nor count a folder twice.
    std::vector<int64_t> path;
    // With 5 presets in "A/B" and 2 directly in "A", the counts become 5 for "A/B" and 7 for both
    // "A" and the root. The climb ends at a parent id that is not in the map, such as the root's
    // -1.
    auto addUpwards = [&](int64_t folderId, auto&& add) {
        path.clear();
        for (auto it = folders.find(folderId); it != folders.end(); it = folders.find(it->second.parentId)) {
            if (std::find(path.begin(), path.end(), it->first) != path.end()) break;
            path.push_back(it->first);
            add(it->second);
        }
    };

    if (withMetadata) {
        WorkspaceStatement s(db_,
            "SELECT m.`id`, p.`dir_id`, COUNT(*) FROM `aax_metadata` m JOIN `aax_preset_metadata` pm ON pm.`metadata_id` = m.`id` "
            "JOIN `aax_preset` p ON pm.`preset_id` = p.`id` GROUP BY m.`id`, m.`value`, p.`dir_id`");
        const bool read = readAll(s, [&](WorkspaceStatement& r) {
            const int64_t metadataId = r.columnInt(0);
            const int64_t n = r.columnInt(2);
            metadataTotals[metadataId] += n;
            addUpwards(r.columnInt(1), [&](FolderCounts& f) { f.counts[metadataId] += n; });
        });
        if (!read) return abandon();
    }
    {
        // Folders that hold no preset directly give no row here; they get their counts from the
        // folders below them through addUpwards. Any flag other than 0 counts as one favourite.
        WorkspaceStatement s(db_,
            "SELECT d.`id`, COUNT(*), SUM(CASE WHEN p.`is_favorite` = '0' THEN 0 ELSE 1 END), d.`parent_id` FROM `aax_dir_tree` d "
            "JOIN `aax_preset` p on p.`dir_id` = d.`id` GROUP BY d.`id`, d.`parent_id`");
        const bool read = readAll(s, [&](WorkspaceStatement& r) {
            const int64_t n = r.columnInt(1);
            const int64_t favorites = r.columnInt(2);
            addUpwards(r.columnInt(0), [&](FolderCounts& f) {
                f.counts[kPresetKey] += n;
                f.favorites += favorites;
            });
        });
        if (!read) return abandon();
    }
    // Nothing more is written after a failed step: SQLite may have ended the transaction with it (a full
    // disk, an I/O error), and each later write would then stand on its own, counts of half an update.
    const auto write = [&](int code) {
        checked(code);
        return code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW;
    };
    if (withMetadata) {
        if (!write(execWorkspaceSql(db_, "DELETE FROM `aax_metadata_dir`;"))) return abandon();
        {
            WorkspaceStatement s(db_, "INSERT INTO `aax_metadata_dir`(`metadata_id`,`dir_id`,`preset_count`) VALUES (?,?,?);");
            for (const auto& [folderId, folder] : folders) {
                for (const auto& [key, count] : folder.counts) {
                    // Skips kPresetKey, whose count goes to `aax_dir_tree` further down.
                    if (key < 0) continue;
                    s.bindInt(1, key);
                    s.bindInt(2, folderId);
                    s.bindInt(3, count);
                    if (!write(s.step())) return abandon();
                    s.reset();
                }
            }
        }
        // metadataTotals has only values that some preset uses, so the others must be set to 0
        // first or they would keep an old count.
        if (!write(execWorkspaceSql(db_, "UPDATE `aax_metadata` SET `preset_count` = 0;"))) return abandon();
        WorkspaceStatement s(db_, "UPDATE `aax_metadata` SET `preset_count` = ? WHERE `id`=?;");
        for (const auto& [metadataId, total] : metadataTotals) {
            s.bindInt(1, total);
            s.bindInt(2, metadataId);
            if (!write(s.step())) return abandon();
            s.reset();
        }
    }
    if (!write(execWorkspaceSql(db_, "UPDATE `aax_dir_tree` SET `preset_count` = 0, `fav_preset_count` = 0;"))) return abandon();
    {
        WorkspaceStatement s(db_, "UPDATE `aax_dir_tree` SET `preset_count`=?, `fav_preset_count`=?  WHERE `id`=?;");
        for (const auto& [folderId, folder] : folders) {
            auto it = folder.counts.find(kPresetKey);
            // Nothing in this folder or below it: the 0 written just before stands.
            if (it == folder.counts.end()) continue;
            s.bindInt(1, it->second);
            s.bindInt(2, folder.favorites);
            s.bindInt(3, folderId);
            if (!write(s.step())) return abandon();
            s.reset();
        }
    }
    // Folders indexed one by one since the last rescan (a pasted folder with its sub-folders) open in
    // the tree at once.
    if (!write(execWorkspaceSql(db_, "UPDATE `aax_dir_tree` SET `is_expandable` = 0;"))) return abandon();
    // The last write needs no abandon, because the look at failure_ that follows rolls back if it
    // failed.
    checked(execWorkspaceSql(db_,
        "UPDATE `aax_dir_tree` SET `is_expandable` = 1 WHERE EXISTS(SELECT 1 FROM `aax_dir_tree` d WHERE d.`parent_id`=`aax_dir_tree`.`id` LIMIT 1);"));
    const bool ok = failure_ == SQLITE_OK;
    if (ownTransaction) {
        if (ok) checked(execWorkspaceSql(db_, "COMMIT"));
        else execWorkspaceSql(db_, "ROLLBACK");
    }
    // failure_ is looked at again because COMMIT itself can fail, for instance when the disk is
    // full.
    return ok && failure_ == SQLITE_OK;
}
