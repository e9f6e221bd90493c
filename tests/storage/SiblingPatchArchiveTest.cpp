/*
 * Checks that patches are read out of ZIP archives, that unsuitable entries are passed over, and
 * that a damaged archive gives nothing at all. Patch texts come from patchText, which exports a
 * preset with one chosen value; they are packed either with the program's ZipWriter or with libzip
 * directly. readSiblingPatchArchive then returns name and text pairs, and the first test carries
 * one of them on through importSiblingPatchText to a preset.
 */
#include "core/ParameterIndexes.h"
#include "platform/kit/ZipWriter.h"
#include "storage/Bank.h"
#include "storage/Preset.h"
#include "storage/SiblingPatch.h"
#include "storage/SiblingPatchArchive.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using zelvo::test::TempDir;
namespace fs = std::filesystem;

// Writes an archive with libzip directly, so that names the program's own writer refuses can be
// stored; link entries get Unix link attributes.
void writeRawArchive(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries,
                     const std::vector<std::string>& links = {}) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    // libzip does not copy a buffer source and reads it only when the archive is closed, so the
    // bytes must live until zip_close. The reserve keeps the vector from growing, which would move
    // the strings; a short string such as a link target may hold its characters inside the object,
    // and their address would then change.
    std::vector<std::string> keep;
    keep.reserve(entries.size());
    for (const auto& [name, bytes] : entries) {
        keep.push_back(bytes);
        zip_source_t* source = zip_source_buffer(archive, keep.back().data(), keep.back().size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << name;
        // Unix mode bits sit in the upper 16 bits of the external attributes, hence the shift. The
        // entry's content is then the link's target.
        for (const auto& link : links)
            if (link == name)
                zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                 zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

std::string patchText(float xcomp) {
    Bank bank;
    bank.initPresets();
    Preset preset;
    preset.setParameter(P::x_comp, xcomp);
    std::string text;
    exportSiblingPatch(preset, bank, text);
    return text;
}

TEST(SiblingPatchArchive, ReadsPatchEntriesWithTheirNamesAndImportsThem) {
    TempDir dir;
    kit::ZipWriter writer;
    writer.addText("Lead.ovpatch", patchText(0.25f));
    writer.addText("Basses.zvk/1. Deep.ovpatch", patchText(0.5f));
    ASSERT_TRUE(writer.write((dir / "set.ovpatch.zip").string()));

    std::vector<SiblingPatchEntry> entries;
    std::size_t skipped = 99;
    std::string error;
    ASSERT_TRUE(readSiblingPatchArchive((dir / "set.ovpatch.zip").string(), entries, &skipped, &error)) << error;
    EXPECT_EQ(skipped, 0u);
    ASSERT_EQ(entries.size(), 2u);
    // The name is the last path part without the .ovpatch ending: the folder "Basses.zvk" is
    // dropped, but the dot in "1. Deep" stays.
    EXPECT_EQ(entries[0].name, "Lead");
    EXPECT_EQ(entries[1].name, "1. Deep");

    Bank bank;
    bank.initPresets();
    Preset preset;
    ASSERT_TRUE(importSiblingPatchText(entries[1].text, entries[1].name, preset, bank));
    EXPECT_STREQ(preset.getName(), "1. Deep");
    EXPECT_FLOAT_EQ(preset.getParameters()[P::x_comp], 0.5f);
}

TEST(SiblingPatchArchive, UnsafeEntriesAreSkipped) {
    TempDir dir;
    const fs::path path = dir / "evil.ovpatch.zip";
    const std::string good = patchText(0.25f);
    writeRawArchive(path,
                    {{"../escape.ovpatch", good},
                     {"/etc/absolute.ovpatch", good},
                     {"a/../../up.ovpatch", good},
                     {"folder/", ""},
                     {"link.ovpatch", "/etc/passwd"},
                     {"huge.ovpatch", std::string(kMaxSiblingPatchBytes + 1, ' ')},
                     {"fine/Good.ovpatch", good}},
                    {"link.ovpatch"});
    std::vector<SiblingPatchEntry> entries;
    std::size_t skipped = 0;
    std::string error;
    ASSERT_TRUE(readSiblingPatchArchive(path.string(), entries, &skipped, &error)) << error;
    // Seven entries go in and six are counted as skipped, the folder entry among them. The huge
    // one is a single byte over the limit.
    EXPECT_EQ(skipped, 6u);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Good");
    EXPECT_EQ(entries[0].text, good);
    // Nothing was written next to the archive or above it.
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escape.ovpatch"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(SiblingPatchArchive, DamagedArchivesAreRefusedWhole) {
    TempDir dir;
    kit::ZipWriter writer;
    writer.addText("A.ovpatch", patchText(0.25f));
    writer.addText("B.ovpatch", patchText(0.5f));
    const fs::path good = dir / "good.zip";
    ASSERT_TRUE(writer.write(good.string()));
    const std::string bytes = zelvo::test::readFile(good);

    // Flipped bytes inside the second entry's compressed data: a checksum or inflate error.
    std::string flipped = bytes;
    // The first match of the name is in the entry's local header, since the central directory
    // comes at the end. Skipping its 9 characters and 10 more lands within the data that follows.
    const std::size_t second = flipped.find("B.ovpatch") + 9 + 10;
    for (std::size_t i = second; i < second + 16 && i < flipped.size(); ++i) flipped[i] = char(~flipped[i]);
    zelvo::test::writeFile(dir / "flipped.zip", flipped);
    zelvo::test::writeFile(dir / "cut.zip", bytes.substr(0, bytes.size() / 2));
    zelvo::test::writeFile(dir / "text.zip", "this is no archive");

    for (const char* name : {"flipped.zip", "cut.zip", "text.zip", "missing.zip"}) {
        // The list is filled beforehand and must come back as it was. In flipped.zip the first
        // patch is intact, so this also shows that entries read before the error are not handed
        // over.
        std::vector<SiblingPatchEntry> entries = {{"kept", "kept"}};
        std::string error;
        EXPECT_FALSE(readSiblingPatchArchive((dir / name).string(), entries, nullptr, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        ASSERT_EQ(entries.size(), 1u) << name;
        EXPECT_EQ(entries[0].name, "kept");
    }
}

}  // namespace
