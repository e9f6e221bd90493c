#pragma once
// Undo entries of preset loads made in the browser, and the idle worker that stores favourite marks.
// A load from the preset table (LoadPresetUntoItem) and the init values applied to the working preset
// (InitPresetUndoItem) can be taken back and redone; each undo or redo pushes its inverse entry.
//
// Threads: the GUI thread (the editor's undo and redo commands, the panel's idle).
#include <cstdint>
#include <vector>

#include "browser/CRightDataBrowserDelegate.h"
#include "browser/IdleWorkerBase.h"
#include "core/TableItem.h"
#include "editor/UndoItemBase.h"
#include "storage/Preset.h"

class PresetManager;

class LoadPresetUntoItem : public UndoItemBase {
public:
    // row: the preset to load again (the model's selected preset before a load), its browse-list index
    // and its table cell.
    LoadPresetUntoItem(const TableItem& row, int32_t index, CRightDataBrowserDelegate::Cell cell, PresetManager* panel)
        : cell(cell), index(index), row(row), panel(panel) {}
    void undo() override { step(true); }
    void redo() override { step(false); }

    CRightDataBrowserDelegate::Cell cell;
    int32_t index;
    TableItem row;

private:
    void step(bool undoing);
    PresetManager* panel;
};

class InitPresetUndoItem : public UndoItemBase {
public:
    // snapshot: a copy of the working preset before the change.
    InitPresetUndoItem(PresetManager* panel, const Preset& snapshot) : panel(panel), snapshot(snapshot) {}
    void undo() override { step(true); }
    void redo() override { step(false); }

    const Preset& getSnapshot() const { return snapshot; }

private:
    void step(bool undoing);
    PresetManager* panel;
    Preset snapshot;
};

// Stores the favourite mark of presets in the database, recounts the folders, then (chained) brings the
// views up to date.
class MarkPresetsAsFavorite : public IdleWorkerBase {
public:
    MarkPresetsAsFavorite(PresetManager* owner, std::vector<int32_t> ids, bool favorite);
    void run() override;

    std::vector<int32_t> ids;
    bool favorite;
};
