/*
 * Wraps one SQLite statement so that each call has a defined answer even without one: bind, step
 * and reset return an error code, column reads return 0 or an empty text. A non-null stmt_ is the
 * single sign that the statement is usable. Bind first, then step, and read columns while a row is
 * ready.
 */
#include "storage/WorkspaceStatement.h"

#include <sqlite3.h>

WorkspaceStatement::WorkspaceStatement(sqlite3* db, std::string_view sql) {
    if (db == nullptr) {
        prepareCode_ = SQLITE_MISUSE;
        return;
    }
    // The length is passed along, so sql needs no terminating null. With no tail pointer given,
    // text after the first statement is ignored.
    prepareCode_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (prepareCode_ != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        // An empty statement prepares to nothing; treat it as a caller error rather than success.
    } else if (stmt_ == nullptr) {
        prepareCode_ = SQLITE_MISUSE;
    }
}

WorkspaceStatement::~WorkspaceStatement() { finalize(); }

// May be called repeatedly: the pointer is cleared, so the destructor does not finalize a second
// time.
void WorkspaceStatement::finalize() {
    if (stmt_ != nullptr) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
}

// After finalize the stored code can still be SQLITE_OK; answering misuse keeps a later call from
// looking successful.
int WorkspaceStatement::unprepared() const { return prepareCode_ != SQLITE_OK ? prepareCode_ : SQLITE_MISUSE; }

int WorkspaceStatement::bindInt(int position, int64_t value) {
    if (stmt_ == nullptr) return unprepared();
    return sqlite3_bind_int64(stmt_, position, value);
}

// SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before the step.
int WorkspaceStatement::bindText(int position, std::string_view text) {
    if (stmt_ == nullptr) return unprepared();
    // "" rather than a null pointer, so an empty text binds as '' and not as NULL.
    return sqlite3_bind_text(stmt_, position, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT);
}

int WorkspaceStatement::step() {
    if (stmt_ == nullptr) return unprepared();
    return sqlite3_step(stmt_);
}

int WorkspaceStatement::reset() {
    if (stmt_ == nullptr) return unprepared();
    // Makes the statement ready to step again; its bound values stay until they are bound anew.
    return sqlite3_reset(stmt_);
}

int64_t WorkspaceStatement::columnInt(int column) const {
    return stmt_ == nullptr ? 0 : sqlite3_column_int64(stmt_, column);
}

std::string WorkspaceStatement::columnText(int column) const {
    if (stmt_ == nullptr) return {};
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    if (text == nullptr) return {};
    // The byte count is asked for after the text, since fetching the text may convert the value;
    // using it keeps embedded nulls.
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

int execWorkspaceSql(sqlite3* db, std::string_view sql) {
    WorkspaceStatement statement(db, sql);
    if (!statement.ok()) return statement.code();
    int code = statement.step();
    // Steps once only, so a statement that yields rows counts as success and its rows are dropped.
    return code == SQLITE_DONE || code == SQLITE_ROW ? SQLITE_OK : code;
}
