// The preset table as the browser's loading controller: the save-modified question and its answer,
// loads with an undo entry, arrow-key and by-index steps through the browse list, saving the working
// preset and the built-in init preset.
#include <algorithm>
#include <cctype>
#include <memory>

#include "browser/BrowserListOwner.h"
#include "core/ParameterIndexes.h"
#include "browser/CRightDataBrowserDelegate.h"
#include "browser/PresetLoadUndoItems.h"
#include "core/Config.h"
#include "core/DialogEvents.h"
#include "core/EffectBase.h"
#include "core/EventIds.h"
#include "core/ParameterInfo.h"
#include "core/PresetEvents.h"
#include "core/PresetRecord.h"
#include "library/BrowserIdleWorkers.h"
#include "library/BrowserPaths.h"
#include "library/BrowserText.h"
#include "library/MetadataSelection.h"
#include "library/PresetFileWriter.h"
#include "library/PresetManagerModel.h"
#include "platform/kit/PathParts.h"
#include "platform/gui/COnOffButton.h"
#include "storage/Bank.h"
#include "storage/MetadataStorage.h"
#include "storage/NewFileIndexer.h"
#include "storage/Preset.h"

namespace {

// Each route to another sound (arrow keys, an index, the init command, a click reported by another
// list) first calls checkSaveModified, which parks the request in the model's pending fields. If
// it returns false the caller loads at once. If it puts up the question, the caller stops there,
// and process later hands the dialog's result to answerQuestion, which picks the request up from
// those fields. The table is updated when the load's event reaches onPresetLoaded, not by the code
// that asked for the load. The model holds the shared state: the browse list and its index, the
// selected preset and the modified flag.
constexpr int32_t kParameters = kParameterCount;
constexpr const char* kPresetExtension = ".zvp2";

// The size test must come first, since stepping back further than the text is long would leave its
// range. Each char goes through unsigned char because tolower is undefined for negative values,
// which bytes of non-ASCII names can have.
bool endsWithIgnoringCase(const std::string& text, const std::string& tail) {
    if (text.size() < tail.size()) return false;
    return std::equal(tail.begin(), tail.end(), text.end() - std::ptrdiff_t(tail.size()),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

bool CRightDataBrowserDelegate::checkSaveModified(const TableItem& current, const TableItem& target, int32_t index, Cell cell,
                                                  Source source, bool fromSave) {
    PresetManagerModel* model = owner->getModel();
    Config* config = owner->getConfig();
    Bank* bank = owner->getBank();
    if (!model) return false;
    // The request is stored before any decision, even when no question follows, so answerQuestion
    // finds this request and not an older one. A new early return has to stay below these lines,
    // or be one after which no answer can arrive.
    model->pendingCurrent = current;
    model->pendingTarget = target;
    model->pendingRow = index;
    model->pendingClickInfo = {cell.row, cell.column, source.kind, source.row};
    model->pendingFlag = fromSave;
    if (!model->presetModified || !config || !bank) return false;
    // The settings are read again before the two save options are consulted;
    // saveChangesWithoutConfirm wins over confirmSavingChanges when both are set.
    config->load(false);
    const int32_t w = bank->getWorkingPreset(-1)->getDatabaseId();
    const bool withoutConfirm = config->saveChangesWithoutConfirm;
    const bool confirm = config->confirmSavingChanges && !withoutConfirm;
    // The silent save needs a file of the preset's own to write over: a row of type 0, not a
    // factory one, and a working preset with a database id. The result is inverted because true
    // tells the caller to stop.
    if (withoutConfirm && current.type == 0 && w != Preset::kNoDatabaseId && !current.isFactory)
        // A save that failed keeps the changed sound loaded: loading the target would lose it.
        return !saveWorkingPreset(current, std::string());
    // Saving without confirmation still asks when the working preset has no database id, as there
    // is nothing of its own to overwrite and a place has to be chosen.
    if (confirm || (withoutConfirm && w == Preset::kNoDatabaseId)) {
        int32_t buttons = DialogButtons::No | DialogButtons::Extra;
        // Yes means overwriting, so it is offered only under the conditions the silent save needs,
        // and for a row with a real id.
        if (current.id != -1 && current.type == 0 && !current.isFactory && w != Preset::kNoDatabaseId) buttons |= DialogButtons::Yes;
        // The event receives the address of this string and of the model's pendingTarget; both
        // outlive this call, as a plain local would not.
        static const std::string text = kSaveModifiedText;
        ShowMessageDialogEvent e(&text, buttons, kSaveModifiedDialogId, "Attention", &model->pendingTarget);
        owner->postEvent(&e);
        return true;
    }
    return false;
}

// Does not ask about unsaved changes, so callers run checkSaveModified first. On false the callers
// that report it use showLoadFailure. With recordUndo false the model gets an empty function
// instead of the undo step.
bool CRightDataBrowserDelegate::loadPreset(const TableItem& row, int32_t index, Cell cell, bool recordUndo, bool forced) {
    PresetManagerModel* model = owner->getModel();
    if (!model) return false;
    // The entry takes back to the preset loaded before, in its cell.
    const auto recordUndoEntry = [this, model] {
        // The history is emptied before the push, so older entries are not left under the one for
        // this load. loadedRow() is read when the lambda runs, so the model has to call it while
        // the previous preset still counts as loaded.
        EffectBase* effect = owner->getEditorEffect();
        effect->clearUndoHistory();
        effect->pushUndoItem(new LoadPresetUntoItem(model->loadedRow(), effect));
    };
    // The table follows the load's event (onPresetLoaded).
    return model->loadPresetRow(row, index, cell, rows(), forced || !recordUndo,
                                recordUndo ? std::function<void()>(recordUndoEntry) : nullptr);
}

CRightDataBrowserDelegate::Cell CRightDataBrowserDelegate::getLoadedCell() const {
    PresetManagerModel* model = owner ? owner->getModel() : nullptr;
    return model ? model->loadedCell : Cell{};
}

// A load from a browser row takes over e.row as the loaded index even when it lies outside the
// table, for instance -1. Any other load with a row outside the table leaves the index as it was.
void CRightDataBrowserDelegate::onPresetLoaded(const OnPresetLoadedEvent& e) {
    PresetManagerModel* model = owner->getModel();
    const int32_t x = e.row;
    if (x >= 0 && x < int32_t(rows().size())) {
        selectOnly(x);
        rows()[size_t(x)].isLoaded = true;
        CDataBrowser* browser = owner->getTableBrowser();
        const int32_t r = dbGetNumRows(browser);
        // A row load brings its cell along; another load is placed on the grid.
        if (!e.browserRowLoad) model->loadedCell = r > 0 ? Cell{x % r, x / r} : Cell{};
        loadedIndex = x;
        if (browser) browser->recalculateLayout(true);
    }
    if (e.browserRowLoad) loadedIndex = x;
}

// Turns the browse index into a row and column, moves one step, and turns the result back into an
// index. The selection moves only after the load succeeded; a question, a failed save or a failed
// load leaves focus and scroll position alone.
void CRightDataBrowserDelegate::navigate(const VstKeyCode& key, CDataBrowser* browser, bool publish, bool forced) {
    PresetManagerModel* model = owner->getModel();
    if (!model) return;
    // In the folder category, a selected preset from another folder means the browse list may not
    // belong to the folder on show. With publish set, the table's rows become the browse list and
    // no position is current.
    if (owner->getCategoryKind() == 0 && model->selectedPreset.dirId != model->selectedFolder.id) {
        if (publish) {
            model->browseIndex = -1;
            model->browseList = rows();
            PresetsToBrowseListChangedEvent e(&model->browseList);
            owner->postEvent(&e);
        } else {
            HighlightLoadedPresetEvent e(true);
            owner->postEvent(&e);
        }
    }
    // Read only now because the branch above may have set it to -1. With more than one row per
    // column, -1 gives column 0 and row -1, so the first Down lands on index 0.
    const int32_t pos = model->browseIndex;
    const int32_t n = int32_t(model->browseList.size());
    // The grid is the browse list's: the table may show another list, or none, where the index refused
    // to read the folder again.
    const int32_t r = rowsPerColumn(n, browser);
    if (r <= 0) return;
    // Rounds up for a partly filled last column: 45 presets at 20 rows give 2 full columns and one
    // more, so 3.
    const int32_t columns = n / r + (n % r != 0 ? 1 : 0);
    int32_t column = pos / r, row = pos % r;
    const int32_t startColumn = column;
    switch (key.virt) {
    case VKEY_LEFT:
        if (column > 0) --column;
        break;
    case VKEY_UP:
        // From the top of a column the step goes to the bottom of the one before: with 20 rows,
        // index 40 moves to 39. At index 0 it stays at 0.
        if (--row < 0) {
            row = r - 1;
            if (--column < 0) row = column = 0;
        }
        break;
    case VKEY_RIGHT:
        if (column < columns - 1) ++column;
        // The last column can be shorter than its neighbour. With 45 presets at 20 rows, Right
        // from index 30 aims at 50, which is past the end, so the row becomes 44 % 20 = 4 and the
        // step ends on index 44.
        if (r * column + row >= n) row = (n - 1) % r;
        break;
    case VKEY_DOWN:
        // Down past the bottom of a column continues at the top of the next, so index 19 moves to
        // 20 with 20 rows. On the last preset the row is not raised, so nothing wraps round to the
        // start.
        if (r * column + row < n - 1) ++row;
        if (row == r) {
            row = 0;
            if (r * column < n) ++column;
        }
        break;
    default:
        break;
    }
    const int32_t j = r * column + row;
    // Covers an empty list, a step that started from -1 and a stale browse index, before the list
    // is accessed.
    if (j < 0 || j >= n) return;
    // A copy, so the row stays valid even if the browse list is rebuilt while the save or the load
    // is running.
    const TableItem target = model->browseList[size_t(j)];
    // Source kind 0 makes answerQuestion load this target itself instead of passing the choice on
    // to the history or search list.
    if (checkSaveModified(model->selectedPreset, target, j, Cell{row, column}, Source{0, -1}, false)) return;
    if (!loadPreset(target, j, Cell{row, column}, true, forced)) return showLoadFailure();
    if (column != startColumn) scrollToColumn(column, startColumn, columns, browser);
    // The table keeps its selection itself: it tells the list which cell the keys moved to.
    if (browser) browser->setFocusCell(row, column);
}

// Jumps to a position in the existing browse list; unlike navigate it never replaces that list
// with the table's rows, and it sets no focus cell. An index outside the list is ignored.
void CRightDataBrowserDelegate::selectByIndex(int32_t index, CDataBrowser* browser, bool recordUndo) {
    PresetManagerModel* model = owner->getModel();
    if (!model) return;
    if (model->selectedPreset.dirId != model->selectedFolder.id) {
        HighlightLoadedPresetEvent e(true);
        owner->postEvent(&e);
    }
    const int32_t n = int32_t(model->browseList.size());
    if (index < 0 || index >= n) return;
    const int32_t r = rowsPerColumn(n, browser);
    if (r <= 0) return;
    const int32_t columns = n / r + (n % r != 0 ? 1 : 0);
    // Taken before the load, since it is the column the scroll starts from and browseIndex may
    // move with the load.
    const int32_t startColumn = model->browseIndex / r;
    const int32_t column = index / r, row = index % r;
    const TableItem target = model->browseList[size_t(index)];
    if (checkSaveModified(model->selectedPreset, target, index, Cell{row, column}, Source{0, -1}, false)) return;
    if (!loadPreset(target, index, Cell{row, column}, recordUndo, false)) return showLoadFailure();
    if (column != startColumn) scrollToColumn(column, startColumn, columns, browser);
}

// The return value speaks of the file alone: once it is written the result is true, even if
// indexing then fails, because the sound is no longer at risk. The row argument is not used; what
// gets saved is the bank's working preset.
bool CRightDataBrowserDelegate::saveWorkingPreset(const TableItem&, const std::string& path) {
    PresetManagerModel* model = owner->getModel();
    Bank* bank = owner->getBank();
    Config* config = owner->getConfig();
    MetadataStorage* storage = owner->getStorage();
    if (!model || !bank || !config || !storage) return false;
    // Brings the current parameter values into the working preset first; otherwise the file would
    // get the values of the last time they were stored.
    bank->storeParametersToCurrent();
    Preset* w = bank->getWorkingPreset(-1);
    config->load(false);
    const std::string p = normalizeSlashes(path);
    // A folder of the workspace that became a link is written into by no save.
    if (const std::string refused = refusalOfFolderOf(config->workspaceDir, path.empty() ? w->getFilePath() : p); !refused.empty()) {
        showMessage((std::string(kSaveFailedText) + "\n" + refused + "\n" + kChangesKeptText).c_str());
        return false;
    }
    std::string why;
    if (path.empty()) {
        if (owner->writePresetFile(*w, *bank, &why)) return true;
        // A failed write keeps the file as it was; the box says so.
        showMessage((std::string(kSaveFailedText) + "\n" + why + ".\n" + kPresetFileNotWritten + "\n" + kChangesKeptText).c_str());
        return false;
    }
    const std::string ws = normalizeSlashes(config->workspaceDir);
    // A file outside the workspace stays unindexed.
    const bool inWorkspace = ws.empty() || p.find(ws) == 0;
    // The index is asked before the file is written: a file it refused would sit in the library unlisted.
    if (inWorkspace && !storage->getDatabasePath().empty())
        if (StorageResult writable = storage->checkWritable(); writable.isError()) {
            if (EventBus* bus = owner->getEventBus())
                showStorageError(StorageResult{writable.code, writable.message + "\nThe preset was not saved."}, *bus);
            return false;
        }
    const std::string oldPath = w->getFilePath();
    // The new path has to be in the preset before the write, as writePresetFile is given only the
    // preset and the bank.
    w->setFilePath(p);
    if (!owner->writePresetFile(*w, *bank, &why)) {
        // The working preset keeps its own file: a later save must not write to the path refused here.
        w->setFilePath(oldPath);
        const std::string notSaved = std::string(kSaveFailedText) + "\n" + why + ".\nThe preset was not saved as '" +
                                     kit::splitPath(p).fileName + "'.\n" + kChangesKeptText;
        showMessage(notSaved.c_str());
        return false;
    }
    if (!inWorkspace) return true;
    // Cuts the workspace folder off the front: "/lib" and "/lib/Bass/a.zvp2" leave "Bass/a.zvp2".
    // The cut fits because inWorkspace has already established that the path starts with ws.
    const std::string rel = stripSlashes(p.substr(ws.size()));
    NewFileIndexer* indexer = storage->createNewFileIndexer(ws, false);
    if (!indexer) return true;
    // From here on each way out calls forget() on the indexer, so a return added below must do the
    // same.
    const int32_t id = indexer->indexFile(rel, false);
    if (const int failure = indexer->failure(); failure != 0) {
        if (EventBus* bus = owner->getEventBus())
            showStorageError(StorageResult{failure, makeStorageResult(failure).message +
                                                        "\nThe preset file stays in the workspace folder; a rescan adds it to the library."},
                             *bus);
        indexer->forget();
        return true;
    }
    PresetRecord record;
    StorageResult result = storage->getPresetById(id, record);
    if (result.isError()) {
        if (EventBus* bus = owner->getEventBus()) showStorageError(result, *bus);
        indexer->forget();
        return true;
    }
    OnPresetReloadedEvent reloaded(w, -1, 0, false);
    // An id of -1 means the index gave the file no row, so the working preset keeps its database
    // id and only the highlight is refreshed.
    if (id == -1) {
        owner->postEvent(&reloaded);
        owner->enqueueIdleWorker(new HighlightLoadedPresetIdleWorker(owner->getEventBus(), false));
    } else {
        // Id, location and name are set before the event is posted, so listeners that look at the
        // working preset find the saved copy's identity.
        w->setDatabaseId(id);
        w->setLocationJson(record.toJson());
        w->setNameString(record.name);
        model->selectedPreset = TableItem{record.id, record.name, record.type, true, record.isFavorite, true,
                                          model->selectedFolder.id, record.isFactory};
        owner->postEvent(&reloaded);
        auto* recount = new RebuildPresetCounterIdleWorker(&model->getWorkspace(), config, owner->getEventBus(), -1);
        recount->chain(new HighlightLoadedPresetIdleWorker(owner->getEventBus(), false));
        owner->enqueueIdleWorker(recount);
    }
    // Without this the next load would bring up the save question for changes that are already in
    // the file.
    model->presetModified = false;
    indexer->forget();
    return true;
}

// ---- the answer to the save-modified question

void CRightDataBrowserDelegate::answerQuestion(int32_t result) {
    PresetManagerModel* model = owner->getModel();
    Bank* bank = owner->getBank();
    Config* config = owner->getConfig();
    if (!model || !bank || !config) return;
    // A Yes or Save As whose file was not written keeps the changed sound loaded (the box says so):
    // the load it answered would throw away changes that exist nowhere else. So does a Save As whose
    // chooser was cancelled or could not be shown (its own box says why).
    if (result == 2 && !saveWorkingPreset(model->pendingCurrent, std::string())) return;
    if (result == 4) {
        bank->storeParametersToCurrent();
        Preset* w = bank->getWorkingPreset(-1);
        FileNameQuestion question;
        question.save = true;
        question.title = "Select output file name";
        question.defaultName = w->getName();
        question.initialFolder = model->selectedFolder.folderPathInWorkspace(*config);
        question.types.push_back({"Zelvo Preset (*.zvp2)", "zvp2"});
        const std::vector<std::string> chosen = owner->askFileNames(question);
        if (chosen.empty()) return;
        std::string name = chosen.front();
        // The extension is compared without regard to case: "Bass.ZVP2" stays as it is, while
        // "Bass.wav" becomes "Bass.wav.zvp2".
        if (!endsWithIgnoringCase(name, kPresetExtension)) name += kPresetExtension;
        if (!saveWorkingPreset(model->pendingCurrent, name)) return;
        // saveWorkingPreset queues a recount only when the index returned an id; this one follows
        // each successful Save As.
        auto* recount = new RebuildPresetCounterIdleWorker(&model->getWorkspace(), config, owner->getEventBus(), -1);
        recount->chain(new HighlightLoadedPresetIdleWorker(owner->getEventBus(), false));
        owner->enqueueIdleWorker(recount);
    }
    // Slots 0 and 1 hold the cell, slots 2 and 3 the source list and its row, in the order
    // checkSaveModified filled them. For history and search only the row is passed on, and that
    // list carries out its own selection.
    const int32_t sourceKind = model->pendingClickInfo[2];
    const int32_t sourceRow = model->pendingClickInfo[3];
    if (sourceKind == 1) {
        SelectHistoryRowEvent e(sourceRow);
        owner->postEvent(&e);
        return;
    }
    if (sourceKind == 2) {
        SelectGlobalSearchRowEvent e(sourceRow);
        owner->postEvent(&e);
        return;
    }
    model->fromHistory = false;
    // A question raised with fromSave set goes on to a load only after result 2.
    if (model->pendingFlag && result != 2) return;
    // The init target is recognised by its missing database id. With applyInitToCurrent set, its
    // values go into the working preset and no row is loaded.
    if (config->applyInitToCurrent && model->pendingTarget.id == Preset::kNoDatabaseId) return applyInitValues();
    const TableItem target = model->pendingTarget;
    if (!loadPreset(target, model->pendingRow, Cell{model->pendingClickInfo[0], model->pendingClickInfo[1]}, true, false))
        return showLoadFailure();
    if (target.id == Preset::kNoDatabaseId) {
        owner->showCategory(0, true, true);
        owner->createInitPresetInFolder();
    }
}

// Puts the init sound into the working preset without going through loadPreset, so the undo
// history is kept and no load entry is made.
void CRightDataBrowserDelegate::applyInitValues() {
    PresetManagerModel* model = owner->getModel();
    Bank* bank = owner->getBank();
    if (!model || !bank) return;
    // The undo item is given the working preset while it still holds the old sound, so this must
    // stay ahead of bank->loadPreset.
    owner->getEditorEffect()->pushUndoItem(new InitPresetUndoItem(owner->getEditorEffect(), *bank->getWorkingPreset(-1)));
    std::unique_ptr<Preset> init = model->loadPresetById(Preset::kNoDatabaseId);
    if (!init) return;
    bank->loadPreset(init.get(), false);
    // The sound no longer comes from a row of the table, so no row may keep its loaded mark.
    for (TableItem& t : rows()) t.isLoaded = false;
    if (CDataBrowser* browser = owner->getTableBrowser()) browser->recalculateLayout(true);
    init.reset();
    model->presetModified = false;
    // The panel and its buttons follow the init sound on this event, as they follow its UNDO and REDO.
    OnSetPresetInitValuesEvent e(false);
    owner->postEvent(&e);
}

// Follows the same two paths as the end of answerQuestion, for the case where no question was
// needed: either the values alone are applied, or the init preset is loaded and created in the
// folder.
void CRightDataBrowserDelegate::onInitPreset() {
    PresetManagerModel* model = owner->getModel();
    Bank* bank = owner->getBank();
    Config* config = owner->getConfig();
    if (!model || !bank || !config) return;
    const TableItem target{Preset::kNoDatabaseId, std::string(), 0, false, false, false, -1, false};
    Preset defaults, current;
    defaults.setAllParameters(bank->getSavedDefaultValues());
    std::vector<float> values(kParameters);
    // Takes the bank's parameter values rather than the stored working preset, so edits not yet
    // stored count in the comparison.
    for (int32_t i = 0; i < kParameters; ++i) values[size_t(i)] = bank->getParameterInfo(i)->value;
    current.setAllParameters(values.data());
    // Already at the saved defaults, so nothing happens. Tested before checkSaveModified, so that
    // a command without effect neither asks nor saves.
    if (defaults.contentHash() == current.contentHash()) return;
    if (checkSaveModified(model->selectedPreset, target, -1, Cell{}, Source{0, -1}, false)) return;
    if (config->applyInitToCurrent) return applyInitValues();
    if (owner->getCategoryKind() != 0) owner->showCategory(0, true, true);
    loadPreset(target, -1, Cell{}, true, false);
    owner->createInitPresetInFolder();
}

// ---- events

void CRightDataBrowserDelegate::setAiButtonEnabled(bool enabled) {
    if (COnOffButton* button = owner->getAiButton()) {
        button->setMouseEnabled(enabled);
        button->invalid();
    }
}

// Kind 0 lists a folder, kind 3 the favourites including subfolders, and the other kinds an author
// or tag. The AI button is enabled only for a folder with a real id.
void CRightDataBrowserDelegate::onLeftRowSelected(IEvent* event) {
    auto* e = static_cast<LeftRowSelectedEvent*>(event);
    PresetManagerModel* model = owner->getModel();
    // While the model is marked as coming from the history, the rebuilt rows are not published as
    // the browse list.
    const bool publish = !model->fromHistory;
    bool found = false;
    if (e->kind == 0) {
        found = reload(nullptr, publish, false, false, e->scrollToLoaded);
        setAiButtonEnabled(e->folderId != -1);
    } else if (e->kind == 3) {
        found = reload(nullptr, publish, true, true, true);
        setAiButtonEnabled(false);
    } else {
        // No folder is selected while an author or tag is shown; -1 keeps the previous folder from
        // still counting as the selected one.
        model->selectedFolder.id = -1;
        MetadataSelection row;
        if (e->item) row.item = *e->item;
        if (e->folder) row.folder = *e->folder;
        found = reloadMetadata(row.folder, row, nullptr, publish);
        setAiButtonEnabled(false);
    }
    // The reloads return whether the working preset is among the new rows, so the count is 1 when
    // it is and 0 when it is not.
    publishSelectionCount(found ? 1 : 0);
}

void CRightDataBrowserDelegate::onFilterChanged() {
    PresetManagerModel* model = owner->getModel();
    const bool publish = !model->fromHistory;
    const int32_t kind = owner->getCategoryKind();
    bool found = false;
    if (kind == 0) found = reload(nullptr, publish, false, false, true);
    else if (kind == 3) found = reload(nullptr, publish, true, true, true);
    else if (kind == 1 || kind == 2) {
        model->selectedFolder.id = -1;
        // Categories 1 and 2 use slots 0 and 1. The entry is copied, so the reload may change the
        // model's selection without altering its own arguments.
        const MetadataSelection entry = model->metadataSelection[size_t(kind - 1)];
        found = reloadMetadata(entry.folder, entry, nullptr, publish);
    }
    if (found) {
        model->browseList = rows();
        PresetsToBrowseListChangedEvent e(&model->browseList);
        owner->postEvent(&e);
        model->browseIndex = 0;
    }
}

void CRightDataBrowserDelegate::process(IEvent* event) {
    PresetManagerModel* model = owner ? owner->getModel() : nullptr;
    if (!model) return;
    switch (event->getType()) {
    case EventIds::OnKeydown: {
        auto* e = static_cast<OnKeydownEvent*>(event);
        // Only keys that dbOnKeyDown answered with kKeyCode count as steps; the others are ignored
        // here.
        if (e->result == kKeyCode) navigate(e->keyCode, owner->getTableBrowser(), true, false);
        return;
    }
    case EventIds::MessageDialogCloseResult: {
        auto* e = static_cast<MessageDialogCloseResultEvent*>(event);
        if (e->dialogId == kSaveModifiedDialogId) answerQuestion(e->result);
        return;
    }
    case EventIds::LeftRowSelected:
        return onLeftRowSelected(event);
    case EventIds::OnPresetLoaded:
        return onPresetLoaded(*static_cast<OnPresetLoadedEvent*>(event));
    case EventIds::OnInitPreset:
        return onInitPreset();
    case EventIds::UpdatePresetFilter:
        return onFilterChanged();
    case EventIds::CheckSaveModifiedPreset: {
        auto* e = static_cast<CheckSaveModifiedPresetEvent*>(event);
        // The other list sends just its number and row, so the selected preset stands in as
        // target. The source is what matters: answerQuestion sends the same select event as the
        // lines below once the question is answered.
        if (checkSaveModified(model->selectedPreset, model->selectedPreset, -1, Cell{}, Source{e->list, e->row}, false)) return;
        if (e->list == 1) {
            SelectHistoryRowEvent s(e->row);
            owner->postEvent(&s);
        } else if (e->list == 2) {
            SelectGlobalSearchRowEvent s(e->row);
            owner->postEvent(&s);
        }
        return;
    }
    default:
        return;
    }
}
