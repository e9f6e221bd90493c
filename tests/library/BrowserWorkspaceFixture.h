#pragma once
// A small workspace in a temporary folder for the browser tests: configuration, bank, chunk and the
// workspace database, with preset files written by the test and indexed by a reindex.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/Config.h"
#include "core/EventBus.h"
#include "core/ParameterIndexes.h"
#include "library/BrowserWorkspace.h"
#include "storage/Bank.h"
#include "storage/Chunk.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"
#include "storage/PresetFile.h"
#include "storage/StorageText.h"
#include "support/TempDir.h"

namespace zelvo::test {

// The real workspace operations over the fixture's database, watched: it records which task rows the
// model deleted and can make the task-row read fail.
// Makes the index file read-only to SQLite through the write version in its header (above 2), which
// holds for a root user too, whom the file's mode does not stop.
inline void makeReadOnly(const std::string& database) {
    std::fstream db(database, std::ios::in | std::ios::out | std::ios::binary);
    db.seekp(18);
    db.put(char(3));
    ASSERT_TRUE(db.good());
}

class RecordingWorkspace : public MetadataStorageBrowserWorkspace {
public:
    using MetadataStorageBrowserWorkspace::MetadataStorageBrowserWorkspace;
    bool getAiTask(const std::string& uuid, bool& found) override {
        const bool read = MetadataStorageBrowserWorkspace::getAiTask(uuid, found);
        return read && readable;
    }
    bool deleteAiTask(const std::string& uuid) override {
        deleted.push_back(uuid);
        return MetadataStorageBrowserWorkspace::deleteAiTask(uuid);
    }
    std::vector<std::string> deleted;
    bool readable = true;
};

struct BrowserWorkspaceFixture {
    UserDataScope scope;
    std::filesystem::path workspace = scope.root() / "workspace";
    std::filesystem::path factory = scope.root() / "factory";
    Config config;
    std::unique_ptr<Bank> bank = std::make_unique<Bank>();
    Chunk chunk;
    MetadataStorage storage;
    EventBus bus;

    BrowserWorkspaceFixture() {
        std::filesystem::create_directories(workspace);
        std::filesystem::create_directories(factory);
        bank->initPresets();
        config.workspaceDir = workspace.string();
        config.defaultAuthor = "Default Author";
        config.defaultVendor = "Default Vendor";
        config.save();
    }

    // Writes a preset file below the workspace (relative path with extension).
    void writePreset(const std::string& relativePath, const std::string& author, float value0 = 0.25f) {
        Preset preset;
        preset.setAuthor(author);
        preset.setTags({"Lead"});
        preset.setParameter(P::mode, value0);
        std::filesystem::create_directories((workspace / relativePath).parent_path());
        writePresetFileWithFavorite((workspace / relativePath).string(), preset, *bank);
    }

    void index() {
        storage.setWorkspace(bank.get(), workspace.string(), factory.string());
        storage.reindex(true, true, "");
    }

    // The rows of the database's AI task table.
    std::vector<AiTaskRow> taskRows() {
        std::vector<AiTaskRow> rows;
        EXPECT_FALSE(storage.getAiTasks(rows).isError());
        return rows;
    }
    void addTaskRow(const std::string& taskUuid, const std::string& payload, const std::string& plugUuid) {
        EXPECT_FALSE(storage.addAiTask({taskUuid, payload, plugUuid}).isError());
    }

    int32_t idOf(const std::string& name) {
        std::vector<PresetListItem> found;
        storage.searchPresets(found, name);
        for (const PresetListItem& item : found)
            if (item.name == name) return item.id;
        return -1;
    }
};

}  // namespace zelvo::test
