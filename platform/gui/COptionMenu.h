#pragma once
// A menu of entries (titles, separators, submenus, check marks) that pops up when clicked and
// shows the current entry's title. Value = the current index. A lock given with setLock is held
// while the entries are prepared and while a choice is reported, so a panel that replaces the
// entries under the same lock never races the pop-up.
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/CTextLabel.h"

class COptionMenu;
class Mutex;

class CMenuItem : public CBaseObject {
public:
    enum Flags { kNoFlags = 0, kDisabled = 1 << 0, kChecked = 1 << 1, kSeparator = 1 << 2, kTitle = 1 << 3, kSubmenu = 1 << 4 };
    CMenuItem(const std::string& title, int32_t flags = kNoFlags, COptionMenu* submenu = nullptr);
    ~CMenuItem() override;
    const std::string& getTitle() const { return title; }
    void setTitle(const std::string& t) { title = t; }
    bool isSeparator() const { return flags & kSeparator; }
    bool isChecked() const { return flags & kChecked; }
    bool isEnabled() const { return !(flags & kDisabled); }
    void setChecked(bool c) { flags = c ? (flags | kChecked) : (flags & ~kChecked); }
    void setEnabled(bool e) { flags = e ? (flags & ~kDisabled) : (flags | kDisabled); }
    COptionMenu* getSubmenu() const { return submenu; }
    int32_t getTag() const { return tag; }
    void setTag(int32_t t) { tag = t; }
    // Called when the user chooses this entry, after the listener.
    std::function<void(CMenuItem*)> onSelected;
private:
    std::string title;
    int32_t flags;
    COptionMenu* submenu;
    int32_t tag = -1;
};

class COptionMenu : public CTextLabel {
public:
    enum Style { kPopupStyle = 1 << 9, kCheckStyle = 1 << 10, kMultipleCheckStyle = 1 << 11 };
    // A top-level menu (placed in a view) or a submenu (no listener).
    COptionMenu(const CRect& size = CRect(), IControlListener* listener = nullptr, int32_t tag = -1, CBitmap* background = nullptr,
                CBitmap* backgroundWhenClicked = nullptr, int32_t style = 0);
    ~COptionMenu() override;

    CMenuItem* addEntry(CMenuItem* item, int32_t index = -1);
    CMenuItem* addEntry(const std::string& title, int32_t index = -1, int32_t flags = CMenuItem::kNoFlags);
    CMenuItem* addEntry(COptionMenu* submenu, const std::string& title);
    CMenuItem* addSeparator(int32_t index = -1);
    bool removeEntry(int32_t index);
    bool removeAllEntry();
    int32_t getNbEntries() const { return int32_t(items.size()); }
    CMenuItem* getEntry(int32_t index) const;
    CMenuItem* getCurrent() const { return getEntry(currentIndex); }
    int32_t getCurrentIndex(bool countSeparator = true) const;
    // Selects the current entry by index. Without counting separators the index runs through
    // the entries of submenus in place of the entry that opens them; the chosen entry's title is
    // copied into titleBuffer (32 bytes, always terminated) when one is given.
    virtual bool setCurrent(int32_t index, bool countSeparator = true, char* titleBuffer = nullptr);
    bool checkEntryAlone(int32_t index);
    void setNbItemsPerColumn(int32_t n) { itemsPerColumn = n; }
    int32_t getNbItemsPerColumn() const { return itemsPerColumn; }
    int32_t getMenuStyle() const { return menuStyle; }
    void setValue(float v) override;

    // [GUI thread] Shows the menu at the view's bottom-left corner and reports the choice. Where
    // it would not fit there it opens above the view, or moves in from the edge it would pass.
    bool popup();
    // [GUI thread] Shows the menu at a point of frame; for a menu that is not in any container.
    bool popup(CFrame* frame, const CPoint& whereInFrame);
    bool isPoppedUp() const { return poppedUp; }
    // The (sub)menu and index of the last choice.
    COptionMenu* getLastItemMenu(int32_t& index) const { index = lastResult; return lastMenu; }
    int32_t getLastResult() const { return lastResult; }
    // Called with the lock held just before the entries are shown; runs the hook when one is set.
    virtual void beforePopup() {
        if (beforePopupHook) beforePopupHook(this);
    }
    // [GUI thread] Lets the menu's owner refill it right before each pop-up (lists of files).
    void setBeforePopupHook(std::function<void(COptionMenu*)> hook) { beforePopupHook = std::move(hook); }

    virtual Mutex* getLock() const { return lock; }
    virtual void setLock(Mutex* l) { lock = l; }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    bool isTypeOf(const std::string& name) const override { return name == "COptionMenu" || CTextLabel::isTypeOf(name); }

    // Stand-in for the window system's pop-up where there is none (offscreen frames, tests):
    // given the menu, it answers the chosen (sub)menu and index, or false for a dismissal.
    using PopupHandler = std::function<bool(COptionMenu* menu, COptionMenu*& chosenMenu, int32_t& chosenIndex)>;
    static void setPopupHandler(PopupHandler handler);

    static constexpr size_t kTitleBufferSize = 32;

private:
    std::vector<CMenuItem*> items;
    int32_t currentIndex = -1;
    int32_t itemsPerColumn = -1;
    int32_t menuStyle;
    CBitmap* bgWhenClicked;
    Mutex* lock = nullptr;
    bool poppedUp = false;
    COptionMenu* lastMenu = nullptr;
    int32_t lastResult = -1;
    std::function<void(COptionMenu*)> beforePopupHook;

    // Shows the menu hanging from anchor (frame coordinates) and reports the choice.
    bool popupFrom(CFrame* frame, const CRect& anchor);
};
