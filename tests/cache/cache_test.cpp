// Cache store against real SQLite files in a temporary directory.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "src/cache/cache.hpp"
#include "tests/cache/cache_test_support.hpp"

namespace velmor {
namespace {

using namespace std::string_literals;
using test::kDay;
using test::kT0;
using test::RawDb;
using test::TempDir;
using test::TestClock;

// Keeps only the keys, in load order, for order checks.
std::vector<std::string> keys_of(const std::vector<CacheEntry>& entries) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : entries) keys.push_back(k);
  return keys;
}

// Each test gets a fresh temporary directory and a TestClock starting at kT0. Because the store
// reads that clock, set and advance between puts control each entry's updated_at.
class CacheTest : public ::testing::Test {
 protected:
  // Every call opens the same path, so a second open in a test sees what the first one wrote.
  Cache open_cache() { return Cache::open(db_path(), clock_.clock()); }
  std::filesystem::path db_path() const { return dir_ / "cache.db"; }

  TempDir dir_;
  TestClock clock_{kT0};
};

// ---------------------------------------------------------------------------------------------
// Opening

TEST_F(CacheTest, OpenCreatesParentDirectoriesAndTheFileInWalMode) {
  // None of a, b and c exist yet; open must create all of them.
  const auto path = dir_ / "a/b/c/cache.db";
  Cache cache = Cache::open(path, clock_.clock());
  EXPECT_TRUE(cache.is_open());
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  // The put gives the table a row, so updated_at can be read back below.
  ASSERT_TRUE(cache.put("u", "k", "v"));

  RawDb raw(path);
  EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");
  // The table has four columns, two of them form the primary key, and all four are NOT NULL.
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM pragma_table_info('cache')"), 4);
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM pragma_table_info('cache') WHERE pk > 0"), 2);
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM pragma_table_info('cache') WHERE \"notnull\" = 1"), 4);
  EXPECT_EQ(raw.text("SELECT type FROM pragma_table_info('cache') WHERE name = 'updated_at'"),
            "INTEGER");
  // The clock was not moved, so the write is stamped with kT0.
  EXPECT_EQ(raw.scalar("SELECT updated_at FROM cache"), kT0);
}

