#include "library/BrowserPaths.h"

#include "storage/FileNameSanitizer.h"

#include <filesystem>
#include <system_error>

#include "library/BrowserText.h"

namespace fs = std::filesystem;

bool isStrictlyInside(const std::string& path, const std::string& root) {
    if (path.empty() || root.empty()) return false;
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::path(path), ec);
    if (ec) return false;
    const fs::path r = fs::weakly_canonical(fs::path(root), ec);
    if (ec) return false;
    const fs::path rel = p.lexically_relative(r);
    if (rel.empty() || rel == ".") return false;
    const std::string first = rel.begin()->string();
    return first != ".." && first != ".";
}

bool isDotName(std::string_view name) { return name == "." || name == ".."; }

std::string presetFileBaseName(std::string_view presetName) {
    std::string name = sanitizeFileName(sanitizePresetName(presetName));
    // A name made only of dots would climb out of or stand for its folder.
    if (name.empty() || name.find_first_not_of('.') == std::string::npos) name = "init";
    return name;
}
