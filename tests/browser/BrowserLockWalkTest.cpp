// Every browser action against another instance that holds the workspace, one statement at a time:
// the action is run once with the lock free to count the statement runs it makes, then on a fresh
// workspace for each N with SQLite answering busy to the Nth of them only. It ends with the whole
// result, or with the lock's box and the files, the index, the counts and the marks as they were
// before; a list shown is the one before or the whole new one, never a part of it, and the sound the
// refused read left alone is never taken for an edit.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BrowserPanelRig.h"
#include "browser/EditPresetInfoSectionDialog.h"
#include "browser/QuickPresetSaveDialog.h"
#include "core/ParameterIndexes.h"
#include "library/BrowserOperations.h"
#include "library/ImportNote.h"
#include "library/RescanWorkspaceThread.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CNewFileSelector.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CTextEdit.h"
#include "storage/PresetFile.h"
#include "support/BusyOnNthRead.h"
#include "support/TempDir.h"

namespace zelvo::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLocked = "Workspace is locked by another Zelvo. Please try later.";
constexpr const char* kCountsNotUpdated = "The folder counts were not updated: ";

const std::vector<std::string> kUserPresets = {"Leads/Lead.zvp2", "Leads/Bright/Shine.zvp2", "Pads/Air.zvp2", "Pads/Warm.zvp2",
                                               "Pads/Glass.zvp2"};
const std::vector<std::string> kFactoryPresets = {"Bass/Sub.zvp2", "Keys/Tines.zvp2"};

// The panel with the dialogs the editor puts beside it, over a workspace where Pads is open with Air
// loaded from it and the history holds Warm and Lead, and the file chooser answering with one path.
struct WalkRig : BrowserPanelRig {
    EditPresetInfoSectionDialog* info = nullptr;
    fs::path out;              // where EXPORT writes and IMPORT reads
    std::string chosen;        // the file chooser's answer

    WalkRig() : BrowserPanelRig(kUserPresets, 1, kFactoryPresets) {
        recorder.takesAnimations = true;  // RESCAN and IMPORT open the progress box
        out = w.scope.root() / "out";
        fs::create_directories(out);
        info = new EditPresetInfoSectionDialog(effect, 37, frame->getViewSize(), frame, nullptr);
        frame->addView(info);
        CNewFileSelector::setRunner([this](const CNewFileSelector&) {
            return chosen.empty() ? std::vector<std::string>{} : std::vector<std::string>{chosen};
        });
        // The instance records a load in the history; here the history holds loads of Warm and Lead.
        for (const char* name : {"Lead", "Warm"}) EXPECT_FALSE(w.storage.addHistory(w.idOf(name)).isError());
        selectFolder("Pads");
        click(panel->getTableBrowser(), 0);
        idle();
    }
    ~WalkRig() {
        CNewFileSelector::setRunner(nullptr);
        if (BrowserOperations* operations = panel ? panel->getOperations() : nullptr)
            if (operations->rescan().isRunning()) operations->rescan().wait();
    }

    // What opening the editor does: the panel is built and shown (closePanel() takes it away).
    void openPanel() {
        panel = static_cast<PresetManager*>(PresetManager::make(effect, 34, -1, frame->getViewSize(), frame, editor.getBitmap(900)));
        frame->addView(panel);
        editor.browser = panel;
        panel->setShown(true);
    }
    void press(int32_t tag) {
        CControl* button = panel->getKickButton(tag);
        if (!button) button = panel->getOnOffButton(tag);
        ASSERT_NE(button, nullptr) << tag;
        ASSERT_TRUE(button->getMouseEnabled()) << "button " << tag << " is off";
        button->setValue(button->getValue() > 0.f && panel->getOnOffButton(tag) ? 0.f : 1.f);
        button->valueChanged();
        if (panel->getKickButton(tag)) button->setValue(0.f);
    }
    // A change of the sound, as a knob makes it.
    void edit() {
        w.bank->getParameterInfo(P::mode)->value = 0.9f;
        w.bank->storeParametersToCurrent();
        OnPresetParameterChangedEvent changed(P::mode, 0.9f);
        w.bus.publish(&changed);
    }
    void waitForRescan() {
        BrowserOperations& operations = *panel->getOperations();
        if (operations.rescan().isRunning()) operations.rescan().wait();
        idle(100);
    }
    std::string folderLabel(const std::string& name) {
        for (const BrowserFolder& f : tree().getRows())
            if (f.name == name) return f.label;
        return "";
    }
};

