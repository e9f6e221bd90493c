#pragma once
// The mount points of this process's mount namespace, as the kernel lists them.
#include <string>

namespace os {

// [any thread] The first mount point at folder or below it (an absolute path; a link on its way is
// followed, as the path leads), as an absolute path; empty when there is none. A bind mount of the same
// disk counts as much as another disk: what it shows would go with the folder. False, with why, when the
// mount table cannot be read or the folder cannot be resolved.
bool mountPointAtOrBelow(const std::string& folder, std::string& mountPoint, std::string& why);

}  // namespace os
