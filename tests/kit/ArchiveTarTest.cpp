/*
 * Packs small tar archives in memory with libarchive, unpacks them through the kit's extractor and
 * gunzip, and compares the result with the disk. makeTar turns a list of Entry records into
 * archive bytes, which most tests hand to extractTarToFolder together with a target folder. That
 * target lies one level below a temporary folder, so an entry that climbs out with ".." would land
 * where the test can look for it. The last test needs no archive and checks the name rule by
 * itself.
 */
#include "platform/kit/ArchiveTar.h"
#include "platform/kit/Files.h"
#include "support/TempDir.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>

using zelvo::test::TempDir;

namespace {

struct Entry {
    std::string name;
    std::string content;
    // A regular file by default, so {"ok.txt", "fine"} is a complete entry; folders and symlinks
    // must name their type.
    mode_t type = AE_IFREG;
    std::string link = {};  // symlink target, or hard-link source
};

// A tar archive in memory, gzip-compressed unless asked otherwise.
std::string makeTar(const std::vector<Entry>& entries, bool gzip = true) {
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    if (gzip) archive_write_add_filter_gzip(a);
    // libarchive writes into this fixed 1 MiB block and does not grow it, so a test's packed
    // entries must fit.
    std::vector<char> buffer(1 << 20);
    size_t used = 0;
    archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.type == AE_IFDIR ? 0755 : 0644);
        if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.link.c_str());
        if (e.type == AE_IFREG && !e.link.empty()) archive_entry_set_hardlink(entry, e.link.c_str());
        // The header goes out before the data and must already hold the exact size. Folders,
        // symlinks and hard links carry no data here, so they declare 0 and skip the write below.
        archive_entry_set_size(entry, e.type == AE_IFREG && e.link.empty() ? static_cast<la_int64_t>(e.content.size()) : 0);
        archive_write_header(a, entry);
        if (e.type == AE_IFREG && e.link.empty()) archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and flushes the gzip filter, so "used" is final only
    // after this call.
    archive_write_close(a);
    archive_write_free(a);
    return std::string(buffer.data(), used);
}

}  // namespace

TEST(ArchiveTar, ExtractsFilesAndFoldersOfPlainAndGzipArchives) {
    for (bool gzip : {true, false}) {
        TempDir dir;
        const std::string target = dir.path().string() + "/out";
        const std::string tar = makeTar({{"sub", "", AE_IFDIR}, {"sub/one.zvp2", "{\"a\":1}"}, {"./two.zvp2", "2"},
                                         {"deep/er/three.zvp2", "3"}},
                                        gzip);
        const kit::ArchiveExtractResult r = kit::extractTarToFolder(tar, target);
        EXPECT_TRUE(r.ok) << r.error;
        // Four entries go in but only three count, since the folder entry is not a file.
        EXPECT_EQ(r.filesWritten, 3);
        // Names are reported in archive order and in cleaned form: "./two.zvp2" comes back as
        // "two.zvp2".
        EXPECT_EQ(r.written, (std::vector<std::string>{"sub/one.zvp2", "two.zvp2", "deep/er/three.zvp2"}));
        EXPECT_EQ(kit::readWholeFile(target + "/sub/one.zvp2").value_or(""), "{\"a\":1}");
        EXPECT_EQ(kit::readWholeFile(target + "/two.zvp2").value_or(""), "2");
        EXPECT_EQ(kit::readWholeFile(target + "/deep/er/three.zvp2").value_or(""), "3");
    }
}