// What the user can see and what is kept, each part as one text.
struct Seen {
    std::map<std::string, std::string> parts;
    std::vector<std::string> boxes;
    std::string uncounted;  // the index without its folder, author and tag counts
};

std::string rowsOf(const std::vector<BrowserFolder>& rows) {
    std::string s;
    for (const BrowserFolder& f : rows) s += std::string(size_t(f.depth), ' ') + f.label + (f.isExpanded ? " [open]" : "") + "\n";
    return s;
}

// The index without its ids, which differ between two workspaces built alike; without counts, also
// without the preset counts of folders, authors and tags.
std::string indexOf(const fs::path& database, bool withCounts = true) {
    sqlite3* db = nullptr;
    std::string text;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "unreadable";
    }
    const std::string folderCounts = withCounts ? "preset_count, fav_preset_count, " : "";
    const std::string count = withCounts ? ", preset_count" : "";
    const std::string queries[] = {
        "SELECT path, is_factory, type, " + folderCounts + "is_expandable FROM aax_dir_tree ORDER BY is_factory, path",
        "SELECT d.path, d.is_factory, p.filename, p.name, p.is_favorite, p.type, p.`index` FROM aax_preset p JOIN aax_dir_tree d "
        "ON d.id = p.dir_id ORDER BY d.is_factory, d.path, p.filename, p.`index`",
        "SELECT type, value" + count + " FROM aax_metadata ORDER BY type, value",
        std::string("SELECT m.type, m.value, d.path, d.is_factory") + (withCounts ? ", x.preset_count" : "") +
            " FROM aax_metadata_dir x JOIN aax_metadata m ON m.id = x.metadata_id "
        "JOIN aax_dir_tree d ON d.id = x.dir_id ORDER BY m.type, m.value, d.is_factory, d.path",
        "SELECT p.name, m.type, m.value FROM aax_preset_metadata x JOIN aax_preset p ON p.id = x.preset_id JOIN aax_metadata m "
        "ON m.id = x.metadata_id ORDER BY p.name, m.type, m.value",
        "SELECT p.name FROM aax_preset_history h LEFT JOIN aax_preset p ON p.id = h.preset_id ORDER BY h.hid",
    };
    for (const std::string& sql : queries) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            text += std::string("cannot read: ") + sqlite3_errmsg(db) + "\n";
            continue;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const unsigned char* v = sqlite3_column_text(statement, c);
                text += (c ? "|" : "") + std::string(v ? reinterpret_cast<const char*>(v) : "null");
            }
            text += "\n";
        }
        sqlite3_finalize(statement);
        text += "--\n";
    }
    sqlite3_close(db);
    return text;
}

// Every file of the workspace (the index aside) and of the export folder, with its bytes.
std::string filesOf(const std::vector<fs::path>& roots) {
    std::string text;
    for (const fs::path& root : roots) {
        std::map<std::string, std::string> files;
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
            const std::string name = fs::relative(it->path(), root).string();
            if (name.rfind("workspace.db", 0) == 0) continue;
            // An archive holds the time it was made (.zip, .zwzip): its size stands for it.
            const bool archive = name.size() > 3 && name.compare(name.size() - 3, 3, "zip") == 0;
            files[name] = !it->is_regular_file() ? "folder"
                          : archive              ? "archive of " + std::to_string(it->file_size()) + " bytes"
                                                 : std::to_string(std::hash<std::string>{}(readFile(it->path())));
        }
        for (const auto& [name, content] : files) text += root.filename().string() + "/" + name + " " + content + "\n";
    }
    return text;
}

