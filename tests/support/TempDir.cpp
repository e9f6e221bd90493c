#include "support/TempDir.h"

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

UserDataScope::UserDataScope()
    : appData_(dir_.path() / "AppData"), localAppData_(dir_.path() / "LocalAppData"),
      oldAppData_(getEnv("APPDATA")), oldLocalAppData_(getEnv("LOCALAPPDATA")) {
    fs::create_directories(appData_);
    fs::create_directories(localAppData_);
    setenv("APPDATA", appData_.c_str(), 1);
    setenv("LOCALAPPDATA", localAppData_.c_str(), 1);
}

UserDataScope::~UserDataScope() {
    restoreEnv("APPDATA", oldAppData_);
    restoreEnv("LOCALAPPDATA", oldLocalAppData_);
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
