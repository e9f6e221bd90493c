/*
 * Each step runs in one direction and pushes an entry for the other, so undo and redo can
 * alternate.
 */
#include "browser/PresetLoadUndoItems.h"

#include "core/EffectBase.h"
#include "core/EventBus.h"
#include "core/PresetEvents.h"
#include "library/PresetManagerModel.h"
#include "storage/Bank.h"

void LoadPresetUntoItem::step(bool undoing) {
    PresetManagerModel* model = effect ? effect->getPresetManagerModel() : nullptr;
    PresetManagerModel::LoadedRow replaced;
    // A preset that left the database takes its entry with it, silently.
    if (!model || !model->loadRowAgain(target, &replaced)) return;
    // Built after the load because it needs the row that load replaced, which loadRowAgain hands
    // back.
    auto* inverse = new LoadPresetUntoItem(replaced, effect);
    if (undoing) effect->pushRedoItem(inverse);
    else effect->pushUndoItem(inverse);
}

void InitPresetUndoItem::step(bool undoing) {
    Bank* bank = effect ? effect->getBank() : nullptr;
    if (!bank) return;
    // The copy must precede loadPreset, which overwrites the working preset it is taken from.
    auto* inverse = new InitPresetUndoItem(effect, *bank->getWorkingPreset(-1));
    if (undoing) effect->pushRedoItem(inverse);
    else effect->pushUndoItem(inverse);
    bank->loadPreset(&snapshot, true);
    OnSetPresetInitValuesEvent e(false);
    if (EventBus* bus = effect->getEventBus()) bus->publish(&e);
}
