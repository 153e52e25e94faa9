// Cache store benchmark: put and load latency, median and p99, for small values and for
// 2 MiB values with 60 entries per user, beside the bare SQLite statements in the same run.
//
// Every benchmark keeps one database file per variant (same flags, same schema script: WAL,
// synchronous NORMAL, autocommit), fills each user to 60 entries, then runs the variants
// interleaved, one operation each per iteration and in a rotating order, so that they see the same
// machine state (page cache, WAL checkpoints). Each operation is timed on its own.
//
// Variants
//   put:  Cache::put                        the store (lock, length tests, clock, prepares anew)
//         bare, prepared once               INSERT OR REPLACE + count prune, statements prepared
//                                           once and reset                       <- strict base
//         bare, prepared per call           the same, prepared and finalized per operation, as
//                                           the store is required to do       <- like-for-like
//   load: Cache::load                       the store (copies every key and value out)
//         bare SELECT, prepared once        steps the rows, asks every column's text and length,
//                                           copies nothing                       <- strict base
//         bare SELECT + copy, once          the same, copying into a vector of string pairs
//         bare SELECT + copy, per call      the same, prepared per operation     <- like-for-like
//
// Targets: put <= 1.3x bare INSERT + prune, load <= 1.2x bare SELECT (medians). Both
// bases are reported: the strict one includes neither the per-operation prepare that the store's contract
// requires ("every operation prepares its statements anew") nor the copy out of SQLite's buffers
// that returning the entries requires; the like-for-like one does both, so its ratio is the
// store's own overhead (lock, checks, clock, row conversion).
// Wall time and the thread's CPU time are both measured; on a busy machine the CPU-time ratios
// are the steadier ones. Run: velmor_cache_bench [--benchmark_filter=put|load]; the table at the
// end has medians, p99 and ratios.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "src/cache/cache.hpp"

namespace {

using velmor::Cache;
using Clock = std::chrono::steady_clock;

class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velmor-cache-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::filesystem::path operator/(const char* name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void check(int rc, int expected, const char* what) {
  if (rc != expected) throw std::runtime_error(std::string("sqlite: ") + what + " rc=" + std::to_string(rc));
}

sqlite3_stmt* prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  check(sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), 0, &stmt, nullptr),
        SQLITE_OK, "prepare");
  return stmt;
}

