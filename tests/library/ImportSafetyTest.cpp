// Imports and rescans that cannot complete: on a full disk, or from a hostile archive or file, they leave
// the library and its index exactly as they were and say so. The disk fills through the process's
// file-size limit, which makes every write past it fail whatever code does the write.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <zip.h>

#include <filesystem>
#include <functional>
#include <map>

#include "BrowserOperationsRig.h"
#include "storage/SiblingPatch.h"
#include "support/FileSizeLimit.h"
#include "support/NestedJson.h"

using zelvo::test::FileSizeLimit;
using zelvo::test::PanelRig;
using zelvo::test::readFile;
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

class ImportSafetyTest : public ::testing::Test, public PanelRig {
protected:
    void SetUp() override {
        writePreset("Leads/Lead.zvp2", "Jane");
        writePreset("Pads/Warm.zvp2", "Ann");
        open();
    }
};

TEST_F(ImportSafetyTest, AFailedWriteLeavesTheLibraryAsItWasAndSaysSo) {
    const fs::path in = scope.root() / "incoming";
    fs::create_directories(in);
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
        c.act();
        runIdle();
        EXPECT_EQ(snapshot(workspace), filesBefore);  // no truncated file, temporary or staging folder
        EXPECT_EQ(indexRows(storage.getDatabasePath()), rowsBefore);
        ASSERT_FALSE(dialogs.messages.empty());
        EXPECT_EQ(dialogs.messages.back().rfind(c.message, 0), 0u) << dialogs.messages.back();
    }
}

// Archives and files made to get more into the library than they admit, or refused half-way: nothing
// of them stays, with the same limits as the AI service's results.
TEST_F(ImportSafetyTest, HostileImportsLeaveNothingBehind) {
    const fs::path in = scope.root() / "incoming";
    fs::create_directories(in);
    const std::string preset = readFile(workspace / "Leads/Lead.zvp2");
    std::string patch;
    ASSERT_TRUE(exportSiblingPatch(*bank->getWorkingPreset(-1), *bank, patch));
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
        {"a patch archive with a damaged patch after a good one", "Half.ovpatch.zip",
         [&](const fs::path& path) { writeZip(path, {{"A.ovpatch", patch}, {"B.ovpatch", "not a patch"}}); }},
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

// Files that the index would not list are no presets: the import refuses them with its own message,
// leaves nothing of them in the library and starts no rescan that would pass over them in silence.
TEST_F(ImportSafetyTest, FilesTheIndexCannotReadAreRefused) {
    const fs::path in = scope.root() / "incoming";
    fs::create_directories(in);
    const std::string preset = readFile(workspace / "Leads/Lead.zvp2");
    const std::string deep = zelvo::test::deeplyNestedJson(100000);
    // Past the 4 MiB the index reads of a preset file, yet well inside the archive limits.
    const std::string large = std::string(5u << 20, ' ') + preset;
    std::string patch;
    ASSERT_TRUE(exportSiblingPatch(*bank->getWorkingPreset(-1), *bank, patch));
    struct Case {
        const char* what;
        std::string file;
        std::function<void(const fs::path&)> make;
        bool convertLegacy;
    };
    const Case cases[] = {
        {"an empty preset file", "Empty.zvp2", [](const fs::path& p) { writeFile(p, ""); }, true},
        {"a preset file that is no JSON", "Text.zvp2", [](const fs::path& p) { writeFile(p, "just words"); }, true},
        {"a preset file nested 100,000 deep", "Deep.zvp2", [&](const fs::path& p) { writeFile(p, deep); }, true},
        {"a legacy preset that is none, converted", "Junk.zvp", [](const fs::path& p) { writeFile(p, "junk"); }, true},
        {"a legacy preset that is none, copied", "Junk.zvp", [](const fs::path& p) { writeFile(p, "junk"); }, false},
        {"a legacy bank that is none, copied", "Junk.zvk", [](const fs::path& p) { writeFile(p, "junk"); }, false},
        {"a workspace archive with a preset past the index's limit", "Large.zwzip",
         [&](const fs::path& p) { writeZip(p, {{"Good.zvp2", preset}, {"Sub/Large.zvp2", large}}, ZIP_CM_DEFLATE); }, true},
        {"a workspace archive with a preset that is no JSON", "Text.zwzip",
         [&](const fs::path& p) { writeZip(p, {{"Good.zvp2", preset}, {"Text.zvp2", "just words"}}); }, true},
        {"a workspace archive without a preset", "Readme.zwzip",
         [&](const fs::path& p) { writeZip(p, {{"readme.txt", "hello"}}); }, true},
        {"a legacy archive with a legacy preset that is none", "Junk.zvp.zip",
         [&](const fs::path& p) { writeZip(p, {{"1.Junk.zvp", "junk"}}); }, true},
        {"a patch archive whose only patch lies outside it", "Outside.ovpatch.zip",
         [&](const fs::path& p) { writeZip(p, {{"../Outside.ovpatch", patch}}); }, true},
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
        EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Failed import presets into selected directory"});
    }
}

}  // namespace