TEST(ArchiveTar, EntriesThatWouldLeaveTheFolderAreRefused) {
    TempDir dir;
    const std::string target = dir.path().string() + "/out";
    const std::string tar = makeTar({
        {"../escape.txt", "x"},
        {"a/../../escape2.txt", "x"},
        {"/tmp/absolute-zelvo-test.txt", "x"},
        {"link", "", AE_IFLNK, dir.path().string()},
        {"link/through.txt", "x"},
        {"hard", "", AE_IFREG, "../../etc/passwd"},
        {"ok.txt", "fine"},
    });
    const kit::ArchiveExtractResult r = kit::extractTarToFolder(tar, target);
    EXPECT_FALSE(r.ok);
    // The refused link leaves "link" an ordinary folder inside the target.
    EXPECT_EQ(r.written, (std::vector<std::string>{"link/through.txt", "ok.txt"}));
    // The three escaping names, the symlink and the hard link make five. One bad entry does not
    // stop the run, as "ok.txt" comes last and is still written.
    EXPECT_EQ(r.refused.size(), 5u);
    // The message names the first refused entry and counts the others, 5 - 1 = 4.
    EXPECT_EQ(r.error, "the archive's entry '../escape.txt' names a place outside the folder it unpacks into (4 more entries refused)");
    EXPECT_FALSE(std::filesystem::is_symlink(target + "/link"));
    // Had the symlink been made, "link/through.txt" would have been written through it to this
    // place.
    EXPECT_FALSE(std::filesystem::exists(dir.path().string() + "/through.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir.path().string() + "/escape.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir.path().string() + "/escape2.txt"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/absolute-zelvo-test.txt"));
    EXPECT_EQ(kit::readWholeFile(target + "/ok.txt").value_or(""), "fine");
}

TEST(ArchiveTar, ALinkAlreadyInTheFolderIsNotWrittenThrough) {
    TempDir dir;
    const std::string target = dir.path().string() + "/out";
    const std::string outside = dir.path().string() + "/outside";
    std::filesystem::create_directories(target);
    std::filesystem::create_directories(outside);
    // The link exists before unpacking, so the entry name "presets/a.zvp2" is harmless in itself;
    // only a look at the folder on disk can reveal the way out.
    std::filesystem::create_directory_symlink(outside, target + "/presets");
    const kit::ArchiveExtractResult r = kit::extractTarToFolder(makeTar({{"presets/a.zvp2", "x"}}), target);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.filesWritten, 0);
    EXPECT_TRUE(std::filesystem::is_empty(outside));
}

TEST(ArchiveTar, CorruptOrOversizedInputFailsCleanly) {
    TempDir dir;
    const std::string target = dir.path().string() + "/out";
    std::string tar = makeTar({{"a.txt", std::string(5000, 'a')}, {"b.txt", "b"}});
    EXPECT_FALSE(kit::extractTarToFolder("not an archive at all", target).ok);
    EXPECT_FALSE(kit::extractTarToFolder(tar.substr(0, tar.size() / 2), target).ok);
    // The limit counts unpacked bytes: a.txt alone has 5000, which is over 1000.
    const kit::ArchiveExtractResult big = kit::extractTarToFolder(tar, target, 1000);
    EXPECT_FALSE(big.ok);
    EXPECT_FALSE(std::filesystem::exists(target + "/a.txt"));  // never half-written
}

TEST(ArchiveTar, GunzipRoundTripAndBounds) {
    const std::string plainTar = makeTar({{"x.txt", std::string(10000, 'x')}}, false);
    const std::string gz = makeTar({{"x.txt", std::string(10000, 'x')}}, true);
    const auto out = kit::gunzip(gz);
    ASSERT_TRUE(out);
    // The two makeTar calls differ only in the filter, so unpacking the gzip form must give the
    // plain tar byte for byte.
    EXPECT_EQ(*out, plainTar);
    EXPECT_FALSE(kit::gunzip(gz, 100));
    // A gzip stream ends in an 8-byte checksum and length, so cutting 10 bytes also takes the end
    // of the compressed data.
    EXPECT_FALSE(kit::gunzip(gz.substr(0, gz.size() - 10)));
    EXPECT_FALSE(kit::gunzip("plain text, not gzip at all"));
}

TEST(ArchiveTar, ConfinedNames) {
    // ".." is refused only as a whole path part, so "..a/b" passes. "a/.." fails although it leads
    // no higher than the folder itself.
    const std::pair<const char*, bool> cases[] = {
        {"a.txt", true}, {"a/b/c.txt", true}, {"a/./b", true}, {"..a/b", true},
        {"", false}, {"/a", false}, {"..", false}, {"a/..", false}, {"a/../b", false}, {"a\\b", false},
    };
    for (const auto& [name, ok] : cases) EXPECT_EQ(kit::isConfinedEntryName(name), ok) << name;
}
