// libFuzzer target: the URL Pattern constructor (strings and dictionaries)
// and matching. Byte 0 chooses the form; the rest is the pattern text, up to
// an optional "\0" that starts a base URL / a URL to match. Checks, beyond no
// crash / leak / UB: a failed compile is an error value with a message, and
// test() agrees with exec() on every input tried.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/url/url_pattern.hpp"

namespace {

[[noreturn]] void fail(const char* what, std::string_view pattern) {
  std::fprintf(stderr, "URL Pattern fuzz check failed: %s\n  pattern: %.*s\n", what,
               static_cast<int>(pattern.size()), pattern.data());
  std::abort();
}

void check(const fw::url::UrlPattern& p, std::string_view text, std::string_view url) {
  const bool t = p.test(url);
  const auto e = p.exec(url);
  if (t != e.has_value()) fail("test() and exec() disagree", text);
  if (auto parsed = fw::url::Url::parse(url)) {
    if (p.test(*parsed) != t) fail("test(Url) and test(string) disagree", text);
  }
  fw::url::UrlPatternInit init;
  init.pathname = std::string(url);
  init.hostname = "example.com";
  auto ti = p.test(init);
  auto ei = p.exec(init);
  if (!ti || !ei) fail("dictionary input without base URL gave an error", text);
  if (*ti != ei->has_value()) fail("test() and exec() disagree on a dictionary", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned mode = data[0];
  const std::string_view all(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t nul = all.find('\0');
  const std::string_view text = all.substr(0, nul);
  const std::string_view extra = nul == std::string_view::npos ? std::string_view() : all.substr(nul + 1);
  fw::url::UrlPatternOptions options;
  options.ignore_case = (mode & 0x80) != 0;

  fw::Result<fw::url::UrlPattern> p = fw::fail(fw::ErrorCode::InvalidArgument, "unset");
  switch (mode % 5) {
    case 0:
      p = fw::url::UrlPattern::compile(text, options);
      break;
    case 1:
      p = fw::url::UrlPattern::compile(text, extra, options);
      break;
    case 2: {
      fw::url::UrlPatternInit init;
      init.pathname = std::string(text);
      p = fw::url::UrlPattern::compile(init, options);
      break;
    }
    case 3: {
      fw::url::UrlPatternInit init;
      init.protocol = "https";
      init.hostname = std::string(text);
      p = fw::url::UrlPattern::compile(init, options);
      break;
    }
    default: {
      fw::url::UrlPatternInit init;
      init.protocol = std::string(text);
      init.search = std::string(extra);
      p = fw::url::UrlPattern::compile(init, options);
      break;
    }
  }
  if (!p) {
    if (p.error().message.empty()) fail("compile error without a message", text);
    return 0;
  }
  (void)p->protocol().size();
  (void)p->hash().size();
  check(*p, text, "https://app.velmor.app/chat/room/4711?tab=members#latest");
  check(*p, text, "https://velmor.app/");
  check(*p, text, "foo:opaque path?x#y");
  if (!extra.empty()) check(*p, text, extra);
  check(*p, text, text);
  return 0;
}
