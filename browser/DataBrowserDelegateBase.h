#pragma once
// The common base of the preset browser's lists: the row height, fonts, icons and colours they share,
// and the delegate holder through which the panel's one left-hand list switches between the folder
// tree, the authors, the tags and the favourites tree (holder index = left-pane kind).
//
// Everything runs on the editor's GUI thread: toolkit drawing and input, and events published there.
#include "core/TableItem.h"
#include <cstdint>
#include <vector>

#include "core/EventBus.h"
#include "platform/gui/CBaseObject.h"
#include "platform/gui/CDataBrowser.h"

class CBitmap;
class CFontDesc;
class BrowserListOwner;

class DataBrowserDelegateBase : public IDataBrowserDelegate, public IEventProcessor, public CBaseObject {
public:
    static constexpr int32_t kTreeIconId = 903;  // 8 frames: 4 selected, 2 no children, 1 collapsed
    static constexpr int32_t kBankIconId = 904;  // 2 frames: unselected, selected
    static constexpr CColor kRowText{206, 221, 233, 255};
    static constexpr CColor kSelectedRowFill{47, 53, 65, 255};

    // owner may be null (the holder): then the 12-point font and no icons.
    explicit DataBrowserDelegateBase(BrowserListOwner* owner);
    ~DataBrowserDelegateBase() override;

    bool dbGetColumnDescription(int32_t, CCoord&, CCoord&, CDataBrowser*) override { return false; }
    void dbSetCurrentColumnWidth(int32_t, const CCoord&, CDataBrowser*) override {}
    bool dbGetLineWidthAndColor(CCoord&, CColor&, CDataBrowser*) override { return false; }
    bool dbGetScrollerColor(CColor&, CDataBrowser*) override { return false; }
    CMouseEventResult dbOnMouseDown(const CPoint&, const CButtonState&, int32_t, int32_t, CDataBrowser*) override {
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    int32_t dbOnKeyDown(const VstKeyCode&, CDataBrowser*) override { return -1; }

    // Draws one row icon: a tree icon frame, or for a legacy bank the bank icon.
    virtual void drawIconCell(CDrawContext* context, const CRect& cell, bool selected, bool expanded, bool bank, int32_t level,
                              bool hasChildren);
    // The metadata lists rebuild their rows here; nothing by default.
    virtual void reloadRows(CDataBrowser* browser) {}

    // int(font size + 6 + (editor scale factor - 1) x 2), computed once.
    CCoord rowHeight();
    CFontDesc* getFont() const { return font; }
    BrowserListOwner* getOwner() const { return owner; }
    int32_t getGuiScale() const { return guiScale; }
    // Width of the tree icon (0 without the bitmap).
    CCoord treeIconWidth() const;
    // Text width in the delegate's font.
    CCoord textWidth(const std::string& text) const;
    // Draws a label left-aligned at x, centred vertically in rect, in the delegate's font; the context's
    // font is put back afterwards.
    void drawLabel(CDrawContext* context, const std::string& text, CCoord x, const CRect& rect, const CColor& colour) const;

protected:
    static constexpr const char* kLoadFailedText = "Failed to load preset";

    // Loads a preset chosen in a side list (history, global search) as the table would: the bank takes
    // it, the panel hears of it and the model remembers it as selected. False when it cannot be read; a
    // preset that has left the index since it was listed loads nothing without a word, but an index
    // that refused the read (another instance holds it) is said in a box with its cause.
    bool loadListedPreset(const TableItem& selected);
    // The load failure's box, with the index's refusal of the read on a second line where there was one.
    void showLoadFailure();
    // After such a load: the selection changed, the table highlights the loaded preset, the list redraws.
    void announceListedLoad(CDataBrowser* browser);
    // After a read of the stored preset to compare the loaded sound with gave nothing: whether the index
    // refused it (another instance holds it), which is then said in the index's box. Such a read tells
    // nothing of the stored sound, so it never marks the loaded preset as modified.
    bool saidStoredReadRefused();

    CFontDesc* font;
    BrowserListOwner* owner;
    CBitmap* treeIcon = nullptr;
    CBitmap* bankIcon = nullptr;
    int32_t guiScale = -1;
    CCoord cachedRowHeight = -1;
};

class CDataBrowserDelegateHolder : public DataBrowserDelegateBase {
public:
    CDataBrowserDelegateHolder() : DataBrowserDelegateBase(nullptr) {}
    // Releases the held delegates in the order they were added.
    ~CDataBrowserDelegateHolder() override;

    // Takes over the caller's reference.
    virtual void addDelegate(DataBrowserDelegateBase* delegate);
    // False (nothing changes) outside 0 .. count - 1.
    virtual bool selectDelegate(int32_t index);
    int32_t getSelectedIndex() const { return selectedIndex; }
    DataBrowserDelegateBase* getCurrent() const { return current; }
    DataBrowserDelegateBase* getDelegate(int32_t index) const;

    int32_t dbGetNumRows(CDataBrowser* b) override { return current ? current->dbGetNumRows(b) : 0; }
    int32_t dbGetNumColumns(CDataBrowser* b) override { return current ? current->dbGetNumColumns(b) : 0; }
    CCoord dbGetCurrentColumnWidth(int32_t c, CDataBrowser* b) override { return current ? current->dbGetCurrentColumnWidth(c, b) : 0; }
    CCoord dbGetRowHeight(CDataBrowser* b) override { return current ? current->dbGetRowHeight(b) : rowHeight(); }
    void dbDrawHeader(CDrawContext* c, const CRect& r, int32_t column, int32_t flags, CDataBrowser* b) override {
        if (current) current->dbDrawHeader(c, r, column, flags, b);
    }
    void dbDrawCell(CDrawContext* c, const CRect& r, int32_t row, int32_t column, int32_t flags, CDataBrowser* b) override {
        if (current) current->dbDrawCell(c, r, row, column, flags, b);
    }
    CMouseEventResult dbOnMouseDown(const CPoint& p, const CButtonState& s, int32_t row, int32_t column, CDataBrowser* b) override {
        return current ? current->dbOnMouseDown(p, s, row, column, b) : kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    void dbCellTextChanged(int32_t row, int32_t column, const char* text, CDataBrowser* b) override {
        if (current) current->dbCellTextChanged(row, column, text, b);
    }
    void dbCellSetupTextEdit(int32_t row, int32_t column, CTextEdit* edit, CDataBrowser* b) override {
        if (current) current->dbCellSetupTextEdit(row, column, edit, b);
    }
    int32_t dbOnKeyDown(const VstKeyCode& key, CDataBrowser* b) override { return current ? current->dbOnKeyDown(key, b) : -1; }
    void process(IEvent* event) override {
        if (current) current->process(event);
    }

private:
    int32_t selectedIndex = -1;
    DataBrowserDelegateBase* current = nullptr;
    std::vector<DataBrowserDelegateBase*> delegates;
};
