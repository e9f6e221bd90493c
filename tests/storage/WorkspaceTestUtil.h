#pragma once
// Helpers for the workspace database tests: a copy of the fixture library in a temporary folder and a
// separate raw connection to inspect or damage the database behind MetadataStorage's back.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "storage/MetadataStorage.h"
#include "support/TempDir.h"

namespace zelvo::test {

// A raw SQLite connection of the test's own (full mutex, no busy time-out).
class RawDb {
public:
    explicit RawDb(const std::filesystem::path& file) {
        if (sqlite3_open_v2(file.string().c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
        // The tests' own writes need no durability; keeps them quick.
        exec("PRAGMA synchronous=OFF");
    }
    ~RawDb() { sqlite3_close_v2(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    int exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
    // The first column of the first row as an integer; -999 when there is no row or the query fails.
    long long integer(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        long long v = -999;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            v = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return v;
    }
    std::string text(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        std::string v = "<none>";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(s, 0);
            v = t ? reinterpret_cast<const char*>(t) : "<null>";
        }
        sqlite3_finalize(s);
        return v;
    }
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// A workspace and a factory folder in a temporary folder, optionally filled from the fixture library.
struct WorkspaceFolders {
    TempDir dir;
    std::filesystem::path workspace = dir / "workspace";
    std::filesystem::path factory = dir / "factory";

    explicit WorkspaceFolders(bool withFixture) {
        namespace fs = std::filesystem;
        if (withFixture) {
            const fs::path source = fs::path(ZELVO_TEST_DATA) / "storage" / "db" / "tree";
            fs::copy(source / "workspace", workspace, fs::copy_options::recursive);
            fs::copy(source / "factory", factory, fs::copy_options::recursive);
        } else {
            fs::create_directories(factory);
        }
    }
    std::filesystem::path database() const { return workspace / "workspace.db"; }
    // A MetadataStorage set up on these folders (the reindex of a new index runs inside).
    std::unique_ptr<MetadataStorage> open() const {
        auto storage = std::make_unique<MetadataStorage>();
        storage->setWorkspace(nullptr, workspace.string(), factory.string());
        return storage;
    }
};

inline std::string presetFileText(const std::string& author, bool favorite, const std::string& tagsJson) {
    return "{\n  \"author\": \"" + author + "\",\n  \"favorite\": \"" + (favorite ? "yes" : "no") + "\",\n  \"tags\": " +
           tagsJson + ",\n  \"parameters\": {}\n}\n";
}

// Runs body in a forked child and returns its exit status (-1 when it did not exit normally). With
// unprivileged set and the tests running as root, the child first becomes the user "nobody", so that
// permission bits take effect as they do for a user. The caller holds no database connection across
// the fork: SQLite's locks belong to the process.
inline int runInChild(const std::function<int()>& body, bool unprivileged) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        constexpr uid_t kNobody = 65534;
        if (unprivileged && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(120);
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Lets every user read and write below root, so that an unprivileged child can use the workspace.
inline void shareWithEveryone(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(root, fs::perms::all, ec);
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        fs::permissions(it->path(), it->is_directory() ? fs::perms::all : fs::perms(0666), ec);
}

}  // namespace zelvo::test
