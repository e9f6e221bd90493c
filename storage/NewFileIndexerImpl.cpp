#include "storage/NewFileIndexerImpl.h"

#include <sqlite3.h>

#include "storage/MetadataStorage.h"
#include "storage/ReindexerFileListItemOp.h"

NewFileIndexerImpl::NewFileIndexerImpl(MetadataStorage& storage, Bank* bank, const std::string& baseFolder, bool factory)
    : storage_(storage) {
    if (storage_.openOwnConnection(db_).isError()) return;
    op_ = std::make_unique<ReindexerFileListItemOp>(db_, bank, baseFolder, factory, nullptr);
}

NewFileIndexerImpl::~NewFileIndexerImpl() {
    op_.reset();
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

int NewFileIndexerImpl::indexFile(const std::string& relativePath, bool isDirectory) {
    return op_ ? op_->process(relativePath, isDirectory) : -1;
}

std::string NewFileIndexerImpl::categoryForName(const std::string& name) {
    return op_ ? op_->categoryForName(name) : std::string();
}

void NewFileIndexerImpl::finish(bool withMetadata) {
    if (op_) op_->recount(withMetadata);
}
