// The browser panel's controller half: its controls' values, the events it follows, the preset switches
// of the instance, and the operations the lists and workers call, handed on to the library's operations
// and model.
#include "browser/PresetManager.h"

#include <algorithm>
#include <filesystem>

#include "browser/CFolderDataBrowserDelegate.h"
#include "browser/CGlobalSearchBrowserDelegate.h"
#include "browser/CHistoryBrowserDelegate.h"
#include "browser/CMetaDataBrowserDelegate.h"
#include "browser/CRightDataBrowserDelegate.h"
#include "browser/PresetManagerOnline.h"
#include "core/AIEvents.h"
#include "core/Config.h"
#include "core/DialogEvents.h"
#include "core/EventIds.h"
#include "core/PresetEvents.h"
#include "core/PresetMetadata.h"
#include "editor/OpenWithDesktop.h"
#include "library/BrowserIdleWorkers.h"
#include "library/BrowserOperations.h"
#include "library/BrowserRecords.h"
#include "library/PresetFileWriter.h"
#include "library/PresetManagerModel.h"
#include "platform/gui/CDataBrowser.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CSwitchBase.h"
#include "platform/gui/CTextEdit.h"
#include "platform/os/ThreadCheck.h"
#include "storage/Bank.h"
#include "storage/FolderItem.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"

