// The JSON replies of desktop_cache_put/load/clear. The argument errors are
// the dispatcher's and are tested with it.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "src/cache/cache_commands.hpp"
#include "tests/cache/cache_test_support.hpp"

namespace velmor {
namespace {

using json = nlohmann::json;
using namespace std::string_literals;
using test::kT0;
using test::TempDir;
using test::TestClock;

// Put replies with true or false. Load replies with an array of [key, value] pairs, newest first.
// Clear replies with null.
TEST(CacheCommands, RepliesOfAWorkingStore) {
  TempDir dir;
  TestClock clock(kT0);
  Cache cache = Cache::open(dir / "cache.db", clock.clock());

  // A user with no entries gets an empty array, not null.
  EXPECT_EQ(cache_load_reply(cache, "u"), json::array());
  EXPECT_EQ(cache_put_reply(cache, "u", "a", "1"), json(true));
  clock.advance(1);
  // The one-second advance puts this entry ahead of "a" in the load order, and its key and value
  // carry embedded NULs.
  EXPECT_EQ(cache_put_reply(cache, "u", "b\0x"s, "ção\0😀"s), json(true));
  // A 129-byte key is over the 128-byte limit, so the reply is false.
  EXPECT_EQ(cache_put_reply(cache, "u", std::string(129, 'k'), "v"), json(false));
  EXPECT_EQ(cache_put_reply(cache, "", "k", "v"), json(false));

  const json loaded = cache_load_reply(cache, "u");
  EXPECT_EQ(loaded, json::parse(R"([["b\u0000x", "ção\u0000😀"], ["a", "1"]])"));
  EXPECT_EQ(loaded.dump(), "[[\"b\\u0000x\",\"ção\\u0000😀\"],[\"a\",\"1\"]]");

  EXPECT_EQ(cache_clear_reply(cache), json(nullptr));
  EXPECT_EQ(cache_load_reply(cache, "u"), json::array());
  EXPECT_EQ(cache_load_reply(cache, "u").dump(), "[]");
}

TEST(CacheCommands, RepliesOfAStoreWithoutConnection) {
  TempDir dir;
  // 4096 bytes of 'x' are not an SQLite database, so open leaves the store without a connection.
  test::write_file(dir / "cache.db", std::string(4096, 'x'));
  Cache cache = Cache::open(dir / "cache.db");
  // Without a connection, each command still replies with its ordinary fallback value.
  EXPECT_EQ(cache_put_reply(cache, "u", "k", "v"), json(false));
  EXPECT_EQ(cache_load_reply(cache, "u"), json::array());
  EXPECT_EQ(cache_clear_reply(cache), json(nullptr));
}

TEST(CacheCommands, AFailingHolderGivesTheFallbackReplyNotAnError) {
  TempDir dir;
  auto fail = std::make_shared<std::atomic<bool>>(true);
  // The static counter lets the first clock read succeed and makes every later one throw while
  // fail is set.
  auto clock = [fail] {
    static std::atomic<int> reads{0};
    if (reads.fetch_add(1) > 0 && fail->load()) throw std::runtime_error("clock");
    return std::chrono::system_clock::time_point(std::chrono::seconds(kT0));
  };
  Cache cache = Cache::open(dir / "cache.db", clock);  // first read: the open's age prune
  ASSERT_TRUE(cache.is_open());
  // The exception thrown inside put must come back as the false reply rather than escape the
  // command.
  EXPECT_EQ(cache_put_reply(cache, "u", "k", "v"), json(false));  // the clock throws
  EXPECT_EQ(cache_load_reply(cache, "u"), json::array());
  EXPECT_EQ(cache_clear_reply(cache), json(nullptr));
}

}  // namespace
}  // namespace velmor
