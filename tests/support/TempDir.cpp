#include "support/TempDir.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zelvo::test {

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "zelvo-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

static std::optional<std::string> getEnv(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

static void restoreEnv(const char* name, const std::optional<std::string>& v) {
    if (v) setenv(name, v->c_str(), 1);
    else unsetenv(name);
}

UserDataScope::UserDataScope() : appData_(dir_.path() / "AppData"), localAppData_(dir_.path() / "LocalAppData") {
    // GIO (the trash of another disk, platform/os/Trash.cpp) reads HOME and XDG_DATA_HOME once per process
    // and fails once that HOME is gone: it reads the run's, which outlive every test, before the first
    // scope points them at its own. The run's HOME and a scope's lie on one disk, so GIO tells another
    // disk from theirs alike; the home trash itself is the program's own and follows the scope.
    static const bool gioTookTheRunsFolders = (g_get_home_dir(), g_get_user_data_dir(), true);
    (void)gioTookTheRunsFolders;
    const std::pair<const char*, fs::path> folders[] = {
        {"APPDATA", appData_},
        {"LOCALAPPDATA", localAppData_},
        {"HOME", home()},
        {"XDG_DATA_HOME", dataHome()},
        {"XDG_CONFIG_HOME", dir_.path() / "config"},
        {"XDG_CACHE_HOME", dir_.path() / "cache"},
        {"XDG_STATE_HOME", dir_.path() / "state"},
        {"XDG_RUNTIME_DIR", dir_.path() / "runtime"},
    };
    for (const auto& [name, path] : folders) {
        fs::create_directories(path);
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
        old_.emplace_back(name, getEnv(name));
        setenv(name, path.c_str(), 1);
    }
}

UserDataScope::~UserDataScope() {
    for (auto it = old_.rbegin(); it != old_.rend(); ++it) restoreEnv(it->first.c_str(), it->second);
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> fileNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace zelvo::test