// Controls whose zero value also counts, such as the category switch, the text fields and the pane
// toggles, are matched first by tag. All other tags fall through to the last branch, which needs a
// nonzero value. A new control that must react to being switched off therefore needs a branch of
// its own above it.
void PresetManager::valueChanged(CDrawContext*, CControl* control) {
    ZELVO_EXPECT_THREAD(Gui, "PresetManager::valueChanged");
    if (!control || !model) return;
    const int32_t tag = control->getTag();
    if (tag == kCategoryTag) {
        // The factor 3.99 keeps the top position in range. The switch positions 0, 0.333, 0.667
        // and 1 give 0, 1.33, 2.66 and 3.99, cut to 0, 1, 2 and 3. A factor of 4 would turn 1.0
        // into kind 4, which showCategory refuses.
        showCategory(categoryOfValue(control->getValue()), true, true);
    } else if (tag == kDefaultPresetMenuTag) {
        markAsDefaultPreset();
    } else if (tag == kVolumeKnobTag) {
        setParameter(kVolumeParameter, control->getValue());
        showParameterStatus(kVolumeParameter);
    } else if (tag == kFilterTag) {
        const std::string text = static_cast<CTextEdit*>(control)->getText();
        // The clear button shows only while there is text to clear. It changes at once, while the
        // filtering itself waits a few idle ticks.
        if (CKickButton* clear = getKickButton(kClearFilterTag)) clear->setVisible(!text.empty());
        setFilterText(text);
    } else if (tag == kGlobalSearchTag) {
        const std::string text = static_cast<CTextEdit*>(control)->getText();
        if (CKickButton* clear = getKickButton(kClearGlobalSearchTag)) clear->setVisible(!text.empty());
        if (searchBrowser) searchBrowser->recalculateLayout(false);
        setGlobalSearchText(text);
    } else if (tag == kClearFilterTag || tag == kClearGlobalSearchTag) {
        clearSearchField(tag == kClearFilterTag ? kFilterTag : kGlobalSearchTag);
    } else if (tag == kGlobalSearchPaneTag) {
        const bool shown = control->getValue() > 0.f;
        showGlobalSearch(shown);
        // The history and the search pane use the same place beside the preset table. Each toggle
        // hides the other while its own pane is open, so the user has to close one before opening
        // the other.
        if (COnOffButton* history = getOnOffButton(kHistoryTag)) history->setVisible(!shown);
        invalid();
    } else if (tag == kAiButtonTag) {
        // The off value does nothing here: onModalDialogClosed sets the button back to 0 when one
        // of the AI dialogs closes.
        if (control->getValue() > 0.5f) openAIGenerator(*model, getMetadataStorage(), getConfig(), getEventBus());
    } else if (tag == kFolderContextMenuTag) {
        std::error_code error;
        // The path was stored when the menu popped up, and the folder may have gone since. The
        // overload with an error code returns false on a failed lookup and does not throw, so an
        // unreadable path ends in the message box too.
        if (!model->selectedFolderPath.empty() && std::filesystem::is_directory(model->selectedFolderPath, error)) {
            openWithDesktop(getEventBus(), model->selectedFolderPath, "The folder");
        } else {
            ShowMessageOkDialogEvent box(std::string("Error: ") + "Folder was deleted or unavailable");
            postEvent(&box);
        }
    } else if (tag == kExportMenuTag) {
        // The choice made in the export menu arrives under the menu's own tag, after the export
        // button (tag 7) popped it up. The entry's index is passed on as the format number, so the
        // order of the menu entries has to match the formats exportSelection takes.
        if (auto* menu = getOptionMenu(kExportMenuTag)) exportSelection(menu->getCurrentIndex(false));
    } else if (tag == kFavoritesOnlyTag) {
        setMetadataFavoritesOnly(control->getValue() > 0.f);
    } else if (tag == kFavoriteTag) {
        markSelectedAsFavorite();
    } else if (tag == kHistoryTag) {
        showHistory(control->getValue() > 0.f, false);
        if (COnOffButton* search = getOnOffButton(kGlobalSearchPaneTag)) search->setVisible(control->getValue() == 0.f);
        invalid();
    } else if (control->getValue() != 0.f) {
        // Buttons act on the press only.
        switch (tag) {
        case kCreateFolderTag: createFolder(); break;
        case kRenameFolderTag: renameFolder(); break;
        case kCopyFolderTag: copySelectedFolder(); break;
        case kPasteFolderTag: pasteFolder(); break;
        case kDeleteFolderTag: deleteFolder(); break;
        case kExportTag:
            if (auto* menu = getOptionMenu(kExportMenuTag)) menu->popup();
            break;
        case kImportTag: importFiles(); break;
        case kRescanTag: rescanWorkspace(); break;
        case kSavePresetTag: saveCurrentPreset(true); break;
        case kCreatePresetTag: createPreset(); break;
        case kRenamePresetTag: renamePreset(); break;
        case kCopyPresetsTag: copySelectedPresets(); break;
        case kPastePresetsTag: pasteSelectedPresets(); break;
        case kDeletePresetsTag: deleteSelectedPresets(); break;
        case kClearHistoryTag: clearHistory(); break;
        case kNameButtonTag: locateLoadedPreset(); break;
        case kPreferencesTag: {
            ShowConfigDialogEvent show(kPreferencesDialog);
            postEvent(&show);
            break;
        }
        case kEditInfoTag: {
            Bank* bank = getBank();
            if (!bank) break;
            PresetMetadata metadata;
            // The current parameters are stored before the working preset is read, so the metadata
            // is filled from the preset after that store. Without a working preset the dialog
            // starts from empty metadata. The second argument is true from two selected rows on.
            bank->storeParametersToCurrent();
            if (Preset* working = bank->getWorkingPreset(-1)) fillPresetMetadata(metadata, *working);
            BeginEditPresetInfoEvent begin(&metadata, selectionCount > 1);
            postEvent(&begin);
            break;
        }
        default:
            break;
        }
    }
}

