#pragma once
// The file dialogs and file actions of editor panels for one kind of file described by a
// DataHolder: open and load, save, import by copying into the kind's folder, delete (to the
// trash) after a question, and menus of the files of two folders. A caller makes one on the stack
// for one call. The file work itself is storage's (storage/FileOperations.h); this adds the
// toolkit's file selectors, the option menus and the message boxes.
#include <functional>
#include <map>
#include <string>

class CFrame;
class CNewFileSelector;
class COptionMenu;
class DataHolder;
class Mutex;

class FileOps {
public:
    virtual ~FileOps();

    // [GUI thread] 3 without the open capability, 2 without a selector, 1 when cancelled; else
    // loads every chosen file in order and answers 0 when the last load succeeded, 2 when it failed.
    virtual int openAndLoad(DataHolder* holder, CFrame* frame);
    // [GUI thread] False without the save capability or a selector; true when cancelled (nothing
    // written). Otherwise writes the holder's bytes to the chosen path (its save extension added
    // when missing; temporary + rename) and answers whether that worked.
    virtual bool saveWithDialog(DataHolder* holder, CFrame* frame);
    // [GUI thread] False when the key is not in the map; else deleteFileConfirmed of its path.
    virtual bool deleteMenuFile(const std::map<int, std::string>& files, int key, CFrame* frame);
    // [GUI thread] Asks "Do you really want to delete bank: <name> ?" (default No); on Yes moves
    // the file to the trash and answers true, or warns "Failed to delete bank. Please remove it
    // manually" and answers false.
    virtual bool deleteFileConfirmed(const std::string& path, CFrame* frame);
    // [GUI thread] 0 without the import capability or a selector or when cancelled; else copies
    // the chosen files into the holder's folder in order, stopping at the first that fails
    // (existing name or failed copy, each with its warning), and answers how many were copied.
    virtual int importFiles(DataHolder* holder, CFrame* frame);
    // [GUI thread] Rebuilds both menus (the second may be null) and both maps from the files
    // (suffix) of the two folders, holding lock (may be null) throughout.
    virtual void fillFileMenus(std::map<int, std::string>& firstMap, std::map<int, std::string>& secondMap,
                               const std::string& selectedPath, const std::string& firstFolder,
                               const std::string& secondFolder, const std::string& emptyText, COptionMenu* firstMenu,
                               COptionMenu* secondMenu, Mutex* lock, const std::string& suffix,
                               const std::string& defaultName);

    // Modal message boxes. The runner answers true for Yes (questions default to No); where no
    // desktop dialog can be shown a question answers No, so nothing is deleted unasked.
    enum class MessageKind { Warning, YesNoQuestion };
    using MessageBoxRunner = std::function<bool(MessageKind kind, const std::string& title, const std::string& text)>;
    // [GUI thread] Replaces how message boxes run (tests); an empty runner restores the default.
    static void setMessageBoxRunner(MessageBoxRunner runner);
    // [GUI thread] Shows a message box through the current runner. Without a desktop dialog
    // program, or when it cannot be started, the text goes to the editor's own message box on frame;
    // a question answers No there, and says why it could not be asked.
    static bool showMessageBox(MessageKind kind, const std::string& title, const std::string& text, CFrame* frame = nullptr);
    // [GUI thread] True when file choosers and question boxes can be shown; otherwise the editor's
    // own message box on frame tells the user what is missing.
    static bool desktopDialogsAvailable(CFrame* frame);
    // [GUI thread] Shows text in the message box of the editor on frame (an Ok box); false when
    // the frame holds none.
    static bool showInEditor(CFrame* frame, const std::string& text);
    // [GUI thread] selector->runModal(); a chooser that could not be shown at all is said in the
    // editor's message box on frame (on stderr when it holds none).
    static bool runSelector(CNewFileSelector* selector, CFrame* frame);
};

// [GUI thread] Selectors for the holder, already run modally; the caller forget()s them. Null when
// the toolkit cannot create one.
CNewFileSelector* makeOpenSelector(DataHolder* holder, CFrame* frame);
CNewFileSelector* makeImportSelector(DataHolder* holder, CFrame* frame);
CNewFileSelector* makeSaveSelector(DataHolder* holder, CFrame* frame);

// [GUI thread] Copies source to destinationPath inside destinationFolder (created when missing).
// With refuseExisting an existing destination is kept and "File with selected name is already
// imported. Please rename it and try again" is shown; with reportFailure a failed copy shows
// "Failed to copy file.". Answers whether the file was copied.
bool copyFileChecked(CFrame* frame, const std::string& source, const std::string& destinationFolder,
                     const std::string& destinationPath, bool refuseExisting, bool reportFailure);
