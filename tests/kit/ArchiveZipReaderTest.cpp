#include "platform/kit/ArchiveZipReader.h"
#include "platform/kit/Files.h"
#include "platform/kit/ZipWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>

using zelvo::test::TempDir;
namespace fs = std::filesystem;

namespace {

// An archive as other tools write them: names the kit's own writer refuses, and a Unix link entry.
std::string writeRawZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files,
                        const std::string& linkName = "", const std::string& linkTarget = "") {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, bytes] : files) {
        zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    }
    if (!linkName.empty()) {
        zip_source_t* src = zip_source_buffer(z, linkTarget.data(), linkTarget.size(), 0);
        const zip_int64_t i = zip_file_add(z, linkName.c_str(), src, ZIP_FL_ENC_UTF_8);
        zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
    zip_close(z);
    return path;
}

}  // namespace

TEST(ArchiveZipReader, ListsReadsAndExtracts) {
    TempDir dir;
    kit::ZipWriter writer;
    writer.addText("Bank A/one.zvp", "first");
    writer.addText("two.ovpatch", "second \xc3\xa9");
    ASSERT_TRUE(writer.write(dir.path().string() + "/a.zip"));

    kit::ArchiveZipReader reader;
    ASSERT_TRUE(reader.open(dir.path().string() + "/a.zip"));
    ASSERT_EQ(reader.entries().size(), 2u);
    EXPECT_EQ(reader.entries()[0].name, "Bank A/one.zvp");
    EXPECT_EQ(reader.entries()[0].size, 5u);
    EXPECT_EQ(reader.read(1).value_or(""), "second \xc3\xa9");
    EXPECT_EQ(reader.read("Bank A/one.zvp").value_or(""), "first");
    EXPECT_FALSE(reader.read("missing"));
    EXPECT_FALSE(reader.read(0, 4)) << "larger than allowed";

    const kit::ArchiveExtractResult r = reader.extractTo(dir.path().string() + "/out");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(kit::readWholeFile(dir.path().string() + "/out/Bank A/one.zvp").value_or(""), "first");
}

TEST(ArchiveZipReader, UnsafeEntriesAreRefused) {
    TempDir dir;
    const std::string out = dir.path().string() + "/out";
    kit::ArchiveZipReader reader;
    ASSERT_TRUE(reader.open(writeRawZip(dir.path().string() + "/bad.zip",
                                        {{"../up.txt", "x"}, {"..\\win.txt", "x"}, {"/abs.txt", "x"}, {"ok.txt", "fine"}},
                                        "lnk", dir.path().string())));
    const kit::ArchiveExtractResult r = reader.extractTo(out);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.written, std::vector<std::string>{"ok.txt"});
    EXPECT_EQ(r.refused.size(), 4u);
    EXPECT_FALSE(fs::exists(dir.path() / "up.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "win.txt"));
    EXPECT_FALSE(fs::exists(fs::path(out) / "lnk"));
}

TEST(ArchiveZipReader, NotAZipFailsToOpen) {
    TempDir dir;
    const std::string path = dir.path().string() + "/fake.zip";
    ASSERT_TRUE(kit::writeFileAtomic(path, "PK but not really a zip archive"));
    kit::ArchiveZipReader reader;
    EXPECT_FALSE(reader.open(path));
    EXPECT_FALSE(reader.open(dir.path().string() + "/missing.zip"));
    EXPECT_TRUE(reader.entries().empty());
    EXPECT_FALSE(reader.extractTo(dir.path().string() + "/out").ok);
}
