#pragma once
// Events of presets, the preset browser and the instance state.
#include "core/EventIds.h"
#include "core/EventTemplates.h"
#include "core/TableItem.h"

#include <string>
#include <vector>

class Preset;
struct PresetMetadata;
struct MetadataFolderItem;
struct MetadataItem;

class OnResetMidiMapEvent : public NoParamEvent<EventIds::OnResetMidiMap> {};

class SetPresetManagerVisibilityEvent : public NoParamEvent<EventIds::SetPresetManagerVisibility> {
public:
    explicit SetPresetManagerVisibilityEvent(bool visible) : visible(visible) {}
    bool visible;
};

// A left-pane list of the browser announces its selection.
class LeftRowSelectedEvent : public NoParamEvent<EventIds::LeftRowSelected> {
public:
    LeftRowSelectedEvent(MetadataFolderItem* folder, MetadataItem* item, int32_t kind)
        : kind(kind), folder(folder), item(item) {}

    int32_t folderId = -1;  // selected folder-tree row; -1 for metadata rows and when nothing is selected
    int32_t kind;           // 0 folder tree, 1 authors, 2 tags, 3 favourites tree
    MetadataFolderItem* folder;  // borrowed; null for folder-tree announcements
    MetadataItem* item;          // borrowed; null for folder-tree announcements
    bool scrollToLoaded = true;
};

class PresetListSelectionChangeEvent : public NoParamEvent<EventIds::PresetListSelectionChange> {
public:
    explicit PresetListSelectionChangeEvent(int32_t selectedRows) : selectedRows(selectedRows) {}
    int32_t selectedRows;
};

class BeginEditPresetInfoEvent : public SingleParamEvent<PresetMetadata, EventIds::BeginEditPresetInfo> {
public:
    BeginEditPresetInfoEvent(PresetMetadata* metadata, bool severalPresets)
        : SingleParamEvent(metadata), severalPresets(severalPresets) {}
    bool severalPresets;
};

class EndEditPresetInfoEvent : public SingleParamEvent<PresetMetadata, EventIds::EndEditPresetInfo> {
public:
    EndEditPresetInfoEvent(PresetMetadata* metadata, bool accepted, bool severalPresets)
        : SingleParamEvent(metadata), accepted(accepted), severalPresets(severalPresets) {}
    bool accepted;
    bool severalPresets;
};

// Bits of ConfigChangedEvent::changes.
namespace ConfigChanges {
constexpr int32_t WorkspaceFolder = 2;
constexpr int32_t DefaultAuthor = 4;
constexpr int32_t DefaultVendor = 8;
constexpr int32_t ConfirmSavingChanges = 16;
constexpr int32_t SaveChangesWithoutConfirm = 32;
constexpr int32_t ApplyInitToCurrent = 64;
constexpr int32_t ConvertLegacyOnImport = 128;
}  // namespace ConfigChanges

class ConfigChangedEvent : public NoParamEvent<EventIds::ConfigChanged> {
public:
    explicit ConfigChangedEvent(int32_t changes) : changes(changes) {}
    int32_t changes;
};

// The payload preset belongs to the publisher, which may delete it right after the publish.
class OnPresetLoadedEvent : public SingleParamEvent<Preset, EventIds::OnPresetLoaded> {
public:
    explicit OnPresetLoadedEvent(Preset* preset, int32_t row = -1, int32_t rowCount = 0, bool skipHistory = false)
        : SingleParamEvent(preset), row(row), rowCount(rowCount), skipHistory(skipHistory) {}
    int32_t row;       // the preset's row in the browse list, -1 none
    int32_t rowCount;  // rows in the browse list
    bool skipHistory;  // the load is not added to the load history
    // Set by the browser model's row loads: the preset table's cell of the row (the model's loadedCell),
    // which the table takes as it is instead of placing the row on its grid.
    bool browserRowLoad = false;
};

// The same notice for a working preset that was saved or renamed, or loaded from the history or search.
class OnPresetReloadedEvent : public OnPresetLoadedEvent {
public:
    using OnPresetLoadedEvent::OnPresetLoadedEvent;
};

