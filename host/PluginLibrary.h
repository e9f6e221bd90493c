#pragma once
// A plug-in library loaded with dlopen and reached only through its seven exports.
#include <string>

#include "platform/aax/AaxExports.h"
#include "platform/aax/AAX_ICollection.h"

class PluginLibrary {
public:
    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Loads the library, checks its exports, starts it and asks for its description. The path is the
    // library itself or its bundle folder (NAME.bundle/Contents/x86_64-linux/NAME.so inside).
    bool open(const std::string& path, std::string* error);
    // Shuts the library down and unloads it (nothing when not loaded). Instances must be gone.
    void close();

    const AAX_ICollection* collection() const { return collection_; }
    const std::string& path() const { return path_; }
    uint64_t sdkVersion() const { return sdkVersion_; }
    AaxResult classFactoryAnswer() const;
    AaxResult canUnloadNow() const { return canUnload_ ? canUnload_() : kAaxOk; }
    int componentCount() const;

    // The bundle of the host's own build: <build>/Zelvo-1.5.bundle/... beside <build>/host/.
    static std::string defaultPluginPath();
    // The library a --plugin path names: a bundle folder's library, or the path itself; a bare file
    // name is taken from the current folder, not searched for as dlopen would.
    static std::string libraryPath(const std::string& path);

private:
    void* handle_ = nullptr;
    std::string path_;
    const AAX_ICollection* collection_ = nullptr;
    uint64_t sdkVersion_ = 0;
    ZAAX_RegisterPluginFn register_ = nullptr;
    ZAAX_RegisterComponentFn registerComponent_ = nullptr;
    ZAAX_GetClassFactoryFn classFactory_ = nullptr;
    ZAAX_CanUnloadNowFn canUnload_ = nullptr;
    ZAAX_StartupFn startup_ = nullptr;
    ZAAX_ShutdownFn shutdown_ = nullptr;
    ZAAX_GetSDKVersionFn version_ = nullptr;
};
