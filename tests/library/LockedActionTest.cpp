// The browser's actions over the library while another instance holds the index: SQLite answers busy
// to one statement run at a time, each run of the action in turn. Each run gives the action's whole
// result, or the lock's text in a box with files, index rows, folder counts and marks as they were.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "BrowserOperationsRig.h"
#include "library/BrowserActions.h"
#include "library/BrowserIdleWorkers.h"
#include "library/PresetFileWriter.h"
#include "storage/Bank.h"
#include "storage/Preset.h"
#include "support/BusyOnNthRead.h"

using zelvo::test::BusyOnNthRead;
using zelvo::test::PanelRig;
using zelvo::test::readFile;
namespace fs = std::filesystem;

namespace {

constexpr const char* kLocked = "Workspace is locked by another Zelvo. Please try later.";

// The rig with the panel's own favourite worker, which stores the mark and recounts the folders.
class LockedRig : public PanelRig {
public:
    IdleWorkerBase* makeMarkFavoritesWorker(const std::vector<int32_t>& ids, bool favorite) override {
        return new MarkPresetsAsFavorite(&storage, &config, ids, favorite);
    }
    // One number of the index, read past the test's busy VFS (armed at 0 while it is asked).
    int64_t number(const std::string& sql) {
        sqlite3* db = nullptr;
        int64_t value = -1;
        if (sqlite3_open_v2(storage.getDatabasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
                value = sqlite3_column_int64(s, 0);
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        return value;
    }
    bool saidTheLock() const {
        for (const std::string& text : dialogs.messages)
            if (text.find(kLocked) != std::string::npos) return true;
        return false;
    }
    std::string said() const {
        std::string all;
        for (const std::string& text : dialogs.messages) all += "[" + text + "] ";
        return all;
    }
    fs::path exported() const { return scope.root() / "out" / "Leads"; }
    std::string saved;  // a session's state, for the restore
    std::string fileBefore;
};

struct Action {
    const char* name;
    // Selects and shows what the action works on, before the lock is armed.
    std::function<void(LockedRig&)> prepare;
    std::function<void(LockedRig&)> run;
    // The whole result when the action went through, else everything as prepare left it.
    std::function<void(LockedRig&, bool whole)> check;
};

void exportAs(LockedRig& rig, int32_t format) {
    rig.nextSelection = {rig.exported().string()};
    rig.operations->exportSelection(format);
}

// Export kinds: the file is there whole, or there is none.
Action exportKind(const char* name, int32_t format, const char* extension) {
    return {name, [](LockedRig& rig) { rig.selectFolder("Leads"); },
            [format](LockedRig& rig) { exportAs(rig, format); },
            [extension](LockedRig& rig, bool whole) {
                fs::path file = rig.exported();
                file += extension;
                EXPECT_EQ(fs::exists(file), whole) << file;
                if (whole && std::string(extension) == ".zvk") {
                    Bank bank;
                    bank.initPresets();
                    ASSERT_TRUE(bank.loadLegacyBankFile(file.string(), false));
                    EXPECT_STREQ(bank.getWorkingPreset(0)->getName(), "Lead");
                    EXPECT_STREQ(bank.getWorkingPreset(1)->getName(), "Saw");
                }
            }};
}

const Action kActions[] = {
    exportKind("EXPORT as a legacy bank", 3, ".zvk"),
    exportKind("EXPORT as a workspace archive", 0, ".zwzip"),
    exportKind("EXPORT as a patch archive", 1, ".ovpatch.zip"),
    exportKind("EXPORT as a legacy preset archive", 2, ".zvp.zip"),
    {"FAVOURITE of a folder's first preset",
     [](LockedRig& rig) {
         rig.showFolder("Leads", {"Lead"});
         rig.favoriteButton = 1.f;
     },
     [](LockedRig& rig) {
         rig.operations->markSelectedAsFavorite();
         rig.runIdle();
     },
     [](LockedRig& rig, bool whole) {
         const int64_t marked = whole ? 1 : 0;
         EXPECT_EQ(rig.number("SELECT is_favorite FROM aax_preset WHERE name='Lead'"), marked) << "the index's mark";
         std::string error;
         std::unique_ptr<Preset> file = rig.model->loadPresetFile((rig.workspace / "Leads/Lead.zvp2").string(), *rig.bank, error);
         ASSERT_TRUE(file);
         EXPECT_EQ(file->isFavorite() != 0, whole) << "the file's mark";
         // The favourites tree lists the folders whose count is above 0.
         EXPECT_EQ(rig.number("SELECT fav_preset_count FROM aax_dir_tree WHERE path='Leads' AND is_factory=0"), marked);
         EXPECT_EQ(rig.number("SELECT fav_preset_count FROM aax_dir_tree WHERE path='' AND is_factory=0"), marked);
     }},
    {"RENAME of the loaded preset",
     [](LockedRig& rig) {
         std::unique_ptr<Preset> loaded = rig.model->loadPresetById(rig.idOf("Lead"));
         ASSERT_TRUE(loaded);
         rig.bank->loadPreset(loaded.get(), false);
         rig.showFolder("Leads", {"Lead"});
         rig.model->selectedPreset = rig.rows.front();
     },
     [](LockedRig& rig) { rig.answerText(GUIAction::kRenamePresetDialog, "Lead", "Bright"); },
     [](LockedRig& rig, bool whole) {
         EXPECT_EQ(fs::exists(rig.workspace / "Leads/Bright.zvp2"), whole);
         EXPECT_EQ(fs::exists(rig.workspace / "Leads/Lead.zvp2"), !whole);
         EXPECT_EQ(rig.presetNamesIn("Leads"), (std::vector<std::string>{whole ? "Bright" : "Lead", "Saw"}));
         // A later SAVE finds the file by the loaded preset's place.
         const std::string place = rig.bank->getWorkingPreset(-1)->getLocationJson();
         EXPECT_NE(place.find(whole ? "Bright.zvp2" : "Lead.zvp2"), std::string::npos) << place;
     }},
    // The recount that follows PASTE, NEW preset, Save As, INIT and the quick-save panel, over a preset
    // indexed before it and not yet counted.
    {"recount after a preset was added",
     [](LockedRig& rig) {
         rig.writePreset("Leads/Fresh.zvp2", "Jane");
         ASSERT_GE(rig.model->getWorkspace().indexNewFile(rig.workspace.string(), "Leads/Fresh.zvp2", false), 0);
     },
     [](LockedRig& rig) {
         rig.enqueueIdleWorker(new RebuildPresetCounterIdleWorker(&rig.model->getWorkspace(), &rig.config, &rig.bus, -1));
         rig.runIdle();
     },
     [](LockedRig& rig, bool whole) {
         const int64_t counted = whole ? 3 : 2;
         EXPECT_EQ(rig.number("SELECT preset_count FROM aax_dir_tree WHERE path='Leads' AND is_factory=0"), counted);
         EXPECT_EQ(rig.number("SELECT preset_count FROM aax_dir_tree WHERE path='' AND is_factory=0"), counted + 1);
         if (!whole) {
             EXPECT_NE(rig.said().find("The folder counts were not updated: "), std::string::npos) << rig.said();
         }
     }},
    {"SAVE over a file whose favourite mark the index changed",
     [](LockedRig& rig) {
         std::unique_ptr<Preset> loaded = rig.model->loadPresetById(rig.idOf("Lead"));
         ASSERT_TRUE(loaded);
         rig.bank->loadPreset(loaded.get(), false);
         // Marked since the load (another instance's FAVOURITE, kept by a rescan): the file does not say it.
         ASSERT_FALSE(rig.storage.setFavorite({rig.idOf("Lead")}, true).isError());
         rig.model->presetModified = true;
         rig.bank->getWorkingPreset(-1)->setAuthor("Changed");
         rig.fileBefore = readFile(rig.workspace / "Leads/Lead.zvp2");
     },
     [](LockedRig& rig) { rig.operations->saveCurrentPreset(true); },
     [](LockedRig& rig, bool whole) {
         const std::string file = readFile(rig.workspace / "Leads/Lead.zvp2");
         if (!whole) {
             EXPECT_TRUE(file == rig.fileBefore) << "the file was written without the index's mark";
             return;
         }
         EXPECT_NE(file.find("\"Changed\""), std::string::npos);
         EXPECT_NE(file.find("\"favorite\": \"yes\""), std::string::npos) << "the file lost the index's mark";
     }},
    {"NEW preset from the init sound",
     [](LockedRig& rig) {
         std::unique_ptr<Preset> loaded = rig.model->loadPresetById(rig.idOf("Lead"));
         ASSERT_TRUE(loaded);
         rig.bank->loadPreset(loaded.get(), false);
         rig.selectFolder("Leads");
     },
     [](LockedRig& rig) {
         createInitPresetInFolder(*rig.model, *rig.bank, rig.config, rig.bus, rig.queue);
         rig.runIdle();
     },
     [](LockedRig& rig, bool whole) {
         const Preset& working = *rig.bank->getWorkingPreset(-1);
         const int64_t row = rig.number("SELECT p.id FROM aax_preset p JOIN aax_dir_tree d ON d.id = p.dir_id "
                                        "WHERE d.path = 'Leads' AND p.name = 'init'");
         if (whole) {
             EXPECT_TRUE(fs::exists(rig.workspace / "Leads/init.zvp2"));
             ASSERT_GE(row, 0) << "not indexed";
         }
         if (!fs::exists(rig.workspace / "Leads/init.zvp2")) {
             // Not saved: the loaded preset keeps its place.
             EXPECT_EQ(working.getDatabaseId(), rig.idOf("Lead"));
             EXPECT_EQ(working.getFilePath(), (rig.workspace / "Leads/Lead.zvp2").string());
             return;
         }
         // Saved: its place is its own row, or none, never the row of the preset loaded before.
         EXPECT_NE(working.getDatabaseId(), rig.idOf("Lead"));
         if (row >= 0 && working.getDatabaseId() >= 0) {
             EXPECT_EQ(working.getDatabaseId(), row);
             EXPECT_NE(working.getLocationJson().find("\"init.zvp2\""), std::string::npos) << working.getLocationJson();
         } else {
             EXPECT_EQ(working.getLocationJson().find("Lead.zvp2"), std::string::npos) << working.getLocationJson();
         }
     }},
    {"a program change's next preset with the editor closed",
     [](LockedRig& rig) {
         std::unique_ptr<Preset> loaded = rig.model->loadPresetById(rig.idOf("Lead"));
         ASSERT_TRUE(loaded);
         rig.bank->loadPreset(loaded.get(), false);
         rig.showFolder("Leads", {});
         rig.model->browseList = rig.rows;
         rig.model->browseIndex = 0;
         rig.model->selectedPreset = rig.rows.front();
         ASSERT_EQ(rig.model->selectedPreset.name, "Lead");
     },
     [](LockedRig& rig) {
         SwitchPresetEvent next(SwitchPresetEvent::kNext, 0, false, true, false);
         rig.bus.publish(&next);
     },
     [](LockedRig& rig, bool whole) {
         // The place in the list is the loaded preset's: the next change steps on from there.
         EXPECT_EQ(rig.dialogs.others[EventIds::OnPresetLoaded], whole ? 1 : 0);
         EXPECT_EQ(rig.model->browseIndex, whole ? 1 : 0);
         EXPECT_EQ(rig.model->selectedPreset.name, whole ? "Saw" : "Lead");
     }},
    {"restore of a saved state",
     [](LockedRig& rig) {
         rig.chunk.setBank(rig.bank.get());
         rig.chunk.setConfig(&rig.config);
         rig.chunk.setMetadataStorage(&rig.storage);
         std::unique_ptr<Preset> loaded = rig.model->loadPresetById(rig.idOf("Lead"));
         ASSERT_TRUE(loaded);
         rig.bank->loadPreset(loaded.get(), false);
         rig.showFolder("Leads", {});
         rig.model->browseList = rig.rows;
         rig.model->selectedPreset = rig.rows.front();
         const char* text = nullptr;
         ASSERT_GT(rig.chunk.serialize(&text), 0u);
         rig.saved = text;
         // A new session: nothing of the saved place yet.
         rig.model->selectedFolder = BrowserFolder();
         rig.model->selectedPreset = TableItem();
         rig.model->browseList.clear();
         rig.bank->getWorkingPreset(-1)->setFilePath("");
     },
     [](LockedRig& rig) {
         rig.chunk.deserialize(rig.saved.c_str(), rig.saved.size() + 1);
         // As the instance does once the host's restore returned.
         if (rig.chunk.getExportFailure().isError()) showStorageError(rig.chunk.getExportFailure(), rig.bus);
     },
     [](LockedRig& rig, bool whole) {
         PresetManagerModel& model = *rig.model;
         const bool folder = model.selectedFolder.relativePath == "Leads";
         const bool preset = model.selectedPreset.name == "Lead";
         const bool browsed = model.browseList.size() == 2;
         // The browser's place comes back whole or not at all, never a shorter browse list.
         EXPECT_EQ(folder, preset);
         EXPECT_EQ(preset, browsed) << model.browseList.size();
         if (!browsed) {
             EXPECT_TRUE(model.browseList.empty());
         }
         const std::string path = rig.bank->getWorkingPreset(-1)->getFilePath();
         if (whole) {
             EXPECT_TRUE(folder && preset && browsed);
             EXPECT_EQ(path, (rig.workspace / "Leads/Lead.zvp2").string());
         }
     }},
};

void PrintTo(const Action& action, std::ostream* out) { *out << action.name; }

class LockedAction : public ::testing::TestWithParam<Action> {};

// Each statement run of the action refused in turn, on a workspace of its own each time.
TEST_P(LockedAction, BusyForAnyOneOfItsStatementRunsGivesTheWholeResultOrTheLocksBox) {
    const Action& action = GetParam();
    const auto fresh = [&] {
        auto rig = std::make_unique<LockedRig>();
        rig->writePreset("Leads/Lead.zvp2", "Jane");
        rig->writePreset("Leads/Saw.zvp2", "Jane");
        rig->writePreset("Pads/Warm.zvp2", "Ann");
        rig->open();
        fs::create_directories(rig->exported().parent_path());
        action.prepare(*rig);
        return rig;
    };
    int runs = 0;
    {
        std::unique_ptr<LockedRig> rig = fresh();
        BusyOnNthRead busy;
        busy.arm(0);
        action.run(*rig);
        runs = busy.asked();
        EXPECT_FALSE(rig->saidTheLock()) << rig->said();
        action.check(*rig, true);
    }
    int refused = 0;
    for (int n = 1; n <= runs; ++n) {
        SCOPED_TRACE("busy for run " + std::to_string(n) + " of " + std::to_string(runs));
        std::unique_ptr<LockedRig> rig = fresh();
        {
            BusyOnNthRead busy;
            busy.arm(n);
            action.run(*rig);
            busy.arm(0);
        }
        const bool said = rig->saidTheLock();
        refused += said;
        action.check(*rig, !said);
        if (HasFailure()) ADD_FAILURE() << "said: " << rig->said();
        if (HasFailure()) break;
    }
    if (runs > 0) {
        EXPECT_GT(refused, 0) << "no run met the lock";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryAction, LockedAction, ::testing::ValuesIn(kActions),
                         [](const ::testing::TestParamInfo<Action>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

}  // namespace