// The type id alone decides the cast, so each id must belong to exactly the event class named in
// its case. Without a model no event is handled, which lets the handlers below use model untested.
void PresetManager::process(IEvent* event) {
    if (!model) return;
    switch (event->getType()) {
    case EventIds::SetPresetManagerVisibility:
        setShown(static_cast<SetPresetManagerVisibilityEvent*>(event)->visible);
        break;
    case EventIds::SwitchPreset: {
        // With the editor closed the browser model answers the switch itself.
        auto* e = static_cast<SwitchPresetEvent*>(event);
        if (e->editorOpen && tableDelegate) switchPreset(*e);
        break;
    }
    case EventIds::OnPresetLoaded:
        // The flag is cleared before the buttons are updated, because the save button is set from
        // it.
        model->presetModified = false;
        updatePresetButtons();
        break;
    case EventIds::CheckForUpdate: startUpdateCheck(getEventBus()); break;
    case EventIds::StartAIRequest:
        if (const AIParams* p = static_cast<StartAIRequestEvent*>(event)->getParam())
            submitAIRequest(*model, getMetadataStorage(), getConfig(), getEventBus(), *p);
        break;
    case EventIds::OnPresetParameterChanged:
        // Parameter changes can come in quick succession while a knob moves. Only the first one
        // after the flag was cleared does any work; the later ones leave here without a redraw.
        if (model->presetModified) break;
        model->presetModified = true;
        if (tableBrowser) tableBrowser->invalid();
        // A hidden panel keeps its buttons as they are, but the modified flag is already set by
        // then. When shown, the preset buttons are all switched off first and updatePresetButtons
        // then decides which of them come back.
        if (isVisible()) {
            setPresetButtonsEnabled(false);
            updatePresetButtons();
        }
        break;
    case EventIds::PresetListSelectionChange:
        onSelectionChanged(static_cast<PresetListSelectionChangeEvent*>(event)->selectedRows);
        break;
    case EventIds::OnSetPresetInitValues:
        onInitValuesSwapped();
        break;
    case EventIds::EndEditPresetInfo:
        onPresetDetails(event);
        break;
    case EventIds::OnFrameActivate:
        onFrameActivate(static_cast<OnFrameActivateEvent*>(event)->isActive());
        break;
    case EventIds::ConfigChanged:
        onConfigChanged(static_cast<ConfigChangedEvent*>(event)->changes);
        break;
    case EventIds::StartFolderPendingAnimation:
        onFolderPendingStarted(static_cast<StartFolderPendingAnimationEvent*>(event)->getParam());
        break;
    case EventIds::UpdateFolderPendingAnimation:
        onFolderPendingUpdated(static_cast<UpdateFolderPendingAnimationEvent*>(event)->folderKey);
        break;
    case EventIds::ModalDialogClosed:
        onModalDialogClosed(static_cast<ModalDialogClosedEvent*>(event)->dialogId);
        break;
    case EventIds::MessageDialogCloseResult: {
        auto* answer = static_cast<MessageDialogCloseResultEvent*>(event);
        answerAIQuestion(*model, getMetadataStorage(), getConfig(), getEventBus(), answer->dialogId, answer->result);
        break;
    }
    case EventIds::AIDialogSubmitResult:
        // A generation was handed in: the folder now waits for it, so no second one starts from here.
        if (COnOffButton* ai = getAiButton()) {
            // The button stays without mouse input until something enables it again, as
            // showCategory does for the folder tree with a folder selected.
            ai->setMouseEnabled(false);
            ai->invalid();
        }
        break;
    default:
        break;
    }
}

// Brings the panel up to date after the user was elsewhere: first the visible lists, then the set
// of folders with pending AI work. It does nothing while the panel is hidden or fully transparent,
// or while a rescan runs.
void PresetManager::onFrameActivate(bool active) {
    if (!active || !isVisible() || getAlphaValue() <= 0.f || (operations && operations->rescan().isRunning())) return;
    const int32_t kind = getCategoryKind();
    if (kind == 0 && folderDelegate) {
        folderDelegate->rebuild(leftBrowser, false, true, true);
        announceSelectedFolder();
    } else if (kind == 1 || kind == 2) {
        reloadMetadataList(kind);
    }
    if (model->showHistory && historyDelegate) historyDelegate->reload();
    // Jobs another instance owns may have moved on: their folders are read again.
    MetadataStorage* storage = getMetadataStorage();
    bool foreign = false;
    // The pending set is left as it is when the storage fails to answer or reports no work of
    // other instances.
    if (!storage || storage->getForeignAiTaskCount(model->getPlugUuid(), foreign).isError() || !foreign) return;
    // Emptying the set first lets finished jobs drop out. With A and B pending and only B left
    // among the tasks, the set ends up holding B alone. A task whose payload does not parse as a
    // folder token adds nothing.
    model->clearPendingFolders();
    std::vector<AiTaskRow> tasks;
    if (storage->getAiTasks(tasks).isError()) return;
    for (const AiTaskRow& task : tasks) {
        bool ok = false;
        const WorkspacePath folder = WorkspacePath::fromToken(task.payload, ok);
        if (ok) model->addPendingFolder(folder.getKey());
    }
}

