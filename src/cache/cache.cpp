#include "src/cache/cache.hpp"

#include <sqlite3.h>

#include <system_error>

#include "framework/core/log.hpp"

namespace velmor {
namespace {

bool valid_id(std::string_view id) noexcept {
  return !id.empty() && id.size() <= CACHE_MAX_ID_BYTES;
}

std::chrono::system_clock::time_point system_now() { return std::chrono::system_clock::now(); }

// Logs a failed step with the database's path and, when given, why SQLite refused it (a result
// code, or the connection's last error). Never throws: a log line must not change what the store
// answers, nor leave its lock to a failed holder.
void log_failure(std::string_view what, const std::filesystem::path& path,
                 const SqliteConnection* db = nullptr, int code = SQLITE_OK) noexcept {
  try {
    std::string line = "cache: " + std::string(what) + " (" + path.string() + ")";
    if (db) code = sqlite3_extended_errcode(db->get());
    if (code != SQLITE_OK) line += std::string(": ") + sqlite3_errstr(code);
    // SQLite's message adds to the code's text only when it says more.
    if (db && std::string_view(sqlite3_errmsg(db->get())) != sqlite3_errstr(code)) {
      line += std::string(": ") + sqlite3_errmsg(db->get());
    }
    fw::log::warn(line);
  } catch (...) {
  }
}

// The file an open connection works on, for the log.
std::filesystem::path database_file(const SqliteConnection& db) noexcept {
  const char* name = sqlite3_db_filename(db.get(), "main");
  try {
    return name ? std::filesystem::path(name) : std::filesystem::path();
  } catch (...) {
    return {};
  }
}

// Prepares a statement without parameters and steps it once. True when it ran to completion.
bool run_statement(SqliteConnection& db, std::string_view sql) noexcept {
  auto stmt = db.prepare(sql);
  return stmt && stmt->step() == SQLITE_DONE;
}

}  // namespace

int cache_open_flags() noexcept {
  return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
}

std::int64_t unix_seconds(std::chrono::system_clock::time_point t) noexcept {
  // duration_cast truncates toward zero; anything before 1970 counts as 0.
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  return secs < 0 ? 0 : static_cast<std::int64_t>(secs);
}

Cache::Cache(std::optional<SqliteConnection> connection, CacheClock clock)
    : connection_(std::make_unique<Connection>(std::move(connection))), clock_(std::move(clock)) {}

Cache Cache::open(const std::filesystem::path& path) { return open(path, system_now); }

Cache Cache::open(const std::filesystem::path& path, CacheClock clock) {
  if (!clock) clock = system_now;
  std::optional<SqliteConnection> db;
  try {
    // Parent directories first; a failure is ignored (opening will then fail on its own).
    if (path.has_parent_path()) {
      std::error_code ignored;
      std::filesystem::create_directories(path.parent_path(), ignored);
    }
    // Open with the store's flags.
    int open_code = SQLITE_OK;
    db = SqliteConnection::open(path.string(), cache_open_flags(), &open_code);
    if (!db) {
      log_failure("cannot open the database", path, nullptr, open_code);
    }
    // The schema script, as one batch.
    if (db && db->exec(CACHE_SCHEMA_SQL) != SQLITE_OK) {
      log_failure("the database is not usable", path, &*db);
      db.reset();
    }
    // Drop the entries that are too old.
    if (db) {
      const std::int64_t now = unix_seconds(clock());
      auto stmt = db->prepare(CACHE_AGE_PRUNE_SQL);
      const bool pruned =
          stmt && stmt->bind_int64(1, now - CACHE_MAX_AGE_SECS) && stmt->step() == SQLITE_DONE;
      stmt.reset();  // finalize before a possible close
      if (!pruned) {
        log_failure("cannot remove old entries", path, &*db);
        db.reset();
      }
    }
  } catch (...) {
    // Anything that goes wrong while opening (a throwing clock, no memory) leaves no connection.
    log_failure("opening the database failed", path);
    db.reset();
  }
  return Cache(std::move(db), std::move(clock));
}

bool Cache::put(std::string_view user_id, std::string_view key, std::string_view value) {
  // Length tests, before the lock.
  if (!valid_id(user_id) || !valid_id(key) || value.size() > CACHE_MAX_VALUE_BYTES) return false;
  if (!connection_) return false;

  // One lock across the write and its prune.
  auto guard = connection_->lock();
  if (guard.poisoned() || !guard->has_value()) return false;
  SqliteConnection& db = **guard;

  // The write.
  const std::int64_t now = unix_seconds(clock_());
  bool written = false;
  {
    auto stmt = db.prepare(CACHE_WRITE_SQL);
    written = stmt && stmt->bind_text(1, user_id) && stmt->bind_text(2, key) &&
              stmt->bind_text(3, value) && stmt->bind_int64(4, now) && stmt->step() == SQLITE_DONE;
  }
  if (!written) log_failure("an entry was not written", database_file(db), &db);
  // Keep only the newest entries of this user; a failure here is ignored.
  if (written) {
    auto stmt = db.prepare(CACHE_COUNT_PRUNE_SQL);
    if (stmt && stmt->bind_text(1, user_id) && stmt->bind_int64(2, CACHE_KEEP_PER_USER)) {
      (void)stmt->step();
    }
  }
  // The guard releases the lock; the answer is whether the write succeeded.
  return written;
}

std::vector<CacheEntry> Cache::load(std::string_view user_id) {
  std::vector<CacheEntry> entries;
  if (!connection_) return entries;

  auto guard = connection_->lock();
  if (guard.poisoned() || !guard->has_value()) return entries;
  SqliteConnection& db = **guard;

  auto stmt = db.prepare(CACHE_READ_SQL);
  if (!stmt || !stmt->bind_text(1, user_id)) return entries;
  entries.reserve(static_cast<std::size_t>(CACHE_KEEP_PER_USER));
  // A failed first step (the start) leaves the list empty; a later one ends it.
  while (stmt->step() == SQLITE_ROW) {
    if (auto entry = read_cache_row(*stmt->get())) entries.push_back(std::move(*entry));
  }
  return entries;
}

void Cache::clear() noexcept {
  if (!connection_) return;
  auto guard = connection_->lock();
  if (guard.poisoned() || !guard->has_value()) return;
  if (!run_statement(**guard, CACHE_CLEAR_SQL)) {
    log_failure("the entries were not cleared", database_file(**guard), &**guard);
  }
}

bool Cache::is_open() {
  if (!connection_) return false;
  auto guard = connection_->lock();
  return !guard.poisoned() && guard->has_value();
}

std::optional<CacheEntry> read_cache_row(sqlite3_stmt& row) {
  // The type must be asked before any sqlite3_column_text, which would convert the value.
  if (sqlite3_column_type(&row, 0) != SQLITE_TEXT || sqlite3_column_type(&row, 1) != SQLITE_TEXT) {
    return std::nullopt;
  }
  auto text = [&row](int column) -> std::optional<std::string> {
    const unsigned char* bytes = sqlite3_column_text(&row, column);  // text first, then bytes
    const int size = sqlite3_column_bytes(&row, column);
    if (bytes == nullptr) {
      if (sqlite3_errcode(sqlite3_db_handle(&row)) == SQLITE_NOMEM) return std::nullopt;
      return std::string();
    }
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
  };
  auto key = text(0);
  if (!key) return std::nullopt;
  auto value = text(1);
  if (!value) return std::nullopt;
  return CacheEntry(std::move(*key), std::move(*value));
}

}  // namespace velmor
