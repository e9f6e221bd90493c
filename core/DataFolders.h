#pragma once
// Where the program keeps per-user files, and two machine-bound identities. No state: every call
// reads the environment or the system afresh. Folders are UTF-8 paths ending in '/'.
#include <string>

// [any thread] The user data folder: the per-user data root (APPDATA when set) + "/TovlinDarir/". Holds the
// configuration file, the legacy settings files, the MIDI-learn table and the default workspace.
std::string getAppDataFolder();

// [any thread] The default workspace folder: the user data folder + "Banks/".
std::string getDefaultWorkspaceFolder();

// [any thread] The cache folder: the per-user cache root (LOCALAPPDATA, else APPDATA, when set) +
// "/Caches/TovlinDarir/Zelvo/".
std::string getCacheFolder();

// [any thread] 64 upper-case hexadecimal digits: the SHA-256 of the machine id followed by a fixed salt,
// or of a fixed fallback text alone on a machine without an id. Stable across calls and runs.
std::string getMachineKey();

// [any thread] The current user's login name (UTF-8), or the empty text.
std::string getUserName();
