#pragma once
// The single-file indexer: one ReindexerFileListItemOp on a connection of its own, open from
// construction to destruction. The connection does not take the MetadataStorage's connection slot, so
// the instance's other database operations go on opening and closing theirs meanwhile.
#include <memory>
#include <string>

#include "storage/NewFileIndexer.h"

struct sqlite3;
class Bank;
class MetadataStorage;
class ReindexerFileListItemOp;

class NewFileIndexerImpl : public NewFileIndexer {
public:
    // [GUI thread] Opens the database without create; when that fails every operation does nothing.
    NewFileIndexerImpl(MetadataStorage& storage, Bank* bank, const std::string& baseFolder, bool factory);
    // [GUI thread] Closes the indexer's own connection.
    ~NewFileIndexerImpl() override;

    int indexFile(const std::string& relativePath, bool isDirectory) override;
    int failure() const override;
    std::string categoryForName(const std::string& name) override;
    void finish(bool withMetadata) override;
    void finishAll() override { finish(true); }
    bool beginBatch(std::chrono::milliseconds wait) override;
    bool commitBatch() override;

    bool isConnected() const { return db_ != nullptr; }

private:
    MetadataStorage& storage_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<ReindexerFileListItemOp> op_;
    Bank* bank_ = nullptr;
    std::string baseFolder_;
    bool factory_ = false;
    int openFailure_ = 0;
    int entryFailure_ = 0;  // a transaction (an entry's own, or a batch) that would not begin or commit
};
