#pragma once
// What the browser panel's buttons and menus do with folders and presets: the dialogs that lead to the
// actions (create, rename, delete, clear history), copy and paste of folders and presets, save, the
// favourite mark, the workspace rescan, import and export. It owns the actions, the name validators, the
// rescan and both clipboards, and lives as long as the panel. Everything runs on the GUI thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/PresetListItem.h"
#include "library/BrowserActions.h"
#include "library/BrowserFolder.h"
#include "library/RescanWorkspaceThread.h"

class BrowserPanel;
class NewFileIndexer;

class BrowserOperations {
public:
    static constexpr int32_t kPastePresetsButton = 22;
    static constexpr int32_t kSaveQuestionDialog = 5;

    // [GUI thread] Makes the seven actions, four validators and the rescan on the panel's bus.
    explicit BrowserOperations(BrowserPanel* panel);
    // [GUI thread] Ends a running rescan first.
    ~BrowserOperations();
    BrowserOperations(const BrowserOperations&) = delete;
    BrowserOperations& operator=(const BrowserOperations&) = delete;

    // ---- folders --------------------------------------------------------------------------------------
    void createFolder();
    void renameFolder();
    void deleteFolder();
    void copySelectedFolder();
    void pasteFolder();
    void rescanWorkspace();
    // [GUI thread, as the panel starts] Lists, off the GUI thread as a rescan does, what imports that were
    // cut short after their files were in place had noted (ImportNote), when the workspace holds such notes;
    // told (what an earlier editor could not show) then comes with its outcome. False when there was nothing
    // to finish: told is the caller's to show.
    bool finishNotedImports(const std::string& told, bool storageError);

    // ---- presets --------------------------------------------------------------------------------------
    void createPreset();
    void renamePreset();
    void deleteSelectedPresets();
    void clearHistory();
    void copySelectedPresets();
    void pasteSelectedPresets();
    void saveCurrentPreset(bool fromSaveButton);
    void markSelectedAsFavorite();

    // ---- files ----------------------------------------------------------------------------------------
    // Picks files with the toolkit's selector and brings them into the selected folder.
    void importFiles();
    // Picks the output file and writes the selected folder in one of four formats (0 to 3).
    void exportSelection(int32_t format);

    BrowserFolder folderClipboard;
    std::vector<PresetListItem> presetClipboard;
    RescanWorkspaceThread& rescan() { return *rescan_; }

private:
    // What an import passed over, told to the user once: the failure that stopped it (if one did), the
    // files it left out (one line each) and the items it wrote but could not add to the index, with the
    // index's failure.
    struct ImportReport {
        std::string stopped;
        std::vector<std::string> leftOut;
        std::vector<std::string> unindexed;
        int indexFailure = 0;
    };
    // Import of one picked file; false stops the import, its message kept in the report as the stop.
    bool importOne(const std::string& path, NewFileIndexer* indexer, bool& rescanNeeded, ImportReport& report);
    // What stopped the import (first and whole), what it left out and what it could not index, as one
    // text; true when it is a storage error.
    // roomForLines: the lines of the box the text may take (a rescan's failure takes three of its eight).
    static bool composeImportReport(const ImportReport& report, std::string& text, std::size_t roomForLines = 8);
    // Shows the text at once: a storage error titled as such, else a plain box.
    void showImportReport(const std::string& text, bool storageError);
    // The copied presets a paste passed over, named in its box.
    struct PasteLeftOut {
        std::vector<std::string> deleted;     // no longer in the library
        std::vector<std::string> unreadable;  // listed, their files removed or damaged
        // One "\nNot pasted: ..." line for each kind; empty when none was passed over.
        std::string lines() const;
    };
    // Paste of one clipboard entry into targetFolder; false (message shown, naming those left out before
    // it) stops the paste. An entry deleted since the copy, or whose file cannot be read (removed, damaged),
    // is passed over and its name added to leftOut; one pasted counts in pasted.
    bool pasteOne(const PresetListItem& entry, const std::string& targetFolder, NewFileIndexer* indexer,
                  PasteLeftOut& leftOut, std::size_t& pasted);
    // Asks the index whether it takes writes before files change; when it does not, tells so with the
    // line on the files and answers true.
    bool refusedByIndex(const std::string& files);
    // After a copy that the index did not take: the copy goes again (an empty folder only), and once
    // the list is refreshed a box tells the index's failure and what became of the copy, and then more.
    // Always false.
    bool copyNotIndexed(NewFileIndexer& indexer, const std::string& copy, bool isFolder, const std::string& more = "");
    // The folder's root on disk: the factory library or the workspace.
    std::string rootOf(const BrowserFolder& folder);
    NewFileIndexer* openIndexer();
    std::string relativeForNew(const std::string& name);

    BrowserPanel* panel_;
    std::unique_ptr<CreateFolderAction> createFolderAction_;
    std::unique_ptr<RenameFolderAction> renameFolderAction_;
    std::unique_ptr<DeleteFolderAction> deleteFolderAction_;
    std::unique_ptr<PresetCreateAction> presetCreateAction_;
    std::unique_ptr<DeletePresetsAction> deletePresetsAction_;
    std::unique_ptr<RenamePresetAction> renamePresetAction_;
    std::unique_ptr<ClearHistoryAction> clearHistoryAction_;
    CreateFolderValidator createFolderValidator_;
    RenameFolderValidator renameFolderValidator_;
    CreatePresetValidator createPresetValidator_;
    RenamePresetValidator renamePresetValidator_;
    std::unique_ptr<RescanWorkspaceThread> rescan_;
};
