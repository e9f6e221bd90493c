/*
 * Runs the two export converters over a folder tree and reads the resulting zip archives back. The
 * walk hands an operation each file and folder by its path relative to the root, then calls
 * finish; a converter turns the files it recognises into entries of the ZipWriter it was given,
 * which the test then writes to disk. The entries are decoded again through a Bank or
 * importSiblingPatchText, so the checks cover parameter values and preset names as well as entry
 * names.
 */
#include "core/ParameterIndexes.h"
#include "core/ParameterInfo.h"
#include "platform/kit/ZipWriter.h"
#include "storage/Bank.h"
#include "storage/DirectoryWalk.h"
#include "storage/ExportConverters.h"
#include "storage/Preset.h"
#include "storage/PresetExportSource.h"
#include "storage/PresetFile.h"
#include "storage/SiblingPatch.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using zelvo::test::TempDir;
namespace fs = std::filesystem;

// The entries of a written archive: name -> content.
std::map<std::string, std::string> readArchive(const fs::path& path) {
    std::map<std::string, std::string> entries;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    EXPECT_NE(archive, nullptr);
    // EXPECT_NE only records the failure and goes on, so a null archive has to be left here; the
    // empty map then fails the caller's checks instead of crashing libzip calls.
    if (!archive) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, i, 0, &st);
        // st.size is the uncompressed size, so the buffer holds the whole entry.
        std::string bytes(st.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, i, 0);
        zip_fread(file, bytes.data(), st.size);
        zip_fclose(file);
        // Keyed by name, so the size of the map counts distinct entry names.
        entries[st.name] = bytes;
    }
    zip_close(archive);
    return entries;
}

// Records the calls of a walk.
struct RecordingOp : FileItemOp {
    // The added "/" tells folders from files in the one list, which also keeps the order of the
    // calls.
    void process(const std::string& path, bool isDirectory) override { visited.push_back(path + (isDirectory ? "/" : "")); }
    void finish() override { ++finished; }
    void fail() override { ++failed; }
    std::vector<std::string> visited;
    int finished = 0, failed = 0;
};

// Builds a fresh tree for each test, mixing files that convert with ones that must be left out.
// Members are destroyed in reverse order: source goes before the bank it was built from, and dir
// goes last.
class ExportConvertersTest : public ::testing::Test {
protected:
    void SetUp() override {
        bank = std::make_unique<Bank>();
        bank->initPresets();
        source = std::make_unique<BankExportSource>(*bank);
        root = dir / "Export me";
        fs::create_directories(root / "sub/deeper");
        fs::create_directories(root / "empty");

        Preset lead;
        lead.setParameter(P::x_comp, 0.25f);
        // 0.001001001 is 1/999, so this stores 2/999, the value the patch test expects back.
        lead.setParameter(P::flt1_type, 2 * 0.001001001f);
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // half-built tree.
        ASSERT_TRUE(writePresetFile((root / "Lead.zvp2").string(), lead, *bank));
        ASSERT_TRUE(writePresetFile((root / "sub/deeper/Pad.zvp2").string(), lead, *bank));
        // Same content as Lead, so only the upper-case extension can be the reason when this file
        // is left out.
        ASSERT_TRUE(writePresetFile((root / "Upper.ZVP2").string(), lead, *bank));
        zelvo::test::writeFile(root / "sub/Broken.zvp2", "{ not json");
        zelvo::test::writeFile(root / "notes.txt", "hello");

        // A legacy bank whose first preset is named "Bass" and a legacy preset file.
        Bank legacy;
        legacy.initPresets();
        legacy.setCurrentPresetName("Bass");
        // 0.75 sets the legacy material apart from the 0.25 of the newer presets, so a mixed-up
        // source shows in the value.
        legacy.getParameterInfo(P::x_comp)->value = 0.75f;
        ASSERT_TRUE(legacy.saveLegacyBank((root / "sub/Basses.zvk").string()));
        std::size_t size = 0;
        const unsigned char* image = legacy.buildLegacyPresetImage(&size);
        // The image is binary and is copied by its size. The copy lives in the fixture because
        // legacy ends with SetUp, while the tests compare Old.zvp with these bytes.
        legacyPresetBytes.assign(reinterpret_cast<const char*>(image), size);
        zelvo::test::writeFile(root / "Old.zvp", legacyPresetBytes);
        // One byte over the limit, the smallest size that must be refused.
        zelvo::test::writeFile(root / "Huge.zvp", std::string(kMaxPresetFileBytes + 1, '\1'));
        zelvo::test::writeFile(root / "sub/Short.zvp", "abc");
    }

    // The op must have been built on this same archive: the walk fills it through the op, and
    // write then puts it on disk. The output path should lie beside root, not inside it, or a
    // later walk would meet the archive as input.
    std::map<std::string, std::string> exportWith(FileItemOp& op, kit::ZipWriter& archive, const fs::path& out,
                                                  bool expectWalk = true) {
        EXPECT_EQ(walkDirectoryTree(root.string(), op), expectWalk);
        std::string error;
        EXPECT_TRUE(archive.write(out.string(), &error)) << error;
        return readArchive(out);
    }