class OnInitPresetEvent : public NoParamEvent<EventIds::OnInitPreset> {};

// A request (not a result): select the previous, next or indexed row of the browse list and load it.
class SwitchPresetEvent : public NoParamEvent<EventIds::SwitchPreset> {
public:
    static constexpr int32_t kPrevious = 0;
    static constexpr int32_t kNext = 2;
    static constexpr int32_t kByIndex = 3;

    SwitchPresetEvent(int32_t kind, int32_t index, bool fromMidiLearn, bool skipHistory, bool editorOpen)
        : kind(kind), index(index), fromMidiLearn(fromMidiLearn), skipHistory(skipHistory), editorOpen(editorOpen) {}

    int32_t getKind() const { return kind; }
    int32_t getIndex() const { return index; }
    bool getSkipHistory() const { return skipHistory; }

    int32_t kind;
    int32_t index;  // -1 unless kind is kByIndex
    bool fromMidiLearn;
    bool skipHistory;
    bool editorOpen;
};

class OnPresetParameterChangedEvent : public NoParamEvent<EventIds::OnPresetParameterChanged> {
public:
    OnPresetParameterChangedEvent(int32_t parameterIndex, float value) : parameterIndex(parameterIndex), value(value) {}
    int32_t parameterIndex;  // -1: the preset changed as a whole
    float value;             // normalised
};

class UpdatePresetFilterEvent : public SingleParamEvent<std::string, EventIds::UpdatePresetFilter> {
public:
    using SingleParamEvent::SingleParamEvent;
};

class UpdatePresetGlobalFilterEvent : public SingleParamEvent<std::string, EventIds::UpdatePresetGlobalFilter> {
public:
    using SingleParamEvent::SingleParamEvent;
};

class RefreshHistoryTabEvent : public NoParamEvent<EventIds::RefreshHistoryTab> {
public:
    explicit RefreshHistoryTabEvent(bool flag = true) : flag(flag) {}
    virtual bool getFlag() const { return flag; }
    bool flag;
};

class PresetsToBrowseListChangedEvent
    : public SingleParamEvent<std::vector<TableItem>, EventIds::PresetsToBrowseListChanged> {
public:
    using SingleParamEvent::SingleParamEvent;
};

class ReloadChunkEvent : public NoParamEvent<EventIds::ReloadChunk> {};

class HighlightLoadedPresetEvent : public NoParamEvent<EventIds::HighlightLoadedPreset> {
public:
    explicit HighlightLoadedPresetEvent(bool highlight) : highlight(highlight) {}
    bool highlight;
};

class CheckSaveModifiedPresetEvent : public NoParamEvent<EventIds::CheckSaveModifiedPreset> {
public:
    static constexpr int32_t kHistoryList = 1;
    static constexpr int32_t kGlobalSearchList = 2;
    CheckSaveModifiedPresetEvent(int32_t row, int32_t list) : row(row), list(list) {}
    virtual int32_t getRow() const { return row; }
    virtual int32_t getList() const { return list; }
    int32_t row;
    int32_t list;
};

class SelectHistoryRowEvent : public NoParamEvent<EventIds::SelectHistoryRow> {
public:
    explicit SelectHistoryRowEvent(int32_t row) : row(row) {}
    virtual int32_t getRow() const { return row; }
    int32_t row;
};

class SelectGlobalSearchRowEvent : public NoParamEvent<EventIds::SelectGlobalSearchRow> {
public:
    explicit SelectGlobalSearchRowEvent(int32_t row) : row(row) {}
    virtual int32_t getRow() const { return row; }
    int32_t row;
};

class CheckForUpdateEvent : public NoParamEvent<EventIds::CheckForUpdate> {};

class OnSetPresetInitValuesEvent : public NoParamEvent<EventIds::OnSetPresetInitValues> {
public:
    explicit OnSetPresetInitValuesEvent(bool flag = false) : flag(flag) {}
    bool flag;
};