// The reset below runs for every configuration change, while only bit 2 switches the workspace:
// changes 3 does both, changes 1 only resets. The workspace is set first and the reload event goes
// out last, so its listeners find the new workspace and the cleared state.
void PresetManager::onConfigChanged(int32_t changes) {
    Bank* bank = getBank();
    Config* config = getConfig();
    MetadataStorage* storage = getMetadataStorage();
    if ((changes & 2) && storage && config) {
        storage->setWorkspace(bank, config->workspaceDir, factoryPresetsDir());
        // The loaded preset counts as changed from here on, so OnPresetParameterChanged finds the
        // flag set and does nothing until it is cleared again.
        model->presetModified = true;
    }
    model->selectedFolder = BrowserFolder();
    copiedFolder = BrowserFolder();
    if (operations) operations->folderClipboard = BrowserFolder();
    model->metadataSelection.fill(MetadataSelection());
    model->selectedPreset = TableItem();
    // The selected preset's folder id is matched to the reset folder, so the comparison in
    // switchPreset finds no difference between them and asks for no highlight.
    model->selectedPreset.dirId = model->selectedFolder.id;
    model->browseIndex = -1;
    // The list is emptied before it is announced, because the event points to the model's own
    // list. An empty list also makes switchPreset ignore requests, apart from steps through the
    // history.
    model->browseList.clear();
    PresetsToBrowseListChangedEvent browse(&model->browseList);
    postEvent(&browse);
    presetRows.clear();
    if (operations) operations->presetClipboard.clear();
    selectionCount = 0;
    // The text goes with the field: a filter the field no longer shows would hide presets unseen.
    if (filterField) filterField->setText("");
    model->filterText.clear();
    if (CKickButton* clear = getKickButton(kClearFilterTag)) clear->setVisible(false);
    std::fill(std::begin(buttonStates), std::end(buttonStates), false);
    ReloadChunkEvent reload;
    postEvent(&reload);
}

// Dialog ids other than the preferences dialog and the four AI ids are ignored. The button values
// are set back here because the buttons stay pressed while their dialog is open.
void PresetManager::onModalDialogClosed(int32_t dialogId) {
    if (dialogId == kPreferencesDialog) {
        if (COnOffButton* preferences = getOnOffButton(kPreferencesTag)) {
            preferences->setValue(0.f);
            preferences->invalid();
        }
        return;
    }
    // The AI dialog, its two questions and its reply box: the button pops out and the tree shows what
    // the AI work changed.
    if (dialogId != 9 && dialogId != 22 && dialogId != 23 && dialogId != 24) return;
    if (COnOffButton* ai = getAiButton()) {
        ai->setValue(0.f);
        ai->invalid();
    }
    rebuildFolderTree();
}

// The selected folder in the model is a copy apart from the tree's rows, so it needs its own
// in-progress mark. The model's pending set must be current before this runs.
void PresetManager::refreshSelectedFolderMark() {
    BrowserFolder& folder = model->selectedFolder;
    folder.setInProgress(model->isFolderPending(folder.toWorkspacePath().getKey()));
}

// The order matters: the folder joins the pending set first, then the tree rows and the selected
// folder take their marks from it, and only then is the action mask worked out from the marked
// folder. A null folder adds nothing but still refreshes the rest.
void PresetManager::onFolderPendingStarted(const WorkspacePath* folder) {
    if (folder) model->addPendingFolder(folder->getKey());
    if (folderDelegate) folderDelegate->refreshPendingFlags(true);
    refreshSelectedFolderMark();
    updateFolderButtons(model->selectedFolder.actionMask(getCopiedFolder()), true, false);
    if (leftBrowser) leftBrowser->recalculateLayout(true);
}

// Unlike the start of a job, this leaves the pending set alone and only reads it again. The
// publisher has to take a finished folder out of the set beforehand, or its mark stays.
void PresetManager::onFolderPendingUpdated(const std::string& folderKey) {
    if (folderDelegate) folderDelegate->refreshPendingFlags(false);
    rebuildFolderTree();
    refreshSelectedFolderMark();
    updateFolderButtons();
    if (leftBrowser) leftBrowser->recalculateLayout(true);
    if (folderKey.empty()) return;
    // The folder that received presets opens and is announced again, so the table lists them.
    addExpandedFolderKey(":w:" + model->selectedFolder.relativePath);
    // The second rebuild is needed because the expanded key was added after the first. For a
    // selected folder with the relative path Bass/Sub the key is :w:Bass/Sub.
    rebuildFolderTree();
    announceSelectedFolder();
}