void bind(sqlite3_stmt* s, int i, std::string_view t) {
  sqlite3_bind_text64(s, i, t.empty() ? "" : t.data(), t.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// The bare statements on their own connection: same open flags and schema script as the store.
class BareDb {
 public:
  explicit BareDb(const std::filesystem::path& path) {
    check(sqlite3_open_v2(path.c_str(), &db_, velmor::cache_open_flags(), nullptr), SQLITE_OK,
          "open");
    check(sqlite3_exec(db_, velmor::CACHE_SCHEMA_SQL, nullptr, nullptr, nullptr), SQLITE_OK,
          "schema");
    insert_ = prepare(db_, velmor::CACHE_WRITE_SQL);
    prune_ = prepare(db_, velmor::CACHE_COUNT_PRUNE_SQL);
    select_ = prepare(db_, velmor::CACHE_READ_SQL);
  }
  ~BareDb() {
    sqlite3_finalize(insert_);
    sqlite3_finalize(prune_);
    sqlite3_finalize(select_);
    sqlite3_close_v2(db_);
  }

  static std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  bool put_prepared_once(std::string_view u, std::string_view k, std::string_view v) {
    bind(insert_, 1, u);
    bind(insert_, 2, k);
    bind(insert_, 3, v);
    sqlite3_bind_int64(insert_, 4, now());
    const bool ok = sqlite3_step(insert_) == SQLITE_DONE;
    sqlite3_reset(insert_);
    if (ok) {
      bind(prune_, 1, u);
      sqlite3_bind_int64(prune_, 2, 60);
      sqlite3_step(prune_);
      sqlite3_reset(prune_);
    }
    return ok;
  }

  bool put_prepared_per_call(std::string_view u, std::string_view k, std::string_view v) {
    sqlite3_stmt* ins = prepare(db_, velmor::CACHE_WRITE_SQL);
    bind(ins, 1, u);
    bind(ins, 2, k);
    bind(ins, 3, v);
    sqlite3_bind_int64(ins, 4, now());
    const bool ok = sqlite3_step(ins) == SQLITE_DONE;
    sqlite3_finalize(ins);
    if (ok) {
      sqlite3_stmt* prune = prepare(db_, velmor::CACHE_COUNT_PRUNE_SQL);
      bind(prune, 1, u);
      sqlite3_bind_int64(prune, 2, 60);
      sqlite3_step(prune);
      sqlite3_finalize(prune);
    }
    return ok;
  }

  // Steps the rows and asks each column's text and length, as any reader must; copies nothing.
  std::size_t select_only(std::string_view u) {
    bind(select_, 1, u);
    std::size_t rows = 0, bytes = 0;
    while (sqlite3_step(select_) == SQLITE_ROW) {
      for (int c = 0; c < 2; ++c) {
        const unsigned char* p = sqlite3_column_text(select_, c);
        benchmark::DoNotOptimize(p);
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(select_, c));
      }
      ++rows;
    }
    sqlite3_reset(select_);
    benchmark::DoNotOptimize(bytes);
    return rows;
  }

  std::size_t select_and_copy(std::string_view u) { return copy_rows(select_, u, false); }

  std::size_t select_and_copy_per_call(std::string_view u) {
    return copy_rows(prepare(db_, velmor::CACHE_READ_SQL), u, true);
  }

 private:
  std::size_t copy_rows(sqlite3_stmt* stmt, std::string_view u, bool finalize) {
    bind(stmt, 1, u);
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(60);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      auto text = [stmt](int c) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
      };
      std::string k = text(0);
      out.emplace_back(std::move(k), text(1));
    }
    if (finalize) {
      sqlite3_finalize(stmt);
    } else {
      sqlite3_reset(stmt);
    }
    benchmark::DoNotOptimize(out.data());
    return out.size();
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* prune_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
};

struct Stats {
  double median_us = 0, p99_us = 0;
  std::size_t n = 0;
};

Stats stats_of(std::vector<double> us) {
  Stats s;
  s.n = us.size();
  if (us.empty()) return s;
  std::sort(us.begin(), us.end());
  auto at = [&](double q) {  // nearest rank
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(us.size())));
    return us[std::clamp<std::size_t>(rank, 1, us.size()) - 1];
  };
  s.median_us = at(0.5);
  s.p99_us = at(0.99);
  return s;
}

enum class Role { Store, StrictBase, LikeForLikeBase, Other };

struct Row {
  std::string bench, variant;
  Stats wall, cpu;
  Role role;
};
std::vector<Row> g_rows;

std::string value_of(std::size_t bytes, std::uint64_t seed) {
  std::string v(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) v[i] = static_cast<char>('a' + (seed + i * 7) % 26);
  return v;
}

std::string user_of(int u) { return "user-" + std::to_string(u); }

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Variant {
  const char* name;
  std::function<void(int user, const std::string& key)> op;
  Role role;
};

// Runs `variants` interleaved, one operation each per benchmark iteration in a rotating order.
// The first variant is the store's; its wall time is what Google Benchmark reports (manual time).
void run_interleaved(benchmark::State& state, const std::string& bench, int users,
                     std::vector<Variant>& variants) {
  const auto warmup = static_cast<std::uint64_t>(state.max_iterations / 20);
  std::vector<std::vector<double>> wall(variants.size()), cpu(variants.size());
  std::uint64_t i = 0;
  for (auto _ : state) {
    const int user = static_cast<int>(i % static_cast<std::uint64_t>(users));
    const std::string key = "put-" + std::to_string(i);
    double store_s = 0;
    for (std::size_t j = 0; j < variants.size(); ++j) {
      const std::size_t v = (j + i) % variants.size();
      const double c0 = thread_cpu_seconds();
      const auto t0 = Clock::now();
      variants[v].op(user, key);
      const auto t1 = Clock::now();
      const double c1 = thread_cpu_seconds();
      const double s = std::chrono::duration<double>(t1 - t0).count();
      if (i >= warmup) {
        wall[v].push_back(s * 1e6);
        cpu[v].push_back((c1 - c0) * 1e6);
      }
      if (v == 0) store_s = s;
    }
    state.SetIterationTime(store_s);
    ++i;
  }
  for (std::size_t v = 0; v < variants.size(); ++v) {
    Row row{bench, variants[v].name, stats_of(wall[v]), stats_of(cpu[v]), variants[v].role};
    const std::string tag = v == 0 ? "store" : "v" + std::to_string(v);
    state.counters[tag + "_p50_us"] = row.wall.median_us;
    state.counters[tag + "_p99_us"] = row.wall.p99_us;
    g_rows.push_back(std::move(row));
  }
}