Seen see(WalkRig& rig) {
    Seen seen;
    seen.boxes = rig.recorder.messages;
    if (!rig.panel) {
        for (const char* part : {"left list", "table", "history list", "search results", "browse list", "sound", "modified mark"})
            seen.parts[part] = "no panel";
        seen.parts["files"] = filesOf({rig.w.workspace, rig.out});
        seen.parts["index"] = indexOf(rig.w.storage.getDatabasePath());
        seen.uncounted = indexOf(rig.w.storage.getDatabasePath(), false);
        return seen;
    }
    PresetManager& panel = *rig.panel;
    std::string table;
    for (const TableItem& t : rig.rows()) table += t.name + (t.isFavorite ? " *" : "") + (t.isLoaded ? " <" : "") + "\n";
    std::string left;
    const int32_t kind = panel.getCategoryKind();
    if (kind == 0) left = rowsOf(rig.tree().getRows());
    if (kind == 3) left = rowsOf(panel.getFavoritesDelegate()->getRows());
    if (kind == 1 || kind == 2)
        for (const MetadataSelection& m : (kind == 1 ? panel.getAuthorsDelegate() : panel.getTagsDelegate())->getRows())
            left += m.item.value + " / " + m.folder.name + "\n";
    std::string history;
    for (const HistoryItem& h : panel.getHistoryDelegate()->getRows()) history += h.name + "\n";
    std::string search;
    for (const PresetListItem& p : panel.getGlobalSearchDelegate()->getResults()) search += p.name + "\n";
    std::string browse;
    for (const TableItem& t : rig.model->browseList) browse += t.name + "\n";
    const Preset* working = rig.w.bank->getWorkingPreset(-1);
    seen.parts["left list"] = "view " + std::to_string(kind) + "\n" + left;
    seen.parts["table"] = table;
    seen.parts["history list"] = history;
    seen.parts["search results"] = search;
    seen.parts["browse list"] = browse;
    seen.parts["sound"] = std::string(working->getName()) + " " + working->contentHash();
    seen.parts["modified mark"] = std::string(rig.model->presetModified ? "modified" : "as stored") +
                                  (panel.getKickButton(PresetManager::kSavePresetTag)->getMouseEnabled() ? ", SAVE lit" : "");
    seen.parts["files"] = filesOf({rig.w.workspace, rig.out});
    seen.parts["index"] = indexOf(rig.w.storage.getDatabasePath());
    seen.uncounted = indexOf(rig.w.storage.getDatabasePath(), false);
    return seen;
}

struct Action {
    const char* name;
    std::function<void(WalkRig&)> prepare;
    std::function<void(WalkRig&)> act;
    bool readsIndex = true;  // the exports of files walk the folder on disk and ask the index nothing
    // What the user has when the action gave nothing back, from where prepare left it; none: as prepared.
    std::function<void(WalkRig&)> untouched = nullptr;
    // A long action is walked in rows of its own, each refusing every `parts`th statement from `part` + 1.
    int part = 0, parts = 1;
};

void nothing(WalkRig&) {}
void showKind(WalkRig& rig, int32_t kind) { rig.panel->showCategory(kind, true, true); }
void search(WalkRig& rig) {
    rig.panel->showGlobalSearch(true);
    rig.panel->setGlobalSearchText("a");
    rig.idle();
    rig.panel->getGlobalSearchBrowser()->recalculateLayout(true);
}
void exportAs(WalkRig& rig, int32_t format) {
    rig.chosen = (rig.out / "Pads").string();
    rig.panel->exportSelection(format);
    rig.idle();
}

// IMPORT of what EXPORT in `format` made of the Pads folder.
Action importOf(const char* name, int32_t format, const char* extension) {
    return {name, [format](WalkRig& rig) { exportAs(rig, format); },
            [extension](WalkRig& rig) {
                rig.chosen = (rig.out / "Pads").string() + extension;
                rig.panel->importFiles();
                rig.waitForRescan();
            }};
}

Action inPart(Action action, int part, int parts) {
    action.part = part;
    action.parts = parts;
    return action;
}

