#pragma once
// The names in a workspace's load history, newest first: what the history view would list.
// Header only, for the test programs that link the storage library.
#include <string>
#include <vector>

#include "storage/HistoryItem.h"
#include "storage/MetadataStorage.h"

namespace zelvo::test {

inline std::vector<std::string> loadHistoryNames(MetadataStorage& storage) {
    std::vector<HistoryItem> items;
    storage.getHistory(items);
    std::vector<std::string> names;
    for (const HistoryItem& item : items) names.push_back(item.name);
    return names;
}

}  // namespace zelvo::test
