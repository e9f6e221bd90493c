// zelvo-factorygen <folder>: writes the factory presets below the folder.
#include <cstdio>
#include <string>

#include "tools/factorygen/FactoryLibrary.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zelvo-factorygen <folder>\n");
        return 2;
    }
    std::string error;
    if (!writeFactoryLibrary(argv[1], &error)) {
        std::fprintf(stderr, "zelvo-factorygen: %s\n", error.c_str());
        return 1;
    }
    std::printf("%zu factory presets written to %s\n", factoryLibrary().size(), argv[1]);
    return 0;
}