TEST_F(CacheTest, OpenFlagsAreTheDocumentedOnes) {
  EXPECT_EQ(cache_open_flags(),
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
}

TEST_F(CacheTest, ReopenKeepsTheData) {
  {
    Cache cache = open_cache();
    ASSERT_TRUE(cache.put("u", "k", "v"));
  }
  Cache cache = open_cache();
  EXPECT_EQ(cache.load("u"), (std::vector<CacheEntry>{{"k", "v"}}));
}

// ---------------------------------------------------------------------------------------------
// Length limits

TEST_F(CacheTest, IdAndKeyBoundaries) {
  Cache cache = open_cache();
  // 128 bytes is the largest accepted id or key and 129 the smallest refused one. Empty ids and
  // keys are refused too.
  const std::string b128(128, 'x'), b129(129, 'x');
  EXPECT_FALSE(cache.put("", "k", "v"));
  EXPECT_FALSE(cache.put("u", "", "v"));
  EXPECT_TRUE(cache.put(b128, "k", "v"));
  EXPECT_FALSE(cache.put(b129, "k", "v"));
  EXPECT_TRUE(cache.put("u", b128, "v"));
  EXPECT_FALSE(cache.put("u", b129, "v"));
  EXPECT_EQ(cache.load(b128), (std::vector<CacheEntry>{{"k", "v"}}));
  EXPECT_EQ(cache.load("u"), (std::vector<CacheEntry>{{b128, "v"}}));
  // Loading with an over-long id simply finds nothing.
  EXPECT_TRUE(cache.load(b129).empty());
}

TEST_F(CacheTest, ValueBoundaries) {
  Cache cache = open_cache();
  std::string max(CACHE_MAX_VALUE_BYTES, '\0');
  // 31 is odd, so over 2 MiB of positions every byte value occurs, including 0.
  for (std::size_t i = 0; i < max.size(); ++i) max[i] = static_cast<char>(i * 31 + 7);
  const std::string over(CACHE_MAX_VALUE_BYTES + 1, 'y');
  // 2,097,152 bytes is 2 MiB, that is 2 × 1024 × 1024.
  EXPECT_EQ(CACHE_MAX_VALUE_BYTES, 2'097'152u);
  EXPECT_TRUE(cache.put("u", "max", max));
  EXPECT_FALSE(cache.put("u", "over", over));
  EXPECT_TRUE(cache.put("u", "empty", ""));
  EXPECT_TRUE(cache.put("u", "empty-null-view", std::string_view()));  // "" not NULL

  clock_.advance(1);  // so that the order below is fixed
  auto entries = cache.load("u");
  // The three entries are max, empty and empty-null-view, because "over" was refused.
  ASSERT_EQ(entries.size(), 3u);
  std::map<std::string, std::string> by_key(entries.begin(), entries.end());
  EXPECT_EQ(by_key.count("over"), 0u);
  EXPECT_TRUE(by_key.at("max") == max);  // not EXPECT_EQ: don't print 2 MiB on failure
  EXPECT_EQ(by_key.at("empty"), "");
  // Load skips NULL values, so this entry being present and equal to "" confirms it was stored as
  // text.
  EXPECT_EQ(by_key.at("empty-null-view"), "");
}

// Limits count bytes, not characters. 64 "é" make 128 bytes and pass, but 65 make 130 and fail,
// though that is only 65 characters.
TEST_F(CacheTest, LengthsCountUtf8Bytes) {
  Cache cache = open_cache();
  std::string two64, two65, four32, four33;
  for (int i = 0; i < 64; ++i) two64 += "é";  // 2 bytes each
  two65 = two64 + "é";
  for (int i = 0; i < 32; ++i) four32 += "😀";  // 4 bytes each
  four33 = four32 + "😀";
  ASSERT_EQ(two64.size(), 128u);
  ASSERT_EQ(two65.size(), 130u);
  ASSERT_EQ(four32.size(), 128u);
  EXPECT_TRUE(cache.put("u", two64, "v"));
  EXPECT_FALSE(cache.put("u", two65, "v"));
  EXPECT_TRUE(cache.put(four32, "k", "v"));
  EXPECT_FALSE(cache.put(four33, "k", "v"));
  EXPECT_EQ(keys_of(cache.load("u")), std::vector<std::string>{two64});
  EXPECT_EQ(cache.load(four32).size(), 1u);
}

TEST_F(CacheTest, OversizedInputIsRefusedBeforeTheLock) {
  Cache cache = open_cache();
  // While this guard lives, any put that reaches the lock blocks.
  auto guard = cache.connection().lock();  // the lock is busy for as long as this test holds it
  const std::string too_long_id(129, 'u');
  const std::string too_big(CACHE_MAX_VALUE_BYTES + 1, 'v');
  // These five puts break the id, key or value limits, or use an empty id or key. They must all
  // return false without waiting.
  auto refused = std::async(std::launch::async, [&] {
    return std::vector<bool>{cache.put(too_long_id, "k", "v"), cache.put("u", too_long_id, "v"),
                             cache.put("", "k", "v"), cache.put("u", "", "v"),
                             cache.put("u", "k", too_big)};
  });
  // If the limit checks came after the lock, the async call would block and this wait would time
  // out.
  ASSERT_EQ(refused.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "an oversized put waited for the lock";
  EXPECT_EQ(refused.get(), std::vector<bool>(5, false));

  // A valid put does wait for the lock.
  auto accepted = std::async(std::launch::async, [&] { return cache.put("u", "k", "v"); });
  // After 200 ms the valid put must still be blocked, which shows the guard really holds the lock.
  EXPECT_EQ(accepted.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  { auto released = std::move(guard); }
  EXPECT_TRUE(accepted.get());
}

// ---------------------------------------------------------------------------------------------
// Bad input is data

TEST_F(CacheTest, HostileAndNonAsciiInputIsStoredByteForByte) {
  Cache cache = open_cache();
  // The samples include SQL quotes and comments, placeholders, format specifiers, NULs, multi-byte
  // text and invalid UTF-8. Each must round-trip exactly, which holds only if they are bound as
  // parameters and measured by length.
  const std::vector<std::string> samples = {
      "'",
      "\"",
      "'); DROP TABLE cache; --",
      "\" OR 1=1 --",
      "?1",
      "%s%n",
      "a\0b"s,
      "\0"s,
      "\0\0\0"s,
      "trailing\0"s,
      "ação ñ 日本語 Ωμέγα",
      "😀👍🏽🇧🇷",
      "line\r\nbreak\ttab",
      "\xff\xfe\x80 not utf-8",
      "\\x00\\n",
  };
  // The user id itself mixes quotes, a NUL, SQL and an emoji.
  const std::string user = "us'er\0\"; DELETE FROM cache; 😀"s;
  std::int64_t t = kT0;
  for (const auto& s : samples) {
    clock_.set(++t);  // one second each: the load order is then the reverse of this loop
    // Each value is the key, a bar, and the key again, so a swapped value would be caught.
    ASSERT_TRUE(cache.put(user, s, s + "|" + s)) << s;
  }
  auto entries = cache.load(user);
  ASSERT_EQ(entries.size(), samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Entries come back newest first, so position i holds the sample written last minus i.
    const auto& expected = samples[samples.size() - 1 - i];
    EXPECT_EQ(entries[i].first, expected);
    EXPECT_EQ(entries[i].second, expected + "|" + expected);
  }
  // The table is still there and nobody else's data appeared.
  EXPECT_TRUE(cache.put("other", "k", "v"));
  EXPECT_EQ(cache.load("other").size(), 1u);
}

TEST_F(CacheTest, EmbeddedNulMakesDistinctIdsAndKeys) {
  // Each put gets its own second, which fixes the load order checked below.
  Cache cache = open_cache();
  ASSERT_TRUE(cache.put("u", "a", "1"));
  clock_.advance(1);
  ASSERT_TRUE(cache.put("u", "a\0b"s, "2"));
  clock_.advance(1);
  ASSERT_TRUE(cache.put("u", "a\0c"s, "3"));
  clock_.advance(1);
  ASSERT_TRUE(cache.put("u\0x"s, "a", "4"));
  // Keys that differ only after a NUL are separate rows, newest first.
  EXPECT_EQ(cache.load("u"),
            (std::vector<CacheEntry>{{"a\0c"s, "3"}, {"a\0b"s, "2"}, {"a", "1"}}));
  EXPECT_EQ(cache.load("u\0x"s), (std::vector<CacheEntry>{{"a", "4"}}));
  // "u\0"s is two bytes long and matches neither "u" nor "u\0x".
  EXPECT_TRUE(cache.load("u\0"s).empty());
}

// ---------------------------------------------------------------------------------------------
// Order, replacement and the count prune

TEST_F(CacheTest, SixtyOnePutsKeepTheNewestSixtyAndOtherUsersUntouched) {
  Cache cache = open_cache();
  // Five entries of another user, there to show that the count prune acts per user.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(cache.put("other", "o" + std::to_string(i), "x"));
  for (int i = 0; i < 61; ++i) {
    // One second per put: k0 gets kT0+1 and k60 gets kT0+61, so k0 is the oldest and is the one
    // pruned.
    clock_.advance(1);
    ASSERT_TRUE(cache.put("u", "k" + std::to_string(i), "v" + std::to_string(i)));
  }
  auto entries = cache.load("u");
  ASSERT_EQ(entries.size(), 60u);
  for (int i = 0; i < 60; ++i) {  // newest first: k60 .. k1; k0 is the one missing
    EXPECT_EQ(entries[i], CacheEntry("k" + std::to_string(60 - i), "v" + std::to_string(60 - i)));
  }
  EXPECT_EQ(cache.load("other").size(), 5u);
}

TEST_F(CacheTest, SixtyOnePutsInTheSameSecondDropTheFirstWritten) {
  Cache cache = open_cache();  // the clock stands still: ranking falls back to rowid
  // k0 is inserted first, so it has the lowest rowid and loses the tie.
  for (int i = 0; i < 61; ++i) ASSERT_TRUE(cache.put("u", "k" + std::to_string(i), "v"));
  auto keys = keys_of(cache.load("u"));
  ASSERT_EQ(keys.size(), 60u);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "k0"), 0);
  for (int i = 1; i <= 60; ++i) EXPECT_EQ(std::count(keys.begin(), keys.end(), "k" + std::to_string(i)), 1);
}

TEST_F(CacheTest, ManyPutsNeverLeaveMoreThanSixty) {
  Cache cache = open_cache();
  for (int i = 0; i < 200; ++i) {
    // The clock moves on only every seventh put, so groups of seven share a second and the rowid
    // breaks the ties.
    if (i % 7 == 0) clock_.advance(1);
    ASSERT_TRUE(cache.put("u", "k" + std::to_string(i), "v"));
    // A separate connection after every put shows the limit holds at each commit, not just at the
    // end.
    RawDb raw(db_path());
    ASSERT_LE(raw.scalar("SELECT count(*) FROM cache WHERE user_id = 'u'"), 60);
  }
  EXPECT_EQ(cache.load("u").size(), 60u);
}

TEST_F(CacheTest, ReplaceChangesTheValueAndMovesItFirst) {
  Cache cache = open_cache();
  for (int i = 0; i < 3; ++i) {
    clock_.advance(1);
    ASSERT_TRUE(cache.put("u", "k" + std::to_string(i), "old"));
  }
  // At the new second, re-putting k0 gives it the newest updated_at, so it loads first.
  clock_.advance(1);
  ASSERT_TRUE(cache.put("u", "k0", "new"));
  EXPECT_EQ(cache.load("u"),
            (std::vector<CacheEntry>{{"k0", "new"}, {"k2", "old"}, {"k1", "old"}}));
}

TEST_F(CacheTest, ReplaceInTheSameSecondGetsANewRowidForThePrune) {
  Cache cache = open_cache();  // clock stands still
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(cache.put("u", "k" + std::to_string(i), "v"));
  // INSERT OR REPLACE deletes the old row and inserts a new one, which gets a higher rowid than k1
  // to k59.
  ASSERT_TRUE(cache.put("u", "k0", "again"));  // k0 is now the most recently written
  // The 61st key triggers the prune. Among equal seconds it keeps the 60 highest rowids, which
  // drops k1.
  ASSERT_TRUE(cache.put("u", "k60", "v"));     // so the prune drops k1, not k0
  auto entries = cache.load("u");
  ASSERT_EQ(entries.size(), 60u);
  std::map<std::string, std::string> by_key(entries.begin(), entries.end());
  EXPECT_EQ(by_key.count("k1"), 0u);
  EXPECT_EQ(by_key.at("k0"), "again");
  EXPECT_EQ(by_key.count("k60"), 1u);
}

TEST_F(CacheTest, LoadOfUnknownEmptyOrHugeUserIdIsEmpty) {
  Cache cache = open_cache();
  ASSERT_TRUE(cache.put("u", "k", "v"));
  EXPECT_TRUE(cache.load("nobody").empty());
  EXPECT_TRUE(cache.load("").empty());
  // A 1 MiB id finds nothing and is not treated as an error.
  EXPECT_TRUE(cache.load(std::string(1 << 20, 'u')).empty());
}

// ---------------------------------------------------------------------------------------------
// The age prune and the clock

TEST_F(CacheTest, AgePruneAtOpenAcrossAReopen) {
  {
    Cache cache = open_cache();
    // CACHE_MAX_AGE_SECS is 2,592,000 s, which is 30 days. At reopen the prune deletes rows with
    // updated_at < kT0 - 2,592,000.
    clock_.set(kT0 - 31 * kDay);
    ASSERT_TRUE(cache.put("u", "31-days", "x"));
    clock_.set(kT0 - CACHE_MAX_AGE_SECS - 1);
    ASSERT_TRUE(cache.put("u", "30-days-and-1s", "x"));
    // This entry sits exactly on the threshold. The comparison is strict, so it survives, while
    // the one a second older goes.
    clock_.set(kT0 - CACHE_MAX_AGE_SECS);
    ASSERT_TRUE(cache.put("u", "exactly-30-days", "x"));
    clock_.set(kT0 - 29 * kDay);
    ASSERT_TRUE(cache.put("u", "29-days", "x"));
    clock_.set(kT0 - 31 * kDay);
    // Another user's old entry, to show the age prune works across all users.
    ASSERT_TRUE(cache.put("other", "31-days", "x"));
    // Entries are removed only at open: a running store keeps them.
    clock_.set(kT0);
    ASSERT_TRUE(cache.put("u", "now", "x"));
    EXPECT_EQ(cache.load("u").size(), 5u);
    EXPECT_EQ(cache.load("other").size(), 1u);
  }
  Cache reopened = open_cache();  // the "next start", at kT0
  EXPECT_EQ(keys_of(reopened.load("u")),
            (std::vector<std::string>{"now", "29-days", "exactly-30-days"}));
  // The age prune covered every user, so "other" lost its only, 31-day-old entry.
  EXPECT_TRUE(reopened.load("other").empty());
}

TEST_F(CacheTest, ClockBefore1970CountsAsZero) {
  // Negative times clamp to 0, and fractions drop, so 1999 ms gives 1 s.
  EXPECT_EQ(unix_seconds(std::chrono::system_clock::time_point(std::chrono::seconds(-5))), 0);
  EXPECT_EQ(unix_seconds(std::chrono::system_clock::time_point(std::chrono::milliseconds(-500))), 0);
  EXPECT_EQ(unix_seconds(std::chrono::system_clock::time_point(std::chrono::milliseconds(1999))), 1);
  EXPECT_EQ(unix_seconds(std::chrono::system_clock::time_point(std::chrono::seconds(kT0))), kT0);

  clock_.set(-1000);
  Cache cache = open_cache();  // the age prune runs with ?1 = 0 - 2,592,000: nothing to delete
  ASSERT_TRUE(cache.is_open());
  ASSERT_TRUE(cache.put("u", "k", "v"));
  RawDb raw(db_path());
  // The put's timestamp from the clamped clock is stored as 0.
  EXPECT_EQ(raw.scalar("SELECT updated_at FROM cache"), 0);
}

TEST_F(CacheTest, SystemClockIsUsedByDefault) {
  // Without an injected clock the store reads std::chrono::system_clock.
  Cache cache = Cache::open(db_path());
  const auto before = unix_seconds(std::chrono::system_clock::now());
  ASSERT_TRUE(cache.put("u", "k", "v"));
  const auto after = unix_seconds(std::chrono::system_clock::now());
  RawDb raw(db_path());
  // The stored second must fall between the readings taken before and after the put.
  const auto at = raw.scalar("SELECT updated_at FROM cache");
  EXPECT_GE(at, before);
  EXPECT_LE(at, after);
}

// ---------------------------------------------------------------------------------------------
// Clear

TEST_F(CacheTest, ClearRemovesEveryUsersEntriesAndKeepsTheFile) {
  Cache cache = open_cache();
  ASSERT_TRUE(cache.put("a", "k", "v"));
  ASSERT_TRUE(cache.put("b", "k", "v"));
  // Clear empties the table for every user but leaves the file and connection usable.
  cache.clear();
  EXPECT_TRUE(cache.load("a").empty());
  EXPECT_TRUE(cache.load("b").empty());
  EXPECT_TRUE(std::filesystem::exists(db_path()));
  EXPECT_TRUE(cache.put("a", "k", "again"));
  EXPECT_EQ(cache.load("a"), (std::vector<CacheEntry>{{"k", "again"}}));
}

// ---------------------------------------------------------------------------------------------
// Failure handling

void expect_no_connection_behaviour(Cache& cache) {
  EXPECT_FALSE(cache.is_open());
  EXPECT_FALSE(cache.put("u", "k", "v"));
  EXPECT_TRUE(cache.load("u").empty());
  cache.clear();  // no crash, nothing to report
}

TEST_F(CacheTest, AFileThatIsNotADatabase) {
  std::string garbage;
  // 256 lines of text make a file that SQLite cannot read as a database.
  for (int i = 0; i < 256; ++i) garbage += "this is not a SQLite database, line " + std::to_string(i) + "\n";
  test::write_file(db_path(), garbage);
  {
    Cache cache = open_cache();
    expect_no_connection_behaviour(cache);
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(cache.put("u", "k" + std::to_string(i), "v"));
  }
  // A failed open must neither rewrite the file nor leave a WAL file behind.
  EXPECT_EQ(test::read_file(db_path()), garbage) << "the damaged file was changed";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "cache.db-wal"));

  // Fixed (here: removed) and restarted, the store works again.
  std::filesystem::remove(db_path());
  Cache cache = open_cache();
  EXPECT_TRUE(cache.is_open());
  EXPECT_TRUE(cache.put("u", "k", "v"));
}

