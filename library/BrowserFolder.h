#pragma once
// A folder as the browser shows and remembers it: a row of the folder tree, the model's selected folder,
// the panel's copied folder.
#include <cstdint>
#include <string>

#include "core/WorkspacePath.h"

class Config;
struct FolderItem;

struct BrowserFolder {
    // Bits of `actions`: bit k enables the panel's folder button with control tag k + 2. Bit 3 is paste,
    // which depends on a copied folder and so is never stored.
    static constexpr uint32_t kPasteAction = 8;
    static constexpr uint32_t kFactoryActions = 36;
    static constexpr uint32_t kBankActions = 54;
    static constexpr uint32_t kSubFolderActions = 119;
    static constexpr uint32_t kRootFolderActions = 101;

    bool isInProgress = false;     // an AI generation into this folder is pending
    bool isFavoritesOnly = false;  // the label counts favourites
    int32_t id = -1;
    bool isExpanded = false;
    bool isExpandable = false;
    bool isBank = false;           // a legacy bank file shown as a folder
    bool isFactory = false;
    std::string name;              // a bank's name without ".zvk"
    std::string label;             // name + count suffix, or name + " (in progress)"
    std::string relativePath;
    int32_t depth = -1;            // -1 when no folder is held
    uint32_t actions = 0;
    int32_t presetCount = 0;
    int32_t favoriteCount = 0;

    // [GUI thread]
    static BrowserFolder fromFolderItem(const FolderItem& row, bool favoritesOnly);
    // [GUI thread] " (n)" of the favourite or preset count ("0" below zero, "9999+" above 9998); records
    // the choice for setInProgress.
    std::string countSuffix(bool favoritesOnly);
    // [GUI thread] Relabels only when the flag changes.
    void setInProgress(bool inProgress);
    // [GUI thread] The allowed-action bits given the panel's copied folder (id -1: nothing copied).
    uint32_t actionMask(const BrowserFolder& copied) const;

    // [any thread]
    WorkspacePath toWorkspacePath() const;
    // [GUI thread] The library root (factory presets folder or configured workspace), "/" and the
    // relative path; reloads the configuration first when its file changed.
    std::string absolutePath(Config& config) const;
    // [GUI thread] The workspace folder that holds this folder's files: the workspace itself for a
    // factory folder, the bank file's folder for a bank.
    std::string folderPathInWorkspace(Config& config) const;
    // [any thread] The same as a path relative to the workspace ("" for its top).
    std::string filesFolderInWorkspace() const;
};
