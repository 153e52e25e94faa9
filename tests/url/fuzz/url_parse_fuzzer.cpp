// libFuzzer target: the URL parser. The input is "input" or "input\0base".
// Checks, beyond no crash / leak / UB: a URL that parses serializes to a
// string that parses to the same URL (same href and same components), and
// its query's form-urlencoded pairs survive serialize -> parse.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "framework/url/form_urlencoded.hpp"
#include "framework/url/url.hpp"

namespace {
[[noreturn]] void fail(const char* what, std::string_view a, std::string_view b) {
  std::fprintf(stderr, "URL fuzz check failed: %s\n  first:  %.*s\n  second: %.*s\n", what,
               static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()), b.data());
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = all.find('\0');
  const std::string_view input = all.substr(0, nul);
  std::optional<fw::url::Url> base;
  if (nul != std::string_view::npos) {
    auto b = fw::url::Url::parse(all.substr(nul + 1));
    if (b) base = std::move(*b);
  }
  auto u = fw::url::Url::parse(input, base ? &*base : nullptr);
  if (!u) return 0;
  // parse -> serialize -> parse gives the same URL.
  auto again = fw::url::Url::parse(u->href());
  if (!again) fail("serialization does not parse", u->href(), "");
  if (again->href() != u->href()) fail("serialization re-parses differently", u->href(), again->href());
  if (again->protocol() != u->protocol() || again->username() != u->username() ||
      again->password() != u->password() || again->host() != u->host() ||
      again->hostname() != u->hostname() || again->port() != u->port() ||
      again->pathname() != u->pathname() || again->search() != u->search() ||
      again->hash() != u->hash() || again->has_opaque_path() != u->has_opaque_path() ||
      again->host_type() != u->host_type())
    fail("components differ after re-parse", u->href(), again->href());
  // The serialization is printable ASCII (spaces occur in opaque paths only).
  for (char c : u->href())
    if (static_cast<unsigned char>(c) >= 0x7F || static_cast<unsigned char>(c) < 0x20)
      fail("serialization has a non-ASCII or control byte", u->href(), "");
  const std::string origin = u->origin().ascii_serialization();
  (void)origin;
  const auto pairs = fw::url::parse_form_urlencoded(u->query().value_or(""));
  const auto pairs2 = fw::url::parse_form_urlencoded(fw::url::serialize_form_urlencoded(pairs));
  if (pairs != pairs2) fail("form-urlencoded pairs differ after serialize -> parse", u->href(), "");
  return 0;
}
