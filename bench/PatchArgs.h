#pragma once
// Reads a patch written as render arguments ("--set name=value" a line, values normalised
// 0..1) into (parameter index, value) pairs. Shared by the engine benchmarks and the golden
// render test, which play the same patches.
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/ParameterTable.h"

namespace patchargs {

// Empty when the file cannot be read or a line names no parameter.
inline std::vector<std::pair<int, float>> read(const std::string& path) {
    std::vector<std::pair<int, float>> out;
    std::ifstream in(path);
    if (!in) return {};
    std::string flag, setting;
    while (in >> flag >> setting) {
        const size_t eq = setting.find('=');
        const int index = eq == std::string::npos ? -1 : parameterIndex(setting.substr(0, eq));
        if (flag != "--set" || index < 0) return {};
        out.emplace_back(index, std::stof(setting.substr(eq + 1)));
    }
    return out;
}

// Where the patches live in the source tree.
inline std::string path(const std::string& name) { return std::string(ZELVO_PATCH_DIR) + "/" + name + ".args"; }

}  // namespace patchargs
