#pragma once
// A list or grid of rows and columns whose contents, sizes, drawing and input handling all come from
// a delegate. The browser keeps the scroll position, one selected row, the keyboard focus and two
// scroll bars; it draws only the cells that are visible.
//
// Coordinates: "content" coordinates have (0, 0) at the top-left corner of the first cell, so a point
// of the content does not move when the list scrolls. Mouse positions given to the delegate are
// content coordinates. Everything here runs on the GUI thread.
#include <cstdint>

#include "platform/gui/CView.h"

class CDataBrowser;
class CTextEdit;

class IDataBrowserDelegate {
public:
    // Cell flags given to dbDrawCell.
    static constexpr int32_t kRowSelected = 1 << 1;

    virtual ~IDataBrowserDelegate() = default;

    virtual int32_t dbGetNumRows(CDataBrowser* browser) = 0;
    virtual int32_t dbGetNumColumns(CDataBrowser* browser) = 0;
    virtual bool dbGetColumnDescription(int32_t index, CCoord& minWidth, CCoord& maxWidth, CDataBrowser* browser) { return false; }
    virtual CCoord dbGetCurrentColumnWidth(int32_t index, CDataBrowser* browser) = 0;
    virtual void dbSetCurrentColumnWidth(int32_t index, const CCoord& width, CDataBrowser* browser) {}
    virtual CCoord dbGetRowHeight(CDataBrowser* browser) = 0;
    // Grid lines between the cells: true with their width and colour.
    virtual bool dbGetLineWidthAndColor(CCoord& width, CColor& color, CDataBrowser* browser) { return false; }
    // The scroll bars' scrollers in a colour of the delegate's: true with the colour.
    virtual bool dbGetScrollerColor(CColor& color, CDataBrowser* browser) { return false; }
    virtual void dbAttached(CDataBrowser* browser) {}
    virtual void dbRemoved(CDataBrowser* browser) {}
    virtual void dbDrawHeader(CDrawContext* context, const CRect& size, int32_t column, int32_t flags, CDataBrowser* browser) {}
    virtual void dbDrawCell(CDrawContext* context, const CRect& size, int32_t row, int32_t column, int32_t flags,
                            CDataBrowser* browser) = 0;
    virtual CMouseEventResult dbOnMouseDown(const CPoint& where, const CButtonState& buttons, int32_t row, int32_t column,
                                            CDataBrowser* browser) {
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    virtual CMouseEventResult dbOnMouseMoved(const CPoint& where, const CButtonState& buttons, int32_t row, int32_t column,
                                             CDataBrowser* browser) {
        return kMouseEventNotHandled;
    }
    virtual CMouseEventResult dbOnMouseUp(const CPoint& where, const CButtonState& buttons, int32_t row, int32_t column,
                                          CDataBrowser* browser) {
        return kMouseEventNotHandled;
    }
    // Drag-and-drop notifications; drag is the toolkit's drag description.
    virtual void dbOnDragEnterBrowser(void* drag, CDataBrowser* browser) {}
    virtual void dbOnDragExitBrowser(void* drag, CDataBrowser* browser) {}
    virtual void dbOnDragEnterCell(int32_t row, int32_t column, const CPoint& where, void* drag, CDataBrowser* browser) {}
    virtual void dbOnDragExitCell(int32_t row, int32_t column, void* drag, CDataBrowser* browser) {}
    virtual void dbOnDragMoveInCell(int32_t row, int32_t column, const CPoint& where, void* drag, CDataBrowser* browser) {}
    virtual bool dbOnDropInCell(int32_t row, int32_t column, const CPoint& where, void* drag, CDataBrowser* browser) { return false; }
    virtual void dbSelectionChanged(CDataBrowser* browser) {}
    virtual void dbCellTextChanged(int32_t row, int32_t column, const char* newText, CDataBrowser* browser) {}
    virtual void dbCellSetupTextEdit(int32_t row, int32_t column, CTextEdit* textEditControl, CDataBrowser* browser) {}
    // 1 handled, -1 not handled; a value above 1 tells the editor frame which list wants the key.
    virtual int32_t dbOnKeyDown(const VstKeyCode& key, CDataBrowser* browser) { return -1; }
};

class CDataBrowser : public CView {
public:
    // The style is a sum of scroll-view bits (the first six) and data-browser bits.
    enum Style : int32_t {
        kHorizontalScrollbar = 1 << 0,
        kVerticalScrollbar = 1 << 1,
        // Without it a one-pixel frame is drawn round the list, inside its rectangle.
        kDontDrawFrame = 1 << 2,
        // A drag that started on a cell scrolls the list while it is near or past an edge.
        kAutoDragScrolling = 1 << 3,
        // While the list has the keyboard focus, the row or cell the selection moves to is scrolled into view.
        kFollowFocusView = 1 << 5,
        // Scroll bars are shown only while the content does not fit.
        kAutoHideScrollbars = 1 << 6,
        kDrawRowLines = 1 << 7,
        kDrawColumnLines = 1 << 8,
    };
    static constexpr int32_t kNoSelection = -1;
    static constexpr CCoord kFrameWidth = 1;