// Kind 0 with null metadata pointers marks this as a folder selection. With no folder selected the
// id -1 goes out.
void PresetManager::announceSelectedFolder() {
    LeftRowSelectedEvent selected(nullptr, nullptr, 0);
    selected.folderId = model->selectedFolder.id;
    postEvent(&selected);
}

// Works in three steps: decide whether the history or the table is walked, bring back the left
// list and row the loaded preset came from, then move. The caller must make sure that the table
// delegate exists, as process does.
void PresetManager::switchPreset(const SwitchPresetEvent& e) {
    if (e.fromMidiLearn || !model->showHistory) model->fromHistory = false;
    // After a load from the history the switch walks the history, which needs no browse list: that one
    // stays empty where the index refused the read of the loaded preset's folder.
    const bool walksHistory = model->fromHistory && !e.fromMidiLearn && historyDelegate &&
                              (e.kind == SwitchPresetEvent::kPrevious || e.kind == SwitchPresetEvent::kNext);
    // A switch by index never walks the history, so with an empty browse list it ends here even
    // after a load from the history. Previous and next still go on in that case.
    if (model->browseList.empty() && !walksHistory) return;
    // The switch walks the list the loaded preset came from: that list is shown again first.
    if (model->loadedLeftViewIndex >= 0 && model->loadedLeftViewIndex < 4 && model->loadedLeftViewIndex != model->leftViewIndex)
        showCategory(model->loadedLeftViewIndex, true, true);
    // Read only after showCategory, which stores the new kind in leftViewIndex as its last step.
    // Read earlier, it would name the list that was shown before.
    const int32_t kind = model->leftViewIndex;
    if (kind == 0 || kind == 3) {
        // The selected folder is not the one the loaded preset lies in. The event is published
        // synchronously, so its listeners have run before the table is moved further down.
        if (model->selectedFolder.id != model->selectedPreset.dirId) {
            HighlightLoadedPresetEvent highlight(true);
            postEvent(&highlight);
        }
    } else if (kind == 1 || kind == 2) {
        // Authors (kind 1) use index 0 and tags (kind 2) index 1. The entry is copied because
        // selecting the row and publishing the event can change the model while it is still
        // needed.
        const MetadataSelection loaded = model->loadedMetadataSelection[size_t(kind - 1)];
        if (loaded.key() != model->metadataSelection[size_t(kind - 1)].key()) {
            (kind == 1 ? authorsDelegate : tagsDelegate)->selectRowByKey(leftBrowser, loaded.key());
            MetadataFolderItem folder = loaded.folder;
            MetadataItem item = loaded.item;
            LeftRowSelectedEvent selected(&folder, &item, kind);
            postEvent(&selected);
        }
    }
    // A switch that keeps out of the load history (a program change) keeps out of the undo list too.
    if (e.kind == SwitchPresetEvent::kByIndex) {
        // Program numbers run from 0 to 127; others are dropped. Mind the opposite senses:
        // selectByIndex takes whether to record the load, navigate below takes whether to skip
        // recording it.
        if (e.index >= 0 && e.index <= 127) tableDelegate->selectByIndex(e.index, tableBrowser, !e.skipHistory);
    } else if (e.kind == SwitchPresetEvent::kPrevious || e.kind == SwitchPresetEvent::kNext) {
        if (model->fromHistory && !e.fromMidiLearn && historyDelegate) {
            historyDelegate->step(e.kind);
        } else {
            // A step through the table is passed as an arrow key, down for next and up for
            // previous, so it takes the same path as keyboard navigation.
            VstKeyCode key;
            key.virt = e.kind == SwitchPresetEvent::kNext ? VKEY_DOWN : VKEY_UP;
            tableDelegate->navigate(key, tableBrowser, false, e.skipHistory);
        }
    }
}

// Kind must be 1 or 2. Kind 0 would turn the index kind - 1 into a huge unsigned number and read
// outside the array, so callers check the kind first.
void PresetManager::reloadMetadataList(int32_t kind) {
    (kind == 1 ? authorsDelegate : tagsDelegate)->reloadRows(leftBrowser);
    // The event carries copies: a listener may change the remembered selection while it runs.
    const MetadataSelection& remembered = model->metadataSelection[size_t(kind - 1)];
    MetadataFolderItem folder = remembered.folder;
    MetadataItem item = remembered.item;
    LeftRowSelectedEvent selected(&folder, &item, kind);
    postEvent(&selected);
}

