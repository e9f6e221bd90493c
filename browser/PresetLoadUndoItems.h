#pragma once
// Undo entries of preset loads made in the browser.
// A load from the preset table (LoadPresetUntoItem) and the init values applied to the working preset
// (InitPresetUndoItem) can be taken back and redone; each undo or redo pushes its inverse entry.
//
// The entries live on the editor effect's undo lists, which outlive the browser panel: a theme or scale
// change rebuilds every section while the lists stay. So an entry holds the effect and the panel's
// section id and finds the panel of the moment when it runs; while no browser panel is built it does
// nothing and is dropped.
//
// Threads: the GUI thread (the editor's undo and redo commands, the panel's idle).
#include <cstdint>
#include <vector>

#include "browser/CRightDataBrowserDelegate.h"
#include "core/TableItem.h"
#include "editor/UndoItemBase.h"
#include "library/IdleWorkerBase.h"
#include "storage/Preset.h"

class EffectBase;
class BrowserListOwner;

class LoadPresetUntoItem : public UndoItemBase {
public:
    // row: the preset to load again (the model's selected preset before a load), its browse-list index
    // and its table cell. effect: the editor's effect (not the panel, which may be rebuilt).
    LoadPresetUntoItem(const TableItem& row, int32_t index, CRightDataBrowserDelegate::Cell cell, EffectBase* effect)
        : cell(cell), index(index), row(row), effect(effect) {}
    void undo() override { step(true); }
    void redo() override { step(false); }

    CRightDataBrowserDelegate::Cell cell;
    int32_t index;
    TableItem row;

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

// The browser panel now built in the effect's editor (as its lists see it), or null.
BrowserListOwner* currentPresetManager(EffectBase* effect);
