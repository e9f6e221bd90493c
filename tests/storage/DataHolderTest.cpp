/*
 * Exercises the file loading that a base class supplies, through a subclass that stores what
 * loadData receives and gives a settable answer. loadFile passes the file's bytes, index, count
 * and path to loadData and returns its answer. Files that cannot be read or exceed the size limit
 * must be refused before that call, which shows as an empty call list.
 */
#include "storage/DataHolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records what loadData was given.
class RecordingHolder : public DataHolder {
public:
    bool loadData(const char* bytes, std::size_t length, int fileIndex, int fileCount, const std::string& path) override {
        // Built from pointer and length, so zero bytes are kept and the record outlives the
        // caller's buffer.
        calls.push_back({std::string(bytes, length), fileIndex, fileCount, path});
        return answer;
    }
    const char* saveData(const std::string&, std::size_t* outLength) override {
        *outLength = 0;
        return nullptr;
    }
    int getCapabilities() const override { return kCanOpen; }

    struct Call {
        std::string bytes;
        int index, count;
        std::string path;
    };
    std::vector<Call> calls;
    bool answer = true;
};

TEST(DataHolder, BaseDescriptorAndTextsAreEmpty) {
    RecordingHolder h;
    EXPECT_TRUE(h.getFileExtension().extension.empty());
    EXPECT_TRUE(h.getFileExtension().description.empty());
    // Addresses are compared: without an override, the save descriptor is the very object used for
    // opening, not an equal copy.
    EXPECT_EQ(&h.getSaveFileExtension(), &h.getFileExtension());
    EXPECT_EQ(h.getExtraExtensionCount(), 0);
    EXPECT_TRUE(h.getInitialDirectory().empty());
    EXPECT_TRUE(h.getOpenTitle().empty());
    EXPECT_TRUE(h.getSaveTitle().empty());
    EXPECT_TRUE(h.getImportTitle().empty());
    EXPECT_TRUE(h.getDefaultSaveName().empty());
    EXPECT_TRUE(h.allowsMultipleFiles());
}

TEST(DataHolder, LoadFileHandsTheWholeFileToLoadData) {
    zelvo::test::TempDir dir;
    RecordingHolder h;
    // The explicit length 5 keeps the zero byte, where a plain literal would end after "a".
    // Together with "\r\n" it would expose reading as a C string or in text mode.
    const std::string bytes("a\0b\r\n", 5);
    zelvo::test::writeFile(dir / "x.bin", bytes);
    zelvo::test::writeFile(dir / "empty.bin", "");

    EXPECT_TRUE(h.loadFile((dir / "x.bin").string(), 1, 3));
    EXPECT_TRUE(h.loadFile((dir / "empty.bin").string(), 2, 3));
    h.answer = false;
    EXPECT_FALSE(h.loadFile((dir / "x.bin").string(), 0, 1)) << "loadData's answer is the result";
    ASSERT_EQ(h.calls.size(), 3u);
    EXPECT_EQ(h.calls[0].bytes, bytes);
    EXPECT_EQ(h.calls[0].index, 1);
    EXPECT_EQ(h.calls[0].count, 3);
    EXPECT_EQ(h.calls[0].path, (dir / "x.bin").string());
    // An empty file is no failure: it still reaches loadData, with length 0.
    EXPECT_EQ(h.calls[1].bytes, "");
}

TEST(DataHolder, UnreadableFilesNeverReachLoadData) {
    zelvo::test::TempDir dir;
    RecordingHolder h;
    std::filesystem::create_directory(dir / "folder.scl");
    {
        // A sparse file just over the limit: refused from its size, not read into memory.
        std::filesystem::path big = dir / "big.scl";
        zelvo::test::writeFile(big, "");
        std::filesystem::resize_file(big, DataHolder::kMaxFileBytes + 1);
    }
    for (const char* name : {"missing.scl", "folder.scl", "big.scl"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(h.loadFile((dir / name).string(), 0, 1));
    }
    EXPECT_TRUE(h.calls.empty());
}

}  // namespace
