/*
 * Finds the bytes of an image by number in one of two packs: the library's, opened from memory, or
 * a theme file loaded at run time. One mutex guards both packs, for loading as well as lookup.
 * openImage picks the pack by the theme index.
 */
#include "platform/gui/ResourceModule.h"

#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/gui/CBitmap.h"
#include "platform/gui/ResourcePack.h"
#include "platform/os/Environment.h"

namespace {
std::mutex& lockRef() { static std::mutex m; return m; }
ResourcePack& libraryPack() { static ResourcePack p; return p; }
// Never released once loaded: bitmaps may still read from it.
std::unique_ptr<ResourcePack>& themePack() { static std::unique_ptr<ResourcePack> p; return p; }
}

namespace ResourceModule {

bool setLibraryImages(const uint8_t* data, size_t size) {
    CBitmap::forgetSharedImages();
    std::lock_guard<std::mutex> g(lockRef());
    return libraryPack().openMemory(data, size);
}

bool loadThemeFile(const std::string& path) {
    std::lock_guard<std::mutex> g(lockRef());
    // The first file loaded stays: later calls succeed without looking at their path.
    if (themePack()) return true;
    auto pack = std::make_unique<ResourcePack>();
    // Installed only after it opens, so a failed load can be tried again.
    if (!pack->openFile(path)) return false;
    themePack() = std::move(pack);
    return true;
}

bool isThemeFileLoaded() {
    std::lock_guard<std::mutex> g(lockRef());
    return themePack() != nullptr;
}

void unloadThemeFileForTests() {
    CBitmap::forgetSharedImages();
    std::lock_guard<std::mutex> g(lockRef());
    themePack().reset();
}

std::string defaultThemeFilePath() {
    // The function's own address identifies the module it was loaded from.
    const std::filesystem::path lib = os::modulePathOf(reinterpret_cast<const void*>(&defaultThemeFilePath));
    if (lib.empty()) return {};
    return (lib.parent_path() / ".." / "Resources" / "zelvo.zthm").lexically_normal().string();
}

bool openImage(const CResourceDescription& desc, const uint8_t*& data, size_t& length) {
    if (desc.type != CResourceDescription::kIntegerType) return false;
    // Only the low 16 bits count: 65537 looks up 1.
    uint32_t id = uint32_t(desc.id) & 0xFFFFu;
    std::lock_guard<std::mutex> g(lockRef());
    // Without a theme file, themed requests fall back to the library pack; with one, its answer is
    // final.
    if (desc.theme >= 1 && themePack()) return themePack()->find(id, data, length);
    return libraryPack().find(id, data, length);
}

}