const Action kActions[] = {
    {"LIB", [](WalkRig& rig) { rig.panel->setShown(false); }, [](WalkRig& rig) { rig.panel->setShown(true); }},
    {"the editor opened", [](WalkRig& rig) { rig.closePanel(); }, [](WalkRig& rig) { rig.openPanel(); }},
    {"expand", nothing,
     [](WalkRig& rig) {
         const auto& rows = rig.tree().getRows();
         for (size_t i = 0; i < rows.size(); ++i)
             if (rows[i].name == "Leads") return BrowserPanelRig::click(rig.panel->getLeftBrowser(), int32_t(i), 0, kLButton, 2);
     }},
    {"folder click", nothing, [](WalkRig& rig) { rig.selectFolder("Leads"); }},
    {"authors view", nothing, [](WalkRig& rig) { showKind(rig, 1); }},
    {"tags view", nothing, [](WalkRig& rig) { showKind(rig, 2); }},
    {"favourites view", nothing, [](WalkRig& rig) { showKind(rig, 3); }},
    {"folders view again", [](WalkRig& rig) { showKind(rig, 1); }, [](WalkRig& rig) { showKind(rig, 0); }},
    {"author click", [](WalkRig& rig) { showKind(rig, 1); },
     [](WalkRig& rig) { BrowserPanelRig::click(rig.panel->getLeftBrowser(), 1); }},
    {"HIST list", nothing, [](WalkRig& rig) { rig.panel->showHistory(true, true); }},
    {"HIST load", [](WalkRig& rig) { rig.selectFolder("Leads"); rig.panel->showHistory(true, true); },
     [](WalkRig& rig) {
         const auto& rows = rig.panel->getHistoryDelegate()->getRows();
         for (size_t i = 0; i < rows.size(); ++i)
             if (rows[i].name == "Warm") return BrowserPanelRig::click(rig.panel->getHistoryBrowser(), int32_t(i));
         ADD_FAILURE() << "Warm is not listed";
     }},
    {"search", nothing, search},
    {"search load", search, [](WalkRig& rig) { BrowserPanelRig::click(rig.panel->getGlobalSearchBrowser(), 0); }},
    {"click", nothing, [](WalkRig& rig) { BrowserPanelRig::click(rig.panel->getTableBrowser(), 2); }},
    {"arrow", nothing, [](WalkRig& rig) { rig.key(rig.panel->getTableBrowser(), VKEY_DOWN); }},
    {">", nothing,
     [](WalkRig& rig) {
         SwitchPresetEvent next(SwitchPresetEvent::kNext, -1, false, false, true);
         rig.w.bus.publish(&next);
     }},
    {"FAVOURITE", nothing,
     [](WalkRig& rig) {
         rig.press(PresetManager::kFavoriteTag);
         rig.idle();
     }},
    {"INFO", nothing,
     [](WalkRig& rig) {
         rig.press(PresetManager::kEditInfoTag);
         ASSERT_TRUE(rig.info->isVisible());
         rig.info->getField(EditPresetInfoSectionDialog::kAuthor)->setText("Cy");
         CKickButton* ok = rig.info->getKickButton(EditPresetInfoSectionDialog::kOk);
         ok->setValue(1.f);
         ok->valueChanged();
         rig.idle();
     }},
    {"SAVE", [](WalkRig& rig) { rig.edit(); },
     [](WalkRig& rig) {
         rig.press(PresetManager::kSavePresetTag);
         rig.idle();
     }},
    {"the quick-save panel", [](WalkRig& rig) { rig.edit(); },
     [](WalkRig& rig) {
         auto* quick = new QuickPresetSaveDialog(rig.effect, CRect(20, 20, 350, 244), rig.frame);
         quick->enqueueWorker = [&rig](IdleWorkerBase* worker) { rig.panel->enqueueIdleWorker(worker); };
         quick->setPresetName("Air");
         quick->refreshTarget();
         quick->getNameField()->setText("Air Two");
         quick->valueChanged(nullptr, quick->getNameField());
         CKickButton* save = quick->getSaveButton();
         if (save->getMouseEnabled()) {
             save->setValue(1.f);
             save->valueChanged();
         }
         if (quick->isOpen()) rig.recorder.messages.push_back("quick-save panel: " + quick->getMessageLabel()->getText());
         if (quick->isOpen()) quick->close();
         quick->forget();
         rig.idle();
     }},
    {"EXPORT as files", nothing, [](WalkRig& rig) { exportAs(rig, 0); }, false},
    {"EXPORT as packed files", nothing, [](WalkRig& rig) { exportAs(rig, 1); }, false},
    {"EXPORT as legacy presets", nothing, [](WalkRig& rig) { exportAs(rig, 2); }, false},
    {"EXPORT as a legacy bank", nothing, [](WalkRig& rig) { exportAs(rig, 3); }},
    {"IMPORT", [](WalkRig& rig) { fs::copy_file(rig.w.workspace / "Leads/Lead.zvp2", rig.out / "Import Me.zvp2"); },
     [](WalkRig& rig) {
         rig.chosen = (rig.out / "Import Me.zvp2").string();
         rig.panel->importFiles();
         rig.waitForRescan();
     }},
    importOf("IMPORT of a packed folder", 0, ".zwzip"),
    importOf("IMPORT of a patch archive", 1, ".ovpatch.zip"),
    importOf("IMPORT of a legacy preset archive", 2, ".zvp.zip"),
    // A bank's 128 entries make over 400 statements: eight rows, each of every eighth one, so that each
    // row keeps within a test's bound on a loaded machine, under the sanitizer too.
    inPart(importOf("IMPORT of a legacy bank, statements 1, 9, 17, ...", 3, ".zvk"), 0, 8),
    inPart(importOf("IMPORT of a legacy bank, statements 2, 10, 18, ...", 3, ".zvk"), 1, 8),
    inPart(importOf("IMPORT of a legacy bank, statements 3, 11, 19, ...", 3, ".zvk"), 2, 8),
    inPart(importOf("IMPORT of a legacy bank, statements 4, 12, 20, ...", 3, ".zvk"), 3, 8),
    inPart(importOf("IMPORT of a legacy bank, statements 5, 13, 21, ...", 3, ".zvk"), 4, 8),
    inPart(importOf("IMPORT of a legacy bank, statements 6, 14, 22, ...", 3, ".zvk"), 5, 8),
    inPart(importOf("IMPORT of a legacy bank, statements 7, 15, 23, ...", 3, ".zvk"), 6, 8),
    inPart(importOf("IMPORT of a legacy bank, statements 8, 16, 24, ...", 3, ".zvk"), 7, 8),
    {"RESCAN", [](WalkRig& rig) { rig.w.writePreset("Pads/Fresh.zvp2", "Ada"); },
     [](WalkRig& rig) {
         rig.panel->rescanWorkspace();
         rig.waitForRescan();
     }},
    // A new session: the host gives the saved state back, the instance says a refusal of the restore in
    // the storage-error box, then the editor opens.
    {"state restore",
     [](WalkRig& rig) {
         rig.w.chunk.setBank(rig.w.bank.get());
         rig.w.chunk.setConfig(&rig.w.config);
         rig.w.chunk.setMetadataStorage(&rig.w.storage);
         const char* text = nullptr;
         ASSERT_GT(rig.w.chunk.serialize(&text), 0u);
         rig.chosen = text;
         rig.closePanel();
         rig.model->selectedFolder = BrowserFolder();
         rig.model->selectedPreset = TableItem();
         rig.model->browseList.clear();
     },
     [](WalkRig& rig) {
         rig.w.chunk.deserialize(rig.chosen.c_str(), rig.chosen.size() + 1);
         if (rig.w.chunk.getExportFailure().isError()) showStorageError(rig.w.chunk.getExportFailure(), rig.w.bus);
         rig.openPanel();
     },
     true,
     // Nothing restored: the editor opens on a fresh browser.
     [](WalkRig& rig) { rig.openPanel(); }},
};

