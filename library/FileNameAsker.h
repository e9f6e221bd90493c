#pragma once
// Asking the user for the names of files to open or to save under: what imports, exports and "save as"
// need of the UI. The browser panel asks with the toolkit's file selector (FileSelectorAsker); a test
// can answer directly.
//
// Threads: the GUI thread.
#include <functional>
#include <string>
#include <vector>

class CFrame;

struct FileNameQuestion {
    bool save = false;            // false: files to open
    bool multiple = false;        // several files may be chosen (open only)
    std::string title;
    std::string defaultName;      // the name offered (save only)
    std::string initialFolder;    // empty: the selector's own choice
    struct Type {
        std::string description;  // "Zelvo Preset (*.zvp2)"
        std::string extension;    // "zvp2"
    };
    std::vector<Type> types;
};

class FileNameAsker {
public:
    virtual ~FileNameAsker() = default;
    // [GUI thread] Shows the question and waits; the chosen paths, empty when cancelled or when no
    // selector could be shown.
    virtual std::vector<std::string> askFileNames(const FileNameQuestion& question) = 0;
};

// Shows a text in the editor's own message box; false when there is none to show it in.
using MessageTeller = std::function<bool(const std::string& text)>;

// What the user is told when file choosers and question boxes cannot be shown.
extern const char* const kNoDesktopDialogsText;

// [GUI thread] True when file choosers and question boxes can be shown (zenity is installed, or a
// test answers them). Otherwise the user learns what is missing from tell, or on stderr when tell is
// empty or has no box to show it in. Every path that needs a chooser asks this first.
bool desktopDialogsAvailable(const MessageTeller& tell);

// The toolkit's file selector on a frame (which may be null). Without a selector program, or when it
// cannot be started, nothing is asked and tell says why.
class FileSelectorAsker : public FileNameAsker {
public:
    explicit FileSelectorAsker(CFrame* frame, MessageTeller tell = {}) : frame_(frame), tell_(std::move(tell)) {}
    std::vector<std::string> askFileNames(const FileNameQuestion& question) override;

private:
    CFrame* frame_;
    MessageTeller tell_;
};
