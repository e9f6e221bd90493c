#pragma once
// Small text helpers shared by the workspace database, its indexer and the browser.
#include <string>
#include <string_view>

// [any thread] True when candidate is a newer dotted version than current: components are read as
// decimal integers (0 when empty or not a number) and compared over the positions both texts have.
bool isVersionNewer(std::string_view current, std::string_view candidate);

// [any thread] A copy without leading and trailing blanks, tabs, line feeds, vertical tabs, form feeds
// and carriage returns.
std::string trimText(std::string_view text);
// [any thread] The indexer's name for trimText.
std::string trimSpaces(std::string_view text);

// [any thread] True when text ends with suffix, byte for byte.
bool endsWith(std::string_view text, std::string_view suffix);

// [any thread] Every '\' becomes '/', then "//" collapses to "/" until none is left.
std::string normalizeSlashes(std::string_view path);

// [any thread] The LIKE pattern for a name search: the text between two '%', with '\', '%' and '_'
// escaped by '\' so that every character of the text matches only itself. Use with ESCAPE '\'.
std::string likePattern(std::string_view text);
