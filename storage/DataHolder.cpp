/*
 * Supplies the neutral answers a file kind inherits when it overrides nothing, and the step from a
 * chosen path to loadData. loadFile reads the whole file through readFileWithin and passes the
 * bytes on only when that succeeds, so loadData's own result is what the caller sees.
 */
#include "storage/DataHolder.h"

#include "platform/kit/FileStream.h"

#include <new>
#include <string>

DataHolder::DataHolder() : extension_(std::make_unique<FileExtensionDescriptor>()) {}

DataHolder::~DataHolder() = default;

const FileExtensionDescriptor& DataHolder::getFileExtension() const { return *extension_; }
const FileExtensionDescriptor& DataHolder::getSaveFileExtension() const { return *extension_; }
// With a count of 0 no index is valid for getExtraExtension, whose base version ignores its
// argument.
int DataHolder::getExtraExtensionCount() const { return 0; }
const FileExtensionDescriptor& DataHolder::getExtraExtension(int) const { return *extension_; }
std::string DataHolder::getInitialDirectory() const { return {}; }
std::string DataHolder::getOpenTitle() const { return {}; }
std::string DataHolder::getSaveTitle() const { return {}; }
std::string DataHolder::getDefaultSaveName() const { return {}; }
std::string DataHolder::getImportTitle() const { return {}; }
bool DataHolder::allowsMultipleFiles() const { return true; }

bool DataHolder::loadFile(const std::string& path, int fileIndex, int fileCount) {
    std::string bytes;
    if (!readFileWithin(path, kMaxFileBytes, bytes)) return false;
    // An empty file is not a failure here: loadData is called with length 0 and has to judge it.
    return loadData(bytes.data(), bytes.size(), fileIndex, fileCount, path);
}

bool readFileWithin(const std::string& path, std::size_t maxBytes, std::string& out) {
    try {
        kit::FileStream file;
        if (!file.open(path, kit::FileStream::Mode::Read)) return false;
        const int64_t size = file.size();
        if (size < 0 || static_cast<uint64_t>(size) > maxBytes) return false;
        // One byte more than allowed, so a file that grew since its size was taken is refused too.
        out.assign(static_cast<std::size_t>(size) + 1, '\0');
        const int64_t got = file.read(out.data(), out.size());
        if (got < 0 || static_cast<uint64_t>(got) > maxBytes) return false;
        // The read may return less than the buffer holds; trimming drops the spare byte. With
        // maxBytes 100, a 100-byte file gets a 101-byte buffer and ends as 100 bytes.
        out.resize(static_cast<std::size_t>(got));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
