#pragma once
// The load history beside the preset table: the presets loaded earlier, newest first, under one date
// line per day, each with the time of the load. A click loads the entry again (after the save-modified
// question), the up and down keys walk the entries, and while the loaded preset came from here the
// panel's previous/next switch walks this list. The view only reads the history.
//
// Threads: the GUI thread (ReloadChunkEvent reaches it there: the instance publishes it from its idle).
#include <cstdint>
#include <vector>

#include "browser/DataBrowserDelegateBase.h"
#include "storage/HistoryItem.h"

class CHistoryBrowserDelegate : public DataBrowserDelegateBase {
public:
    static constexpr int32_t kKeyCode = 10;

    // Subscribes to events 27, 29, 32, 21 and 0, in that order.
    explicit CHistoryBrowserDelegate(BrowserListOwner* owner);

    int32_t dbGetNumRows(CDataBrowser*) override { return int32_t(rows.size()); }
    int32_t dbGetNumColumns(CDataBrowser*) override { return 1; }
    CCoord dbGetCurrentColumnWidth(int32_t, CDataBrowser* browser) override { return browser ? browser->getWidth() - 2 : 0; }
    CCoord dbGetRowHeight(CDataBrowser*) override { return rowHeight(); }
    bool dbGetScrollerColor(CColor& color, CDataBrowser*) override;
    void dbDrawCell(CDrawContext* context, const CRect& cell, int32_t row, int32_t column, int32_t flags,
                    CDataBrowser* browser) override;
    CMouseEventResult dbOnMouseDown(const CPoint& where, const CButtonState& buttons, int32_t row, int32_t column,
                                    CDataBrowser* browser) override;
    // 10 for the up and down keys.
    int32_t dbOnKeyDown(const VstKeyCode& key, CDataBrowser* browser) override;
    void process(IEvent* event) override;

    virtual void resetSelection() { selectedRow = 0; }
    // Reads the history again; a failing read keeps the rows.
    virtual void reload();
    // kind 0 previous, 2 next entry, wrapping round.
    virtual void step(int32_t kind);

    const std::vector<HistoryItem>& getRows() const { return rows; }
    int32_t getSelectedRow() const { return selectedRow; }
    static bool isDateLine(const HistoryItem& row) { return row.historyId == -1; }

private:
    bool isShownWithHistory();
    void loadRow(int32_t row);

    int32_t selectedRow = -1;
    std::vector<HistoryItem> rows;
};
