// Which objects of the host program give the JACK library a function to call back, read from what
// each object refers to (its ELF symbol table), however its source spells the call.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace fs = std::filesystem;
using zelvo::test::readFile;

namespace {

// The names of the symbols in an ELF file's table of `kind` (SHT_SYMTAB: an object's own; SHT_DYNSYM:
// a shared library's exports) that are undefined there (an object's references to other objects and
// libraries), or defined functions (a library's exports). Empty with *error set when the file is no
// 64-bit ELF file of this machine's byte order.
std::set<std::string> elfSymbols(const fs::path& path, uint32_t kind, bool undefined, std::string* error) {
    const std::string file = readFile(path);
    const auto fits = [&file](uint64_t at, uint64_t size) { return at <= file.size() && size <= file.size() - at; };
    Elf64_Ehdr header{};
    if (!fits(0, sizeof header) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
        *error = path.string() + ": not an ELF file";
        return {};
    }
    std::memcpy(&header, file.data(), sizeof header);
    const bool little = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != (little ? ELFDATA2LSB : ELFDATA2MSB) ||
        header.e_shentsize != sizeof(Elf64_Shdr) || !fits(header.e_shoff, uint64_t(header.e_shnum) * sizeof(Elf64_Shdr))) {
        *error = path.string() + ": not a 64-bit ELF file of this machine's byte order";
        return {};
    }
    const auto section = [&](size_t i) {
        Elf64_Shdr s{};
        std::memcpy(&s, file.data() + header.e_shoff + i * sizeof s, sizeof s);
        return s;
    };
    std::set<std::string> names;
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr table = section(i);
        if (table.sh_type != kind || table.sh_link >= header.e_shnum) continue;
        const Elf64_Shdr strings = section(table.sh_link);
        if (!fits(table.sh_offset, table.sh_size) || !fits(strings.sh_offset, strings.sh_size)) {
            *error = path.string() + ": a symbol table reaches past the file's end";
            return {};
        }
        for (uint64_t at = sizeof(Elf64_Sym); at + sizeof(Elf64_Sym) <= table.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol{};
            std::memcpy(&symbol, file.data() + table.sh_offset + at, sizeof symbol);
            const bool isUndefined = symbol.st_shndx == SHN_UNDEF;
            if (isUndefined != undefined || symbol.st_name >= strings.sh_size) continue;
            if (!undefined && (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || ELF64_ST_BIND(symbol.st_info) == STB_LOCAL)) continue;
            const char* name = file.data() + strings.sh_offset + symbol.st_name;
            names.insert(std::string(name, strnlen(name, size_t(strings.sh_size - symbol.st_name))));
        }
    }
    return names;
}

// The functions of the JACK library (ZELVO_JACK_LIBRARY) that take a function for the library to call:
// each runs on a thread of the library's, which it cancels wherever it is (host/LiveShared.h), or, for
// the error and information lines, on whichever thread the library writes one.
std::set<std::string> jackFunctionsGivenACallback(std::string* error) {
    std::set<std::string> given;
    for (const std::string& name : elfSymbols(ZELVO_JACK_LIBRARY, SHT_DYNSYM, false, error)) {
        const auto ends = [&name](const std::string& tail) {
            return name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
        };
        if ((name.rfind("jack_set_", 0) == 0 && ends("_callback")) || (name.rfind("jack_on_", 0) == 0 && ends("shutdown")) ||
            name == "jack_set_process_thread" || name == "jack_client_create_thread" || name == "jack_set_error_function" ||
            name == "jack_set_info_function")
            given.insert(name);
    }
    return given;
}

// Each object listed in `listing` (a file of paths, one a line) with the functions of `given` it refers to.
std::map<std::string, std::set<std::string>> objectsGiving(const fs::path& listing, const std::set<std::string>& given,
                                                           std::string* error) {
    std::map<std::string, std::set<std::string>> objects;
    std::istringstream lines(readFile(listing));
    for (std::string object; std::getline(lines, object);) {
        if (object.empty()) continue;
        std::set<std::string>& gives = objects[object];
        for (const std::string& name : elfSymbols(object, SHT_SYMTAB, true, error))
            if (given.count(name)) gives.insert(name);
    }
    if (objects.empty() && error->empty()) *error = listing.string() + " lists no object";
    return objects;
}

std::string listed(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

// The JACK library runs what it is given to call back on threads it cancels wherever they are, and
// LiveShared.cpp is the one source built for that (see LiveShared.h): of the host program's objects,
// only LiveShared.cpp's refers to a function that gives the library such a function.
TEST(HostObjects, EveryFunctionTheJackLibraryCallsBackIsGivenInLiveSharedAlone) {
    std::string error;
    const std::set<std::string> given = jackFunctionsGivenACallback(&error);
    ASSERT_EQ(error, "");
    // The library is read right: the functions the session gives its callbacks with are among them.
    for (const char* name : {"jack_set_process_callback", "jack_set_process_thread", "jack_on_info_shutdown", "jack_set_error_function"})
        EXPECT_EQ(given.count(name), 1u) << name << " is not among " << listed(given);
    const auto objects = objectsGiving(ZELVO_HOST_OBJECTS, given, &error);
    ASSERT_EQ(error, "");
    int liveShared = 0;
    for (const auto& [object, gives] : objects) {
        if (fs::path(object).filename() == "LiveShared.cpp.o") {
            ++liveShared;
            // The session's callbacks are given there.
            EXPECT_GE(gives.size(), 5u) << object << " gives only " << listed(gives);
        } else {
            EXPECT_TRUE(gives.empty()) << object << " gives the JACK library a function to call back: " << listed(gives);
        }
    }
    EXPECT_EQ(liveShared, 1) << "LiveShared.cpp's object among the host's: " << objects.size() << " objects listed";
}

// The check reads the object, not its source: a call spelt with a tab or a line break before its
// parenthesis, a function's address taken and called through a pointer, a name made by a macro's ##,
// and jack_set_process_thread are each found; a call named in a comment is none.
TEST(HostObjects, TheCheckFindsEveryWayASourceGivesTheJackLibraryACallback) {
    std::string error;
    const auto objects = objectsGiving(ZELVO_JACK_CALLBACKS_FIXTURE_OBJECTS, jackFunctionsGivenACallback(&error), &error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(listed(objects.begin()->second), "jack_set_buffer_size_callback, jack_set_process_callback, jack_set_process_thread, "
                                               "jack_set_sample_rate_callback, jack_set_xrun_callback");
}
