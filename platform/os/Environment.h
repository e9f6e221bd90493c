#pragma once
// Where the operating system keeps per-user data, and who and where we run. Each call reads the
// environment or the system afresh; no state is kept.
#include <optional>
#include <string>

namespace os {

// [any thread] Root of the per-user data (no trailing '/'): APPDATA when set to an absolute path
// (that is how tests point the program at a scratch folder), else $XDG_DATA_HOME when absolute,
// else the home folder's ".local/share". Never the file-system root.
std::string userDataRoot();

// [any thread] Root of the per-user caches (no trailing '/'): LOCALAPPDATA when set, else APPDATA
// when set, else $XDG_CACHE_HOME when absolute, else the home folder's ".cache".
std::string userCacheRoot();

// [any thread] The home folder: $HOME when absolute, else the password database's entry, else the
// system's temporary folder (so a missing home never resolves to '/').
std::string homeFolder();

// [any thread] The trimmed text of /etc/machine-id (or /var/lib/dbus/machine-id); nothing when
// neither can be read or it is empty.
std::optional<std::string> machineId();

// [any thread] The login name of the effective user from the password database; empty when unknown.
std::string userName();

// [any thread] The path of the loaded file (library or program) that contains the given address;
// empty when it cannot be told.
std::string modulePathOf(const void* address);

}  // namespace os
