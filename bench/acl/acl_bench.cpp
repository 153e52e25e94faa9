// The per-call access check alone, against the program's real table. The caller is
// classified once outside the loop; classifying is timed separately.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "config/constants.hpp"
#include "config/permissions.hpp"
#include "framework/acl/access_check.hpp"

namespace {

// table() builds the permission table on its first call and keeps it in a function-local static,
// so the build is never timed. If the build fails, it prints the error and aborts, which means
// every benchmark only ever sees a built table. The stored value is dereferenced once more to
// reach the table.
const fw::acl::PermissionTable& table() {
  static const auto built = [] {
    auto result = velmor::build_permission_table();
    if (!result) {
      std::cerr << result.error().message << '\n';
      std::abort();
    }
    return *result;
  }();
  return *built;
}

fw::acl::LocalOrigin local_origin() {
  return {.frontend_scheme = std::string(velmor::LOCAL_ASSET_SCHEME),
          .frontend_host = std::string(velmor::LOCAL_ASSET_HOST),
          .frontend_port = std::nullopt};
}

// The caller is classified once, before the timed loop. One untimed decision is then compared with
// expect_allowed, and a mismatch skips the benchmark, so an allowed case can't silently be timed
// as a refusal or the reverse. Both window arguments are "main".
void check(benchmark::State& state, std::string_view command, std::string_view page,
           bool expect_allowed) {
  const auto caller = fw::acl::classify_caller(page, local_origin());
  if (fw::acl::resolve_command_access(table(), command, "main", "main", caller).has_value() !=
      expect_allowed) {
    state.SkipWithError("unexpected decision");
    return;
  }
  // Only resolve_command_access is inside the loop, and DoNotOptimize keeps its result from being
  // discarded.
  for (auto _ : state) {
    auto decision = fw::acl::resolve_command_access(table(), command, "main", "main", caller);
    benchmark::DoNotOptimize(decision);
  }
}

void BM_AllowedRemote(benchmark::State& state) {
  check(state, "desktop_set_state", "https://app.velmor.app/channels/42?tab=chat", true);
}
void BM_AllowedRemoteTwiceGranted(benchmark::State& state) {
  check(state, "plugin:event|listen", "https://app.velmor.app/channels/42", true);
}
void BM_AllowedLocal(benchmark::State& state) {
  check(state, "plugin:window|internal_toggle_maximize", "velmor-app://velmor.localhost/", true);
}
// The path contains velmor.app, but the host is evil.example, and this case is expected to be
// refused.
void BM_RefusedRemoteOrigin(benchmark::State& state) {
  check(state, "desktop_set_state", "https://evil.example/velmor.app", false);
}
// The command name is one letter short of desktop_set_state, and this case is expected to be
// refused.
void BM_RefusedUnknownCommand(benchmark::State& state) {
  check(state, "desktop_set_stat", "https://velmor.app/", false);
}
// Classification is timed here on its own: the origin is built once, and only classify_caller runs
// per iteration.
void BM_ClassifyCaller(benchmark::State& state) {
  const auto origin = local_origin();
  for (auto _ : state) {
    auto caller = fw::acl::classify_caller("https://app.velmor.app/channels/42?tab=chat", origin);
    benchmark::DoNotOptimize(caller);
  }
}

BENCHMARK(BM_AllowedRemote);
BENCHMARK(BM_AllowedRemoteTwiceGranted);
BENCHMARK(BM_AllowedLocal);
BENCHMARK(BM_RefusedRemoteOrigin);
BENCHMARK(BM_RefusedUnknownCommand);
BENCHMARK(BM_ClassifyCaller);

}  // namespace

BENCHMARK_MAIN();
