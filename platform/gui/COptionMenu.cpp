/*
 * Keeps a list of reference-counted entries, shows them as a pop-up and passes the user's choice
 * on. Both popup overloads lead to popupFrom, which prepares the entries, lets the platform frame
 * or the installed handler run the menu, then updates the menu that was chosen from and notifies
 * this menu's listener. The current index, the value and the displayed text are set together by
 * setValue, while setCurrent changes the value only in check style. Adding and removing entries
 * moves vmax along with the last index.
 */
#include "platform/gui/COptionMenu.h"

#include <algorithm>
#include <cstring>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/IPlatformFrame.h"
#include "platform/os/Mutex.h"
#include "platform/os/MutexGuard.h"

namespace {
// One handler serves all menus; as a local static it is built on first use, whatever the start-up
// order.
COptionMenu::PopupHandler& popupHandler() { static COptionMenu::PopupHandler h; return h; }

// Walks entries depth-first with each submenu's entries in place of its opener. Every
// separator passed raises target by one; returns the index-th entry found, or null.
CMenuItem* walk(const COptionMenu* menu, int32_t index, int32_t& target, int32_t& found, bool& walkedSub) {
    for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
        CMenuItem* it = menu->getEntry(i);
        // For A, separator, B and index 1, the separator lifts target from 1 to 2, which is B's
        // position in the list.
        if (it->isSeparator()) { ++target; continue; }
        if (COptionMenu* sub = it->getSubmenu()) {
            walkedSub = true;
            if (CMenuItem* r = walk(sub, index, target, found, walkedSub)) return r;
            continue;
        }
        // Only entries that can be chosen are counted; found is shared with the recursive calls,
        // so counting carries on across submenus.
        if (found++ == index) return it;
    }
    return nullptr;
}
}

// Takes over the caller's reference to the submenu: it is not remembered here, yet the destructor
// forgets it.
CMenuItem::CMenuItem(const std::string& t, int32_t f, COptionMenu* sub) : title(t), flags(f), submenu(sub) {
    if (submenu) flags |= kSubmenu;
}

CMenuItem::~CMenuItem() {
    if (submenu) submenu->forget();
}

COptionMenu::COptionMenu(const CRect& s, IControlListener* l, int32_t t, CBitmap* bg, CBitmap* bg2, int32_t st)
    : CTextLabel(s, "", bg, kNoFrame), menuStyle(st), bgWhenClicked(bg2) {
    // The label's constructor is given neither listener nor tag, so both are set here.
    listener = l;
    tag = t;
    setWantsFocus(true);
    if (bgWhenClicked) bgWhenClicked->remember();
    vmin = 0;
    vmax = 0;
}

COptionMenu::~COptionMenu() {
    removeAllEntry();
    if (bgWhenClicked) bgWhenClicked->forget();
}

// The menu takes over the caller's reference to the item and gives it up on removal. An index
// outside the list, such as the default -1, appends.
CMenuItem* COptionMenu::addEntry(CMenuItem* item, int32_t index) {
    if (!item) return nullptr;
    if (index < 0 || index >= int32_t(items.size())) items.push_back(item);
    else items.insert(items.begin() + index, item);
    vmax = float(std::max<int32_t>(0, getNbEntries() - 1));
    return item;
}

CMenuItem* COptionMenu::addEntry(const std::string& title, int32_t index, int32_t flags) {
    // The title "-" stands for a separator; flags are ignored then.
    if (title == "-") return addSeparator(index);
    return addEntry(new CMenuItem(title, flags), index);
}

CMenuItem* COptionMenu::addEntry(COptionMenu* submenu, const std::string& title) {
    return addEntry(new CMenuItem(title, CMenuItem::kSubmenu, submenu));
}

CMenuItem* COptionMenu::addSeparator(int32_t index) { return addEntry(new CMenuItem("", CMenuItem::kSeparator), index); }

bool COptionMenu::removeEntry(int32_t index) {
    if (index < 0 || index >= getNbEntries()) return false;
    items[size_t(index)]->forget();
    items.erase(items.begin() + index);
    vmax = float(std::max<int32_t>(0, getNbEntries() - 1));
    // Removing the last entry while it is current moves the index to the new last one, or to -1
    // once the menu is empty.
    if (currentIndex >= getNbEntries()) currentIndex = getNbEntries() - 1;
    return true;
}

bool COptionMenu::removeAllEntry() {
    for (CMenuItem* it : items) it->forget();
    items.clear();
    currentIndex = -1;
    vmax = 0;
    return true;
}

CMenuItem* COptionMenu::getEntry(int32_t index) const {
    return index >= 0 && index < int32_t(items.size()) ? items[size_t(index)] : nullptr;
}

int32_t COptionMenu::getCurrentIndex(bool countSeparator) const {
    // -1 means no current entry and is passed through uncounted.
    if (countSeparator || currentIndex < 0) return currentIndex;
    int32_t n = 0;
    for (int32_t i = 0; i < currentIndex && i < getNbEntries(); ++i)
        if (!items[size_t(i)]->isSeparator()) ++n;
    return n;
}

