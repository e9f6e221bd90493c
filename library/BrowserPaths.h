#pragma once
// Guards and names for paths the browser builds from user input and stored names.
#include <string>
#include <string_view>

// [GUI thread] A folder of the workspace as every action that writes into it opens it: from the workspace
// root (as the user named it: a root that is a link is the workspace moved to another disk and linked back)
// down, part by part, never through a link. The library follows no link below its root (its walk lists
// nothing through one): what went there would be written outside the workspace, or vanish from the library
// with the next rescan. An action asks before anything is written and, refused, writes nothing and puts
// refusal() under its own "Failed ..." line.
class LibraryFolder {
public:
    // What a missing folder means to the action: one it makes (a new folder, an imported bank's), or one
    // the library listed that it writes into, which was removed since the listing and is not made again
    // behind the user's back.
    enum Missing { kMade, kRefused };
    // relative: the folder's '/'-separated path below the root, "" for the root itself.
    LibraryFolder(const std::string& workspaceRoot, const std::string& relative, Missing missing = kMade);

    // Whether the action may write there: the folder is open, or (kMade) a part of the way is missing (an
    // action that makes its folder makes the missing parts; none of them can be a link).
    bool writable() const { return refusal_.empty(); }
    // Whether the folder itself was opened (not missing).
    bool isOpen() const { return open_; }
    // The cause, one line, when the action is refused: a folder in the factory library, a part that is a
    // link, or a part that cannot be opened (no permission; a missing one under kRefused) with the
    // system's reason.
    const std::string& refusal() const { return refusal_; }

private:
    bool open_ = false;
    std::string refusal_;
};

// [GUI thread] LibraryFolder's refusal of the folder that holds file (an absolute path) when the file lies
// in the workspace (by its path as written); empty when it may be written there, or lies elsewhere.
std::string refusalOfFolderOf(const std::string& workspaceRoot, const std::string& file);

// [any thread] The cause, one line, why a new folder of the name in parent (an absolute path) would vanish
// from the library: the walk passes over a trash name at the top of a disk (os::isDiskTrash), as that
// disk's trash. Empty where the walk lists it.
std::string diskTrashNameRefusal(const std::string& parent, const std::string& name);

// [any thread] "." and "..": names that would address a folder other than the one they name.
bool isDotName(std::string_view name);

// [any thread] The file base name for a preset name that did not come from the user's typing (legacy
// banks, archives): no separators, no wildcard characters, never empty.
std::string presetFileBaseName(std::string_view presetName);