void fill(Cache& cache, std::vector<BareDb*> bares, int users, std::size_t value_bytes) {
  for (int u = 0; u < users; ++u) {
    for (int k = 0; k < 60; ++k) {
      const std::string key = "seed-" + std::to_string(k);
      const std::string value = value_of(value_bytes, static_cast<std::uint64_t>(u * 100 + k));
      if (!cache.put(user_of(u), key, value)) throw std::runtime_error("fill put failed");
      for (BareDb* b : bares) b->put_prepared_once(user_of(u), key, value);
    }
  }
}

// Each put writes a new key to a user who already has 60 entries: one insert, and a prune that
// deletes one entry.
void BM_Put(benchmark::State& state, std::size_t value_bytes, int users, const char* label) {
  TempDir dir;
  Cache cache = Cache::open(dir / "store.db");
  if (!cache.is_open()) {
    state.SkipWithError("store did not open");
    return;
  }
  BareDb once(dir / "bare-once.db");
  BareDb per_call(dir / "bare-per-call.db");
  fill(cache, {&once, &per_call}, users, value_bytes);
  const std::string value = value_of(value_bytes, 42);  // built once: not part of the timing

  std::vector<Variant> variants = {
      {"Cache::put", [&](int u, const std::string& k) {
         if (!cache.put(user_of(u), k, value)) throw std::runtime_error("put failed");
       }, Role::Store},
      {"bare INSERT+prune, prepared once", [&](int u, const std::string& k) {
         once.put_prepared_once(user_of(u), k, value);
       }, Role::StrictBase},
      {"bare INSERT+prune, prepared per call", [&](int u, const std::string& k) {
         per_call.put_prepared_per_call(user_of(u), k, value);
       }, Role::LikeForLikeBase},
  };
  run_interleaved(state, label, users, variants);
}

// Each load reads a user with 60 entries.
void BM_Load(benchmark::State& state, std::size_t value_bytes, int users, const char* label) {
  TempDir dir;
  Cache cache = Cache::open(dir / "store.db");
  if (!cache.is_open()) {
    state.SkipWithError("store did not open");
    return;
  }
  BareDb bare(dir / "bare.db");
  fill(cache, {&bare}, users, value_bytes);
  auto rows_or_throw = [](std::size_t rows) {
    if (rows != 60) throw std::runtime_error("not 60 rows");
  };

  std::vector<Variant> variants = {
      {"Cache::load", [&](int u, const std::string&) {
         auto entries = cache.load(user_of(u));
         rows_or_throw(entries.size());
         benchmark::DoNotOptimize(entries.data());
       }, Role::Store},
      {"bare SELECT, prepared once, no copy", [&](int u, const std::string&) {
         rows_or_throw(bare.select_only(user_of(u)));
       }, Role::StrictBase},
      {"bare SELECT + copy, prepared once", [&](int u, const std::string&) {
         rows_or_throw(bare.select_and_copy(user_of(u)));
       }, Role::Other},
      {"bare SELECT + copy, prepared per call", [&](int u, const std::string&) {
         rows_or_throw(bare.select_and_copy_per_call(user_of(u)));
       }, Role::LikeForLikeBase},
  };
  run_interleaved(state, label, users, variants);
}

constexpr std::size_t kSmall = 256;
constexpr std::size_t kBig = velmor::CACHE_MAX_VALUE_BYTES;

