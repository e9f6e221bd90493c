#pragma once
// Option menus described by one text. Full form: a blank ends an entry (so every entry, the last
// one too, is followed by a blank), '_' shows as a space, tabs are skipped, "label:N" gives the
// entry the stored value N, "-" is a separator, '#' or '@' at the start of a top-level entry opens
// a one-level submenu titled by the text up to the next blank ('#' adds style bit 2048) that the
// next '@' closes. Entries are numbered from 0 through the whole menu: at the top level every '-'
// lowers the count by one (a separator takes no number) and a submenu title takes none; inside a
// submenu every entry takes one. The simple form knows no values and no numbering.
#include <cstdint>
#include <map>

class COptionMenu;

class MenuText {
public:
    static constexpr int32_t kTopStyle = 4096;
    static constexpr int32_t kCheckMarkStyle = 1024;
    static constexpr int32_t kHashSubmenuStyle = 2048;
    // Longest entry, title or submenu entry of each form, tabs not counted; longer text is cut.
    static constexpr int kFullEntryChars = 31;
    static constexpr int kSimpleEntryChars = 127;

    // [GUI thread] Adds the entries of spec to menu; submenus get topStyle (+ 2048 for '#').
    // With valueMap, every entry with a value N inserts N -> its position (the first one wins).
    // A submenu that is never closed is dropped.
    static void parse(COptionMenu* menu, const char* spec, int32_t topStyle, std::map<int, int>* valueMap);
    // [GUI thread] The simple form; submenus get style 4096 or 6144.
    static void parseSimple(COptionMenu* menu, const char* spec);

    // "label:N" -> label and N (text after the first ':' read as a decimal integer, empty = 0).
    // False when the entry has no ':'.
    static bool splitValue(const char* entry, char* label, int& value);
};
