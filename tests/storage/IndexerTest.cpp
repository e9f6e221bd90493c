// The preset file indexer on its own connection, and the categories derived from names.
#include <gtest/gtest.h>

#include "storage/Bank.h"
#include "storage/CategoryKeywords.h"
#include "storage/Preset.h"
#include "storage/ReindexerFileListItemOp.h"
#include "storage/StorageText.h"
#include "WorkspaceTestUtil.h"

using zelvo::test::RawDb;
using zelvo::test::WorkspaceFolders;

namespace {

// Turns preset and bank files into index rows and checks those rows by SQL on the same connection.
// The functions that find categories, trim text and normalize slashes are tested first, without a
// database. The fixture then supplies a workspace and a raw connection, on which
// ReindexerFileListItemOp works directly. process takes a path relative to the library folder,
// adds the folder rows it needs and answers the preset's id, or -1 when there is no single preset
// to name. Counts are filled in by a later recount.
TEST(IndexerCategories, NamesGiveTheEarliestWholeWordKeyword) {
    struct Case { const char* name; const char* category; };
    // The word found earliest decides, so "bass lead" is Bass. Only the first occurrence of a
    // keyword is looked at: in "basso bass" it is followed by an o, and the whole word after it is
    // not tried.
    const Case cases[] = {
        {"warm pad", "Pad"},        {"bass lead", "Bass"},    {"12. bass lead", "Bass"},
        {"superbass", ""},          {"basso bass", ""},       {"pad-x", ""},
        {"Acid Pluck", "Synth"},    {"WARM PAD", "Pad"},      {"x-pad", "Pad"},
        {"kick", "Drum"},           {"my acidseq", "Sequenced"}, {"", ""},
        {"deep drone fx", "FX"},    {"a.b arp", "Arpeggio"},  {"\xc3\xa4pad", "Pad"},
    };
    CategoryKeywords categories;
    for (const Case& c : cases) EXPECT_EQ(categories.categoryForName(c.name), c.category) << c.name;
}

TEST(IndexerCategories, KeywordPositions) {
    // The answer is the byte offset, or -1. The two sides differ: a comma or hyphen may stand
    // before the keyword, but after it these cases accept just a space or the end. Hence "x-pad"
    // above is a Pad and "pad-x" is nothing. A letter or digit in front rules the keyword out,
    // while the bytes of a non-ASCII letter do not.
    EXPECT_EQ(keywordPosition("pad", "pad"), 0);
    EXPECT_EQ(keywordPosition("warm pad", "pad"), 5);
    EXPECT_EQ(keywordPosition("pad soft", "pad"), 0);
    EXPECT_EQ(keywordPosition("(pad) x", "pad"), -1);  // "pad" followed by ')' and not at the end
    EXPECT_EQ(keywordPosition("x,pad y", "pad"), 2);
    EXPECT_EQ(keywordPosition("xpad y", "pad"), -1);
    EXPECT_EQ(keywordPosition("2pad", "pad"), -1);
}

TEST(IndexerText, TrimEndsAndSlashes) {
    EXPECT_EQ(trimSpaces("  Jane \t\r\n"), "Jane");
    EXPECT_EQ(trimSpaces(" \v\f "), "");
    EXPECT_TRUE(endsWith("a.zvp2", ".zvp2"));
    // A text shorter than the ending must give false before any offset is computed from the
    // lengths.
    EXPECT_FALSE(endsWith("zvp2", ".zvp2"));
    // A run of slashes of either kind, mixed ones included, becomes a single forward slash. One at
    // the start or the end is kept, so code that stores folder paths has to drop the last one
    // itself.
    EXPECT_EQ(normalizeSlashes("a\\\\b//c\\/d/"), "a/b/c/d/");
    EXPECT_EQ(normalizeSlashes("//x"), "/x");
}

class IndexerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With false the library starts without presets, which lets the tests below compare counts
        // of the whole table.
        folders = std::make_unique<WorkspaceFolders>(false);
        // The storage that open returns is dropped at once, leaving db as the connection that the
        // indexer works on.
        folders->open();
        db = std::make_unique<RawDb>(folders->database());
    }
    std::unique_ptr<WorkspaceFolders> folders;
    std::unique_ptr<RawDb> db;
};

