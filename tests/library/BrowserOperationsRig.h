/*
 * Lets BrowserOperations run against a test fixture that plays the panel: its calls back through
 * the BrowserPanel overrides are answered from the fixture's storage, bus and bank, or just
 * counted. A test writes its files, calls open(), selects a folder or rows, calls an operation and
 * then drains the queue with runIdle() before it checks messages, counters and index. Dialogs
 * arrive as bus events, and the test's answers go back over the same bus. The selector runner and
 * XDG_DATA_HOME are process-wide, so the rig sets both on construction and undoes them on
 * destruction.
 */
#pragma once
// The browser panel without a window, over a temporary workspace: it records the dialogs and messages
// published on the bus, runs the idle queue on demand, holds the preset table's rows and answers file
// selectors with the paths a test gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BrowserWorkspaceFixture.h"
#include "core/DialogEvents.h"
#include "core/PresetEvents.h"
#include "library/BrowserOperations.h"
#include "library/BrowserPanel.h"
#include "library/IdleWorkerBase.h"
#include "library/IdleWorkerQueue.h"
#include "library/PresetManagerModel.h"
#include "platform/gui/AnimationTarget.h"
#include "platform/gui/CNewFileSelector.h"
#include "storage/FolderItem.h"

namespace zelvo::test {

// Records what the panel shows the user; stands in for the message box, which owns a progress
// box's animation objects.
class DialogRecorder : public IEventProcessor {
public:
    void process(IEvent* event) override {
        switch (event->getType()) {
        case EventIds::ShowMessageDialog: {
            auto* e = static_cast<ShowMessageDialogEvent*>(event);
            // A box without text is recorded as an empty string, so the three lists grow together
            // and their last entries belong to the same box. After a test clears only messages,
            // equal indices no longer match, but back() still does.
            messages.push_back(e->getText() ? *e->getText() : std::string());
            dialogIds.push_back(e->getContextId());
            buttonSets.push_back(e->getButtonKind());
            // Drops the references the message box would have taken over; without this both
            // objects would leak with each progress box.
            if (e->getAnimationTarget()) e->getAnimationTarget()->forget();
            if (e->getTimingFunction()) e->getTimingFunction()->forget();
            break;
        }
        case EventIds::ShowTextEditDialog: {
            auto* e = static_cast<ShowTextEditDialogEvent*>(event);
            textDialogs.push_back({e->dialogId, e->title, e->initialText});
            break;
        }
        case EventIds::MessageDialogUpdateText:
            texts.push_back(static_cast<MessageDialogUpdateTextEvent*>(event)->text);
            break;
        case EventIds::CloseAsyncMessageDialog:
            ++closes;
            break;
        default:
            // Counted by type. Reading others[type] for an event that did not come gives 0,
            // because the map creates the entry.
            ++others[event->getType()];
            break;
        }
    }
    struct TextDialog {
        int32_t id;
        std::string title, initial;
    };
    std::vector<std::string> messages;
    std::vector<int32_t> dialogIds, buttonSets;
    std::vector<TextDialog> textDialogs;
    std::vector<std::string> texts;
    // Includes the close event that each RefreshWorker run publishes.
    int closes = 0;
    std::map<int32_t, int> others;
};

// The refresh that follows indexing: closes a progress box as the panel's does and counts.
class RefreshWorker : public IdleWorkerBase {
public:
    // The counter belongs to the rig and is held by reference, so the count outlives the worker.
    RefreshWorker(EventBus& bus, int& runs) : bus_(bus), runs_(runs) {}
    void run() override {
        ++runs_;
        CloseAsyncMessageDialogEvent close;
        bus_.publish(&close);
    }

private:
    EventBus& bus_;
    int& runs_;
};

// Marks the index only when the idle queue runs it, so a test calls runIdle() before it reads
// isFavorite. The ids are the worker's own copy, so a later change of selection does not alter
// them.
class FavoriteWorker : public IdleWorkerBase {
public:
    FavoriteWorker(MetadataStorage& storage, std::vector<int32_t> ids, bool favorite)
        : storage_(storage), ids_(std::move(ids)), favorite_(favorite) {}
    void run() override { storage_.setFavorite(ids_, favorite_); }

private:
    MetadataStorage& storage_;
    std::vector<int32_t> ids_;
    bool favorite_;
};

// Both bases are constructed before the members below and destroyed after them, so what the bases
// hold outlasts the model, the queue and the operations.
class PanelRig : public BrowserWorkspaceFixture, public BrowserPanel {
public:
    PanelRig() {
        // The value is copied before setenv, which may invalidate the pointer getenv returned.
        const char* old = std::getenv("XDG_DATA_HOME");
        if (old) oldDataHome = old;
        setenv("XDG_DATA_HOME", (scope.root() / "data").c_str(), 1);
        // Only the types listed here reach the recorder; a test that wants to count another one
        // has to add it first.
        for (int32_t id : {EventIds::ShowMessageDialog, EventIds::ShowTextEditDialog, EventIds::MessageDialogUpdateText,
                           EventIds::CloseAsyncMessageDialog, EventIds::LeftRowSelected, EventIds::OnPresetLoaded,
                           EventIds::PresetsToBrowseListChanged, EventIds::ReloadChunk})
            bus.subscribe(id, &dialogs);
        CNewFileSelector::setRunner([this](const CNewFileSelector& selector) {
            selectorTitles.push_back(selector.getTitle());
            // Each answer is used once: the exchange empties nextSelection, so a further selector
            // gets no paths until the test sets new ones.
            return std::exchange(nextSelection, {});
        });
    }
    ~PanelRig() override {
        // The operations go first, while the model and the rows, buttons and counters declared
        // after them still exist. Queued workers go next, since they hold references to the bus
        // and storage. The runner captures this, and the bus holds a pointer to dialogs, so both
        // ties are cut before the members are destroyed.
        operations.reset();
        queue.clear();
        CNewFileSelector::setRunner(nullptr);
        bus.unsubscribeAll(&dialogs);
        if (oldDataHome) setenv("XDG_DATA_HOME", oldDataHome->c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
    }

    // Indexes the files written so far and makes the model and the operations.
    void open() {
        // The order matters: the model starts on a filled index, and the operations reach the
        // model through getModel(), which is null until the line before. Files written after
        // open() need a reindex to be listed.
        index();
        model = std::make_unique<PresetManagerModel>(&bus, bank.get(), &config, &storage, &chunk,
                                                     std::make_unique<MetadataStorageBrowserWorkspace>(&storage));
        operations = std::make_unique<BrowserOperations>(this);
    }

    EventBus* getEventBus() override { return &bus; }
    PresetManagerModel* getModel() override { return model.get(); }
    MetadataStorage* getStorage() override { return &storage; }
    Config* getConfig() override { return &config; }
    Bank* getBank() override { return bank.get(); }
    // There is no window to attach a selector to; the runner set in the constructor answers
    // instead.
    CFrame* getSelectorFrame() override { return nullptr; }
    void enqueueIdleWorker(IdleWorkerBase* worker) override { queue.enqueue(worker); }
    void showPresetInfo(const Preset*) override { ++infoCleared; }
    IdleWorkerBase* makeFinishIndexingWorker() override { return new RefreshWorker(bus, refreshes); }
    IdleWorkerBase* makeMarkFavoritesWorker(const std::vector<int32_t>& ids, bool favorite) override {
        return new FavoriteWorker(storage, ids, favorite);
    }
    void addExpandedFolderKey(const std::string& key) override { expandedKeys.push_back(key); }
    void setSelectedFolderKey(const std::string& key) override { selectedKey = key; }
    void rebuildFolderTree(const std::string& = std::string()) override { ++treeRebuilds; }
    void reloadPresetTable() override { ++tableReloads; }
    void relayoutPresetTable(bool) override {}
    std::vector<TableItem>& presetTableRows() override { return rows; }
    void reloadHistory() override { ++historyReloads; }
    void setButtonEnabled(int32_t tag, bool enabled) override { buttons[tag] = enabled; }
    void updateFolderButtons() override { ++folderButtonUpdates; }
    float favoriteButtonValue() override { return favoriteButton; }

    // Runs the idle queue until it is empty.
    void runIdle() {
        // Running one worker may queue others, hence the loop. The cap of 100 turns stops a worker
        // that keeps requeueing itself from hanging the test; what is left then stays in the
        // queue.
        for (int guard = 0; guard < 100 && queue.size() > 0; ++guard) queue.onIdle();
    }
    // The index row of a workspace folder by relative path (-1 when none).
    int32_t folderId(const std::string& relativePath, bool factory = false) {
        // Walks the tree with a stack, starting from the top-level rows under parent -1. For
        // "Pads/Deep", the row "Pads" does not match, so its children are added, and one of them
        // carries the full path "Pads/Deep". The comparison is exact, and bank files such as
        // "Pads/Old.zvk" are found the same way.
        std::vector<FolderItem> pending;
        storage.getChildFolders(pending, factory, -1);
        while (!pending.empty()) {
            FolderItem row = pending.back();
            pending.pop_back();
            if (row.path == relativePath) return row.id;
            storage.getChildFolders(pending, factory, row.id);
        }
        return -1;
    }
    // Selects a workspace folder in the model as the folder tree would.
    void selectFolder(const std::string& relativePath) {
        FolderItem row;
        storage.getFolderById(folderId(relativePath), row);
        model->selectedFolder = BrowserFolder::fromFolderItem(row, false);
    }
    // The preset table shows the folder's presets; the named ones are selected.
    void showFolder(const std::string& relativePath, const std::vector<std::string>& selected) {
        selectFolder(relativePath);
        std::vector<PresetListItem> items;
        storage.getPresetsOfFolder(items, model->selectedFolder.id, false, false, "");
        rows.clear();
        for (const PresetListItem& item : items) {
            TableItem row = TableItem::fromPresetListItem(item, model->selectedFolder.id, false);
            // Names must be spelt as the index lists them, and one that matches no row selects
            // nothing without a word. Rows and selection from an earlier call are gone.
            row.isSelected = std::find(selected.begin(), selected.end(), item.name) != selected.end();
            rows.push_back(row);
        }
    }
    // Answers a text-entry dialog as the user would.
    void answerText(int32_t dialogId, const std::string& initial, const std::string& entered, int32_t result = 0) {
        TextMessageDialogCloseResultEvent answer(result, dialogId, initial, entered);
        bus.publish(&answer);
    }
    void answer(int32_t dialogId, int32_t result) {
        MessageDialogCloseResultEvent close(result, dialogId);
        bus.publish(&close);
    }
    // Reads the index, not the disk, so together with a file listing it shows whether the two
    // agree. Sorting makes the result independent of the index's order; the selected folder and
    // the rows are left alone.
    std::vector<std::string> presetNamesIn(const std::string& relativePath) {
        std::vector<PresetListItem> items;
        storage.getPresetsOfFolder(items, folderId(relativePath), false, false, "");
        std::vector<std::string> names;
        for (const auto& item : items) names.push_back(item.name);
        std::sort(names.begin(), names.end());
        return names;
    }

    // Holds no value when the variable was unset, which is a different case from set but empty;
    // the destructor restores either one.
    std::optional<std::string> oldDataHome;
    std::unique_ptr<PresetManagerModel> model;
    IdleWorkerQueue queue;
    DialogRecorder dialogs;
    std::unique_ptr<BrowserOperations> operations;
    std::vector<TableItem> rows;
    std::vector<std::string> expandedKeys;
    std::string selectedKey;
    std::map<int32_t, bool> buttons;
    std::vector<std::string> nextSelection;
    std::vector<std::string> selectorTitles;
    // At 1 the next markSelectedAsFavorite() sets the mark; a test writes 0 to take it off.
    float favoriteButton = 1.f;
    // refreshes goes up when the queued worker runs, the others at the call itself. infoCleared
    // counts each showPresetInfo() call, whatever preset is passed.
    int refreshes = 0, treeRebuilds = 0, tableReloads = 0, historyReloads = 0, folderButtonUpdates = 0, infoCleared = 0;
};

}  // namespace zelvo::test
