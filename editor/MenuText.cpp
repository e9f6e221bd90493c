/*
 * Turns a compact text into menu entries and submenus, one character at a time. Both public
 * parsers share one state machine and pass it different length limits, and only one of them has a
 * ":number" suffix split off and recorded. A blank ends an entry, an underscore stands for a blank
 * inside one, and tabs are skipped.
 */
#include "editor/MenuText.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gui/COptionMenu.h"

namespace {

// A text collector of a fixed capacity: characters past it are dropped, never written over.
struct EntryBuffer {
    explicit EntryBuffer(int capacity) : capacity(capacity) {}
    char text[MenuText::kSimpleEntryChars + 1] = {};
    int capacity;
    int length = 0;
    void add(char c) {
        if (length < capacity) text[length++] = c;
    }
    bool empty() const { return length == 0; }
    const char* take() {
        // The returned pointer leads into text, so it has to be used before the next add.
        text[length] = 0;
        length = 0;
        return text;
    }
};

// Label of an entry; with values, its value is inserted into the map under its position.
std::string labelOf(const char* entry, bool withValues, int position, std::map<int, int>* valueMap) {
    char label[MenuText::kSimpleEntryChars + 1];
    int value = 0;
    if (!withValues || !MenuText::splitValue(entry, label, value)) return entry;
    // emplace keeps the first position when a value occurs twice.
    if (valueMap) valueMap->emplace(value, position);
    return label;
}

// Both forms: the simple one takes no values and longer entries.
void parseAny(COptionMenu* menu, const char* spec, int32_t topStyle, std::map<int, int>* valueMap, bool withValues, int capacity) {
    // In "sine:4 @More saw:7 @" sine is position 0 and saw position 1, so the map gets 4 to 0 and
    // 7 to 1; the submenu title takes no position of its own.
    if (!menu || !spec) return;
    enum class State { Top, Title, Submenu };
    State state = State::Top;
    EntryBuffer top(capacity);  // top-level entries and submenu titles
    EntryBuffer sub(capacity);  // submenu entries
    COptionMenu* submenu = nullptr;
    std::string title;  // the open submenu's title, ':' and value still on it
    bool hash = false;
    int position = 0;
    for (const char* p = spec; *p; ++p) {
        char c = *p;
        if (c == '\t') continue;
        switch (state) {
        case State::Top:
            if ((c == '#' || c == '@') && top.empty()) {
                hash = c == '#';
                state = State::Title;
            } else if (c == ' ') {
                menu->addEntry(labelOf(top.take(), withValues, position, valueMap));
                ++position;
            } else {
                top.add(c == '_' ? ' ' : c);
                // An entry "-" leaves position as it was: the dash takes one off and the blank
                // that ends the entry adds it back.
                if (c == '-') --position;
            }
            break;
        case State::Title:
            if (c == ' ') {
                title = top.take();
                int32_t style = topStyle + (hash ? MenuText::kHashSubmenuStyle : 0);
                submenu = new COptionMenu(CRect(), nullptr, -1, nullptr, nullptr, style);
                state = State::Submenu;
            } else {
                top.add(c == '_' ? ' ' : c);
            }
            break;
        case State::Submenu:
            if (c == '@') {
                menu->addEntry(submenu, labelOf(title.c_str(), withValues, position, valueMap));
                submenu = nullptr;  // the menu entry holds the reference now
                state = State::Top;
            } else if (c == ' ') {
                submenu->addEntry(labelOf(sub.take(), withValues, position, valueMap));
                ++position;
            } else {
                sub.add(c == '_' ? ' ' : c);
            }
            break;
        }
    }
    // A submenu without its closing @ was not handed to the menu and is released here. Text still
    // in a buffer is dropped, so the last entry needs a blank after it too.
    if (submenu) submenu->forget();
}

}  // namespace

// label needs room for the text before the colon plus the ending zero; "Saw:12" gives "Saw" and
// 12. Without a colon neither output is written.
bool MenuText::splitValue(const char* entry, char* label, int& value) {
    const char* colon = std::strchr(entry, ':');
    if (!colon) return false;
    size_t n = size_t(colon - entry);
    std::memcpy(label, entry, n);
    label[n] = 0;
    value = int(std::strtol(colon + 1, nullptr, 10));
    return true;
}

void MenuText::parse(COptionMenu* menu, const char* spec, int32_t topStyle, std::map<int, int>* valueMap) {
    parseAny(menu, spec, topStyle, valueMap, true, kFullEntryChars);
}

void MenuText::parseSimple(COptionMenu* menu, const char* spec) {
    parseAny(menu, spec, kTopStyle, nullptr, false, kSimpleEntryChars);
}
