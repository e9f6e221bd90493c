#pragma once
// Deleting user files to the desktop's trash (the freedesktop.org trash layout in the user's data
// folder), so that a deletion can be undone from the file manager. Nothing here removes data.
#include <string>

namespace os {

// [any thread] The home trash folder: $XDG_DATA_HOME/Trash when that is absolute, else
// ~/.local/share/Trash (no trailing '/').
std::string trashFolder();

// [any thread] Moves the file, folder or link at path (UTF-8) into the home trash and writes its
// info/<name>.trashinfo record (original path, deletion date) first, under a name no other trashed
// item holds ("name", "name.2", ...). False, with the item left where it was and no record left
// behind, when it does not exist, cannot be moved there (another file system, no permission) or
// the record cannot be written; errorText (when given) says why.
bool moveToTrash(const std::string& path, std::string* errorText = nullptr);

}  // namespace os
