#pragma once
// Splitting a path text into its parts. Both '/' and '\' separate components, so paths that came
// from other systems' files split the same way.
#include <string>
#include <string_view>

namespace kit {

struct PathParts {
    std::string folder;     // everything before the last separator (empty when there is none)
    std::string fileName;   // the last component
    std::string stem;       // fileName without its extension
    std::string extension;  // after the last '.' of fileName, without the dot; empty when none
};

// [any thread] "a/b/c.zvp.zip" -> {"a/b", "c.zvp.zip", "c.zvp", "zip"}. A leading dot is part of
// the stem (".hidden" has no extension).
PathParts splitPath(std::string_view path);

}  // namespace kit
