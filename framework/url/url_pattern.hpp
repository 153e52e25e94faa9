// WHATWG URL Pattern standard: constructor strings (with or without a base
// URL) and component dictionaries, the ignoreCase option, the tokenizer and
// pattern parser, canonicalisation of each component, test and exec with named
// and numbered groups.
//
// Each of the eight components is compiled once, at construction, into a
// matcher (see pattern_matcher.hpp); a UrlPattern is immutable afterwards and
// may be shared between threads. test(const Url&) on a parsed URL does not
// allocate for patterns without regexp groups once the calling thread's
// matcher buffers have grown.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "framework/core/result.hpp"
#include "framework/url/url.hpp"

namespace fw::url {

// URLPatternInit: a component dictionary; absent members are nullopt.
struct UrlPatternInit {
  std::optional<std::string> protocol;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> hostname;
  std::optional<std::string> port;
  std::optional<std::string> pathname;
  std::optional<std::string> search;
  std::optional<std::string> hash;
  std::optional<std::string> base_url;
};

struct UrlPatternOptions {
  bool ignore_case = false;
};

struct UrlPatternComponentResult {
  std::string input;
  // Group name -> value, in the pattern's group order; nullopt when the group
  // did not take part in the match (JavaScript's undefined).
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

using UrlPatternInput = std::variant<std::string, UrlPatternInit>;

struct UrlPatternResult {
  std::vector<UrlPatternInput> inputs;
  UrlPatternComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

namespace detail {
struct CompiledComponent;
}

class UrlPattern {
 public:
  // new URLPattern(input, baseURL?, options)
  static fw::Result<UrlPattern> compile(std::string_view constructor_string,
                                        std::optional<std::string_view> base_url,
                                        UrlPatternOptions options = {});
  static fw::Result<UrlPattern> compile(std::string_view constructor_string,
                                        UrlPatternOptions options = {}) {
    return compile(constructor_string, std::nullopt, options);
  }
  // new URLPattern(init, options)
  static fw::Result<UrlPattern> compile(const UrlPatternInit& init, UrlPatternOptions options = {});

  // test(): a string input (with an optional base URL string) that does not
  // parse is simply no match.
  bool test(std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;
  bool test(const Url& url) const;
  // A dictionary input; a base URL string with it is an error (TypeError).
  fw::Result<bool> test(const UrlPatternInit& input,
                        std::optional<std::string_view> base_url = std::nullopt) const;

  std::optional<UrlPatternResult> exec(std::string_view input,
                                       std::optional<std::string_view> base_url = std::nullopt) const;
  std::optional<UrlPatternResult> exec(const Url& url) const;
  fw::Result<std::optional<UrlPatternResult>> exec(
      const UrlPatternInit& input, std::optional<std::string_view> base_url = std::nullopt) const;

  // The components' pattern strings (the URLPattern getters).
  const std::string& protocol() const noexcept;
  const std::string& username() const noexcept;
  const std::string& password() const noexcept;
  const std::string& hostname() const noexcept;
  const std::string& port() const noexcept;
  const std::string& pathname() const noexcept;
  const std::string& search() const noexcept;
  const std::string& hash() const noexcept;
  bool has_regexp_groups() const noexcept;

  UrlPattern(const UrlPattern&) = default;
  UrlPattern(UrlPattern&&) noexcept = default;
  UrlPattern& operator=(const UrlPattern&) = default;
  UrlPattern& operator=(UrlPattern&&) noexcept = default;
  ~UrlPattern();

 private:
  UrlPattern() = default;
  struct Components;
  // Eight component values in order protocol..hash.
  bool match_values(const std::string_view (&values)[8], UrlPatternResult* result) const;

  std::shared_ptr<const Components> c_;
};

}  // namespace fw::url
