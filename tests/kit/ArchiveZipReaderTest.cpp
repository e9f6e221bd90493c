/*
 * Runs the kit's zip reader against archives on disk, both well-formed ones from the kit's
 * ZipWriter and odd ones made directly with libzip. writeRawZip stores names and a link entry that
 * the kit's writer would not produce, and claimSize then falsifies the sizes in a finished file.
 * Each archive is opened first and then listed, read or extracted into a folder beside it, and the
 * tests compare the result record with what reached the disk.
 */
#include "platform/kit/ArchiveZipReader.h"
#include "platform/kit/Files.h"
#include "platform/kit/ZipWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <functional>

using zelvo::test::TempDir;
namespace fs = std::filesystem;

namespace {

// An archive as other tools write them: names the kit's own writer refuses, and a Unix link entry.
std::string writeRawZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files,
                        const std::string& linkName = "", const std::string& linkTarget = "") {
    // libzip does not copy the buffers given to zip_source_buffer and reads them only in
    // zip_close, so the strings in "files" and "linkTarget" must stay alive and unchanged until
    // then.
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, bytes] : files) {
        zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    }
    if (!linkName.empty()) {
        zip_source_t* src = zip_source_buffer(z, linkTarget.data(), linkTarget.size(), 0);
        const zip_int64_t i = zip_file_add(z, linkName.c_str(), src, ZIP_FL_ENC_UTF_8);
        // For Unix entries the upper 16 bits of the external attributes hold the file mode.
        // S_IFLNK | 0777 is 0xA1FF, stored as 0xA1FF0000, which marks the entry as a symlink whose
        // content is its target.
        zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
    zip_close(z);
    return path;
}

// Sets the uncompressed size that the local and the central header of every entry claim.
void claimSize(const std::string& path, uint32_t size) {
    std::string bytes = kit::readWholeFile(path).value();
    // Finds each header by its signature and overwrites four bytes at the given offset, lowest
    // byte first: 100 becomes 64 00 00 00 in hex. It is a plain byte search, so the entry data
    // must not contain the signature itself.
    const auto patch = [&](const char* signature, size_t offset) {
        for (size_t at = bytes.find(signature, 0, 4); at != std::string::npos; at = bytes.find(signature, at + 4, 4))
            for (int i = 0; i < 4; ++i) bytes[at + offset + size_t(i)] = static_cast<char>(size >> (8 * i));
    };
    // The uncompressed size sits 22 bytes into a local header and 24 bytes into a central one.
    // Both are changed so that the two headers agree with each other and only the data contradicts
    // them.
    patch("PK\x03\x04", 22);
    patch("PK\x01\x02", 24);
    ASSERT_TRUE(kit::writeFileAtomic(path, bytes));
}

}  // namespace

// Archives made to get more onto the disk than they admit: each extraction stops with an error.
TEST(ArchiveZipReader, HostileArchivesAreStopped) {
    TempDir dir;
    struct Case {
        const char* what;
        std::function<std::string(const std::string& path)> make;
        std::size_t maxTotal, maxEntries;
        const char* error;
    };
    // Each case is meant to hit one limit. 512u << 20 is 512 MiB, far above what those cases hold,
    // so their total cannot be the reason for stopping. In the second case 600 + 600 = 1200 bytes
    // exceed 1000, and in the third 30 entries exceed 20.
    const Case cases[] = {
        {"a header that understates its entry",
         [](const std::string& path) {
             writeRawZip(path, {{"small.zvp2", std::string(300000, 'z')}});
             claimSize(path, 100);
             return path;
         },
         512u << 20, 10000, "damaged archive entry"},
        {"files larger than allowed",
         [](const std::string& path) { return writeRawZip(path, {{"a.zvp2", std::string(600, 'a')}, {"b.zvp2", std::string(600, 'b')}}); },
         1000, 10000, "larger than allowed"},
        {"more entries than allowed",
         [](const std::string& path) {
             std::vector<std::pair<std::string, std::string>> many;
             for (int i = 0; i < 30; ++i) many.push_back({"p" + std::to_string(i) + ".zvp2", "x"});
             return writeRawZip(path, many);
         },
         512u << 20, 20, "more entries"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.make(dir.path().string() + "/hostile" + std::to_string(n) + ".zip");
        kit::ArchiveZipReader reader;
        // Opening succeeds even for these archives; the errors are expected from the extraction.
        ASSERT_TRUE(reader.open(path));
        // The counter moves on only here, after the archive name has used it, so each case gets a
        // matching archive and a fresh output folder.
        const std::string out = dir.path().string() + "/out" + std::to_string(n++);
        const kit::ArchiveExtractResult r = reader.extractTo(out, c.maxTotal, c.maxEntries);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        std::uintmax_t written = 0;
        // The directory iterator throws on a missing folder, and a stopped extraction need not
        // have made one.
        if (fs::exists(out))
            for (const auto& e : fs::recursive_directory_iterator(out)) written += e.is_regular_file() ? e.file_size() : 0;
        // The second case may leave up to its limit of 1000 bytes, so one 600-byte file is allowed
        // but not both. The others use the 512 MiB limit, too loose to prove anything, so 100
        // bytes stands in: the size claimed in the first case, and more than the thirty one-byte
        // files of the third.
        EXPECT_LE(written, c.maxTotal < 1000000 ? c.maxTotal : 100u);
    }
}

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
    // Entry 0 has 5 bytes and the limit is 4, so the read gives nothing instead of a shortened
    // text.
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
    // Three names and the link are refused. The backslash name counts too, although a backslash is
    // an ordinary character in a Linux file name.
    EXPECT_EQ(r.refused.size(), 4u);
    EXPECT_EQ(r.error, "the archive's entry '../up.txt' names a place outside the folder it unpacks into (3 more entries refused)");
    EXPECT_FALSE(fs::exists(dir.path() / "up.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "win.txt"));
    EXPECT_FALSE(fs::exists(fs::path(out) / "lnk"));
}

TEST(ArchiveZipReader, NotAZipFailsToOpen) {
    TempDir dir;
    const std::string path = dir.path().string() + "/fake.zip";
    // The text begins with the same two letters as a zip header, so a check of those alone would
    // accept it.
    ASSERT_TRUE(kit::writeFileAtomic(path, "PK but not really a zip archive"));
    kit::ArchiveZipReader reader;
    EXPECT_FALSE(reader.open(path));
    EXPECT_FALSE(reader.open(dir.path().string() + "/missing.zip"));
    // After failed opens the reader must hold no entries, and extracting from it must report
    // failure.
    EXPECT_TRUE(reader.entries().empty());
    EXPECT_FALSE(reader.extractTo(dir.path().string() + "/out").ok);
}