// Beside the box, a left list may also show less than the whole where it claims no more: a view switched
// to (or a panel opened) whose list the lock refused shows none of it, and a tree read again after the
// refusal shows its roots closed.
bool claimsNoMore(const std::string& part, const std::string& text, const Seen& before, const Seen& whole) {
    if (part != "left list") return false;
    const std::string& was = before.parts.at(part);
    if (text.find('\n') + 1 == text.size() && was.substr(0, was.find('\n')) != text.substr(0, text.size() - 1)) return true;
    std::istringstream rows(whole.parts.at(part));
    std::string closed, row;
    while (std::getline(rows, row)) {
        if (row.rfind(" ", 0) == 0) continue;
        if (const size_t open = row.find(" [open]"); open != std::string::npos) row.erase(open);
        closed += row + "\n";
    }
    return text == closed;
}

// An imported folder whose listing the lock refused stays on disk whole, with the note that lets the next
// panel list it, and its box says so: nothing the user imported is taken back.
bool importKeptForTheNextListing(const std::string& part, const std::string& text, const Seen& whole,
                                 const std::vector<std::string>& boxes) {
    if (part != "files") return false;
    bool said = false;
    for (const std::string& box : boxes)
        said = said || (box.find("stay in the workspace folder") != std::string::npos && box.find("a rescan") != std::string::npos);
    std::istringstream rows(text);
    std::string kept, row;
    while (std::getline(rows, row))
        if (row.rfind(std::string("workspace/") + ImportNote::kPrefix, 0) != 0) kept += row + "\n";
    return said && kept != text && kept == whole.parts.at(part);
}

