#include "platform/os/Environment.h"

#include <dlfcn.h>
#include <cerrno>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    std::error_code ec;
    auto path = std::filesystem::weakly_canonical(info.dli_fname, ec);
    return ec ? std::string(info.dli_fname) : path.string();
}

}  // namespace os
