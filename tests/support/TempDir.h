#pragma once
// A scratch folder for one test, removed afterwards. UserDataScope also points the
// program's user-data and cache folders (APPDATA, LOCALAPPDATA) into it.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

class UserDataScope {
public:
    UserDataScope();
    ~UserDataScope();
    const std::filesystem::path& appData() const { return appData_; }
    const std::filesystem::path& localAppData() const { return localAppData_; }
    const std::filesystem::path& root() const { return dir_.path(); }

private:
    TempDir dir_;
    std::filesystem::path appData_, localAppData_;
    std::optional<std::string> oldAppData_, oldLocalAppData_;
};

std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& bytes);
// The names of the entries of a folder, sorted.
std::vector<std::string> fileNames(const std::filesystem::path& folder);

}  // namespace zelvo::test
