#pragma once
// The global search beside the preset table: every preset of both libraries whose name contains the
// typed text, wherever it lies. The text is matched literally ('%', '_' and '\' are plain characters)
// and without regard to ASCII letter case. A click loads the result after the save-modified question.
// While there are no results one guidance line shows instead.
//
// A search fills a second buffer completely; the list shows it from its next row count on, in one step.
// Threads: the GUI thread; the results lock guards only the exchange of the two buffers.
#include <cstdint>
#include <string>
#include <vector>

#include "browser/DataBrowserDelegateBase.h"
#include "core/PresetListItem.h"
#include "platform/os/Mutex.h"

class CGlobalSearchBrowserDelegate : public DataBrowserDelegateBase {
public:
    static constexpr const char* kSearchingText = "Searching...";
    static constexpr const char* kEmptyText = "Please type preset name";
    static constexpr const char* kNothingFoundText = "No presets found";

    // Subscribes to events 26 and 33, in that order.
    explicit CGlobalSearchBrowserDelegate(BrowserListOwner* owner);

    // Takes over pending results; at least 1 (the guidance line).
    int32_t dbGetNumRows(CDataBrowser* browser) override;
    int32_t dbGetNumColumns(CDataBrowser*) override { return 1; }
    CCoord dbGetCurrentColumnWidth(int32_t, CDataBrowser* browser) override { return browser ? browser->getWidth() - 2 : 0; }
    CCoord dbGetRowHeight(CDataBrowser*) override { return rowHeight(); }
    bool dbGetScrollerColor(CColor& color, CDataBrowser*) override;
    void dbDrawCell(CDrawContext* context, const CRect& cell, int32_t row, int32_t column, int32_t flags,
                    CDataBrowser* browser) override;
    CMouseEventResult dbOnMouseDown(const CPoint& where, const CButtonState& buttons, int32_t row, int32_t column,
                                    CDataBrowser* browser) override;
    void process(IEvent* event) override;

    virtual void setSearching(bool searching) { this->searching = searching; }

    const std::vector<PresetListItem>& getResults() const { return *displayed; }
    const std::string& getSearchText() const { return searchText; }
    // The guidance line shown while there are no results.
    std::string guidanceText() const;
    int32_t getSelectedRow() const { return selectedRow; }

private:
    void search(const std::string& text);
    void loadResult(int32_t row);

    std::vector<PresetListItem> first, second;
    std::vector<PresetListItem>* displayed = &first;
    std::vector<PresetListItem>* pending = &second;
    int32_t selectedRow = -1;
    Mutex resultsLock;
    bool swapPending = false;
    std::string searchText;
    bool searching = false;
};
