/*
 * Cuts the path at its last separator, then only the file name at its last dot, so a dot in a
 * folder name is ignored.
 */
#include "platform/kit/PathParts.h"

namespace kit {

PathParts splitPath(std::string_view path) {
    PathParts parts;
    const std::size_t cut = path.find_last_of("/\\");
    if (cut != std::string_view::npos) {
        // The separator is dropped, so "/a" and "a" both give an empty folder.
        parts.folder = std::string(path.substr(0, cut));
        parts.fileName = std::string(path.substr(cut + 1));
    } else {
        parts.fileName = std::string(path);
    }
    const std::size_t dot = parts.fileName.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        parts.stem = parts.fileName;
    } else {
        parts.stem = parts.fileName.substr(0, dot);
        parts.extension = parts.fileName.substr(dot + 1);
    }
    return parts;
}

}  // namespace kit
