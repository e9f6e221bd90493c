#include "platform/os/Environment.h"

#include <dlfcn.h>
#include <cerrno>
#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

namespace os {

namespace {

std::optional<std::string> absoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v || v[0] != '/') return std::nullopt;
    std::string s(v);
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    if (s == "/") return std::nullopt;  // never spread user files over the root
    return s;
}

const passwd* passwordEntry(std::vector<char>& buffer, passwd& entry) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    buffer.resize(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd* result = nullptr;
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &result) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    return result;
}

std::optional<std::string> readFirstLine(const char* path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    const auto first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    const auto last = line.find_last_not_of(" \t\r\n");
    return line.substr(first, last - first + 1);
}

// The absolute path of the file mapped at the address, as /proc/self/maps tells it; nothing where /proc
// cannot be read or the address lies in no file's mapping.
std::optional<std::string> mappedFilePath(const void* address) {
    std::ifstream maps("/proc/self/maps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long from = 0, to = 0;
        int pathAt = -1;
        if (std::sscanf(line.c_str(), "%llx-%llx %*s %*x %*x:%*x %*u %n", &from, &to, &pathAt) < 2 || pathAt < 0) continue;
        if (at < from || at >= to) continue;
        std::string path;
        // A newline in a name is written as its octal escape.
        for (size_t i = size_t(pathAt); i < line.size(); ++i) {
            if (line.compare(i, 4, "\\012") == 0) {
                path += '\n';
                i += 3;
            } else {
                path += line[i];
            }
        }
        // A file replaced since it was mapped (a rebuild) is marked so; its folder is still the one.
        constexpr std::string_view kGone = " (deleted)";
        std::error_code ec;
        if (path.size() > kGone.size() && path.compare(path.size() - kGone.size(), kGone.size(), kGone) == 0 &&
            !std::filesystem::exists(path, ec))
            path.erase(path.size() - kGone.size());
        if (path.empty() || path.front() != '/') return std::nullopt;
        return path;
    }
    return std::nullopt;
}

}  // namespace

std::string homeFolder() {
    if (auto home = absoluteEnv("HOME")) return *home;
    std::vector<char> buffer;
    passwd entry{};
    if (const passwd* pw = passwordEntry(buffer, entry); pw && pw->pw_dir && pw->pw_dir[0] == '/' &&
                                                         std::string(pw->pw_dir) != "/")
        return pw->pw_dir;
    std::error_code ec;
    std::string tmp = std::filesystem::temp_directory_path(ec).string();
    return ec || tmp.empty() ? std::string("/tmp") : tmp;
}

std::string userDataRoot() {
    if (auto v = absoluteEnv("APPDATA")) return *v;
    if (auto v = absoluteEnv("XDG_DATA_HOME")) return *v;
    return homeFolder() + "/.local/share";
}

std::string userCacheRoot() {
    if (auto v = absoluteEnv("LOCALAPPDATA")) return *v;
    if (auto v = absoluteEnv("APPDATA")) return *v;
    if (auto v = absoluteEnv("XDG_CACHE_HOME")) return *v;
    return homeFolder() + "/.cache";
}

std::optional<std::string> machineId() {
    if (auto id = readFirstLine("/etc/machine-id")) return id;
    return readFirstLine("/var/lib/dbus/machine-id");
}

std::string userName() {
    std::vector<char> buffer;
    passwd entry{};
    const passwd* pw = passwordEntry(buffer, entry);
    return pw && pw->pw_name ? std::string(pw->pw_name) : std::string();
}

std::string modulePathOf(const void* address) {
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname) return {};
    // The loader names a file as it was given: the program by its argv[0] as typed (relative to the
    // folder it was started in, or a bare name found on PATH), a library by the name it was opened
    // with. Read against today's working folder, or once a mount covers that folder, such a name leads
    // elsewhere; the kernel's own path of the mapping does not.
    if (std::optional<std::string> mapped = mappedFilePath(address)) return *mapped;
    std::error_code ec;
    auto path = std::filesystem::weakly_canonical(info.dli_fname, ec);
    return ec ? std::string(info.dli_fname) : path.string();
}

}  // namespace os
