#pragma once
// The author and tag lists of the browser's left pane: every value of the workspace index, each opening
// to the folders that hold presets carrying it. A selection makes the preset table list the matching
// presets (LeftRowSelectedEvent). Also the idle workers that debounce the two search fields and the one
// that brings the panel up to date after the workspace was reindexed or changed in bulk.
//
// Threads: the GUI thread (toolkit drawing and input, events published there, idle ticks).
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "browser/DataBrowserDelegateBase.h"
#include "library/IdleWorkerBase.h"
#include "library/MetadataSelection.h"
#include "storage/StorageResult.h"

class CMetaDataBrowserDelegate : public DataBrowserDelegateBase {
public:
    static constexpr int32_t kTags = 0;
    static constexpr int32_t kAuthors = 1;

    // metadataType: 1 authors, 0 tags. Subscribes to OnKeydownEvent.
    CMetaDataBrowserDelegate(BrowserListOwner* owner, int32_t metadataType);

    int32_t dbGetNumRows(CDataBrowser*) override { return int32_t(rows.size()); }
    int32_t dbGetNumColumns(CDataBrowser*) override { return 1; }
    CCoord dbGetCurrentColumnWidth(int32_t, CDataBrowser*) override { return columnWidth; }
    CCoord dbGetRowHeight(CDataBrowser*) override { return rowHeight(); }
    void dbDrawCell(CDrawContext* context, const CRect& cell, int32_t row, int32_t column, int32_t flags,
                    CDataBrowser* browser) override;
    CMouseEventResult dbOnMouseDown(const CPoint& where, const CButtonState& buttons, int32_t row, int32_t column,
                                    CDataBrowser* browser) override;
    // metadata type + 4 (tags 4, authors 5) for Return, Up and Down.
    int32_t dbOnKeyDown(const VstKeyCode& key, CDataBrowser* browser) override;
    void process(IEvent* event) override;

    // Reads the values (and the folders of the open ones) again; on a storage failure the rows stay.
    void reloadRows(CDataBrowser* browser) override;
    virtual int32_t getSelectedRow() const { return selectedRow; }
    virtual StorageResult addFolderChildren(std::vector<MetadataSelection>& out, const MetadataItem& value,
                                            std::set<std::string>& expanded, int32_t parentFolderId, int32_t level);
    // Opens the value and every folder on the way to a key (value ":" path), reloads and selects that row.
    void selectRowByKey(CDataBrowser* browser, const std::string& key);

    // The widest row (label, indent, icon); -1 without rows.
    int32_t measureColumnWidth(const std::vector<MetadataSelection>& rows, CDataBrowser* browser) const;

    int32_t getMetadataType() const { return metadataType; }
    const std::vector<MetadataSelection>& getRows() const { return rows; }

private:
    int32_t kind() const { return metadataType == kAuthors ? 1 : 2; }
    int32_t keyCode() const { return metadataType + 4; }
    MetadataSelection& remembered();
    void announce(const MetadataSelection& row);
    void toggle(int32_t row, CDataBrowser* browser);

    int32_t metadataType;
    std::vector<MetadataSelection> rows;
    int32_t selectedRow = -1;
    std::set<std::string> expandedKeys;
    int32_t columnWidth = -1;
};

class AuthorsBrowserDelegate : public CMetaDataBrowserDelegate {
public:
    explicit AuthorsBrowserDelegate(BrowserListOwner* owner) : CMetaDataBrowserDelegate(owner, kAuthors) {}
};

class TagsBrowserDelegate : public CMetaDataBrowserDelegate {
public:
    explicit TagsBrowserDelegate(BrowserListOwner* owner) : CMetaDataBrowserDelegate(owner, kTags) {}
};

// An idle worker of the panel's own: it works on the panel's views, and the panel clears its queue
// before it goes.
class PanelIdleWorker : public IdleWorkerBase {
public:
    explicit PanelIdleWorker(BrowserListOwner* owner, int32_t countdown = 0) : IdleWorkerBase(countdown), owner(owner) {}
    BrowserListOwner* owner;  // not owned
};

// Filters the preset table with the text it captured, when that is still the model's filter text
// on its turn (countdown 5): only the last of a burst of keystrokes filters.
class SearchDelayWorker : public PanelIdleWorker {
public:
    SearchDelayWorker(BrowserListOwner* owner, std::string text) : PanelIdleWorker(owner, 5), text(std::move(text)) {}
    void run() override;
    std::string text;
};

// The same for the global search (countdown 6).
class GlobalSearchDelayWorker : public PanelIdleWorker {
public:
    GlobalSearchDelayWorker(BrowserListOwner* owner, std::string text) : PanelIdleWorker(owner, 6), text(std::move(text)) {}
    void run() override;
    std::string text;
};

// After a reindex or a bulk change: rebuilds the visible left list, announces its selection again and
// closes the rescan's progress message.
class FinishIndexingIdleWorker : public PanelIdleWorker {
public:
    explicit FinishIndexingIdleWorker(BrowserListOwner* owner) : PanelIdleWorker(owner, 0) {}
    void run() override;
};