TEST_F(IndexerTest, FolderChainsAndLibrariesAreSeparate) {
    WorkspaceRowIds seen;
    ReindexerFileListItemOp workspace(db->handle(), nullptr, folders->workspace.string(), false, &seen);
    ReindexerFileListItemOp factory(db->handle(), nullptr, folders->factory.string(), true, &seen);
    // The size counts tables, not rows: there is an entry for each of five tables before any file
    // is processed, and the two indexers share them.
    EXPECT_EQ(seen.size(), 5u);

    // Creates the missing rows from the top down, A, then A/B, then A/B/C, and answers the id of
    // the last. Mixed, doubled and trailing slashes do not reach the stored path.
    const int64_t deep = workspace.ensureFolder("A\\B//C/", false);
    ASSERT_GT(deep, 0);
    EXPECT_EQ(db->text("SELECT path FROM aax_dir_tree WHERE id=" + std::to_string(deep)), "A/B/C");
    EXPECT_EQ(db->text("SELECT name FROM aax_dir_tree WHERE id=" + std::to_string(deep)), "C");
    const long long b = db->integer("SELECT id FROM aax_dir_tree WHERE path='A/B' AND is_factory=0");
    EXPECT_EQ(db->integer("SELECT parent_id FROM aax_dir_tree WHERE id=" + std::to_string(deep)), b);
    EXPECT_EQ(workspace.ensureFolder("A/B/C", false), deep);
    EXPECT_EQ(workspace.getFolderId("A/B"), b);

    // The same relative path in the other library is a folder of its own, so the lookup must
    // include is_factory.
    const int64_t factoryDeep = factory.ensureFolder("A/B/C", false);
    EXPECT_NE(factoryDeep, deep);
    EXPECT_EQ(db->integer("SELECT is_factory FROM aax_dir_tree WHERE id=" + std::to_string(factoryDeep)), 2);
    // The keys lack the aax_ prefix of the table names. Rows met here are recorded so that a
    // rescan can tell them from stale ones.
    EXPECT_EQ(seen["dir_tree"].count(deep), 1u);
}

TEST_F(IndexerTest, PresetFilesBecomeRowsWithAuthorAndTags) {
    const auto ws = folders->workspace;
    std::filesystem::create_directories(ws / "Leads");
    // Tags are taken by position: a, b, the blank, c and d are the first five, and without the
    // blank four remain. e and f do not move up.
    zelvo::test::writeFile(ws / "Leads/Big Lead.zvp2", zelvo::test::presetFileText("  Jane  ", true, R"(["a","b"," ","c","d","e","f"])"));
    zelvo::test::writeFile(ws / "Leads/Other.zvp2", zelvo::test::presetFileText("JANE", false, R"(["A", 7])"));
    zelvo::test::writeFile(ws / "Leads/Caps.ZVP2", zelvo::test::presetFileText("x", false, "[]"));
    zelvo::test::writeFile(ws / "Leads/Broken.zvp2", "{ not json");
    // This is valid JSON but not an object, so it must be refused after parsing and not by the
    // parser.
    zelvo::test::writeFile(ws / "Leads/Array.zvp2", "[1, 2]");

    // No Bank is passed, as JSON presets are read without one; the legacy files further down need
    // it.
    ReindexerFileListItemOp op(db->handle(), nullptr, ws.string(), false, nullptr);
    const int big = op.process("Leads\\Big Lead.zvp2", false);
    ASSERT_GT(big, 0);
    EXPECT_EQ(db->text("SELECT name || '|' || filename || '|' || is_favorite || '|' || `index` FROM aax_preset WHERE id=" +
                       std::to_string(big)),
              "Big Lead|Big Lead.zvp2|1|-1");
    EXPECT_EQ(db->text("SELECT d.path FROM aax_dir_tree d JOIN aax_preset p ON p.dir_id=d.id WHERE p.id=" + std::to_string(big)), "Leads");
    EXPECT_EQ(db->integer("SELECT parent_id FROM aax_dir_tree WHERE path='Leads'"), db->integer("SELECT id FROM aax_dir_tree WHERE path='' AND is_factory=0"));
    // Only the first five tags count, the blank one among them is skipped.
    EXPECT_EQ(db->integer("SELECT COUNT(*) FROM aax_preset_metadata pm JOIN aax_metadata m ON m.id=pm.metadata_id "
                          "WHERE m.type=0 AND pm.preset_id=" + std::to_string(big)), 4);
    // The author is stored trimmed, as a value of type 1; tags are type 0.
    EXPECT_EQ(db->text("SELECT value FROM aax_metadata WHERE type=1"), "Jane");

    const int other = op.process("Leads/Other.zvp2", false);
    ASSERT_GT(other, 0);
    EXPECT_EQ(db->integer("SELECT COUNT(*) FROM aax_metadata WHERE type=1"), 1);  // "JANE" reuses "Jane"
    EXPECT_EQ(db->integer("SELECT COUNT(*) FROM aax_metadata WHERE type=0 AND value='7'"), 0);  // a number in the list is no tag
    EXPECT_EQ(db->integer("SELECT COUNT(*) FROM aax_metadata WHERE type=0 AND value IN ('a','A')"), 1);

    // The extension is compared with case, even where the file system would find the file.
    EXPECT_EQ(op.process("Leads/Caps.ZVP2", false), -1);
    EXPECT_EQ(op.process("Leads/Broken.zvp2", false), -1);
    EXPECT_EQ(op.process("Leads/Array.zvp2", false), -1);
    EXPECT_EQ(op.process("Leads/missing.zvp2", false), -1);
    EXPECT_EQ(op.process("Leads/notes.txt", false), -1);
    EXPECT_EQ(db->integer("SELECT COUNT(*) FROM aax_preset"), 2);
    EXPECT_EQ(op.process("Leads/Big Lead.zvp2", false), big);  // found again, not duplicated
}

