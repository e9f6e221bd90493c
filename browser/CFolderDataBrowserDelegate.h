#pragma once
// The folder tree of the browser's left pane: the "Factory Sounds" root with its folders (one level)
// and the "User Library" root with its folders and open sub-folders. Legacy banks show as folders that
// never open. In favourites mode (left-pane kind 3) the labels count favourites and user folders
// without favourites are left out. The tree keeps its open folders, its selected row and the model's
// selected folder in step, announces selections with LeftRowSelectedEvent, offers the folder context
// menu, shows when the index needs a rescan and follows the loaded preset to its folder.
//
// Threads: the GUI thread (ReloadChunkEvent reaches it there: the instance publishes it from its idle).
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "browser/DataBrowserDelegateBase.h"
#include "library/BrowserFolder.h"
#include "storage/StorageResult.h"

class CFolderDataBrowserDelegate : public DataBrowserDelegateBase {
public:
    static constexpr const char* kFactoryRootName = "Factory Sounds";
    static constexpr const char* kUserRootName = "User Library";
    static constexpr const char* kRescanWarning = "\nFactory Sounds directory was updated and rescan is needed.";

    // Subscribes to ReloadChunkEvent, HighlightLoadedPresetEvent and OnKeydownEvent, in that order.
    CFolderDataBrowserDelegate(BrowserListOwner* owner, bool favoritesMode);

    int32_t dbGetNumRows(CDataBrowser*) override { return int32_t(rows.size()); }
    int32_t dbGetNumColumns(CDataBrowser*) override { return 1; }
    CCoord dbGetCurrentColumnWidth(int32_t column, CDataBrowser* browser) override;
    CCoord dbGetRowHeight(CDataBrowser*) override { return rowHeight(); }
    void dbDrawCell(CDrawContext* context, const CRect& cell, int32_t row, int32_t column, int32_t flags,
                    CDataBrowser* browser) override;
    CMouseEventResult dbOnMouseDown(const CPoint& where, const CButtonState& buttons, int32_t row, int32_t column,
                                    CDataBrowser* browser) override;
    // 3 for Return, Up and Down.
    int32_t dbOnKeyDown(const VstKeyCode& key, CDataBrowser* browser) override;
    void process(IEvent* event) override;

    virtual void drawFolderIcon(CDrawContext* context, const CRect& cell, bool selected, bool expanded, bool bank, int32_t depth,
                                bool hasChildren, bool inProgress);
    virtual int32_t getSelectedRow() const { return selectedRow; }
    // Appends the user-library children of a folder, and the children of the open ones, depth first; the
    // first read the index refuses stops it and is returned.
    virtual StorageResult addChildFolders(std::vector<BrowserFolder>& out, std::set<std::string>& expanded, int32_t parentId);
    virtual void setSelectedKey(const std::string& key) { selectedKey = key; }
    virtual void addExpandedKey(const std::string& key) { expandedKeys.insert(key); }
    // Labels the rows of folders that wait for AI results.
    virtual void refreshPendingFlags(bool startAnimation);
    // Reads the rows from storage again (browser may be null). A read the index refuses is said in its
    // box, with afterRefusal (when given) under it, and keeps the rows as they were: false then.
    virtual bool rebuild(CDataBrowser* browser, bool openRoots, bool announce, bool scrollToLoaded,
                         const std::string& afterRefusal = std::string());

    // Column width of the folder lists: the widest row (label, indent, icon), at least the browser's
    // width - 14; -1 without rows.
    int32_t measureColumnWidth(const std::vector<BrowserFolder>& rows, CDataBrowser* browser) const;

    const std::vector<BrowserFolder>& getRows() const { return rows; }
    const std::string& getSelectedKey() const { return selectedKey; }
    const std::set<std::string>& getExpandedKeys() const { return expandedKeys; }
    bool isFavoritesMode() const { return favoritesMode; }

private:
    int32_t kind() const { return favoritesMode ? 3 : 0; }
    bool isVisibleList();
    void toggle(int32_t row, CDataBrowser* browser);
    void announce(int32_t folderId, bool scrollToLoaded);
    void locateLoadedPreset(bool announceSelection);
    bool rescanWarningShown();
    CDataBrowser* browser();

    std::vector<BrowserFolder> rows;
    int32_t selectedRow = -1;
    std::string selectedKey = "::";
    std::set<std::string> expandedKeys;
    bool favoritesMode;
    int32_t columnWidth = -1;
    std::string warningText = "\xE2\x9A\xA0";
};
