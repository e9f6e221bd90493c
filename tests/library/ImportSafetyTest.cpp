// Imports and rescans that cannot complete: on a full disk, or from a hostile archive or file, they leave
// the library and its index exactly as they were and say so. The disk fills through the process's
// file-size limit, which makes every write past it fail whatever code does the write.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "BrowserOperationsRig.h"
#include "storage/SiblingPatch.h"
#include "support/FileSizeLimit.h"
#include "support/NestedJson.h"

using zelvo::test::FileSizeLimit;
using zelvo::test::PanelRig;
using zelvo::test::readFile;
using zelvo::test::makeReadOnly;
using zelvo::test::writeFile;
namespace fs = std::filesystem;

namespace {

// Every file below the folder with its content, the database files left out.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).generic_string();
        if (name.rfind("workspace.db", 0) == 0) continue;
        files[name] = entry.is_regular_file() ? readFile(entry.path()) : std::string("<folder>");
    }
    return files;
}

// The paths below the folder, the database files left out.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& [name, content] : snapshot(folder)) names.push_back(name);
    return names;
}

void writeZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& files,
              zip_int32_t method = ZIP_CM_STORE) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, bytes] : files) {
        zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index), method, 0);
    }
    zip_close(z);
}

// Sets the uncompressed size that the local and the central header of every entry claim.
void claimSize(const fs::path& path, uint32_t size) {
    std::string bytes = readFile(path);
    const auto patch = [&](const char* signature, size_t offset) {
        for (size_t at = bytes.find(signature, 0, 4); at != std::string::npos; at = bytes.find(signature, at + 4, 4))
            for (int i = 0; i < 4; ++i) bytes[at + offset + size_t(i)] = static_cast<char>(size >> (8 * i));
    };
    patch("PK\x03\x04", 22);
    patch("PK\x01\x02", 24);
    writeFile(path, bytes);
}

// A preset file well past the limit: a long notes text.
std::string bigPresetText(const Bank& bank) {
    Preset preset;
    preset.setNotes(std::string(60000, 'n'));
    return presetFileText(preset, bank, true);
}

// The preset rows of the index, in id order, read on a connection of the test's own.
std::string indexRows(const std::string& database) {
    sqlite3* db = nullptr;
    std::string rows = "<unreadable>";
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT group_concat(name || '@' || dir_id, ',') FROM (SELECT * FROM aax_preset ORDER BY id)",
                               -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(s, 0);
            rows = text ? reinterpret_cast<const char*>(text) : "";
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return rows;
}

// An archive with no entry, as the kit writes one for an empty folder (libzip writes none).
void writeEmptyZip(const fs::path& path) { writeFile(path, std::string("PK\x05\x06", 4) + std::string(18, '\0')); }

// The names below folder that after has and before had not.
std::vector<std::string> added(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    std::vector<std::string> names;
    for (const std::string& name : after)
        if (std::find(before.begin(), before.end(), name) == before.end()) names.push_back(name);
    return names;
}

// The order of the message boxes shown and the closes asked for: the editor has one box, and a close
// that comes after a message takes that message with it.
struct BoxOrder : IEventProcessor {
    explicit BoxOrder(EventBus& bus) : bus(bus) {
        bus.subscribe(EventIds::ShowMessageDialog, this);
        bus.subscribe(EventIds::CloseAsyncMessageDialog, this);
    }
    ~BoxOrder() override { bus.unsubscribeAll(this); }
    void process(IEvent* e) override {
        if (e->getType() == EventIds::CloseAsyncMessageDialog) events.push_back("<close>");
        else if (const std::string* text = static_cast<ShowMessageDialogEvent*>(e)->getText(); text && !text->empty())
            events.push_back(*text);
    }
    // A message was shown and no close came after it.
    bool lastStays() const { return !events.empty() && events.back() != "<close>"; }
    EventBus& bus;
    std::vector<std::string> events;
};