TEST_F(IndexerTest, DerivedCategoriesAndRecount) {
    ReindexerFileListItemOp op(db->handle(), nullptr, folders->workspace.string(), false, nullptr);
    Preset acid;
    acid.setNameString("Acid Pluck");
    // A legacy preset gets its category from its name. Synth is the one value found below, so this
    // tag is not indexed.
    acid.setTags({"ignored"});
    const int64_t id = op.indexPreset(acid, "Old/Acid Pluck.zvp", true, 1, 0);
    ASSERT_GT(id, 0);
    EXPECT_EQ(db->text("SELECT m.value FROM aax_metadata m JOIN aax_preset_metadata pm ON pm.metadata_id=m.id WHERE pm.preset_id=" +
                       std::to_string(id)),
              "Synth");
    // Standing alone, recount brackets its work in its own transaction.
    EXPECT_TRUE(op.recount(true));
    // indexPreset leaves the counts alone; they are right only after recount.
    EXPECT_EQ(db->integer("SELECT preset_count FROM aax_dir_tree WHERE path='Old'"), 1);
    EXPECT_EQ(db->integer("SELECT preset_count FROM aax_metadata WHERE value='Synth'"), 1);
    EXPECT_EQ(db->integer("SELECT COUNT(*) FROM aax_metadata_dir"), 2);  // 'Old' and the root
}

