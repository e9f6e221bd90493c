/*
 * Picks a category for a name by finding which table keyword stands earliest in it as a word. The
 * constructor flattens the rows into a keyword-to-category map; a lookup lower-cases the name,
 * asks keywordPosition about each entry and keeps the smallest position. After construction the
 * map is only read.
 */
#include "storage/CategoryKeywords.h"

namespace {

struct CategoryRow {
    const char* category;
    // Unused slots are null and must be skipped; the Drum row fills all nine, so no null ends it.
    const char* keywords[9];
};

// 12 categories, 53 keywords; the categories are the tag values the index stores.
const CategoryRow kCategories[] = {
    {"Bass",       {"sub", "bass", "bs", "ba"}},
    {"FX",         {"riser", "drone", "sfx", "fx"}},
    {"Keys",       {"lv", "str", "organ", "org", "keys", "key"}},
    {"Lead",       {"lead", "ld"}},
    {"Pad",        {"pa", "pad", "pd"}},
    {"Pluck",      {"pluck", "plk", "pl"}},
    {"Synth",      {"acid", "stab", "psy", "drive", "synth", "sy", "sn"}},
    {"Chord",      {"chord", "chd"}},
    {"Atmosphere", {"tex", "atmos", "atm", "amb"}},
    {"Drum",       {"tom", "cymb", "hat", "snare", "clap", "kick", "perc", "drum", "dr"}},
    {"Arpeggio",   {"arp", "ar"}},
    {"Sequenced",  {"gate", "gt", "acidseq", "basseq", "bsq", "seq", "sq"}},
};

// ASCII classes only: bytes from 0x80 on are none of these.
bool isAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isAsciiAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiPunct(unsigned char c) { return c > 32 && c < 127 && !isAsciiAlnum(c); }

}  // namespace

int keywordPosition(const std::string& name, const std::string& keyword) {
    if (name == keyword) return 0;
    const std::size_t i = name.find(keyword + " ");
    if (i == 0) return 0;
    if (i != std::string::npos) {
        // Position 0 has already returned, so the byte before exists.
        const unsigned char before = static_cast<unsigned char>(name[i - 1]);
        if (isAsciiSpace(before) || isAsciiPunct(before)) return static_cast<int>(i);
    }
    // Only the first occurrence can match at the end: in "bass ba", "ba" is found at 0 and gives
    // -1.
    const std::size_t j = name.find(keyword);
    if (j != std::string::npos && j > 0 && j + keyword.size() == name.size() &&
        !isAsciiAlnum(static_cast<unsigned char>(name[j - 1]))) {
        return static_cast<int>(j);
    }
    return -1;
}

CategoryKeywords::CategoryKeywords() {
    for (const CategoryRow& row : kCategories) {
        for (const char* keyword : row.keywords) {
            // A keyword repeated in a later row would keep its first category.
            if (keyword != nullptr) keywordToCategory_.emplace(keyword, row.category);
        }
    }
}

std::string CategoryKeywords::categoryForName(const std::string& name) const {
    std::string lower = name;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // Past any match, so it stands for none yet.
    std::size_t best = lower.size();
    std::string result;
    for (const auto& [keyword, category] : keywordToCategory_) {
        const int p = keywordPosition(lower, keyword);
        // For "Kick Bass", bass sets best to 5, then kick at 0 replaces it, giving Drum.
        if (p != -1 && static_cast<std::size_t>(p) < best) {
            best = static_cast<std::size_t>(p);
            result = category;
        }
    }
    return result;
}