// ---- panel operations

void PresetManager::postEvent(IEvent* event) {
    // The listeners have finished when publish returns, which is why callers can pass events that
    // live on their own stack. A listener must not keep the pointer. Without a bus the event is
    // dropped.
    if (EventBus* bus = getEventBus()) bus->publish(event);
}

void PresetManager::reloadChunkAsync() { enqueueIdleWorker(new AsyncReloadChunk(getEventBus())); }

BrowserFolder& PresetManager::getSelectedFolder() { return model->selectedFolder; }

// A panel without a model counts as being in the folder view.
bool PresetManager::isFolderView() { return !model || !model->fromHistory; }

COptionMenu* PresetManager::getFolderContextMenu() { return getOptionMenu(kFolderContextMenuTag); }

// Touches nothing but the queue. It has to stay that way, since other threads may call it while
// the GUI thread changes the panel's members.
void PresetManager::enqueueIdleWorker(IdleWorkerBase* worker) { idleQueue.enqueue(worker); }

// Counts in the table at the time of the call, whereas selectionCount holds the number from the
// last selection event.
int32_t PresetManager::getSelectedPresetCount() { return tableDelegate ? tableDelegate->countSelected() : 0; }

void PresetManager::onIdle() { idleQueue.onIdle(); }

// The switch is asked first and the delegate holder only when there is no switch. The two can
// differ: during a rescan showCategory changes the list but leaves the switch, and this then still
// returns the earlier kind.
int32_t PresetManager::getCategoryKind() {
    if (CHorizontalSwitch* category = getHorizontalSwitch(kCategoryTag)) return categoryOfValue(category->getValue());
    return holder ? holder->getSelectedIndex() : 0;
}

// The switch and the folder buttons change first, then the delegate, its rows, the AI button and
// the focus. A kind outside 0 to 3 changes nothing. Selecting the delegate has to come before the
// rows are rebuilt, since these go into the same left browser.
void PresetManager::showCategory(int32_t kind, bool update, bool refresh) {
    if (kind < 0 || kind > 3 || !holder || !model) return;
    MetadataStorage* storage = getMetadataStorage();
    // While a rescan holds the database the switch stays, so that it keeps telling the list the
    // buttons were last set for.
    if (update && storage && !storage->probe().isError()) {
        if (CHorizontalSwitch* category = getHorizontalSwitch(kCategoryTag)) {
            // This is the way back from categoryOfValue: kind 2 is stored as 0.667, which times
            // 3.99 gives 2.66 and is read as 2 again.
            category->setValue(float(kind) * kCategoryStep);
            category->invalid();
        }
        if (kind != 0) {
            // Folder operations need the folder tree's selection.
            for (int32_t tag = kCreateFolderTag; tag <= kImportTag; ++tag)
                if (CKickButton* button = getKickButton(tag)) {
                    // Each button is greyed as well as cut off from the mouse. The loop covers
                    // tags 2 to 8, from create folder to import; the export menu is a separate
                    // control and is switched off after it.
                    button->setMouseEnabled(false);
                    button->setAlphaValue(0.5f);
                    button->invalid();
                }
            if (COptionMenu* menu = getOptionMenu(kExportMenuTag)) menu->setMouseEnabled(false);
        } else {
            // The mask may be the same as before the other list was shown, but the loop above has
            // greyed the buttons meanwhile. Repeat makes the unchanged mask apply again, and force
            // also sets the buttons it leaves cleared.
            updateFolderButtons(folderButtonMask, true, true);
        }
    }
    holder->selectDelegate(kind);
    if (leftBrowser) leftBrowser->recalculateLayout(true);
    COnOffButton* ai = getAiButton();
    if (kind == 0 || kind == 3) {
        (kind == 3 ? favoritesDelegate : folderDelegate)->rebuild(leftBrowser, false, kind == 3 || refresh, true);
        // AI presets are generated into a folder of the folder tree.
        if (ai) ai->setMouseEnabled(kind == 0 && model->selectedFolder.id != -1);
    } else {
        reloadMetadataList(kind);
        if (ai) ai->setMouseEnabled(false);
    }
    if (ai) ai->invalid();
    if (CFrame* f = getFrame(); f && leftBrowser) f->setFocusView(leftBrowser);
    // Stored last, so listeners that run during the rebuild or reload above still see the previous
    // kind here.
    model->leftViewIndex = kind;
}

