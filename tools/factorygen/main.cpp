// zelvo-factorygen <tables folder> <output folder>: writes the factory presets of the tables below
// the output folder, and removes preset files there that no table makes any more (a renamed or
// retired preset must not linger in the bundle).
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tools/factorygen/FactoryLibrary.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zelvo-factorygen <tables folder> <output folder>\n");
        return 2;
    }
    namespace fs = std::filesystem;
    std::string error;
    std::vector<PresetTable> tables;
    if (!readFactoryTables(argv[1], &tables, &error) || !writeFactoryLibrary(argv[1], argv[2], &error)) {
        std::fprintf(stderr, "zelvo-factorygen: %s\n", error.c_str());
        return 1;
    }
    std::set<fs::path> made;
    for (const PresetTable& t : tables)
        made.insert(fs::u8path(argv[2]) / fs::u8path(t.category) / fs::u8path(t.name + ".zvp2"));
    std::error_code ec;
    std::vector<fs::path> stale;
    for (fs::recursive_directory_iterator it(fs::u8path(argv[2]), ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".zvp2" && !made.count(it->path()))
            stale.push_back(it->path());
    for (const fs::path& p : stale) fs::remove(p, ec);
    for (fs::directory_iterator it(fs::u8path(argv[2]), ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory() && fs::is_empty(it->path())) fs::remove(it->path(), ec);
    std::printf("%zu factory presets written to %s\n", tables.size(), argv[2]);
    return 0;
}
