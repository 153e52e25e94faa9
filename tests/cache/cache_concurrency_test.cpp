// Concurrent puts and loads from many threads for several users, then the invariants:
// no acknowledged write lost among each user's newest 60, never more than 60 per user, no torn
// values, and (with distinct seconds) the exact load order.
//
// How the test knows the order in which the store serialised the writes: the injected clock is
// read by `put` exactly once, inside the lock, so a counter bumped by the clock numbers the writes
// in their true order; the clock hands the number back to the writing thread through a
// thread_local. The expected final state then follows from the store's rules alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "src/cache/cache.hpp"
#include "tests/cache/cache_test_support.hpp"

namespace velmor {
namespace {

using test::kT0;
using test::TempDir;

thread_local std::int64_t tl_write_number = -1;

constexpr int kUsers = 5;
constexpr int kKeysPerUser = 90;  // more than 60: the prune and replacements both happen
constexpr int kWriters = 16;
constexpr int kPutsPerWriter = 250;
constexpr int kReaders = 4;

std::string user_name(int u) { return "user-" + std::to_string(u) + "-ção😀"; }
std::string key_name(int k) { return "key'" + std::to_string(k) + "\"; --"; }

char body_byte(std::uint64_t seed, std::size_t i) {
  return static_cast<char>((seed * 2654435761u + i * 40503u) >> 7);
}

// A value that checks itself: a header naming its user, key and length, then a body derived from
// a seed (which includes NUL bytes now and then).
std::string make_value(const std::string& user, const std::string& key, std::uint64_t seed,
                       std::size_t body_len) {
  std::string value = user + "|" + key + "|" + std::to_string(seed) + "|" +
                      std::to_string(body_len) + "|";
  value.reserve(value.size() + body_len);
  for (std::size_t i = 0; i < body_len; ++i) value.push_back(body_byte(seed, i));
  return value;
}

// True when `value` is intact and belongs to (user, key).
bool value_is_whole(const std::string& user, const std::string& key, const std::string& value) {
  const std::string prefix = user + "|" + key + "|";
  if (value.compare(0, prefix.size(), prefix) != 0) return false;
  std::size_t pos = prefix.size();
  const auto bar1 = value.find('|', pos);
  if (bar1 == std::string::npos) return false;
  const auto bar2 = value.find('|', bar1 + 1);
  if (bar2 == std::string::npos) return false;
  const std::uint64_t seed = std::stoull(value.substr(pos, bar1 - pos));
  const std::size_t len = std::stoull(value.substr(bar1 + 1, bar2 - bar1 - 1));
  if (value.size() != bar2 + 1 + len) return false;
  for (std::size_t i = 0; i < len; ++i) {
    if (value[bar2 + 1 + i] != body_byte(seed, i)) return false;
  }
  return true;
}

struct Ack {
  std::int64_t number;  // position in the store's serial order
  std::string key;
  std::string value;
};

enum class ClockMode { DistinctSeconds, SameSecond };

class CacheConcurrencyTest : public ::testing::TestWithParam<ClockMode> {};

TEST_P(CacheConcurrencyTest, ManyThreadsKeepTheInvariants) {
  TempDir dir;
  const bool distinct = GetParam() == ClockMode::DistinctSeconds;
  auto counter = std::make_shared<std::atomic<std::int64_t>>(0);
  Cache cache = Cache::open(dir / "cache.db", [counter, distinct] {
    const std::int64_t n = counter->fetch_add(1);
    tl_write_number = n;
    return std::chrono::system_clock::time_point(std::chrono::seconds(kT0 + (distinct ? n : 0)));
  });
  ASSERT_TRUE(cache.is_open());
  counter->store(1);  // the open's own read of the clock was number 0

  std::mutex acks_mutex;
  std::vector<std::vector<Ack>> acks(kUsers);
  std::atomic<int> refused{0};
  std::atomic<int> writers_left{kWriters};
  std::atomic<long> loads{0};
  std::atomic<long> bad_loads{0};
  std::atomic<std::size_t> most_seen{0};

  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      std::mt19937_64 rng(1000 + w);
      std::vector<std::pair<int, Ack>> mine;
      for (int i = 0; i < kPutsPerWriter; ++i) {
        const int u = static_cast<int>(rng() % kUsers);
        const std::string user = user_name(u);
        const std::string key = key_name(static_cast<int>(rng() % kKeysPerUser));
        std::size_t len = rng() % 2048;
        if (rng() % 100 == 0) len = 256 * 1024;  // now and then a big one
        if (rng() % 50 == 0) len = 0;
        const std::uint64_t seed = (static_cast<std::uint64_t>(w) << 32) | static_cast<unsigned>(i);
        std::string value = make_value(user, key, seed, len);
        tl_write_number = -1;
        if (cache.put(user, key, value)) {
          mine.push_back({u, Ack{tl_write_number, key, std::move(value)}});
        } else {
          refused.fetch_add(1);
        }
      }
      std::lock_guard lock(acks_mutex);
      for (auto& [u, ack] : mine) acks[u].push_back(std::move(ack));
      writers_left.fetch_sub(1);
    });
  }
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&, r] {
      std::mt19937_64 rng(77 + r);
      while (writers_left.load() > 0) {
        const std::string user = user_name(static_cast<int>(rng() % kUsers));
        const auto entries = cache.load(user);
        loads.fetch_add(1);
        std::set<std::string> keys;
        bool ok = entries.size() <= 60;
        for (const auto& [k, v] : entries) {
          ok = ok && keys.insert(k).second && value_is_whole(user, k, v);
        }
        if (!ok) bad_loads.fetch_add(1);
        std::size_t seen = most_seen.load();
        while (entries.size() > seen && !most_seen.compare_exchange_weak(seen, entries.size())) {
        }
      }
    });
  }
  for (auto& t : threads) t.join();

  EXPECT_EQ(refused.load(), 0) << "no put should fail here";
  EXPECT_EQ(bad_loads.load(), 0) << "a load saw more than 60 entries, a duplicate or a torn value";
  EXPECT_LE(most_seen.load(), 60u);
  EXPECT_GT(loads.load(), 0);

  std::set<std::int64_t> numbers;
  for (int u = 0; u < kUsers; ++u) {
    for (const auto& ack : acks[u]) {
      ASSERT_GE(ack.number, 1);
      ASSERT_TRUE(numbers.insert(ack.number).second) << "two writes read the clock as one";
    }
  }

  for (int u = 0; u < kUsers; ++u) {
    const std::string user = user_name(u);
    // The store's rules: the last acknowledged write of each key, the 60 most recent of those.
    std::map<std::string, const Ack*> last;
    for (const auto& ack : acks[u]) {
      auto& slot = last[ack.key];
      if (slot == nullptr || slot->number < ack.number) slot = &ack;
    }
    std::vector<const Ack*> expected;
    for (auto& [k, ack] : last) expected.push_back(ack);
    std::sort(expected.begin(), expected.end(),
              [](const Ack* a, const Ack* b) { return a->number > b->number; });
    if (expected.size() > 60) expected.resize(60);

    const auto entries = cache.load(user);
    ASSERT_EQ(entries.size(), expected.size()) << user;
    if (distinct) {
      for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].first, expected[i]->key) << user << " position " << i;
        EXPECT_TRUE(entries[i].second == expected[i]->value) << user << " key " << entries[i].first;
      }
    } else {
      std::map<std::string, std::string> got(entries.begin(), entries.end());
      ASSERT_EQ(got.size(), entries.size());
      for (const Ack* ack : expected) {
        auto it = got.find(ack->key);
        ASSERT_NE(it, got.end()) << "acknowledged write lost: " << user << " " << ack->key;
        EXPECT_TRUE(it->second == ack->value) << user << " " << ack->key;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Clock, CacheConcurrencyTest,
                         ::testing::Values(ClockMode::DistinctSeconds, ClockMode::SameSecond),
                         [](const auto& info) {
                           return info.param == ClockMode::DistinctSeconds ? "DistinctSeconds"
                                                                           : "SameSecond";
                         });

TEST(CacheConcurrency, PutsLoadsAndClearsTogether) {
  TempDir dir;
  Cache cache = Cache::open(dir / "cache.db");
  ASSERT_TRUE(cache.is_open());
  std::atomic<bool> stop{false};
  std::atomic<long> bad{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < 8; ++w) {
    threads.emplace_back([&, w] {
      std::mt19937_64 rng(w);
      for (int i = 0; i < 300; ++i) {
        const std::string user = user_name(static_cast<int>(rng() % 3));
        const std::string key = key_name(static_cast<int>(rng() % 80));
        if (!cache.put(user, key, make_value(user, key, rng(), rng() % 512))) bad.fetch_add(1);
      }
    });
  }
  for (int r = 0; r < 3; ++r) {
    threads.emplace_back([&, r] {
      std::mt19937_64 rng(100 + r);
      while (!stop.load()) {
        const std::string user = user_name(static_cast<int>(rng() % 3));
        const auto entries = cache.load(user);
        if (entries.size() > 60) bad.fetch_add(1);
        for (const auto& [k, v] : entries) {
          if (!value_is_whole(user, k, v)) bad.fetch_add(1);
        }
      }
    });
  }
  threads.emplace_back([&] {
    while (!stop.load()) {
      cache.clear();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  for (int w = 0; w < 8; ++w) threads[w].join();
  stop.store(true);
  for (std::size_t i = 8; i < threads.size(); ++i) threads[i].join();
  EXPECT_EQ(bad.load(), 0);
  for (int u = 0; u < 3; ++u) EXPECT_LE(cache.load(user_name(u)).size(), 60u);
  EXPECT_TRUE(cache.is_open());
}

}  // namespace
}  // namespace velmor
