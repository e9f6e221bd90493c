#pragma once
// The preset table: the presets of the folder, author or tag selected in the left pane as a grid of
// names that fills the visible height and then grows to the right. It builds its rows from the
// workspace database, draws and selects them, and is the browser's controller for loading presets:
// the "save modified preset?" question, loading with an undo entry, arrow-key and by-index navigation
// through the browse list, saving the working preset and the built-in "init" preset.
//
// The rows are the panel's (BrowserPanel::presetTableRows). Threads: the GUI thread.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "browser/DataBrowserDelegateBase.h"
#include "core/PresetListItem.h"
#include "core/TableItem.h"

class OnPresetLoadedEvent;
struct MetadataFolderItem;
struct MetadataSelection;

class CRightDataBrowserDelegate : public DataBrowserDelegateBase {
public:
    using Cell = TableCell;
    struct Source {
        int32_t kind = 0;  // 0 preset table, 1 history, 2 global search
        int32_t row = -1;
    };
    static constexpr int32_t kKeyCode = 2;  // the code dbOnKeyDown answers for the arrow keys
    static constexpr int32_t kSaveModifiedDialogId = 5;
    static constexpr const char* kSaveModifiedText = "Do you want to save modified preset?";
    static constexpr const char* kSaveFailedText = "Failed to save preset";
    static constexpr const char* kChangesKeptText = "The changed sound stays loaded.";
    static constexpr int32_t kFavouriteIconId = 905;

    // Subscribes to events 14, 21, 25, 8, 22, 31 and 0, in that order.
    explicit CRightDataBrowserDelegate(BrowserListOwner* owner);

    int32_t dbGetNumRows(CDataBrowser* browser) override;
    int32_t dbGetNumColumns(CDataBrowser* browser) override;
    CCoord dbGetCurrentColumnWidth(int32_t column, CDataBrowser* browser) override;
    CCoord dbGetRowHeight(CDataBrowser*) override { return rowHeight(); }
    bool dbGetLineWidthAndColor(CCoord& width, CColor& color, CDataBrowser*) override;
    void dbDrawCell(CDrawContext* context, const CRect& cell, int32_t row, int32_t column, int32_t flags,
                    CDataBrowser* browser) override;
    CMouseEventResult dbOnMouseDown(const CPoint& where, const CButtonState& buttons, int32_t row, int32_t column,
                                    CDataBrowser* browser) override;
    // 2 for the four arrow keys.
    int32_t dbOnKeyDown(const VstKeyCode& key, CDataBrowser* browser) override;
    void process(IEvent* event) override;

    // The loaded row's cell, as the model keeps it.
    Cell getLoadedCell() const;
    // One arrow-key step through the browse list laid out on the grid.
    virtual void navigate(const VstKeyCode& key, CDataBrowser* browser, bool publishBrowseList, bool forced);
    virtual void selectByIndex(int32_t index, CDataBrowser* browser, bool recordUndo);
    // path empty: over the preset's own file; else as a new file (indexed when inside the workspace).
    // False when the file was not written: the caller must keep the sound, whose changes exist nowhere else.
    virtual bool saveWorkingPreset(const TableItem& row, const std::string& path);
    // True when it asked the question (the answer continues the load); false when the caller may load.
    virtual bool checkSaveModified(const TableItem& current, const TableItem& target, int32_t index, Cell cell, Source source,
                                   bool fromSave);
    virtual void selectOnly(int32_t row);
    virtual void selectAll();
    // Rebuilds the rows of the selected folder; true when the working preset is among them.
    virtual bool reload(int32_t* outIndex, bool publishBrowseList, bool favoritesOnly, bool withSubfolders, bool scrollToLoaded);
    // Rebuilds the rows of an author or tag (folder id -1: the value in both libraries).
    virtual bool reloadMetadata(const MetadataFolderItem& folder, const MetadataSelection& row, int32_t* outIndex,
                                bool publishBrowseList);
    virtual bool loadPreset(const TableItem& row, int32_t index, Cell cell, bool recordUndo, bool forced);
    virtual void scrollToColumn(int32_t column, int32_t oldColumn, int32_t columnCount, CDataBrowser* browser);

    void collectSelected(std::vector<PresetListItem>& out) const;
    int32_t countSelected() const;

    int32_t getLoadedIndex() const { return loadedIndex; }
    int32_t getRangeAnchor() const { return rangeAnchor; }

private:
    // Rows of a column when a list of that many presets is laid out on the table's grid.
    int32_t rowsPerColumn(int32_t count, CDataBrowser* browser);
    std::vector<TableItem>& rows();
    void publishSelectionCount(int32_t count);
    void showMessage(const char* text);
    void answerQuestion(int32_t result);
    void applyInitValues();
    void onInitPreset();
    void onLeftRowSelected(IEvent* event);
    void onFilterChanged();
    void onPresetLoaded(const OnPresetLoadedEvent& event);
    // Compares the working preset with the stored copy of id; publishes a whole-preset change when they
    // differ.
    void markModifiedWhenChanged(int32_t id, bool noRowMeansUnchanged);
    void setAiButtonEnabled(bool enabled);

    std::vector<double> columnWidths;
    int32_t loadedIndex = -1;
    int32_t rangeAnchor = -1;
    CBitmap* favouriteIcon = nullptr;  // borrowed from the editor's bitmap cache
};
