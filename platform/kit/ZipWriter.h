#pragma once
// Building a zip archive in memory and writing it out in one go (export of presets and patches).
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class ZipWriter {
public:
    // [any thread] Adds an entry; '\' in the name becomes '/'. False (entry dropped) for an empty
    // name, a name with a ".." component or a leading '/', or a name already in the archive.
    bool addBytes(std::string_view name, std::string_view bytes);
    // [any thread] Adds a text entry, stored as UTF-8.
    bool addText(std::string_view name, std::string_view utf8Text);
    // [any thread] Adds a folder entry (name without a trailing '/'), so that a folder with nothing in it
    // is carried too; the same names are refused as by addBytes.
    bool addFolder(std::string_view name);
    std::size_t entryCount() const { return entries_.size(); }
    // [any thread] Writes the archive (deflated entries) to path, replacing any file there only
    // once the whole archive is written. False when it cannot be written; errorText says why.
    bool write(const std::string& path, std::string* errorText = nullptr) const;

private:
    struct Entry {
        std::string name, bytes;
        bool folder = false;
    };
    std::vector<Entry> entries_;
};

}  // namespace kit
