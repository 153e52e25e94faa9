/*
 * Owns SQLite's C handles so that each connection or statement is released once. The destructors
 * and move assignments finalize or close what is held, and a move leaves the source null. `open`
 * and `prepare` wrap the new handle in its owner before checking the result code, so a failed call
 * still releases whatever SQLite allocated, and the caller gets an empty optional. A statement is
 * used by binding numbered parameters, then stepping.
 */
#include "src/cache/sqlite_handle.hpp"

#include <sqlite3.h>

namespace velmor {

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  // Without this check, a self-move would finalize the statement and then take the finalized
  // pointer back.
  if (this != &other) {
    sqlite3_finalize(stmt_);
    // The source is left null, so its destructor's finalize does nothing.
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }  // a null pointer is a no-op

bool SqliteStatement::bind_text(int index, std::string_view text) noexcept {
  // An empty view may carry a null pointer, which SQLite would bind as NULL, not as "".
  const char* bytes = text.data() != nullptr ? text.data() : "";
  return sqlite3_bind_text64(stmt_, index, bytes, static_cast<sqlite3_uint64>(text.size()),
                             SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK;
}

bool SqliteStatement::bind_int64(int index, std::int64_t value) noexcept {
  return sqlite3_bind_int64(stmt_, index, static_cast<sqlite3_int64>(value)) == SQLITE_OK;
}

int SqliteStatement::step() noexcept { return sqlite3_step(stmt_); }

std::optional<SqliteConnection> SqliteConnection::open(const std::string& path, int flags,
                                                       int* rc_out) noexcept {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc_out != nullptr) *rc_out = rc;
  SqliteConnection connection(db);  // owns the handle even when opening failed
  // Both checks are needed: a non-OK code with a non-null handle is released by `connection` as it
  // goes out of scope.
  if (rc != SQLITE_OK || db == nullptr) return std::nullopt;
  return connection;
}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
  if (this != &other) {
    // sqlite3_close_v2 defers the actual close until every statement of the connection has been
    // finalized.
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

SqliteConnection::~SqliteConnection() { sqlite3_close_v2(db_); }  // a null pointer is a no-op

int SqliteConnection::exec(const char* script) noexcept {
  return sqlite3_exec(db_, script, nullptr, nullptr, nullptr);
}

std::optional<SqliteStatement> SqliteConnection::prepare(std::string_view sql) noexcept {
  sqlite3_stmt* stmt = nullptr;
  // The exact byte count is passed, so the view needs no terminating NUL. Flags 0 means no prepare
  // options.
  const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), 0, &stmt,
                                    nullptr);
  SqliteStatement statement(stmt);
  if (rc != SQLITE_OK || stmt == nullptr) return std::nullopt;
  return statement;
}

}  // namespace velmor
