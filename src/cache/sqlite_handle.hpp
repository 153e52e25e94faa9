#pragma once
// Small RAII owners for a SQLite connection and a prepared statement.
// Only what the cache store needs: open with flags, run a script, prepare, bind by number, step.
// Text is always bound with its explicit byte length, so embedded NUL bytes survive.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace velmor {

class SqliteStatement {
 public:
  explicit SqliteStatement(sqlite3_stmt* stmt) noexcept : stmt_(stmt) {}
  SqliteStatement(SqliteStatement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  ~SqliteStatement();  // sqlite3_finalize

  // Binds `text` (UTF-8, any bytes, NUL included) to the numbered parameter `index` (1-based).
  // The bytes are not copied (SQLITE_STATIC): they must outlive the statement's last step.
  // Returns false when SQLite refuses the binding (bad index, too big).
  bool bind_text(int index, std::string_view text) noexcept;
  bool bind_int64(int index, std::int64_t value) noexcept;

  // One sqlite3_step; returns SQLite's result code (SQLITE_ROW, SQLITE_DONE or an error).
  int step() noexcept;

  sqlite3_stmt* get() const noexcept { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteConnection {
 public:
  // Opens `path` with `flags` (sqlite3_open_v2). Empty on failure (the half-opened handle is closed);
  // `rc_out`, when given, receives SQLite's result code.
  static std::optional<SqliteConnection> open(const std::string& path, int flags,
                                              int* rc_out = nullptr) noexcept;

  explicit SqliteConnection(sqlite3* db) noexcept : db_(db) {}
  SqliteConnection(SqliteConnection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  SqliteConnection& operator=(SqliteConnection&& other) noexcept;
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;
  ~SqliteConnection();  // sqlite3_close_v2

  // Runs a batch of statements without parameters (sqlite3_exec). Returns SQLite's result code.
  int exec(const char* script) noexcept;

  // Prepares one statement anew (not kept). Empty when SQLite refuses it.
  std::optional<SqliteStatement> prepare(std::string_view sql) noexcept;

  sqlite3* get() const noexcept { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace velmor