TEST_F(CacheTest, ADatabaseWithAnIncompatibleCacheTable) {
  // A database whose `cache` table lacks `updated_at`: the age prune can't be prepared.
  sqlite3* db = nullptr;
  // A plain sqlite3 connection builds the foreign table directly, bypassing the store's schema.
  ASSERT_EQ(sqlite3_open(db_path().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE cache (user_id TEXT, key TEXT, value TEXT);"
                             "INSERT INTO cache VALUES ('u', 'k', 'v');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  Cache cache = open_cache();
  expect_no_connection_behaviour(cache);
  RawDb raw(db_path());
  // The store must leave the existing row in place.
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM cache"), 1) << "the foreign data was touched";
}

// Tests run as root, so a directory without write permission would not stop anything. Instead
// the path goes through a regular file: creating the directories fails for root as well (ENOTDIR),
// and so does opening.
TEST_F(CacheTest, AnUnwritableLocationGivesAStoreWithoutConnection) {
  const auto blocker = dir_ / "not-a-directory";
  test::write_file(blocker, "plain file");
  Cache cache = Cache::open(blocker / "sub" / "cache.db", clock_.clock());
  expect_no_connection_behaviour(cache);
  // The blocking file must be left as it was.
  EXPECT_EQ(test::read_file(blocker), "plain file");
}

TEST_F(CacheTest, APathThatIsADirectoryGivesAStoreWithoutConnection) {
  // A directory sitting at the database path cannot be opened as a file.
  std::filesystem::create_directories(db_path());
  Cache cache = open_cache();
  expect_no_connection_behaviour(cache);
}

TEST_F(CacheTest, ALockedDatabaseRefusesWritesWithoutLosingData) {
  Cache cache = open_cache();
  ASSERT_TRUE(cache.put("u", "a", "1"));
  clock_.advance(1);
  ASSERT_TRUE(cache.put("u", "b", "2"));

  RawDb other(db_path());  // another process's connection holds the write lock
  // BEGIN IMMEDIATE takes the write lock; the four values match the table's four columns.
  ASSERT_EQ(other.exec("BEGIN IMMEDIATE; INSERT INTO cache VALUES ('x', 'y', 'z', 0);"), SQLITE_OK);
  const auto start = std::chrono::steady_clock::now();
  // The put must give up with false instead of blocking until the other connection ends its
  // transaction.
  EXPECT_FALSE(cache.put("u", "c", "3"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The clear must not remove the committed rows.
  cache.clear();  // fails and is ignored
  EXPECT_EQ(cache.load("u"), (std::vector<CacheEntry>{{"b", "2"}, {"a", "1"}}));  // WAL readers
  // After the rollback the 'x' row never existed, and the lock is free again.
  ASSERT_EQ(other.exec("ROLLBACK;"), SQLITE_OK);

  clock_.advance(1);
  EXPECT_TRUE(cache.put("u", "c", "3"));
  // With the lock gone the write succeeds and loads ahead of b and a.
  EXPECT_EQ(keys_of(cache.load("u")), (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(CacheTest, ADatabaseLockedAtOpenGivesAStoreWithoutConnectionAndKeepsTheData) {
  {
    Cache cache = open_cache();
    ASSERT_TRUE(cache.put("u", "k", "v"));
  }
  {
    RawDb other(db_path());
    // BEGIN EXCLUSIVE keeps the write lock for as long as the other connection's transaction is
    // open.
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE; INSERT INTO cache VALUES ('x', 'y', 'z', 0);"),
              SQLITE_OK);
    Cache cache = open_cache();  // the age prune can't get the write lock
    expect_no_connection_behaviour(cache);
    ASSERT_EQ(other.exec("ROLLBACK;"), SQLITE_OK);
  }
  Cache cache = open_cache();
  // Once the lock is gone, a new open finds the earlier entry intact.
  EXPECT_EQ(cache.load("u"), (std::vector<CacheEntry>{{"k", "v"}}));
}

TEST_F(CacheTest, ALockLeftByAFailedHolderIsNotUsedAgain) {
  auto throwing = std::make_shared<std::atomic<bool>>(false);
  auto clock = [throwing] {
    if (throwing->load()) throw std::runtime_error("clock failed");
    return std::chrono::system_clock::time_point(std::chrono::seconds(kT0));
  };
  {
    Cache cache = Cache::open(db_path(), clock);
    ASSERT_TRUE(cache.put("u", "k", "v"));
    throwing->store(true);
    // The clock throws during put while the lock is held, and the exception reaches the caller.
    EXPECT_THROW(cache.put("u", "k2", "v"), std::runtime_error);  // fails while holding the lock
    throwing->store(false);
    // After a holder throws, the connection is marked poisoned, and every later operation acts as
    // if there were no connection.
    EXPECT_TRUE(cache.connection().is_poisoned());
    EXPECT_FALSE(cache.is_open());
    EXPECT_FALSE(cache.put("u", "k3", "v"));
    EXPECT_TRUE(cache.load("u").empty());
    cache.clear();  // must not run
  }
  Cache reopened = Cache::open(db_path(), clock);
  // A fresh open sees the committed "k". The put that threw left nothing behind.
  EXPECT_EQ(reopened.load("u"), (std::vector<CacheEntry>{{"k", "v"}}));
}

TEST_F(CacheTest, AThrowingClockAtOpenGivesAStoreWithoutConnection) {
  // The clock fails on its first read, which the open's age prune makes, so no store is created.
  Cache cache = Cache::open(db_path(), []() -> std::chrono::system_clock::time_point {
    throw std::runtime_error("no clock");
  });
  EXPECT_FALSE(cache.is_open());
  EXPECT_FALSE(cache.put("u", "k", "v"));
}

TEST_F(CacheTest, AMovedFromCacheBehavesAsWithoutConnection) {
  Cache cache = open_cache();
  Cache moved = std::move(cache);
  // The moved-to store owns the connection and works.
  EXPECT_TRUE(moved.put("u", "k", "v"));
  EXPECT_FALSE(cache.is_open());  // NOLINT(bugprone-use-after-move): documented behaviour
  EXPECT_FALSE(cache.put("u", "k", "v"));
  EXPECT_TRUE(cache.load("u").empty());
  cache.clear();
  // The clear on the moved-from store did not reach the shared database.
  EXPECT_EQ(moved.load("u").size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// read_cache_row

class ReadCacheRowTest : public CacheTest {
 protected:
  // Prepares the query on a scratch database, steps to its single row and hands that statement to
  // read_cache_row.
  std::optional<CacheEntry> row_of(const std::string& select) {
    RawDb raw(dir_ / "rows.db");
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(raw.db, select.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    auto entry = read_cache_row(*stmt);
    sqlite3_finalize(stmt);
    return entry;
  }
  // Opens and closes rows.db at the start of each test.
  void SetUp() override {
    sqlite3* db = nullptr;
    sqlite3_open((dir_ / "rows.db").c_str(), &db);
    sqlite3_close(db);
  }
};

TEST_F(ReadCacheRowTest, TextColumnsArePairs) {
  EXPECT_EQ(row_of("SELECT 'k', 'v'"), CacheEntry("k", "v"));
  EXPECT_EQ(row_of("SELECT 'k', ''"), CacheEntry("k", ""));
  // char(0) puts NULs into text columns, and they are kept in both key and value.
  EXPECT_EQ(row_of("SELECT 'a' || char(0) || 'b', char(0)"), CacheEntry("a\0b"s, "\0"s));
}

// Only TEXT counts. An integer, a real, NULL or a blob in either column gives nullopt, and an
// empty blob is no exception.
TEST_F(ReadCacheRowTest, NonTextColumnsFail) {
  EXPECT_FALSE(row_of("SELECT 1, 'v'"));
  EXPECT_FALSE(row_of("SELECT 'k', 2.5"));
  EXPECT_FALSE(row_of("SELECT 'k', NULL"));
  EXPECT_FALSE(row_of("SELECT X'6B', 'v'"));
  EXPECT_FALSE(row_of("SELECT 'k', X''"));
}

TEST_F(CacheTest, LoadSkipsRowsThatAreNotText) {
  Cache cache = open_cache();
  ASSERT_TRUE(cache.put("u", "good", "v"));
  {
    RawDb raw(db_path());
    // TEXT affinity turns numbers into text; blobs keep their type.
    ASSERT_EQ(raw.exec("INSERT INTO cache VALUES ('u', X'626C6F626B6579', 'v', 1);"
                       "INSERT INTO cache VALUES ('u', 'blobvalue', X'00FF', 2);"
                       "INSERT INTO cache VALUES ('u', 42, 43, 3);"),
              SQLITE_OK);
  }
  auto entries = cache.load("u");
  EXPECT_EQ(entries, (std::vector<CacheEntry>{{"good", "v"}, {"42", "43"}}));
}

// ---------------------------------------------------------------------------------------------
// The statements are exactly the store's documented ones

TEST(CacheStatements, AreTheDocumentedOnes) {
  EXPECT_EQ(CACHE_AGE_PRUNE_SQL, "DELETE FROM cache WHERE updated_at < ?1");
  EXPECT_EQ(CACHE_WRITE_SQL,
            "INSERT OR REPLACE INTO cache (user_id, key, value, updated_at) VALUES (?1, ?2, ?3, ?4)");
  EXPECT_EQ(CACHE_COUNT_PRUNE_SQL,
            "DELETE FROM cache WHERE user_id = ?1 AND key NOT IN (SELECT key FROM cache WHERE "
            "user_id = ?1 ORDER BY updated_at DESC, rowid DESC LIMIT ?2)");
  EXPECT_EQ(CACHE_READ_SQL, "SELECT key, value FROM cache WHERE user_id = ?1 ORDER BY updated_at DESC");
  EXPECT_EQ(CACHE_CLEAR_SQL, "DELETE FROM cache");
  const std::string schema = CACHE_SCHEMA_SQL;
  // rfind with position 0 succeeds only at the start, so this checks the schema's opening text.
  EXPECT_EQ(schema.rfind("PRAGMA journal_mode = WAL;PRAGMA synchronous = NORMAL;CREATE TABLE IF NOT EXISTS cache (", 0), 0u);
  EXPECT_EQ(CACHE_KEEP_PER_USER, 60);
  // 2,592,000 seconds is 30 × 86,400, that is 30 days.
  EXPECT_EQ(CACHE_MAX_AGE_SECS, 2'592'000);
  EXPECT_EQ(CACHE_MAX_ID_BYTES, 128u);
}

}  // namespace
}  // namespace velmor