// Whether `>` (or `<` at the end of the list), then the Down (or Up) key, each load a preset or ask the
// save question: they walk the list the last load left, also when a load was refused.
std::string stepsThatAnswer(WalkRig& rig) {
    auto answers = [&](const std::function<void(bool)>& step) {
        const Preset* working = rig.w.bank->getWorkingPreset(-1);
        const auto soundOf = [&] { return std::string(working->getName()) + working->contentHash(); };
        const std::string sound = soundOf();
        const size_t boxes = rig.recorder.messages.size();
        for (bool forward : {true, false}) {
            step(forward);
            if (soundOf() != sound || rig.recorder.messages.size() != boxes) return true;
        }
        return false;
    };
    std::string dead;
    if (!answers([&](bool forward) {
            SwitchPresetEvent e(forward ? SwitchPresetEvent::kNext : SwitchPresetEvent::kPrevious, -1, false, false, true);
            rig.w.bus.publish(&e);
        }))
        dead += "> ";
    if (!answers([&](bool forward) { rig.key(rig.panel->getTableBrowser(), forward ? VKEY_DOWN : VKEY_UP); })) dead += "arrows";
    return dead;
}

class BrowserLockWalk : public ::testing::TestWithParam<Action> {};

void PrintTo(const Action& action, std::ostream* out) { *out << action.name; }

TEST_P(BrowserLockWalk, BusyOnAnyOneStatementGivesTheWholeResultOrTheLocksBoxAndNothingPartial) {
    const Action& action = GetParam();
    BusyOnNthRead busy;
    Seen whole;
    int statements = 0;
    {
        WalkRig rig;
        action.prepare(rig);
        rig.recorder.messages.clear();
        busy.arm(0);
        action.act(rig);
        statements = busy.asked();
        whole = see(rig);
        EXPECT_EQ(stepsThatAnswer(rig), "") << "dead with the lock free";
    }
    ASSERT_EQ(statements > 0, action.readsIndex) << statements << " statements";
    for (const std::string& box : whole.boxes) EXPECT_EQ(box.find(kLocked), std::string::npos) << "with the lock free: " << box;

    int refused = 0;
    for (int n = 1 + action.part; n <= statements; n += action.parts) {
        SCOPED_TRACE("busy for statement " + std::to_string(n) + " of " + std::to_string(statements));
        Seen before;
        std::string deadBefore;
        if (action.untouched) {
            WalkRig fresh;
            action.prepare(fresh);
            action.untouched(fresh);
            fresh.recorder.messages.clear();
            before = see(fresh);
            deadBefore = stepsThatAnswer(fresh);
        }
        WalkRig rig;
        action.prepare(rig);
        rig.recorder.messages.clear();
        if (!action.untouched) before = see(rig);
        busy.arm(n);
        action.act(rig);
        busy.arm(0);
        const Seen after = see(rig);
        const std::string dead = stepsThatAnswer(rig);
        EXPECT_TRUE(dead.empty() || dead == deadBefore) << "dead once the lock let go: " << dead << ", after " << ::testing::PrintToString(after.boxes)
                                            << " with the browse list\n" << after.parts.at("browse list");
        bool locked = false;
        for (const std::string& box : after.boxes) locked = locked || box.find(kLocked) != std::string::npos;
        if (!locked) {
            EXPECT_EQ(after.boxes, whole.boxes);
            for (const auto& [part, text] : whole.parts) EXPECT_EQ(after.parts.at(part), text) << part << ": no box said the lock";
            continue;
        }
        ++refused;
        // A written preset stays written: when only the recount after it met the lock, its box says the
        // counts were not updated and the index is whole but for them.
        bool countsSaid = false;
        for (const std::string& box : after.boxes) countsSaid = countsSaid || box.rfind(kCountsNotUpdated, 0) == 0;
        const bool wholeButCounts = countsSaid && after.uncounted == whole.uncounted;
        for (const auto& [part, text] : after.parts)
            EXPECT_TRUE(text == before.parts.at(part) || text == whole.parts.at(part) || claimsNoMore(part, text, before, whole) ||
                        importKeptForTheNextListing(part, text, whole, after.boxes) ||
                        (part == "index" && wholeButCounts))
                << part << " is neither as before nor whole:\n" << text << "before:\n" << before.parts.at(part) << "whole:\n"
                << whole.parts.at(part) << "said: " << ::testing::PrintToString(after.boxes);
    }
    std::cout << action.name << ": " << statements << " statements, " << refused << " said the lock\n";
}

INSTANTIATE_TEST_SUITE_P(EveryAction, BrowserLockWalk, ::testing::ValuesIn(kActions),
                         [](const ::testing::TestParamInfo<Action>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                                 else if (*c == '>') name += "Next";
                             return name;
                         });

}  // namespace
}  // namespace zelvo::test