void PresetManager::markAsDefaultPreset() {
    Bank* bank = getBank();
    Config* config = getConfig();
    Preset* working = bank ? bank->getWorkingPreset(-1) : nullptr;
    if (!working || !config) return;
    const std::string name = working->getName();
    // The capture must come before getDefaultValues, which would otherwise hand the configuration
    // the earlier defaults. Saving comes last, so the file holds both the name and the values.
    bank->captureDefaults();
    config->setDefaultPreset(name, bank->getDefaultValues());
    config->save();
}

void PresetManager::parameterChanged(int32_t index, float value) {
    if (index != kVolumeParameter) return;
    if (CKnob* knob = getKnob(kVolumeKnobTag)) {
        // Only the knob is set. Calling setParameter here would answer each parameter change with
        // another one.
        knob->setValue(value);
        knob->invalid();
    }
}

void PresetManager::createInitPresetInFolder() {
    Bank* bank = getBank();
    Config* config = getConfig();
    EventBus* bus = getEventBus();
    // The leading colons pick the free function; without them the name would resolve to this
    // member, which takes no arguments. The finishing worker is created only after all four
    // pointers are checked, so an early end leaves no worker without an owner.
    if (model && bank && config && bus) ::createInitPresetInFolder(*model, *bank, *config, *bus, idleQueue, new FinishIndexingIdleWorker(this));
}

void PresetManager::setMetadataFavoritesOnly(bool favoritesOnly) {
    // The folder trees have no such mode: the flag waits for the authors or tags view.
    const int32_t kind = getCategoryKind();
    if (kind != 1 && kind != 2) return;
    // Folder tree and favourites tree leave before this line, so the flag keeps its old value
    // there. It is set before the reload because it is not an argument of reloadMetadata: a
    // delegate asking getMetadataFavoritesOnly then gets the new state.
    metadataFavoritesOnly = favoritesOnly;
    if (!tableDelegate) return;
    const MetadataSelection entry = model->metadataSelection[size_t(kind - 1)];
    tableDelegate->reloadMetadata(entry.folder, entry, nullptr, true);
}

bool PresetManager::isHighlightRunning() { return idleQueue.highlightPending || idleQueue.highlightSteps > 0; }

// Without a list the point is taken as it is, in the coordinates of the menu's parent.
void PresetManager::popupFolderMenuAt(CDataBrowser* list, const CPoint& where) {
    COptionMenu* menu = getFolderContextMenu();
    if (!menu) return;
    CRect r = menu->getViewSize();
    CPoint at = where;
    if (list) {
        // The list's content to the frame, then to the menu's own parent: the preset table lies in
        // the split view, the folder lists and the menu in the browser itself.
        const CRect area = list->getContentArea();
        const CPoint scroll = list->getScrollOffset();
        const CRect inFrame = list->getFrameRect(), own = list->getViewSize();
        // The difference between the list's frame and own position converts its local coordinates
        // to the frame's. With 320 and 20 across, a content area starting at 22, a point at 40 and
        // a scroll of 10, the menu lands at 320 - 20 + 22 + 40 - 10 = 352 in the frame.
        at = menu->frameToLocal(CPoint(inFrame.left - own.left + area.left + where.x - scroll.x,
                                       inFrame.top - own.top + area.top + where.y - scroll.y));
    }
    // Moving keeps the menu's size. The new rectangle has to be set before popup, which opens the
    // menu at the control's place.
    r.moveTo(at.x, at.y);
    menu->setViewSize(r);
    menu->popup();
}