class ImportSafetyTest : public ::testing::Test, public PanelRig {
protected:
    void SetUp() override {
        writePreset("Leads/Lead.zvp2", "Jane");
        writePreset("Pads/Warm.zvp2", "Ann");
        open();
    }
    // The folder the picked files come from.
    fs::path incoming() const {
        fs::create_directories(scope.root() / "incoming");
        return scope.root() / "incoming";
    }
    // A patch of the sibling product, as its own program writes one.
    std::string aPatch() {
        std::string patch;
        EXPECT_TRUE(exportSiblingPatch(*bank->getWorkingPreset(-1), *bank, patch));
        return patch;
    }
    // Imports the picked files as the user would, through to the rescan's end.
    void importNow(const std::vector<std::string>& picked) {
        dialogs.messages.clear();
        nextSelection = picked;
        operations->importFiles();
        if (operations->rescan().isRunning()) operations->rescan().wait();
        runIdle();
    }
    // What the user was told: the message boxes, the progress box's empty text left out.
    std::vector<std::string> told() const {
        std::vector<std::string> texts;
        for (const std::string& text : dialogs.messages)
            if (!text.empty()) texts.push_back(text);
        return texts;
    }
};

TEST_F(ImportSafetyTest, AFailedWriteLeavesTheLibraryAsItWasAndSaysSo) {
    const fs::path in = incoming();
    writeFile(in / "Huge.zvp2", bigPresetText(*bank));
    writeZip(in / "Pack.zwzip", {{"Small.zvp2", readFile(workspace / "Leads/Lead.zvp2")}, {"Sub/Huge.zvp2", bigPresetText(*bank)}});
    struct Case {
        const char* what;
        std::function<void()> prepare;  // with room on the disk
        std::function<void()> act;      // with the disk full
        const char* message;            // the start of what the user is told
    };
    const Case cases[] = {
        {"a preset file import", [] {},
         [&] {
             selectFolder("Pads");
             nextSelection = {(in / "Huge.zvp2").string()};
             FileSizeLimit full(16 * 1024);
             operations->importFiles();
         },
         "Failed import presets"},
        {"a workspace archive import", [] {},
         [&] {
             selectFolder("Pads");
             nextSelection = {(in / "Pack.zwzip").string()};
             FileSizeLimit full(16 * 1024);
             operations->importFiles();
         },
         "Error: Failed to import workspace file"},
        {"a rescan",
         [&] {
             // Enough new rows that the index must grow.
             for (int i = 0; i < 150; ++i) {
                 Preset preset;
                 preset.setAuthor("Author " + std::to_string(i));
                 preset.setTags({"Tag " + std::to_string(i)});
                 fs::create_directories(workspace / "More");
                 writeFile(workspace / "More" / ("P" + std::to_string(i) + ".zvp2"), presetFileText(preset, *bank, true));
             }
         },
         [&] {
             FileSizeLimit full(fs::file_size(storage.getDatabasePath()));
             operations->rescanWorkspace();
             operations->rescan().wait();
         },
         "Workspace index file error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        dialogs.messages.clear();
        const std::string rowsBefore = indexRows(storage.getDatabasePath());
        const std::map<std::string, std::string> filesBefore = snapshot(workspace);
        BoxOrder boxes(bus);
        c.act();
        runIdle();
        EXPECT_TRUE(boxes.lastStays()) << "the message is closed as it shows";
        EXPECT_EQ(snapshot(workspace), filesBefore);  // no truncated file, temporary or staging folder
        EXPECT_EQ(indexRows(storage.getDatabasePath()), rowsBefore);
        ASSERT_FALSE(dialogs.messages.empty());
        EXPECT_EQ(dialogs.messages.back().rfind(c.message, 0), 0u) << dialogs.messages.back();
    }
}

// Archives and files made to get more into the library than they admit, or refused half-way: nothing
// of them stays, with the same limits as the AI service's results.
TEST_F(ImportSafetyTest, HostileImportsLeaveNothingBehind) {
    const fs::path in = incoming();
    const std::string preset = readFile(workspace / "Leads/Lead.zvp2");
    const std::string patch = aPatch();
    struct Case {
        const char* what;
        std::string file;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"a header that understates a large entry", "Understated.zwzip",
         [&](const fs::path& path) {
             writeZip(path, {{"Big.zvp2", std::string(400000, ' ') + preset}}, ZIP_CM_DEFLATE);
             claimSize(path, 100);
         }},
        {"an entry refused after a good one", "Half.zwzip",
         [&](const fs::path& path) { writeZip(path, {{"Good.zvp2", preset}, {"../Escape.zvp2", preset}}); }},
        {"more entries than allowed", "Many.zwzip",
         [&](const fs::path& path) {
             std::vector<std::pair<std::string, std::string>> many;
             for (int i = 0; i < 2100; ++i) many.push_back({"P" + std::to_string(i) + ".zvp2", "{}"});
             writeZip(path, many);
         }},
        {"a patch archive whose header understates a patch", "Understated.ovpatch.zip",
         [&](const fs::path& path) {
             writeZip(path, {{"A.ovpatch", patch + std::string(400000, ' ')}}, ZIP_CM_DEFLATE);
             claimSize(path, 100);
         }},
        {"a preset file beyond the limit", "Huge.zvp2",
         [&](const fs::path& path) {
             writeFile(path, preset);
             fs::resize_file(path, 65u << 20);  // sparse: takes no room on the test's disk
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(in / c.file);
        dialogs.messages.clear();
        selectFolder("Pads");
        const std::map<std::string, std::string> filesBefore = snapshot(workspace);
        nextSelection = {(in / c.file).string()};
        operations->importFiles();
        if (operations->rescan().isRunning()) operations->rescan().wait();
        runIdle();
        EXPECT_EQ(snapshot(workspace), filesBefore);
        EXPECT_FALSE(fs::exists(scope.root() / "Escape.zvp2"));
        EXPECT_FALSE(dialogs.messages.empty());
    }
}

// A single file that the index would not list is no preset: it is refused as a copy that fails is, and
// the import stops; nothing of it stays in the library.
TEST_F(ImportSafetyTest, FilesTheIndexCannotReadAreRefused) {
    const fs::path in = incoming();
    const std::string deep = zelvo::test::deeplyNestedJson(100000);
    const std::string refused = "Failed import presets into selected directory";
    struct Case {
        const char* what;
        std::string file;
        std::function<void(const fs::path&)> make;
        bool convertLegacy;
        std::string message;
    };
    const Case cases[] = {
        {"an empty preset file", "Empty.zvp2", [](const fs::path& p) { writeFile(p, ""); }, true, refused},
        {"a preset file that is no JSON", "Text.zvp2", [](const fs::path& p) { writeFile(p, "just words"); }, true, refused},
        {"a preset file nested 100,000 deep", "Deep.zvp2", [&](const fs::path& p) { writeFile(p, deep); }, true, refused},
        {"a legacy preset that is none, converted", "Junk.zvp", [](const fs::path& p) { writeFile(p, "junk"); }, true,
         "Failed import preset Junk into selected directory"},
        {"a legacy preset that is none, copied", "Junk.zvp", [](const fs::path& p) { writeFile(p, "junk"); }, false, refused},
        {"a legacy bank that is none, copied", "Junk.zvk", [](const fs::path& p) { writeFile(p, "junk"); }, false, refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        config.convertLegacyOnImport = c.convertLegacy ? 1 : 0;
        config.save();
        c.make(in / c.file);
        dialogs.messages.clear();
        selectFolder("Pads");
        const std::string rowsBefore = indexRows(storage.getDatabasePath());
        const std::vector<std::string> filesBefore = namesIn(workspace);
        nextSelection = {(in / c.file).string()};
        operations->importFiles();
        EXPECT_FALSE(operations->rescan().isRunning());
        if (operations->rescan().isRunning()) operations->rescan().wait();
        runIdle();
        EXPECT_EQ(namesIn(workspace), filesBefore);
        EXPECT_EQ(indexRows(storage.getDatabasePath()), rowsBefore);
        EXPECT_EQ(dialogs.messages, std::vector<std::string>{c.message + "\n'" + c.file + "' was not imported."});
    }
}

// An archive is not refused for what its entries hold: one of unreadable presets only, of a readme only,
// or a patch archive with no patch in it gives its folder, listed, with what it held that is no preset
// file, and names each preset it left out; the file picked after it comes in.
TEST_F(ImportSafetyTest, AnArchiveGivesItsFolderWhateverItsEntriesHold) {
    const fs::path in = incoming();
    const std::string preset = readFile(workspace / "Leads/Lead.zvp2");
    const std::string patch = aPatch();
    writeFile(in / "After.zvp2", preset);
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::pair<std::string, std::string>> entries;
        std::vector<std::string> added;  // below the workspace, the archive's own
        std::string told;
    };
    const Case cases[] = {
        {"a workspace archive of unreadable presets only", "Broken.zwzip",
         {{"A.zvp2", "just words"}, {"B.zvp2", ""}},
         {"Pads/Broken"},
         "Failed import preset A into selected directory\nFailed import preset B into selected directory"},
        {"a workspace archive of a readme only", "Readme.zwzip", {{"readme.txt", "hello"}},
         {"Pads/Readme", "Pads/Readme/readme.txt"}, ""},
        {"a legacy archive of a legacy preset that is none", "Junk.zvp.zip", {{"1.Junk.zvp", "junk"}}, {"Pads/Junk"},
         "Failed import preset 1.Junk into selected directory"},
        {"a patch archive with no patch", "Notes.ovpatch.zip", {{"readme.txt", "hello"}}, {"Pads/Notes"}, ""},
        {"a patch archive whose only patch lies outside it", "Outside.ovpatch.zip", {{"../Outside.ovpatch", patch}},
         {"Pads/Outside"}, ""},
        {"a patch archive of patches that are none", "Fake.ovpatch.zip", {{"A.ovpatch", "not a patch"}}, {"Pads/Fake"},
         "Failed import preset A into selected directory"},
    };
    int imported = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeZip(in / c.file, c.entries);
        selectFolder("Pads");
        const std::vector<std::string> before = namesIn(workspace);
        importNow({(in / c.file).string(), (in / "After.zvp2").string()});
        const std::string after = imported++ == 0 ? "After" : "After (" + std::to_string(imported - 1) + ")";
        std::vector<std::string> expected = c.added;
        expected.push_back("Pads/" + after + ".zvp2");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(added(before, namesIn(workspace)), expected);
        EXPECT_EQ(told(), c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told});
        for (const std::string& name : c.added) {
            if (!fs::is_directory(workspace / name)) continue;
            EXPECT_NE(folderId(name), -1) << name << " is not listed";
        }
        EXPECT_TRUE(presetNamesIn(c.added.front()).empty());
        const std::vector<std::string> pads = presetNamesIn("Pads");
        EXPECT_NE(std::find(pads.begin(), pads.end(), after), pads.end()) << after << " is not listed";
    }
}