    TempDir dir;
    fs::path root;
    std::unique_ptr<Bank> bank;
    std::unique_ptr<BankExportSource> source;
    std::string legacyPresetBytes;
};

TEST_F(ExportConvertersTest, WalkVisitsFilesAndFoldersThenFinishes) {
    RecordingOp op;
    EXPECT_TRUE(walkDirectoryTree(root.string(), op));
    EXPECT_EQ(op.finished, 1);
    EXPECT_EQ(op.failed, 0);
    // Paths are relative to the root and sorted by byte value within each folder, so capitals come
    // before small letters ("Upper.ZVP2" before "empty/"). A folder is reported just before its
    // own contents.
    const std::vector<std::string> expected = {"Huge.zvp", "Lead.zvp2", "Old.zvp", "Upper.ZVP2", "empty/", "notes.txt",
                                               "sub/", "sub/Basses.zvk", "sub/Broken.zvp2", "sub/Short.zvp",
                                               "sub/deeper/", "sub/deeper/Pad.zvp2"};
    EXPECT_EQ(op.visited, expected);

    // A missing root counts as an empty walk: it returns true and finish is still called once.
    RecordingOp missing;
    EXPECT_TRUE(walkDirectoryTree((dir / "nowhere").string(), missing));
    EXPECT_EQ(missing.finished, 1);
    EXPECT_TRUE(missing.visited.empty());
}

TEST_F(ExportConvertersTest, LegacyArchiveHoldsRecordsMirroringTheFolder) {
    kit::ZipWriter archive;
    ConvertToLegacyPresetFileOp op(root.string(), &archive, source.get());
    const auto entries = exportWith(op, archive, dir / "out.zvp.zip");
    EXPECT_TRUE(op.succeeded());

    EXPECT_EQ(entries.size(), 2u + 128 + 2);  // Lead, Pad, the bank's 128, Old and Short (Huge refused)
    ASSERT_TRUE(entries.count("Lead.zvp"));
    ASSERT_TRUE(entries.count("sub/deeper/Pad.zvp"));
    // A converted preset has the fixed size of a legacy record.
    EXPECT_EQ(entries.at("Lead.zvp").size(), Bank::kLegacyPresetImageBytes);
    EXPECT_EQ(entries.at("Old.zvp"), legacyPresetBytes);  // legacy files go in unchanged
    EXPECT_FALSE(entries.count("Huge.zvp"));
    EXPECT_TRUE(entries.count("sub/Short.zvp"));  // copied as found; only the size limit applies
    // The bank's presets sit at the root, numbered from 1, "." before the name.
    EXPECT_TRUE(entries.count("1.Bass.zvp"));
    // Only the first preset was renamed; the others keep the names that initPresets gave them.
    EXPECT_TRUE(entries.count("2.init2.zvp"));
    EXPECT_TRUE(entries.count("128.init128.zvp"));
    for (const auto& [name, bytes] : entries) {
        // Upper fails on its extension, which is matched by case, Broken on its content, and an
        // empty folder leaves no entry of its own.
        EXPECT_EQ(name.find("Upper"), std::string::npos);
        EXPECT_EQ(name.find("Broken"), std::string::npos);
        EXPECT_EQ(name.find("empty"), std::string::npos);
    }

    // The record reads back as the preset it came from.
    Bank check;
    check.initPresets();
    const std::string& record = entries.at("Lead.zvp");
    ASSERT_TRUE(check.loadLegacyPresetImage(record.data(), record.size()));
    // Index -1 reaches the preset that the image was just loaded into. Each load replaces the one
    // before, so the checks have to follow their own load.
    EXPECT_FLOAT_EQ(check.getWorkingPreset(-1)->getParameters()[P::x_comp], 0.25f);
    EXPECT_STREQ(check.getWorkingPreset(-1)->getName(), "Lead");
    // Pad comes after the bank in the walk: the converter's bank goes on serving later files.
    const std::string& pad = entries.at("sub/deeper/Pad.zvp");
    ASSERT_TRUE(check.loadLegacyPresetImage(pad.data(), pad.size()));
    EXPECT_FLOAT_EQ(check.getWorkingPreset(-1)->getParameters()[P::x_comp], 0.25f);
    // Pad holds the same 0.25 as Lead, so it is the name that proves this load took effect.
    EXPECT_STREQ(check.getWorkingPreset(-1)->getName(), "Pad");
    const std::string& first = entries.at("1.Bass.zvp");
    ASSERT_TRUE(check.loadLegacyPresetImage(first.data(), first.size()));
    EXPECT_FLOAT_EQ(check.getWorkingPreset(-1)->getParameters()[P::x_comp], 0.75f);
}

