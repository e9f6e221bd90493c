#pragma once
// Where images come from: the library's own pack (theme 0 and ids from 900 up, linked into the
// program) and the theme resource file (themes 1 to 4), loaded once per process.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gui/GuiTypes.h"

namespace ResourceModule {
// [any thread] Registers the images linked into the program. False when the data is malformed.
bool setLibraryImages(const uint8_t* data, size_t size);
// [any thread] Loads the theme file once per process under a process-wide lock. True when a
// theme file is loaded (now or earlier); a failed attempt is repeated on the next call.
// A truncated or corrupt file is refused, so the editor falls back to theme 0.
bool loadThemeFile(const std::string& path);
bool isThemeFileLoaded();
// Forgets the loaded theme file; for tests only.
void unloadThemeFileForTests();
// The theme file beside the library's folder: <library folder>/../Resources/zelvo.zthm.
std::string defaultThemeFilePath();
// [any thread] The PNG bytes a description names: the theme file for themes 1 to 4 when it is
// loaded, otherwise the library's images; ids use their low 16 bits. False when missing.
bool openImage(const CResourceDescription& desc, const uint8_t*& data, size_t& length);
}
