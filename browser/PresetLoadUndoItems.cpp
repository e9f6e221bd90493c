#include "browser/PresetLoadUndoItems.h"

#include "browser/BrowserListOwner.h"
#include "core/Config.h"
#include "core/EffectBase.h"
#include "core/EventBus.h"
#include "core/PresetEvents.h"
#include "editor/Section.h"
#include "library/PresetManagerModel.h"
#include "storage/Bank.h"
#include "storage/MetadataStorage.h"
#include "storage/NewFileIndexer.h"
#include "storage/StorageText.h"

BrowserListOwner* currentPresetManager(EffectBase* effect) {
    return effect ? dynamic_cast<BrowserListOwner*>(effect->getSection(BrowserListOwner::kSectionId)) : nullptr;
}

void LoadPresetUntoItem::step(bool undoing) {
    BrowserListOwner* panel = currentPresetManager(effect);
    PresetManagerModel* model = panel ? panel->getModel() : nullptr;
    CRightDataBrowserDelegate* table = panel ? panel->getTableDelegate() : nullptr;
    if (!model || !table) return;
    const TableItem before = model->selectedPreset;
    const int32_t beforeIndex = model->browseIndex;
    const CRightDataBrowserDelegate::Cell beforeCell = table->getLoadedCell();
    // A preset that left the database takes its entry with it, silently.
    if (!table->loadPreset(row, index, cell, false, false)) return;
    auto* inverse = new LoadPresetUntoItem(before, beforeIndex, beforeCell, effect);
    if (undoing) effect->pushRedoItem(inverse);
    else effect->pushUndoItem(inverse);
    HighlightLoadedPresetEvent e(true);
    panel->postEvent(&e);
}

void InitPresetUndoItem::step(bool undoing) {
    Bank* bank = effect ? effect->getBank() : nullptr;
    if (!bank) return;
    auto* inverse = new InitPresetUndoItem(effect, *bank->getWorkingPreset(-1));
    if (undoing) effect->pushRedoItem(inverse);
    else effect->pushUndoItem(inverse);
    bank->loadPreset(&snapshot, true);
    OnSetPresetInitValuesEvent e(false);
    if (EventBus* bus = effect->getEventBus()) bus->publish(&e);
}