TEST_F(IndexerTest, LegacyBankAndPresetFiles) {
    const auto ws = folders->workspace;
    std::filesystem::create_directories(ws / "Old");
    Bank source;
    source.initPresets();
    source.getWorkingPreset(0)->setNameString("Acid Pluck");
    // The name has exactly 24 bytes, the full length that a row's name may have.
    source.getWorkingPreset(127)->setNameString("Twenty Four Characters!!");
    ASSERT_TRUE(source.saveLegacyBank((ws / "Old/Bank.zvk").string()));
    source.setCurrentPresetName("warm pad");
    std::size_t size = 0;
    const unsigned char* image = source.buildLegacyPresetImage(&size);
    // The image is binary, so the string needs its size; built from the pointer alone it would end
    // at the first zero byte.
    zelvo::test::writeFile(ws / "Old/Warm.zvp", std::string(reinterpret_cast<const char*>(image), size));
    zelvo::test::writeFile(ws / "Old/Short.zvp", "too short");
    zelvo::test::writeFile(ws / "Old/NoBank.zvk", std::string(2000, 'x'));

    // The indexer decodes legacy files through this second Bank, so what it finds comes from the
    // files and not from the presets held in source.
    Bank instance;
    ReindexerFileListItemOp op(db->handle(), &instance, ws.string(), false, nullptr);
    // -1 is no failure here: a bank holds many presets, so there is no one id to answer, yet its
    // rows are written.
    EXPECT_EQ(op.process("Old/Bank.zvk", false), -1);
    // A bank is stored as a folder of type 1 whose path is the file's own path, and its 128
    // presets hang below it as type 2.
    const long long bankDir = db->integer("SELECT id FROM aax_dir_tree WHERE path='Old/Bank.zvk' AND type=1");
    ASSERT_GT(bankDir, 0);
    EXPECT_EQ(db->text("SELECT name FROM aax_dir_tree WHERE id=" + std::to_string(bankDir)), "Bank.zvk");
    EXPECT_EQ(db->integer("SELECT parent_id FROM aax_dir_tree WHERE id=" + std::to_string(bankDir)),
              db->integer("SELECT id FROM aax_dir_tree WHERE path='Old'"));
    const std::string entries = "FROM aax_preset WHERE dir_id=" + std::to_string(bankDir);
    EXPECT_EQ(db->integer("SELECT COUNT(*) " + entries + " AND type=2 AND filename='Bank.zvk'"), 128);
    EXPECT_EQ(db->integer("SELECT MIN(`index`) " + entries), 0);
    EXPECT_EQ(db->integer("SELECT MAX(`index`) " + entries), 127);
    // Names carry the position counted from 1, while the index column counts from 0.
    EXPECT_EQ(db->text("SELECT name " + entries + " AND `index`=0"), "1. Acid Pluck");
    // The limit applies after numbering: "128. " takes 5 bytes, which leaves 19 of the name's 24.
    EXPECT_EQ(db->text("SELECT name " + entries + " AND `index`=127"), "128. Twenty Four Charact");  // 24 bytes
    EXPECT_EQ(db->text("SELECT m.value FROM aax_metadata m JOIN aax_preset_metadata pm ON pm.metadata_id=m.id JOIN aax_preset p "
                       "ON p.id=pm.preset_id WHERE p.name='1. Acid Pluck'"),
              "Synth");

    const int warm = op.process("Old/Warm.zvp", false);
    ASSERT_GT(warm, 0);
    // The name comes from the image and not from the file, which is called Warm. A single legacy
    // preset is type 1 and has no place in a bank, hence -1.
    EXPECT_EQ(db->text("SELECT name || '|' || type || '|' || `index` FROM aax_preset WHERE id=" + std::to_string(warm)), "warm pad|1|-1");
    EXPECT_EQ(db->text("SELECT m.value FROM aax_metadata m JOIN aax_preset_metadata pm ON pm.metadata_id=m.id WHERE pm.preset_id=" +
                       std::to_string(warm)),
              "Pad");

    // Files the legacy readers refuse leave no rows at all, not even a folder row for the bank.
    EXPECT_EQ(op.process("Old/Short.zvp", false), -1);
    EXPECT_EQ(op.process("Old/NoBank.zvk", false), -1);
    EXPECT_EQ(db->integer("SELECT COUNT(*) FROM aax_dir_tree WHERE path='Old/NoBank.zvk'"), 0);
    // 128 presets of the bank and the single one.
    EXPECT_EQ(db->integer("SELECT COUNT(*) FROM aax_preset"), 129);
}

TEST(IndexerFiles, SmallFilesOnly) {
    zelvo::test::TempDir dir;
    zelvo::test::writeFile(dir / "small", "abc");
    EXPECT_EQ(readSmallFile((dir / "small").string()).value_or("?"), "abc");
    // One byte above the limit of 4194304 bytes, 4 MiB; a file of exactly that size is still read.
    // Too large and missing files both give no value, so callers cannot tell them apart.
    zelvo::test::writeFile(dir / "big", std::string(4194305, 'x'));
    EXPECT_FALSE(readSmallFile((dir / "big").string()).has_value());
    zelvo::test::writeFile(dir / "limit", std::string(4194304, 'x'));
    EXPECT_TRUE(readSmallFile((dir / "limit").string()).has_value());
    EXPECT_FALSE(readSmallFile((dir / "missing").string()).has_value());
}

}  // namespace
