/*
 * Loads a plug-in's shared library into the process, resolves its seven entry points and keeps the
 * effect collection it registers. A successful open() goes from the given path to a library file,
 * then to the loaded handle, the entry points and the registration. The handle marks the library
 * as loaded, and close() drops it together with the pointers obtained through it. The queries
 * about the class factory and the components test their entry point first, so they also answer
 * while nothing is loaded.
 */
#include "host/PluginLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "host/InputFile.h"

PluginLibrary::~PluginLibrary() { close(); }

std::string PluginLibrary::libraryPath(const std::string& path) {
    namespace fs = std::filesystem;
    // With the error code, is_directory does not throw: a path that cannot be examined counts as
    // no bundle.
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        const fs::path bundle = fs::path(path).lexically_normal();
        // A trailing slash leaves the normalized path without a filename, so "X.bundle/" takes its
        // name from the parent path, "X.bundle".
        const fs::path name = bundle.has_filename() ? bundle.filename() : bundle.parent_path().filename();
        return (bundle / "Contents" / "x86_64-linux" / name.stem()).string() + ".so";
    }
    // dlopen searches the system's library directories for a name without a slash; "./" ties it to
    // the current directory.
    return path.find('/') == std::string::npos ? "./" + path : path;
}

bool PluginLibrary::open(const std::string& given, std::string* error) {
    // The previous library goes first, so a failed open leaves none loaded.
    close();
    const std::string path = libraryPath(given);
    // The loader would wait on a FIFO for ever; anything but a file is no library.
    if (struct stat info{}; ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        *error = "cannot load plug-in " + given + (path != given ? " (tried " + path + ")" : std::string()) + ": " +
                 whyNotAnInputFile(path);
        return false;
    }
    // RTLD_NODELETE: the plug-in and the system libraries it pulls in (fonts, TLS) keep process-wide
    // caches; unmapping them at unload would leave those dangling for the rest of the process.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle_) {
        const char* why = dlerror();
        *error = "cannot load plug-in " + given + (path != given ? " (tried " + path + ")" : std::string()) + ": " +
                 (why ? why : "unknown error");
        return false;
    }
    path_ = path;
    struct Export {
        const char* name;
        void** slot;
    } exports[] = {
        {"ZAAX_RegisterPlugin", reinterpret_cast<void**>(&register_)},
        {"ZAAX_RegisterComponent", reinterpret_cast<void**>(&registerComponent_)},
        {"ZAAX_GetClassFactory", reinterpret_cast<void**>(&classFactory_)},
        {"ZAAX_CanUnloadNow", reinterpret_cast<void**>(&canUnload_)},
        {"ZAAX_Startup", reinterpret_cast<void**>(&startup_)},
        {"ZAAX_Shutdown", reinterpret_cast<void**>(&shutdown_)},
        {"ZAAX_GetSDKVersion", reinterpret_cast<void**>(&version_)},
    };
    for (const Export& e : exports) {
        *e.slot = dlsym(handle_, e.name);
        if (!*e.slot) {
            *error = std::string("plug-in ") + path + " does not export " + e.name;
            close();
            return false;
        }
    }
    // Each step runs only if the one before it succeeded.
    AaxResult r = version_(&sdkVersion_);
    if (r == kAaxOk) r = startup_();
    if (r == kAaxOk) r = register_(&collection_);
    // A missing or empty collection is a refusal too, so the result reported may be kAaxOk.
    if (r != kAaxOk || !collection_ || collection_->effectCount() < 1) {
        *error = "plug-in " + path + " refused to register (result " + std::to_string(r) + ")";
        close();
        return false;
    }
    return true;
}

void PluginLibrary::close() {
    if (!handle_) return;
    // Must precede dlclose, while the handle still holds the library.
    if (shutdown_) shutdown_();
    dlclose(handle_);
    handle_ = nullptr;
    collection_ = nullptr;
    register_ = nullptr;
    registerComponent_ = nullptr;
    classFactory_ = nullptr;
    canUnload_ = nullptr;
    startup_ = nullptr;
    shutdown_ = nullptr;
    version_ = nullptr;
}

AaxResult PluginLibrary::classFactoryAnswer() const {
    void* factory = nullptr;
    return classFactory_ ? classFactory_("default", &factory) : kAaxErrNotImplemented;
}

int PluginLibrary::componentCount() const {
    if (!registerComponent_) return 0;
    int n = 0;
    AaxComponentInfo info;
    while (registerComponent_(n, &info) == kAaxOk) ++n;
    return n;
}

std::string PluginLibrary::defaultPluginPath() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::filesystem::path dir = n > 0 ? std::filesystem::path(std::string(self, size_t(n))).parent_path()
                                      : std::filesystem::current_path();
    // From /a/build/host, dir is /a/build and the bundle is looked for in /a.
    return (dir.parent_path() / "Zelvo-1.5.bundle" / "Contents" / "x86_64-linux" / "Zelvo-1.5.so").string();
}