void PresetManager::popupFolderMenuForPreset(CDataBrowser* list, const CPoint& where, int32_t presetId, int32_t type) {
    MetadataStorage* storage = getMetadataStorage();
    Config* config = getConfig();
    if (!storage || !config || !model) return;
    FolderItem folder;
    StorageResult result = storage->getFolderOfPreset(presetId, folder);
    // A failed lookup shows the storage error and pops up no menu, so the folder path stored
    // earlier stays unchanged.
    if (result.isError()) {
        if (EventBus* bus = getEventBus()) showStorageError(result, *bus);
        return;
    }
    std::string path = WorkspacePath(folder.path, folder.isFactory).getAbsolutePath(*config);
    // For type 2 the path names the bank file itself, so the last part is cut off: /Sounds/Old/Set
    // becomes /Sounds/Old. A path without a slash stays whole.
    if (type == 2) {
        const size_t slash = path.find_last_of('/');
        if (slash != std::string::npos) path.erase(slash);
    }
    // Stored before the menu opens, because choosing its entry makes valueChanged open whatever
    // path the model holds then.
    model->selectedFolderPath = path;
    popupFolderMenuAt(list, where);
}

// ---- folder and preset operations

void PresetManager::createFolder() { operations->createFolder(); }
// These forwarders use operations without a test, unlike onFrameActivate and onConfigChanged, so
// they may be called only while the operations object exists.
void PresetManager::renameFolder() { operations->renameFolder(); }
void PresetManager::deleteFolder() { operations->deleteFolder(); }
void PresetManager::copySelectedFolder() { operations->copySelectedFolder(); }
void PresetManager::pasteFolder() { operations->pasteFolder(); }
void PresetManager::rescanWorkspace() { operations->rescanWorkspace(); }
void PresetManager::createPreset() { operations->createPreset(); }
void PresetManager::renamePreset() { operations->renamePreset(); }
void PresetManager::deleteSelectedPresets() { operations->deleteSelectedPresets(); }
void PresetManager::clearHistory() { operations->clearHistory(); }
void PresetManager::copySelectedPresets() { operations->copySelectedPresets(); }
void PresetManager::pasteSelectedPresets() { operations->pasteSelectedPresets(); }
void PresetManager::saveCurrentPreset(bool fromSaveButton) { operations->saveCurrentPreset(fromSaveButton); }
void PresetManager::markSelectedAsFavorite() { operations->markSelectedAsFavorite(); }
void PresetManager::importFiles() { operations->importFiles(); }
void PresetManager::exportSelection(int32_t format) { operations->exportSelection(format); }

// ---- what the operations need of the views

IdleWorkerBase* PresetManager::makeFinishIndexingWorker() { return new FinishIndexingIdleWorker(this); }

// The finishing worker is chained to the marking worker and not queued on its own, which ties the
// two together. The caller receives a new worker and has to pass it on, for example to
// enqueueIdleWorker.
IdleWorkerBase* PresetManager::makeMarkFavoritesWorker(const std::vector<int32_t>& ids, bool favorite) {
    auto* mark = new MarkPresetsAsFavorite(getMetadataStorage(), getConfig(), ids, favorite);
    mark->chain(new FinishIndexingIdleWorker(this));
    return mark;
}

// Only notes the key for the tree. Callers follow it with rebuildFolderTree, as
// onFolderPendingUpdated does, to have the folder shown open.
void PresetManager::addExpandedFolderKey(const std::string& key) {
    if (folderDelegate) folderDelegate->addExpandedKey(key);
}

void PresetManager::setSelectedFolderKey(const std::string& key) {
    if (folderDelegate) folderDelegate->setSelectedKey(key);
}

void PresetManager::rebuildFolderTree(const std::string& afterRefusal) {
    // The left browser is shared by four lists. While another list is showing, null is passed so
    // that the tree's rows are rebuilt without touching the browser that displays the other one.
    if (folderDelegate) folderDelegate->rebuild(getCategoryKind() == 0 ? leftBrowser : nullptr, false, true, true, afterRefusal);
}

void PresetManager::reloadPresetTable() {
    if (tableDelegate) tableDelegate->reload(nullptr, true, false, false, true);
}

void PresetManager::relayoutPresetTable(bool keepSelection) {
    if (tableBrowser) tableBrowser->recalculateLayout(keepSelection);
}

void PresetManager::reloadHistory() {
    if (historyDelegate) historyDelegate->reload();
    // The layout follows the reload because the number of rows may have changed. The delegate and
    // the browser are tested separately, so either may be absent.
    if (historyBrowser) historyBrowser->recalculateLayout(true);
}
