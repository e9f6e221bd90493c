#pragma once
// What the browser's lists, their idle workers and the undo entries of loads need of the panel beyond
// the library's BrowserPanel: the lists and their views, the left pane's kind, the folder buttons and
// menus, and the editor effect the panel is a section of. PresetManager implements it. The lists hold
// this interface, not the panel, so their sources need no header of the panel's while the panel's
// sources include theirs.
//
// Threads: the GUI thread, except enqueueIdleWorker (any thread).
#include <cstdint>

#include "library/BrowserPanel.h"

class CDataBrowser;
class CFolderDataBrowserDelegate;
class CMetaDataBrowserDelegate;
class COnOffButton;
class CRightDataBrowserDelegate;
class EffectBase;
struct BrowserFolder;
struct CPoint;

class BrowserListOwner : public BrowserPanel {
public:
    // The panel's section id in the editor's layout.
    static constexpr int32_t kSectionId = 34;

    // [GUI thread] The editor's effect the panel is a section of (bitmaps, scale, chunk, undo lists); it
    // outlives the panel, which a theme or scale change rebuilds. Never null.
    virtual EffectBase* getEditorEffect() = 0;
    // [GUI thread] Visible and not faded out.
    virtual bool isPanelShown() = 0;

    // Publishes on the instance's bus, synchronously.
    virtual void postEvent(IEvent* event) = 0;
    using BrowserPanel::postEvent;
    // The information area: name, author and vendor, bank, tags and icon of the preset (null: empty).
    virtual void showPresetInfo(Preset* preset) = 0;
    using BrowserPanel::showPresetInfo;
    // Folder buttons 2 to 8 from an action mask (bit k: tag k + 2); force touches the cleared ones too,
    // repeat applies an unchanged mask again. Only in the folder view.
    virtual void updateFolderButtons(uint32_t actionMask, bool force, bool repeat) = 0;
    using BrowserPanel::updateFolderButtons;

    // The left-pane kind shown: 0 folder tree, 1 authors, 2 tags, 3 favourites tree.
    virtual int32_t getCategoryKind() = 0;
    // Shows the left list of a kind and rebuilds it; update moves the category switch and the folder
    // buttons along, refresh announces the folder-tree selection again.
    virtual void showCategory(int32_t kind, bool update, bool refresh) = 0;
    // The folder the user copied (id -1: none).
    virtual const BrowserFolder& getCopiedFolder() = 0;
    virtual void createInitPresetInFolder() = 0;
    // Moves the folder menu's top-left corner to a point of a list's content and pops it up.
    virtual void popupFolderMenuAt(CDataBrowser* list, const CPoint& where) = 0;
    // Right-click on a preset of a list: the folder menu for the folder that holds it.
    virtual void popupFolderMenuForPreset(CDataBrowser* list, const CPoint& where, int32_t presetId, int32_t type) = 0;
    // The locate-preset highlight is counting down.
    virtual bool isHighlightRunning() = 0;
    virtual bool getMetadataFavoritesOnly() const = 0;
    // The AI generation button; null while the panel has none.
    virtual COnOffButton* getAiButton() = 0;

    // ---- the lists --------------------------------------------------------------------------------------
    virtual CDataBrowser* getLeftBrowser() = 0;
    virtual CDataBrowser* getTableBrowser() = 0;
    virtual CDataBrowser* getHistoryBrowser() = 0;
    virtual CDataBrowser* getGlobalSearchBrowser() = 0;
    virtual CFolderDataBrowserDelegate* getFolderDelegate() = 0;
    virtual CFolderDataBrowserDelegate* getFavoritesDelegate() = 0;
    virtual CMetaDataBrowserDelegate* getAuthorsDelegate() = 0;
    virtual CMetaDataBrowserDelegate* getTagsDelegate() = 0;
    virtual CRightDataBrowserDelegate* getTableDelegate() = 0;
};
