#pragma once
// One compiled entry of the command access table.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "framework/acl/capability_resolution.hpp"
#include "framework/core/result.hpp"
#include "framework/url/glob.hpp"
#include "framework/url/url_pattern.hpp"

namespace fw::acl {

// The application's own pages.
struct LocalContext {};

// Remote pages whose URL the pattern accepts.
struct RemoteContext {
  std::string source;  // the pattern as written
  url::UrlPattern pattern;
};

using GrantContext = std::variant<LocalContext, RemoteContext>;

struct CommandGrant {
  GrantContext context;
  std::vector<url::Glob> window_patterns;
  std::vector<url::Glob> webview_patterns;
  std::optional<std::uint64_t> scope_id;
};

using CommandGrants = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

// Compiles a URL pattern in constructor-string form, without a base URL and case-sensitive.
// A missing or empty search or hash, and a pathname that is missing, empty or "/", become
// "*", so a pattern that names only an origin admits every page of it.
Result<url::UrlPattern> compile_page_pattern(std::string_view constructor_string);

// Every grant compiles its own patterns; nothing is shared between entries.
Result<CommandGrant> compile_grant(const GrantRule& data);

// Key by key in key order; the first pattern that does not compile is the error.
Result<CommandGrants> compile_grants(const GrantRules& rules);

}  // namespace fw::acl
