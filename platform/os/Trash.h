#pragma once
// Deleting user files to the desktop's trash (the freedesktop.org trash layout in the user's data
// folder, or at the top of another disk), so that a deletion can be undone from the file manager.
// Nothing here removes data.
#include <memory>
#include <string>
#include <string_view>

namespace os {

// [any thread] The home trash folder: $XDG_DATA_HOME/Trash when that is absolute, else
// ~/.local/share/Trash (no trailing '/').
std::string trashFolder();

// [any thread] Moves the file, folder or link at path (UTF-8) into the home trash and writes its
// info/<name>.trashinfo record (original path, deletion date) first, under a name no other trashed
// item holds ("name", "name.2", ...). An item on another file system than the home trash goes to the
// trash at the top of its own ($topdir/.Trash/$uid where an administrator made one, else
// $topdir/.Trash-$uid; its record names the path from $topdir). False, with the item left where it
// was and no record left behind, when it does not exist, no trash can take it (no permission, a file
// system that keeps no trash) or the record cannot be written; errorText (when given) says why. One item
// is one action (TrashAction).
bool moveToTrash(const std::string& path, std::string* errorText = nullptr);

// [one thread at a time] The moves of one action (a DELETE of many presets): each trash is looked at and
// made once for all the action's items, and a folder from which no rename reaches the home trash (a bind
// mount) is found so once, not again for every item in it. Each item goes where moveToTrash alone would
// take it, or is refused with the same cause. The trash folders it made (or those GIO made in a move it
// gave up, in the home trash or at the top of another disk) that were not there before and hold nothing
// go again with it.
class TrashAction {
public:
    TrashAction();
    ~TrashAction();
    TrashAction(const TrashAction&) = delete;
    TrashAction& operator=(const TrashAction&) = delete;
    // As moveToTrash.
    bool move(const std::string& path, std::string* errorText = nullptr);

private:
    struct Looked;
    std::unique_ptr<Looked> looked_;
};

// [any thread] Whether name (one part of a path) is that of a trash at the top of a disk: ".Trash" (an
// administrator's, one folder per user inside) or ".Trash-" and a user id.
bool isTopTrashName(std::string_view name);

// [any thread] Whether the entry at path is the trash of a disk: a top trash name (isTopTrashName) in a
// folder that is the top of its file system (on another device than the folder above it, as a disk or
// share mounted there is). A folder that is itself the top of a disk holds that disk's trash beside its own
// content; what lies there is the desktop's, not the folder's. Anywhere else a folder of such a name is
// the user's own. A link on the way is followed, as the path leads.
bool isDiskTrash(const std::string& path);

}  // namespace os
