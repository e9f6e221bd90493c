#pragma once
// Indexes single files and folders the browser has just written (pasted, dropped, generated) without a
// rescan of the whole library, then recounts. Reference counted like the toolkit's objects: a new
// indexer holds one reference and forget() on the last one releases it with its connection.
#include <chrono>
#include <string>

#include "platform/gui/CBaseObject.h"

class NewFileIndexer : public CBaseObject {
public:
    // [GUI thread] Indexes one entry, its path relative to the indexer's base folder: the preset id for a
    // preset file, the folder id for a directory, -1 for anything else, for a failure or without database.
    // Outside a batch each entry's rows are written in a transaction of their own: whole, or none of them.
    virtual int indexFile(const std::string& relativePath, bool isDirectory) = 0;
    // [GUI thread] Why entries went unindexed: the first failed step (an SQLite code: a read-only or full
    // index file), or the open's code when there is no database; 0 while every entry got its rows.
    virtual int failure() const { return 0; }
    // [GUI thread] The category word a preset name suggests; empty without database.
    virtual std::string categoryForName(const std::string& name) = 0;
    // [GUI thread] Recounts the folder counts and, with metadata, the author and tag counts, in its own
    // exclusive transaction.
    virtual void finish(bool withMetadata) = 0;
    // [GUI thread] finish(true).
    virtual void finishAll() = 0;
    // [GUI thread] Runs the following indexFile and finish calls as one exclusive transaction, waiting up
    // to `wait` for another instance's lock (as the workspace start does) instead of failing each file at
    // once; false when the lock could not be had (failure() says why). Without database: false.
    virtual bool beginBatch(std::chrono::milliseconds wait) { return false; }
    // [GUI thread] Commits the batch; false (and nothing of it kept, failure() saying why) when it failed.
    virtual bool commitBatch() { return false; }
};
