#pragma once
// Asking the user for the names of files to open or to save under: what imports, exports and "save as"
// need of the UI. The browser panel asks with the toolkit's file selector (FileSelectorAsker); a test
// can answer directly.
//
// Threads: the GUI thread.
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

// The toolkit's file selector on a frame (which may be null).
class FileSelectorAsker : public FileNameAsker {
public:
    explicit FileSelectorAsker(CFrame* frame) : frame_(frame) {}
    std::vector<std::string> askFileNames(const FileNameQuestion& question) override;

private:
    CFrame* frame_;
};
