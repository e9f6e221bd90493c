#pragma once
// The category a legacy preset's name suggests ("warm pad" -> "Pad"), from a fixed keyword table.
#include <map>
#include <string>

// [any thread] Position of the first whole-word occurrence of keyword in name (both lower case), looking
// only at first occurrences; -1 when there is none.
int keywordPosition(const std::string& name, const std::string& keyword);

class CategoryKeywords {
public:
    CategoryKeywords();
    // [any thread] The category of the earliest keyword in the name, ASCII case ignored; empty for none.
    std::string categoryForName(const std::string& name) const;

private:
    std::map<std::string, std::string> keywordToCategory_;  // ordered by keyword, byte order
};