TEST_F(ExportConvertersTest, PatchArchiveHoldsPatchesWithABankFolder) {
    kit::ZipWriter archive;
    ConvertToOvpatchFileOp op(root.string(), &archive, source.get());
    const auto entries = exportWith(op, archive, dir / "out.ovpatch.zip");
    EXPECT_TRUE(op.succeeded());

    // Lead and Pad, the bank's 128 presets, and Old: 131 entries.
    EXPECT_EQ(entries.size(), 2u + 128 + 1);  // Short.zvp is no legacy record
    EXPECT_TRUE(entries.count("Lead.ovpatch"));
    EXPECT_TRUE(entries.count("sub/deeper/Pad.ovpatch"));
    EXPECT_TRUE(entries.count("Old.ovpatch"));
    // Here the bank's file name becomes a folder and a space follows the number, unlike
    // "1.Bass.zvp" at the root of the legacy archive.
    EXPECT_TRUE(entries.count("sub/Basses.zvk/1. Bass.ovpatch"));
    EXPECT_TRUE(entries.count("sub/Basses.zvk/128. init128.ovpatch"));
    EXPECT_FALSE(entries.count("sub/Short.ovpatch"));

    Preset back;
    ASSERT_TRUE(importSiblingPatchText(entries.at("Lead.ovpatch"), "Lead", back, *bank));
    EXPECT_FLOAT_EQ(back.getParameters()[P::x_comp], 0.25f);
    // The value set as 2 * 0.001001001 comes back through the patch text; EXPECT_FLOAT_EQ absorbs
    // the rounding between the two spellings.
    EXPECT_FLOAT_EQ(back.getParameters()[P::flt1_type], 2.0f / 999);
    ASSERT_TRUE(importSiblingPatchText(entries.at("sub/Basses.zvk/1. Bass.ovpatch"), "Bass", back, *bank));
    EXPECT_FLOAT_EQ(back.getParameters()[P::x_comp], 0.75f);
    ASSERT_TRUE(importSiblingPatchText(entries.at("Old.ovpatch"), "Old", back, *bank));
    EXPECT_FLOAT_EQ(back.getParameters()[P::x_comp], 0.75f);
}

TEST_F(ExportConvertersTest, EmptyFolderAndSingleFileExports) {
    kit::ZipWriter empty;
    ConvertToOvpatchFileOp emptyOp((root / "empty").string(), &empty, source.get());
    EXPECT_TRUE(walkDirectoryTree((root / "empty").string(), emptyOp));
    EXPECT_EQ(empty.entryCount(), 0u);

    // One selected file: the converter is called once with the file's folder as root.
    kit::ZipWriter single;
    ConvertToOvpatchFileOp singleOp((root / "sub/deeper").string(), &single, source.get());
    // process is called directly, without a walk, so the path must be given relative to the op's
    // root.
    singleOp.process("Pad.zvp2", false);
    // A folder adds no entry, so the count below stays at 1.
    singleOp.process("deeper", true);
    ASSERT_EQ(single.entryCount(), 1u);
    // A lambda called on the spot, so that the write is checked before the archive is read and
    // entries can still be const.
    const auto entries = [&] {
        EXPECT_TRUE(single.write((dir / "single.zip").string()));
        return readArchive(dir / "single.zip");
    }();
    EXPECT_TRUE(entries.count("Pad.ovpatch"));

    ConvertToLegacyPresetFileOp legacyOp(root.string(), &single, source.get());
    // succeeded follows the latest outcome: false after fail, true again after finish. No file is
    // processed here, so the shared archive gains nothing.
    legacyOp.fail();
    EXPECT_FALSE(legacyOp.succeeded());
    legacyOp.finish();
    EXPECT_TRUE(legacyOp.succeeded());
}

// Entries named after the presets of a legacy bank stay at their place in the archive, whatever the
// names hold.
TEST_F(ExportConvertersTest, BankEntryNamesAreSanitised) {
    Bank legacy;
    legacy.initPresets();
    legacy.setCurrentPresetName("../../evil\nname");
    // A folder beside root, so the fixture's tree keeps its expected contents.
    fs::create_directories(dir / "hostile");
    ASSERT_TRUE(legacy.saveLegacyBank((dir / "hostile/Basses.zvk").string()));

    kit::ZipWriter legacyArchive;
    ConvertToLegacyPresetFileOp legacyOp((dir / "hostile").string(), &legacyArchive, source.get());
    legacyOp.process("Basses.zvk", false);
    ASSERT_TRUE(legacyArchive.write((dir / "l.zip").string()));
    kit::ZipWriter patchArchive;
    ConvertToOvpatchFileOp patchOp((dir / "hostile").string(), &patchArchive, source.get());
    patchOp.process("Basses.zvk", false);
    ASSERT_TRUE(patchArchive.write((dir / "p.zip").string()));

    // "1." is followed by the preset name, in which both slashes and the line break have become
    // "_": ".._.._evil_name". The leading dots can stay because the number stands in front of them
    // and no separator is left to make them a path step.
    EXPECT_TRUE(readArchive(dir / "l.zip").count("1..._.._evil_name.zvp"));
    // The one remaining "/" is the converter's own, between the bank's folder and the entry.
    EXPECT_TRUE(readArchive(dir / "p.zip").count("Basses.zvk/1. .._.._evil_name.ovpatch"));
}

}  // namespace
