#pragma once
// Helpers shared by the cache tests: a temporary directory removed afterwards, a controllable
// clock, and a raw SQLite connection to look at (or tamper with) the file behind the store.

#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "src/cache/cache.hpp"

namespace velmor::test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmor-cache-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A clock whose "now" the test sets, in whole (possibly negative) seconds since 1970.
class TestClock {
 public:
  explicit TestClock(std::int64_t secs) : secs_(std::make_shared<std::atomic<std::int64_t>>(secs)) {}
  void set(std::int64_t secs) { secs_->store(secs); }
  void advance(std::int64_t secs) { secs_->fetch_add(secs); }
  CacheClock clock() const {
    return [secs = secs_] {
      return std::chrono::system_clock::time_point(std::chrono::seconds(secs->load()));
    };
  }

 private:
  std::shared_ptr<std::atomic<std::int64_t>> secs_;
};

inline constexpr std::int64_t kDay = 86'400;
inline constexpr std::int64_t kT0 = 1'700'000'000;  // a fixed "now" for the tests

struct RawDb {
  explicit RawDb(const std::filesystem::path& path) {
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      throw std::runtime_error("raw open failed");
    }
  }
  ~RawDb() { sqlite3_close_v2(db); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  int exec(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

  // First column of the first row as an integer, or -1 when there is no row.
  std::int64_t scalar(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return -2;
    std::int64_t v = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return v;
  }
  std::string text(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return "<prepare>";
    std::string v;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      const auto* p = sqlite3_column_text(stmt, 0);
      v.assign(p ? reinterpret_cast<const char*>(p) : "", sqlite3_column_bytes(stmt, 0));
    }
    sqlite3_finalize(stmt);
    return v;
  }

  sqlite3* db = nullptr;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace velmor::test
