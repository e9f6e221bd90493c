#include "library/BrowserPanel.h"

#include "core/Config.h"
#include "core/DialogEvents.h"
#include "core/EventBus.h"
#include "core/EventIds.h"
#include "library/BrowserIdleWorkers.h"
#include "library/BrowserPaths.h"
#include "library/PresetFileWriter.h"
#include "library/PresetManagerModel.h"
#include "storage/Bank.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"

void BrowserPanel::postEvent(IEvent& event) {
    if (EventBus* bus = getEventBus()) bus->publish(&event);
}

std::vector<std::string> BrowserPanel::askFileNames(const FileNameQuestion& question) {
    // The editor's message box listens on the instance's bus while the editor is open.
    const MessageTeller tell = [this](const std::string& text) {
        EventBus* bus = getEventBus();
        if (!bus || bus->subscriberCount(EventIds::ShowMessageDialog) == 0) return false;
        showMessage(text);
        return true;
    };
    return FileSelectorAsker(getSelectorFrame(), tell).askFileNames(question);
}

bool BrowserPanel::writePresetFile(const Preset& preset, const Bank& bank, std::string* why) {
    // Every preset the browser writes (a save, Save As, a favourite mark, its details) passes here: the
    // factory library is written by none of them, wherever the preset was reached from, and neither is a
    // folder of the workspace that became a link.
    const auto refuse = [why](std::string refused) {
        if (refused.back() == '.') refused.pop_back();   // the callers' lines go on after the cause
        if (why) *why = refused;
        return false;
    };
    MetadataStorage* index = getStorage();
    if (std::string refused = factoryLibraryRefusal(preset.getFilePath(), index ? index->getFactoryFolder() : std::string());
        !refused.empty())
        return refuse(refused);
    if (const Config* config = getConfig())
        if (std::string refused = refusalOfFolderOf(config->workspaceDir, preset.getFilePath()); !refused.empty())
            return refuse(refused);
    return writeBrowserPresetFile(preset, bank, index, why);
}

std::vector<TableItem> BrowserPanel::selectedTableRows() {
    std::vector<TableItem> rows;
    for (const TableItem& row : presetTableRows())
        if (row.isSelected) rows.push_back(row);
    return rows;
}

std::vector<TableItem*> BrowserPanel::favoriteRows() {
    std::vector<TableItem*> rows;
    for (TableItem& row : presetTableRows())
        if (row.isSelected) rows.push_back(&row);
    // The table may list no row of the loaded preset while the panel shows it: a load whose folder the
    // tree could not follow, its read refused by another instance's lock, leaves the table as it was.
    PresetManagerModel* model = getModel();
    Bank* bank = getBank();
    if (rows.empty() && model && bank && model->selectedPreset.id >= 0 &&
        model->selectedPreset.id == bank->getWorkingPreset(-1)->getDatabaseId())
        rows.push_back(&model->selectedPreset);
    return rows;
}

void BrowserPanel::queueRecountAndRefresh() {
    PresetManagerModel* model = getModel();
    auto* recount = new RebuildPresetCounterIdleWorker(model ? &model->getWorkspace() : nullptr, getConfig(), getEventBus(), -1);
    if (IdleWorkerBase* refresh = makeFinishIndexingWorker()) recount->chain(refresh);
    enqueueIdleWorker(recount);
}

bool BrowserPanel::messageBoxShowsWhole(const std::string&) { return true; }

void BrowserPanel::showMessage(const std::string& text) {
    ShowMessageOkDialogEvent box(text);
    postEvent(box);
}
