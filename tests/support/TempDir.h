#pragma once
// A scratch folder for one test, removed afterwards. UserDataScope also points every folder of the
// user's that the program writes into it: the user-data and cache folders (APPDATA, LOCALAPPDATA), and
// HOME and the XDG folders the desktop's Trash and the fallbacks derive from. Every test program
// already runs with folders of its own (support/TestProcess.h); the scope gives one test fresh ones.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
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
    // root()/home, and its XDG data folder root()/data (where DELETE's Trash lies: data/Trash).
    std::filesystem::path home() const { return dir_.path() / "home"; }
    std::filesystem::path dataHome() const { return dir_.path() / "data"; }

private:
    TempDir dir_;
    std::filesystem::path appData_, localAppData_;
    std::vector<std::pair<std::string, std::optional<std::string>>> old_;
};

std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& bytes);
// The names of the entries of a folder, sorted.
std::vector<std::string> fileNames(const std::filesystem::path& folder);

}  // namespace zelvo::test
