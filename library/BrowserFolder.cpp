/*
 * Turns a storage row into the folder state the browser draws, and derives its buttons and paths.
 * fromFolderItem fills counts, name, label and base actions; setInProgress later rebuilds the
 * label from the kept name and counts. actionMask works from the stored bits without changing
 * them. Paths come from relativePath on demand, and those that need the configuration load it
 * first.
 */
#include "library/BrowserFolder.h"

#include "core/Config.h"
#include "storage/Bank.h"
#include "storage/FolderItem.h"
#include "storage/MetadataItem.h"
#include "storage/StorageText.h"

BrowserFolder BrowserFolder::fromFolderItem(const FolderItem& row, bool favoritesOnly) {
    BrowserFolder folder;
    folder.presetCount = row.presetCount;
    folder.favoriteCount = row.favoritePresetCount;
    // Reads the two counts set just above, so they must be filled first; otherwise the label would
    // show " (0)".
    const std::string suffix = folder.countSuffix(favoritesOnly);
    folder.id = row.id;
    folder.isFactory = row.isFactory;
    folder.depth = row.level;
    folder.relativePath = row.path;
    folder.isExpandable = row.isExpandable;
    folder.isBank = row.type == 1;
    folder.name = row.name;
    // Only the exact lower-case extension is the bank's; "Pads.ZVK" keeps its whole name.
    if (endsWith(folder.name, ".zvk")) folder.name.resize(folder.name.size() - 4);
    folder.label = folder.name + suffix;
    // The factory test comes first, so a bank among the factory folders gets the factory bits.
    if (folder.isFactory)
        folder.actions = kFactoryActions;
    else if (folder.isBank)
        folder.actions = kBankActions;
    else
        folder.actions = folder.depth != 0 ? kSubFolderActions : kRootFolderActions;
    return folder;
}

std::string BrowserFolder::countSuffix(bool favoritesOnly) {
    isFavoritesOnly = favoritesOnly;
    const int32_t count = favoritesOnly ? favoriteCount : presetCount;
    std::string number = count < 0 ? "0" : count > 9998 ? "9999+" : std::to_string(count);
    return " (" + number + ")";
}

void BrowserFolder::setInProgress(bool inProgress) {
    if (inProgress == isInProgress) return;
    isInProgress = inProgress;
    label = inProgress ? name + " (in progress)" : name + countSuffix(isFavoritesOnly);
}

uint32_t BrowserFolder::actionMask(const BrowserFolder& copied) const {
    if (isInProgress) return 0;
    // With a folder copied, a bank's 54 becomes 62, while a factory folder keeps 36.
    if (copied.id == -1 || isFactory) return actions;
    return actions | kPasteAction;
}

WorkspacePath BrowserFolder::toWorkspacePath() const { return WorkspacePath(relativePath, isFactory); }

std::string BrowserFolder::absolutePath(Config& config) const {
    config.load(false);
    return toWorkspacePath().getAbsolutePath(config);
}

std::string BrowserFolder::filesFolderInWorkspace() const {
    if (isFactory) return std::string();
    if (!isBank) return relativePath;
    // "Old/Pads.zvk" gives "Old"; "Pads.zvk" has no slash and gives the empty string.
    const std::size_t slash = relativePath.find_last_of('/');
    return slash == std::string::npos ? std::string() : relativePath.substr(0, slash);
}

std::string BrowserFolder::folderPathInWorkspace(Config& config) const {
    config.load(false);
    return normalizeSlashes(isFactory ? config.workspaceDir : config.workspaceDir + "/" + filesFolderInWorkspace());
}
