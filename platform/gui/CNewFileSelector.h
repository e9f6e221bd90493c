#pragma once
// Open, save and folder dialogs. By default they run `zenity` (by exec with an argument list,
// no shell) where it is installed; tests replace the runner.
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/CBaseObject.h"

class CFrame;

class CNewFileSelector : public CBaseObject {
public:
    enum Style { kSelectFile = 0, kSelectSaveFile, kSelectDirectory };
    struct FileExtension { std::string description; std::string extension; };

    static CNewFileSelector* create(CFrame* frame, Style style = kSelectFile);
    void setTitle(const std::string& t) { title = t; }
    void setInitialDirectory(const std::string& d) { initialDirectory = d; }
    void setDefaultSaveName(const std::string& n) { defaultSaveName = n; }
    void addFileExtension(const FileExtension& e) { extensions.push_back(e); }
    void setAllowMultiFileSelection(bool on) { multiple = on; }

    // [GUI thread] Shows the dialog and waits; true when the user chose something. Ends as a cancel
    // once os::endUserWaits() is called (platform/os/UserWaits.h).
    bool runModal();
    // [GUI thread] Why the last runModal() gave no answer of the user's (its program could not be
    // started, or failed: "The file chooser cannot be shown: CAUSE", the cause as runDialogProgram
    // says it); empty when the user answered, also when the user cancelled it.
    const std::string& getFailure() const { return failure; }
    size_t getNumSelectedFiles() const { return selected.size(); }
    const char* getSelectedFile(size_t index) const { return index < selected.size() ? selected[index].c_str() : nullptr; }

    Style getStyle() const { return style; }
    const std::string& getTitle() const { return title; }
    const std::string& getInitialDirectory() const { return initialDirectory; }
    const std::string& getDefaultSaveName() const { return defaultSaveName; }
    const std::vector<FileExtension>& getExtensions() const { return extensions; }

    // Replaces how dialogs run: the runner returns the chosen paths (empty when cancelled).
    using Runner = std::function<std::vector<std::string>(const CNewFileSelector&)>;
    static void setRunner(Runner runner);
    // Whether dialogs can be shown at all: a runner is set or zenity is installed.
    static bool isAvailable();

    // The zenity command line for a selector. An open dialog offering several kinds of file
    // shows all of them at first, each kind also on its own; zenity starts on the first filter.
    static std::vector<std::string> zenityArguments(const CNewFileSelector& sel);
    // [GUI thread] Runs a dialog program's command line (zenity's: a chooser, a question box), as every
    // chooser and question is run: 0 for OK or Yes, 1 for Cancel or No, -1 for no answer. failure then
    // says why: "cannot start zenity: CAUSE" (not executable, its interpreter missing, no process to be
    // had), "zenity was ended by signal N (NAME)", "zenity failed with exit status N" (any status but 0
    // and 1); it is empty where the program's stop ended it (os::endUserWaits), which counts as a Cancel.
    static int runDialogProgram(const std::vector<std::string>& args, std::string* output, std::string& failure);
    // The zenity options that make a message box transient for the frame's window, so that a desktop
    // keeps it above the editor and with it; none for a frame without a window. (zenity's file
    // chooser takes the option but does not follow it.)
    static std::vector<std::string> ownerArguments(const CFrame* frame);

private:
    explicit CNewFileSelector(Style s) : style(s) {}
    static std::vector<std::string> runZenity(const CNewFileSelector& sel, std::string& failure);
    Style style;
    bool multiple = false;
    std::string title, initialDirectory, defaultSaveName;
    std::vector<FileExtension> extensions;
    std::vector<std::string> selected;
    std::string failure;
};
