#pragma once
// One prepared statement on a workspace database connection, finalized when it goes out of scope.
// Values only ever reach SQL through the bind calls: statement texts are constants of the program.
//
// [thread of the connection's user] A statement belongs to the thread that uses its connection.
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class WorkspaceStatement {
public:
    // Prepares sql on db; code() is the preparation's result. A null connection gives code 21 (misuse)
    // instead of reaching SQLite.
    WorkspaceStatement(sqlite3* db, std::string_view sql);
    ~WorkspaceStatement();
    WorkspaceStatement(const WorkspaceStatement&) = delete;
    WorkspaceStatement& operator=(const WorkspaceStatement&) = delete;

    int code() const { return prepareCode_; }
    bool ok() const { return stmt_ != nullptr; }

    // Positions start at 1. Integers are bound as 64 bits, texts as UTF-8 with their byte length.
    // On a statement that did not prepare, bind, step and reset answer the preparation's code, so a
    // caller that checks only the step still learns why (a busy workspace stays busy).
    int bindInt(int position, int64_t value);
    int bindText(int position, std::string_view text);
    int step();
    int reset();
    void finalize();

    // Columns start at 0.
    int64_t columnInt(int column) const;
    std::string columnText(int column) const;

private:
    int unprepared() const;

    sqlite3_stmt* stmt_ = nullptr;
    int prepareCode_ = 0;
};

// [thread of the connection's user] Runs one statement without results; returns its SQLite code.
int execWorkspaceSql(sqlite3* db, std::string_view sql);