void print_table() {
  std::map<std::string, const Row*> strict, like;
  for (const auto& r : g_rows) {
    if (r.role == Role::StrictBase) strict[r.bench] = &r;
    if (r.role == Role::LikeForLikeBase) like[r.bench] = &r;
  }
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };

  std::printf("\nLatency per operation, microseconds (n = samples after warm-up; x = ratio to the "
              "strict base)\n");
  std::printf("%-12s %-40s %5s %11s %11s %11s %11s %7s %7s\n", "benchmark", "variant", "n",
              "wall_p50", "wall_p99", "cpu_p50", "cpu_p99", "x_wall", "x_cpu");
  for (const auto& r : g_rows) {
    const Row* b = strict.count(r.bench) ? strict[r.bench] : nullptr;
    std::printf("%-12s %-40s %5zu %11.1f %11.1f %11.1f %11.1f %7.3f %7.3f\n", r.bench.c_str(),
                r.variant.c_str(), r.wall.n, r.wall.median_us, r.wall.p99_us, r.cpu.median_us,
                r.cpu.p99_us, b ? ratio(r.wall.median_us, b->wall.median_us) : 0.0,
                b ? ratio(r.cpu.median_us, b->cpu.median_us) : 0.0);
  }

  std::printf("\nTargets: put <= 1.3x bare INSERT + prune, load <= 1.2x bare SELECT; "
              "ratios of medians (p99 in brackets)\n");
  for (const auto& r : g_rows) {
    if (r.role != Role::Store) continue;
    const double target = r.bench.rfind("put", 0) == 0 ? 1.3 : 1.2;
    for (auto [name, bases] : {std::pair{"strict", &strict}, std::pair{"like-for-like", &like}}) {
      if (!bases->count(r.bench)) continue;
      const Row& b = *bases->at(r.bench);
      const double xw = ratio(r.wall.median_us, b.wall.median_us);
      const double xc = ratio(r.cpu.median_us, b.cpu.median_us);
      std::printf("  %-12s vs %-13s wall %6.3fx [%6.3fx]  cpu %6.3fx [%6.3fx]  target %.1fx: %s\n",
                  r.bench.c_str(), name, xw, ratio(r.wall.p99_us, b.wall.p99_us), xc,
                  ratio(r.cpu.p99_us, b.cpu.p99_us), target,
                  xw <= target ? "met" : (xc <= target ? "met on cpu, missed on wall" : "MISSED"));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Allocator set-up. SQLite allocates and frees a few hundred KiB per transaction (page cache,
  // statement memory); depending on where that lands in the heap, glibc returns it to the kernel
  // after every operation and takes it back on the next (brk), which can cost more than the
  // statements themselves. And 2 MiB values are above glibc's initial mmap threshold, so every
  // copy of one may be a fresh mmap with 512 page faults. Both are the allocator's, alike for every
  // variant, and vary with the process's heap history, so by default the benchmark keeps the heap
  // (no trim, no mmap for blocks below 64 MiB) and measures SQLite and the store.
  // VELMOR_BENCH_MALLOC_DEFAULTS=1 keeps glibc's defaults instead.
  const char* defaults = std::getenv("VELMOR_BENCH_MALLOC_DEFAULTS");
  const bool malloc_defaults = defaults != nullptr && std::string(defaults) == "1";
  if (!malloc_defaults) {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
  }
  std::printf("malloc: %s\n", malloc_defaults ? "glibc defaults (VELMOR_BENCH_MALLOC_DEFAULTS=1)"
                                              : "heap kept (M_MMAP_THRESHOLD 64 MiB, "
                                                "M_TRIM_THRESHOLD 512 MiB, M_TOP_PAD 16 MiB)");
  benchmark::RegisterBenchmark("put/256B", BM_Put, kSmall, 8, "put 256B")
      ->Iterations(3000)->UseManualTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("load/256B", BM_Load, kSmall, 8, "load 256B")
      ->Iterations(3000)->UseManualTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("put/2MiB", BM_Put, kBig, 2, "put 2MiB")
      ->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("load/2MiB", BM_Load, kBig, 2, "load 2MiB")
      ->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_table();
  return 0;
}