    // The browser holds one reference of the delegate when the delegate is a CBaseObject.
    CDataBrowser(const CRect& size, IDataBrowserDelegate* delegate, int32_t style = kVerticalScrollbar | kAutoHideScrollbars,
                 CCoord scrollbarWidth = 8, CBitmap* background = nullptr);
    ~CDataBrowser() override;

    IDataBrowserDelegate* getDelegate() const { return delegate; }
    int32_t getStyle() const { return style; }

    // Asks the delegate for rows, columns and sizes again and keeps the scroll position within the
    // content. Without rememberSelection the selection is dropped.
    void recalculateLayout(bool rememberSelection = false);
    // Selects one row (kNoSelection: none); makeVisible scrolls it into view.
    void setSelectedRow(int32_t row, bool makeVisible = false);
    int32_t getSelectedRow() const { return selectedRow; }
    void unselectAll() { setSelectedRow(kNoSelection); }
    void makeRowVisible(int32_t row);
    // Scrolls the least needed to show a rectangle of the content.
    void makeRectVisible(const CRect& contentRect);
    // The cell the keyboard is on, for a delegate that keeps its own selection (a grid with several
    // selected cells); setSelectedRow moves it too. With kFollowFocusView it is scrolled into view
    // while the browser is the frame's focus view.
    void setFocusCell(int32_t row, int32_t column);

    // The rectangle of a cell in content coordinates; empty outside the grid.
    CRect getCellBounds(int32_t row, int32_t column);
    // The visible part of the content, in content coordinates.
    CRect getVisibleContentRect() const;
    // The area the cells are drawn in, in the browser's parent coordinates.
    CRect getContentArea() const;
    CPoint getScrollOffset() const { return scroll; }
    void setScrollOffset(const CPoint& offset);
    CPoint getContentSize() const { return contentSize; }
    bool hasHorizontalScrollbar() const { return showHorizontal; }
    bool hasVerticalScrollbar() const { return showVertical; }
    // The cell under a point in the browser's parent coordinates; false outside the cells.
    bool getCell(const CPoint& where, int32_t& row, int32_t& column);

    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override { draw(context); }
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& key) override;
    void setViewSize(const CRect& rect, bool invalidate = true) override;
    bool attached(CView* parent) override;
    bool removed(CView* parent) override;
    void onIdle() override;
    bool isTypeOf(const std::string& name) const override { return name == "CDataBrowser" || CView::isTypeOf(name); }

private:
    struct Grid {
        int32_t rows = 0, columns = 0;
        CCoord rowHeight = 0, lineWidth = 0;
    };
    Grid grid();
    CCoord columnLeft(int32_t column, const Grid& g);
    void clampScroll();
    CRect scrollerRect(bool horizontal) const;
    CRect barRect(bool horizontal) const;
    bool hasFocus();
    // A modal view other than one holding this list is open.
    bool underModalView();
    // One step of drag scrolling towards a point in parent coordinates; true while it is near or past an edge.
    bool dragScrollTowards(const CPoint& where);
    void endDragScroll();

    IDataBrowserDelegate* delegate;
    int32_t style;
    CCoord scrollbarWidth;
    int32_t selectedRow = kNoSelection;
    CPoint scroll;
    CPoint contentSize;
    bool showHorizontal = false, showVertical = false;
    int32_t dragging = 0;  // 0 none, 1 horizontal scroller, 2 vertical scroller
    CPoint dragStart, dragScroll;
    int32_t mouseRow = -1, mouseColumn = -1;  // the cell that took the last press
    // A press on a cell that kAutoDragScrolling follows until the button is released.
    bool dragScrolling = false, dragMoved = false, delegateWantsMoves = false;
    CPoint pressPoint, dragPoint;
};
