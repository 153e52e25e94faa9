#pragma once
// Cache store: the web application's per-user key/value cache in `cache.db`.
//
// `Cache` owns the one SQLite connection behind a poison-aware lock. Every operation takes the
// lock from before its first statement to after its last one, prepares its statements anew and
// binds every input as a numbered parameter; no SQL is ever built from input. Nothing here reports
// an error: a store without connection answers false, nothing or an empty list.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/core/poison_lock.hpp"
#include "src/cache/sqlite_handle.hpp"

namespace velmor {

// The store's limits. Lengths are in bytes (UTF-8 code units), never in characters.
inline constexpr std::size_t CACHE_MAX_ID_BYTES = 128;            // user ids and keys, also >= 1
inline constexpr std::size_t CACHE_MAX_VALUE_BYTES = 2'097'152;   // 2 MiB; empty allowed
inline constexpr std::int64_t CACHE_KEEP_PER_USER = 60;           // entries kept after each write
inline constexpr std::int64_t CACHE_MAX_AGE_SECS = 2'592'000;     // 30 days, pruned at open

// The schema script and the statements, exactly as they are run/prepared.
inline constexpr const char* CACHE_SCHEMA_SQL =
    "PRAGMA journal_mode = WAL;"
    "PRAGMA synchronous = NORMAL;"
    "CREATE TABLE IF NOT EXISTS cache ("
    "user_id TEXT NOT NULL, "
    "key TEXT NOT NULL, "
    "value TEXT NOT NULL, "
    "updated_at INTEGER NOT NULL, "
    "PRIMARY KEY (user_id, key));";
inline constexpr std::string_view CACHE_AGE_PRUNE_SQL = "DELETE FROM cache WHERE updated_at < ?1";
inline constexpr std::string_view CACHE_WRITE_SQL =
    "INSERT OR REPLACE INTO cache (user_id, key, value, updated_at) VALUES (?1, ?2, ?3, ?4)";
inline constexpr std::string_view CACHE_COUNT_PRUNE_SQL =
    "DELETE FROM cache WHERE user_id = ?1 AND key NOT IN (SELECT key FROM cache WHERE user_id = ?1 "
    "ORDER BY updated_at DESC, rowid DESC LIMIT ?2)";
inline constexpr std::string_view CACHE_READ_SQL =
    "SELECT key, value FROM cache WHERE user_id = ?1 ORDER BY updated_at DESC";
inline constexpr std::string_view CACHE_CLEAR_SQL = "DELETE FROM cache";

// Open flags: read-write, created when missing, URI names allowed, no per-connection
// mutex (the lock of `Cache` serialises every use).
int cache_open_flags() noexcept;

// "now": whole seconds since 1970-01-01 UTC, truncated; before 1970 counts as 0.
using CacheClock = std::function<std::chrono::system_clock::time_point()>;
std::int64_t unix_seconds(std::chrono::system_clock::time_point t) noexcept;

// One entry as returned by `load`: (key, value), both the stored bytes unchanged.
using CacheEntry = std::pair<std::string, std::string>;

class Cache {
 public:
  using Connection = fw::PoisonLock<std::optional<SqliteConnection>>;

  // Opens (or creates) the database at `path`: creates missing parent directories (failure
  // ignored), opens with `cache_open_flags()`, runs the schema script and the age prune.
  // Always returns a `Cache`; it has no connection when any step failed. Never throws.
  static Cache open(const std::filesystem::path& path);
  // The same with an injected clock, read for the age prune here and for every write (tests).
  static Cache open(const std::filesystem::path& path, CacheClock clock);

  // True when the entry was written. Refuses (false, without taking the lock) an empty or
  // over-128-byte user id or key and a value over 2 MiB. After a successful write, keeps the
  // user's 60 most recently written entries. Throws only what the clock throws (which leaves
  // the lock in the failed state, like any holder that ends abnormally).
  bool put(std::string_view user_id, std::string_view key, std::string_view value);

  // The user's entries, most recently written first; empty when there are none, when there is no
  // connection or the lock is in the failed state, or when the statement can't be started.
  // Rows that aren't text are skipped. May throw std::bad_alloc (values are copied out).
  std::vector<CacheEntry> load(std::string_view user_id);

  // Deletes every entry of every user; failures are ignored. The file stays.
  void clear() noexcept;

  // True when a connection is held and the lock is usable (not left by a failed holder).
  bool is_open();

  // The lock over the optional connection (the store's one field). Exposed for tests and
  // diagnostics only: no code outside this class may use the connection. Not on a moved-from Cache.
  Connection& connection() noexcept { return *connection_; }

  Cache(Cache&&) noexcept = default;
  Cache& operator=(Cache&&) noexcept = default;
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;
  ~Cache() = default;

 private:
  Cache(std::optional<SqliteConnection> connection, CacheClock clock);

  // Held through a pointer so that `Cache` can be moved into the managed-state registry; the
  // lock itself never moves. A moved-from `Cache` behaves as one without connection.
  std::unique_ptr<Connection> connection_;
  CacheClock clock_;
};

// Turns the current row of a `SELECT key, value ...` statement into a (key, value) pair, both read
// as text with their byte lengths (embedded NULs kept). Empty when either column is not of type
// TEXT (checked before any conversion) or SQLite runs out of memory reading it.
std::optional<CacheEntry> read_cache_row(sqlite3_stmt& row);

}  // namespace velmor
