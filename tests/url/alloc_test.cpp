// A compiled pattern (and glob) is reused for every check and matching a
// parsed URL does not allocate: operator new is counted around the calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "framework/url/glob.hpp"
#include "framework/url/url_pattern.hpp"

namespace {
thread_local bool g_counting = false;
thread_local std::size_t g_allocations = 0;
}  // namespace

void* operator new(std::size_t n) {
  if (g_counting) ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

template <class F>
std::size_t allocations(F&& f) {
  g_allocations = 0;
  g_counting = true;
  f();
  g_counting = false;
  return g_allocations;
}

TEST(NoAllocation, PatternTestOnParsedUrl) {
  const char* patterns[] = {
      "https://velmor.app/*",                   // literal / wrapped components
      "https://*.velmor.app/*",                 // wildcard hostname
      "https://velmor.app/:kind/:id?/*",        // backtracking program
      "https://velmor.app/chat/:id(\\d+)",      // PCRE2 (regexp group)
      "https://:sub.velmor.app/chat{/:a}*",      // repeated group
  };
  const auto url = *fw::url::Url::parse("https://app.velmor.app/chat/4711/x?tab=1#top");
  const auto other = *fw::url::Url::parse("https://velmor.app/chat/4711");
  for (const char* text : patterns) {
    auto p = fw::url::UrlPattern::compile(text);
    ASSERT_TRUE(p) << text << ": " << p.error().message;
    p->test(url);  // warm the thread's matcher buffers
    p->test(other);
    const std::size_t n = allocations([&] {
      for (int i = 0; i < 1000; ++i) {
        bool a = p->test(url);
        bool b = p->test(other);
        asm volatile("" : : "r"(a), "r"(b));
      }
    });
    EXPECT_EQ(n, 0u) << text;
  }
}

TEST(NoAllocation, GlobMatch) {
  auto literal = *fw::url::Glob::compile("main");
  auto wild = *fw::url::Glob::compile("popup-*/[a-z]?*");
  wild.matches("popup-1/settings");
  const std::size_t n = allocations([&] {
    for (int i = 0; i < 1000; ++i) {
      bool a = literal.matches("main");
      bool b = wild.matches("popup-1/settings");
      asm volatile("" : : "r"(a), "r"(b));
    }
  });
  EXPECT_EQ(n, 0u);
}

}  // namespace
