#pragma once
// The mount points of this process's mount namespace, as the kernel lists them.
#include <string>

namespace os {

// [any thread] Whether a disk is mounted at folder or below it (an absolute path; a link on its way is
// followed, as the path leads); `below` is then where, relative to the folder ("" for the folder itself).
// A bind mount of the same disk counts as much as another disk: what it shows would go with the folder.
// False, with why, when the mount table cannot be read or the folder cannot be resolved.
bool mountPointAtOrBelow(const std::string& folder, bool& found, std::string& below, std::string& why);

}  // namespace os
