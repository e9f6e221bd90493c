#pragma once
// Undo entries of preset loads made in the browser.
// A load from the preset table (LoadPresetUntoItem) and the init values applied to the working preset
// (InitPresetUndoItem) can be taken back and redone; each undo or redo pushes its inverse entry.
//
// The entries live on the editor effect's undo lists, which outlive the browser panel: a theme or scale
// change rebuilds every section while the lists stay. So an entry holds the effect and plain rows and
// ids, never a view: a load is taken back by the browser model's command, whose events the views of the
// moment follow. While no browser panel is built it does nothing and is dropped.
//
// Threads: the GUI thread (the editor's undo and redo commands, the panel's idle).
#include "editor/UndoItemBase.h"
#include "library/PresetManagerModel.h"
#include "storage/Preset.h"

class EffectBase;

class LoadPresetUntoItem : public UndoItemBase {
public:
    // target: the preset to load again (the model's loaded row before a load: row, browse-list index
    // and table cell). effect: the editor's effect (not the panel, which may be rebuilt).
    LoadPresetUntoItem(const PresetManagerModel::LoadedRow& target, EffectBase* effect) : target(target), effect(effect) {}
    void undo() override { step(true); }
    void redo() override { step(false); }

    PresetManagerModel::LoadedRow target;

private:
    void step(bool undoing);
    EffectBase* effect;
};

class InitPresetUndoItem : public UndoItemBase {
public:
    // snapshot: a copy of the working preset before the change.
    InitPresetUndoItem(EffectBase* effect, const Preset& snapshot) : effect(effect), snapshot(snapshot) {}
    void undo() override { step(true); }
    void redo() override { step(false); }

    const Preset& getSnapshot() const { return snapshot; }

private:
    void step(bool undoing);
    EffectBase* effect;
    Preset snapshot;
};