// The failure that stops an import is told first and whole, the files left out before it after it (cut
// to a few names). What came in before the stop stays and is listed: a folder unpacked from an archive
// too, which a rescan adds. Nothing picked after the stop comes in.
TEST_F(ImportSafetyTest, AStopIsToldFirstAndWhatCameInBeforeItIsListed) {
    const fs::path in = incoming();
    const std::string preset = readFile(workspace / "Leads/Lead.zvp2");
    writeZip(in / "FourBad.zwzip", {{"Bad1.zvp2", "x"}, {"Bad2.zvp2", "x"}, {"Bad3.zvp2", "x"}, {"Bad4.zvp2", "x"}});
    writeZip(in / "Pack.zwzip", {{"Good.zvp2", preset}});
    writeFile(in / "Damaged.zwzip", "not an archive");
    writeFile(in / "X.ZVP2", preset);
    writeFile(in / "One.zvp2", preset);
    writeFile(in / "After.zvp2", preset);
    const std::string stopped = "Failed import presets into selected directory";
    struct Case {
        const char* what;
        std::vector<std::string> picked;
        std::string told;
        std::string folder;                  // below Pads: came in before the stop
        std::vector<std::string> listed;     // the presets the index lists in it
    };
    const Case cases[] = {
        {"an archive of four unreadable presets, then a file of no type", {"FourBad.zwzip", "X.ZVP2", "After.zvp2"},
         stopped + "\nNot imported: X.ZVP2, After.zvp2; 1 of 3 picked files were imported."
                   "\nFailed import preset Bad1 into selected directory\nFailed import preset Bad2 into selected directory"
                   "\nand 2 more",
         "FourBad", {}},
        {"an archive, then one that cannot be opened", {"Pack.zwzip", "Damaged.zwzip", "After.zvp2"},
         "Error: Invalid archive file\n" + stopped + "\nNot imported: Damaged.zwzip, After.zvp2; 1 of 3 picked files were imported.",
         "Pack", {"Good"}},
        {"a preset file, then a file of no type", {"One.zvp2", "X.ZVP2", "After.zvp2"},
         stopped + "\nNot imported: X.ZVP2, After.zvp2; 1 of 3 picked files were imported.", "", {"One", "Warm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        selectFolder("Pads");
        std::vector<std::string> picked;
        for (const std::string& name : c.picked) picked.push_back((in / name).string());
        importNow(picked);
        EXPECT_EQ(told(), std::vector<std::string>{c.told});
        const std::string folder = c.folder.empty() ? "Pads" : "Pads/" + c.folder;
        EXPECT_TRUE(fs::is_directory(workspace / folder));
        EXPECT_NE(folderId(folder), -1) << folder << " is not listed";
        EXPECT_EQ(presetNamesIn(folder), c.listed);
        EXPECT_FALSE(fs::exists(workspace / "Pads/After.zvp2"));
    }

    // With files the index could not take as well, the stop and the index's failure stay whole and the
    // names give way, so that the report fits the box's eight lines.
    std::size_t size = 0;
    const unsigned char* image = bank->buildLegacyPresetImage(&size);
    for (const char* name : {"Big1.zvp", "Big2.zvp", "Big3.zvp"}) {
        writeFile(in / name, std::string(reinterpret_cast<const char*>(image), size));
        fs::resize_file(in / name, (4u << 20) + 1);  // one byte past what the conversion reads; sparse
    }
    config.convertLegacyOnImport = 1;
    config.save();
    makeReadOnly(storage.getDatabasePath());
    importNow({(in / "Big1.zvp").string(), (in / "Big2.zvp").string(), (in / "Big3.zvp").string(),
               (in / "After.zvp2").string(), (in / "X.ZVP2").string()});
    ASSERT_EQ(told().size(), 1u);
    const std::string text = told().front();
    EXPECT_EQ(text.rfind(stopped + "\nNot imported: Big1.zvp, Big2.zvp, Big3.zvp and 1 more; 1 of 5 picked files were imported."
                                   "\nFailed import preset Big1 into selected directory\nand 2 more\nWorkspace index file error", 0),
              0u) << text;
    EXPECT_NE(text.find("Imported, but not in the library index yet: After.zvp2. The files stay"), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(workspace / "Pads/After.zvp2"));
}

// An archive brings in every folder and every preset the index can read; each preset file it cannot read
// is left out and named, and the import goes on. An empty archive (an exported empty folder) gives an
// empty folder.
TEST_F(ImportSafetyTest, ArchivesBringInWhatTheIndexCanReadAndNameTheRest) {
    const fs::path in = incoming();
    const std::string preset = readFile(workspace / "Leads/Lead.zvp2");
    // Past the 4 MiB the index reads of a preset file, yet well inside the archive limits.
    const std::string large = std::string(5u << 20, ' ') + preset;
    const std::string patch = aPatch();
    struct Case {
        const char* what;
        std::string file;
        std::function<void(const fs::path&)> make;
        std::vector<std::string> added;  // below the workspace
        std::vector<std::string> told;
        std::vector<std::string> listed;  // the presets the index lists in the new folder
    };
    const Case cases[] = {
        {"a workspace archive with a preset past the index's limit", "Large.zwzip",
         [&](const fs::path& p) { writeZip(p, {{"Good.zvp2", preset}, {"Sub/Large.zvp2", large}}, ZIP_CM_DEFLATE); },
         {"Pads/Large", "Pads/Large/Good.zvp2", "Pads/Large/Sub"},
         {"Failed import preset Sub/Large into selected directory"},
         {"Good"}},
        {"a workspace archive with a preset that is no JSON", "Text.zwzip",
         [&](const fs::path& p) { writeZip(p, {{"Good.zvp2", preset}, {"Text.zvp2", "just words"}}); },
         {"Pads/Text", "Pads/Text/Good.zvp2"},
         {"Failed import preset Text into selected directory"},
         {"Good"}},
        {"a patch archive with a damaged patch after a good one", "Half.ovpatch.zip",
         [&](const fs::path& p) { writeZip(p, {{"A.ovpatch", patch}, {"B.ovpatch", "not a patch"}}); },
         {"Pads/Half", "Pads/Half/A.zvp2"},
         {"Failed import preset B into selected directory"},
         {"A"}},
        {"an empty workspace archive", "Nothing.zwzip", writeEmptyZip, {"Pads/Nothing"}, {}, {}},
        {"an empty legacy archive", "Void.zvp.zip", writeEmptyZip, {"Pads/Void"}, {}, {}},
        {"an empty patch archive", "Blank.ovpatch.zip", writeEmptyZip, {"Pads/Blank"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(in / c.file);
        selectFolder("Pads");
        const std::vector<std::string> before = namesIn(workspace);
        importNow({(in / c.file).string()});
        EXPECT_EQ(added(before, namesIn(workspace)), c.added);  // nothing else: no staging folder
        EXPECT_EQ(told(), c.told);
        const std::string folder = c.added.front();
        EXPECT_NE(folderId(folder), -1);
        EXPECT_EQ(presetNamesIn(folder), c.listed);
    }
}

// A legacy preset too large to convert is passed over by name; the files picked after it still come in.
TEST_F(ImportSafetyTest, ALegacyPresetTooLargeToConvertIsNamedAndTheImportGoesOn) {
    const fs::path in = incoming();
    std::size_t size = 0;
    const unsigned char* image = bank->buildLegacyPresetImage(&size);
    writeFile(in / "Big.zvp", std::string(reinterpret_cast<const char*>(image), size));
    fs::resize_file(in / "Big.zvp", (4u << 20) + 1);  // one byte past the limit; sparse
    writeFile(in / "Good.zvp2", readFile(workspace / "Leads/Lead.zvp2"));
    config.convertLegacyOnImport = 1;
    config.save();
    selectFolder("Pads");
    const std::vector<std::string> before = namesIn(workspace);
    importNow({(in / "Big.zvp").string(), (in / "Good.zvp2").string()});
    EXPECT_EQ(added(before, namesIn(workspace)), std::vector<std::string>{"Pads/Good.zvp2"});
    EXPECT_EQ(told(), std::vector<std::string>{"Failed import preset Big into selected directory"});
    EXPECT_EQ(presetNamesIn("Pads"), (std::vector<std::string>{"Good", "Warm"}));
}

// With the index read-only, every import and rescan that cannot index says so: the files written stay on
// disk (a later rescan adds them), the index stays as it was.
TEST_F(ImportSafetyTest, IndexStepsThatFailAreReportedAndTheFilesStay) {
    const fs::path in = incoming();
    writeFile(in / "Good.zvp2", readFile(workspace / "Leads/Lead.zvp2"));
    writeZip(in / "Pack.zwzip", {{"Good.zvp2", readFile(workspace / "Leads/Lead.zvp2")}});
    {
        auto legacy = std::make_unique<Bank>();
        legacy->initPresets();
        ASSERT_TRUE(legacy->saveLegacyBank((in / "Old.zvk").string()));
    }
    config.convertLegacyOnImport = 1;
    config.save();
    writePreset("Pads/New.zvp2", "Ann");  // on disk, not indexed
    makeReadOnly(storage.getDatabasePath());
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> added;  // below Pads, stays on disk
        std::vector<std::string> said;   // parts of the last message
    };
    const Case cases[] = {
        {"a preset file import", [&] { importNow({(in / "Good.zvp2").string()}); }, {"Pads/Good.zvp2"},
         {"Workspace index file error", "not in the library index", "Good.zvp2", "stay in the workspace folder"}},
        {"a legacy bank import", [&] { importNow({(in / "Old.zvk").string()}); }, {"Pads/Old"},
         {"Workspace index file error", "not in the library index", "Old/", "stay in the workspace folder"}},
        {"a workspace archive import", [&] { importNow({(in / "Pack.zwzip").string()}); },
         {"Pads/Pack", "Pads/Pack/Good.zvp2"},
         {"Workspace index file error", "imported folders stay in the workspace folder"}},
        {"a rescan",
         [&] {
             dialogs.messages.clear();
             operations->rescanWorkspace();
             operations->rescan().wait();
             runIdle();
         },
         {}, {"Workspace index file error"}},
    };
    BoxOrder boxes(bus);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        selectFolder("Pads");
        const std::string rowsBefore = indexRows(storage.getDatabasePath());
        const std::vector<std::string> before = namesIn(workspace);
        boxes.events.clear();
        c.act();
        EXPECT_TRUE(boxes.lastStays()) << "the report is closed as it shows";
        const std::vector<std::string> now = added(before, namesIn(workspace));
        for (const std::string& name : c.added) EXPECT_NE(std::find(now.begin(), now.end(), name), now.end()) << name;
        EXPECT_EQ(indexRows(storage.getDatabasePath()), rowsBefore);
        if (told().empty()) {
            ADD_FAILURE() << "nothing was said";
            continue;
        }
        for (const std::string& part : c.said) EXPECT_NE(told().back().find(part), std::string::npos) << told().back();
    }
    std::size_t bankFiles = 0;
    for (const auto& entry : fs::directory_iterator(workspace / "Pads/Old")) bankFiles += entry.path().extension() == ".zvp2";
    EXPECT_EQ(bankFiles, 128u);
}

// A folder exported in each of the four forms and imported back: every folder and readable preset the
// form carries returns, the unreadable file is named where the archive holds it, nothing else is left.
// A workspace archive carries the tree whole, empty folders too; a legacy preset archive and a patch
// archive carry presets in their folders (the patch archive has no place for a file its converter cannot
// read); a legacy bank holds the folder's own presets, flat, filled up to 128.
class ImportRoundTripTest : public ::testing::Test, public PanelRig {
protected:
    void SetUp() override {
        writePreset("Src/A.zvp2", "Jane");
        writePreset("Src/Sub/B.zvp2", "Ann");
        writePreset("Src/Sub/Deep/C.zvp2", "Bob");
        fs::create_directories(workspace / "Src/Empty");
        writeFile(workspace / "Src/Sub/Broken.zvp", "not a preset");
        fs::create_directories(workspace / "Back");
        open();
    }
};

TEST_F(ImportRoundTripTest, EveryFormBringsBackWhatItCarries) {
    const fs::path out = scope.root() / "out";
    fs::create_directories(out);
    config.convertLegacyOnImport = 1;
    config.save();
    const std::string broken = "Failed import preset Sub/Broken into selected directory";
    struct Case {
        int format;
        const char* file;
        std::vector<std::string> returned;  // below Back, the bank's 128 presets apart
        std::vector<std::string> told;
        std::map<std::string, std::size_t> listed;  // presets the index lists per folder below Back
    };
    const Case cases[] = {
        {0, "Src.zwzip",
         {"Src", "Src/A.zvp2", "Src/Empty", "Src/Sub", "Src/Sub/B.zvp2", "Src/Sub/Deep", "Src/Sub/Deep/C.zvp2"},
         {broken},
         {{"Src", 1}, {"Src/Sub", 1}, {"Src/Sub/Deep", 1}, {"Src/Empty", 0}}},
        {1, "Src.ovpatch.zip",
         {"Src", "Src/A.zvp2", "Src/Sub", "Src/Sub/B.zvp2", "Src/Sub/Deep", "Src/Sub/Deep/C.zvp2"},
         {},
         {{"Src", 1}, {"Src/Sub", 1}, {"Src/Sub/Deep", 1}}},
        {2, "Src.zvp.zip",
         {"Src", "Src/A.zvp", "Src/Sub", "Src/Sub/B.zvp", "Src/Sub/Deep", "Src/Sub/Deep/C.zvp"},
         {broken},
         {{"Src", 1}, {"Src/Sub", 1}, {"Src/Sub/Deep", 1}}},
        {3, "Src.zvk", {"Src", "Src/A.zvp2"}, {}, {{"Src", 128}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        selectFolder("Src");
        dialogs.messages.clear();
        nextSelection = {(out / "Src").string()};
        operations->exportSelection(c.format);
        ASSERT_TRUE(fs::exists(out / c.file));
        ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();

        selectFolder("Back");
        dialogs.messages.clear();
        nextSelection = {(out / c.file).string()};
        operations->importFiles();
        if (operations->rescan().isRunning()) operations->rescan().wait();
        runIdle();

        std::vector<std::string> returned = namesIn(workspace / "Back");
        if (c.format == 3) {
            EXPECT_EQ(returned.size(), 1u + 128u);  // the folder and its 128 presets
            returned.erase(std::remove_if(returned.begin(), returned.end(),
                                          [](const std::string& name) { return name != "Src" && name != "Src/A.zvp2"; }),
                           returned.end());
        }
        EXPECT_EQ(returned, c.returned);
        std::vector<std::string> texts;
        for (const std::string& text : dialogs.messages)
            if (!text.empty()) texts.push_back(text);
        EXPECT_EQ(texts, c.told);
        for (const auto& [folder, count] : c.listed) {
            EXPECT_NE(folderId("Back/" + folder), -1) << folder;
            EXPECT_EQ(presetNamesIn("Back/" + folder).size(), count) << folder;
        }
        // Gone from disk and index before the next form comes back.
        fs::remove_all(workspace / "Back/Src");
        operations->rescanWorkspace();
        operations->rescan().wait();
        runIdle();
    }
}

}  // namespace