bool COptionMenu::setCurrent(int32_t index, bool countSeparator, char* titleBuffer) {
    if (items.empty()) return false;
    CMenuItem* chosen = nullptr;
    if (countSeparator) {
        CMenuItem* it = getEntry(index);
        // Refused before anything is changed, so the previous selection stays.
        if (!it || it->isSeparator()) return false;
        chosen = it;
        currentIndex = index;
    } else {
        int32_t target = index, found = 0;
        bool walkedSub = false;
        chosen = walk(this, index, target, found, walkedSub);
        // An index past the end picks the last entry, but only in a menu where no submenu was
        // walked.
        if (!chosen && !walkedSub) chosen = items.back();
        currentIndex = target;
    }
    if (menuStyle & kCheckStyle) {
        checkEntryAlone(currentIndex);
        value = float(currentIndex);
    }
    if (titleBuffer && chosen && !chosen->isSeparator()) {
        // Callers pass 32-byte buffers: longer titles are cut, the terminator always fits.
        size_t n = std::min(chosen->getTitle().size(), kTitleBufferSize - 1);
        std::memcpy(titleBuffer, chosen->getTitle().data(), n);
        titleBuffer[n] = 0;
    }
    if (chosen) text = chosen->getTitle();
    setDirty(true);
    return true;
}

// An index outside the list clears every check mark and returns false.
bool COptionMenu::checkEntryAlone(int32_t index) {
    for (int32_t i = 0; i < getNbEntries(); ++i) items[size_t(i)]->setChecked(i == index);
    return index >= 0 && index < getNbEntries();
}

void COptionMenu::setValue(float v) {
    value = v;
    // Rounds to the nearest index: 1.6 becomes 2. Where that is no entry or a separator, the value
    // is still stored but the current index and text stay.
    int32_t idx = int32_t(v + 0.5f);
    if (CMenuItem* it = getEntry(idx); it && !it->isSeparator()) {
        currentIndex = idx;
        text = it->getTitle();
    }
    setDirty(true);
}

void COptionMenu::setPopupHandler(PopupHandler handler) { popupHandler() = std::move(handler); }

bool COptionMenu::popup() { return popupFrom(getFrame(), getFrameRect()); }

// An empty rectangle makes the menu hang from the point itself.
bool COptionMenu::popup(CFrame* frame, const CPoint& where) { return popupFrom(frame, CRect(where.x, where.y, where.x, where.y)); }

bool COptionMenu::popupFrom(CFrame* frame, const CRect& anchor) {
    {
        // Held for this block only, so the lock is free while the user is choosing; it is taken
        // again to report the choice.
        MutexGuard g(lock);
        beforePopup();
        poppedUp = true;
    }
    // Paired with the endEdit below even when the menu is dismissed, so edits stay balanced.
    beginEdit();
    COptionMenu* chosenMenu = nullptr;
    int32_t chosenIndex = -1;
    bool chose = false;
    // The platform's own menu comes first; with neither it nor a handler, the result is false.
    if (frame && frame->getPlatformFrame()) {
        chose = frame->getPlatformFrame()->popupMenu(this, anchor, chosenMenu, chosenIndex);
    } else if (popupHandler()) {
        chose = popupHandler()(this, chosenMenu, chosenIndex);
    }
    if (chose && chosenMenu) {
        lastMenu = chosenMenu;
        lastResult = chosenIndex;
        // The choice may lie in a submenu, whose value changes instead of this menu's;
        // getLastItemMenu tells the listener where it was.
        chosenMenu->setValue(float(chosenIndex));
        if (chosenMenu != this) {
            // The current index of the root follows the chosen leaf when it is a direct entry.
            setDirty(true);
        }
        MutexGuard g(lock);
        valueChanged();
        invalid();
        // Looked up only after valueChanged, because the listener may have altered the entries.
        // The callback runs with the lock held.
        if (CMenuItem* it = chosenMenu->getEntry(chosenIndex); it && it->onSelected) it->onSelected(it);
    }
    endEdit();
    poppedUp = false;
    return chose;
}

void COptionMenu::draw(CDrawContext* ctx) {
    CBitmap* bg = (poppedUp && bgWhenClicked) ? bgWhenClicked : getDrawBackground();
    if (bg) ctx->drawBitmap(bg, size);
    else if (!transparent && backColor.alpha) {
        ctx->setFillColor(backColor);
        ctx->drawRect(size, kDrawFilled);
    }
    if (textVisible && !(style & kNoTextStyle)) drawText(ctx, text);
    setDirty(false);
}

CMouseEventResult COptionMenu::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!(buttons.isLeftButton() || buttons.isRightButton())) return kMouseEventNotHandled;
    // Returns once the menu is closed, so no move or release is needed afterwards.
    popup();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
