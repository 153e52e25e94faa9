// One navigation decision and one permission decision of the main window's policy, with the
// heap allocations each makes (operator new is counted around the timed loop).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "config/app_context.hpp"
#include "framework/app/app.hpp"
#include "framework/mock/mock_runtime.hpp"
#include "src/web_policy.hpp"

namespace {
std::atomic<std::size_t> g_allocations{0};
}

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Fixture {
  std::unique_ptr<fw::App> app;
  std::shared_ptr<fw::Window> window;

  Fixture() {
    // A private home, so the permission store read here is an empty one of our own.
    char home[] = "/tmp/velmor-policy-bench-XXXXXX";
    if (!mkdtemp(home)) std::abort();
    setenv("HOME", home, 1);
    setenv("XDG_DATA_HOME", (std::string(home) + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (std::string(home) + "/config").c_str(), 1);
    unsetenv("VELMOR_URL");
    auto context = velmor::build_app_context(velmor::embedded_assets());
    if (!context) std::abort();
    auto runtime = std::make_unique<fw::mock::MockRuntime>();
    auto* mock = runtime.get();
    app = std::make_unique<fw::App>(fw::App::Parts{
        std::move(*context), std::move(runtime), {}, velmor::permission_request_handler, {}});
    (void)mock->init(app->context(), *app);
    fw::WindowBuildRequest request;
    request.settings = app->config().windows.front();
    window = *app->build_window(std::move(request));
    (void)window->navigate("https://velmor.app/channels/42?tab=chat");
  }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

template <class Body>
void measure(benchmark::State& state, Body body) {
  const std::size_t before = g_allocations.load();
  for (auto _ : state) body();
  state.counters["allocs/iter"] = benchmark::Counter(
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations()));
}

// The decision on a URL the framework already parsed: a page of the service.
void BM_NavigationDecision(benchmark::State& state) {
  auto& f = fixture();
  auto url = *fw::url::Url::parse("https://app.velmor.app/channels/42?tab=chat");
  measure(state, [&] { benchmark::DoNotOptimize(velmor::allow_navigation(*f.app, url)); });
}
BENCHMARK(BM_NavigationDecision);

// The same with the parse of the engine's URL text, as the window's handler does it.
void BM_NavigationHandler(benchmark::State& state) {
  auto& f = fixture();
  auto handler = velmor::navigation_handler(*f.app);
  const std::string url = "https://app.velmor.app/channels/42?tab=chat";
  measure(state, [&] { benchmark::DoNotOptimize(handler(url)); });
}
BENCHMARK(BM_NavigationHandler);

// A host decided by the base URL (VELMOR_URL set): the base is read and parsed at every call.
void BM_NavigationDecisionBaseHost(benchmark::State& state) {
  auto& f = fixture();
  setenv("VELMOR_URL", "http://127.0.0.1:5173", 1);
  auto url = *fw::url::Url::parse("http://127.0.0.1:5173/app");
  measure(state, [&] { benchmark::DoNotOptimize(velmor::allow_navigation(*f.app, url)); });
  unsetenv("VELMOR_URL");
}
BENCHMARK(BM_NavigationDecisionBaseHost);

// The program's decision for a microphone request: the shown page's URL, parsed and tested.
void BM_PermissionDecision(benchmark::State& state) {
  auto& f = fixture();
  measure(state, [&] {
    benchmark::DoNotOptimize(velmor::decide_permission(*f.window, fw::PermissionKind::Microphone));
  });
}
BENCHMARK(BM_PermissionDecision);

// The whole answer the runtime gets: the profile's store first, then the program's handler.
void BM_PermissionRequest(benchmark::State& state) {
  auto& f = fixture();
  measure(state, [&] {
    benchmark::DoNotOptimize(
        f.app->on_permission_request(*f.window, fw::PermissionKind::Microphone));
  });
}
BENCHMARK(BM_PermissionRequest);

}  // namespace

BENCHMARK_MAIN();
