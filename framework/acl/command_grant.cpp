/*
 * Compiles grant rules from pattern text into matchers: label globs for windows and webviews, and
 * a URL pattern for remote pages. The first pattern that fails to compile fails the whole set, and
 * the message names the command key and the pattern.
 */
#include "framework/acl/command_grant.hpp"

namespace fw::acl {
namespace {

bool is_empty_or_root(const std::string& pathname) { return pathname.empty() || pathname == "/"; }

Result<std::vector<url::Glob>> compile_globs(const std::vector<std::string>& patterns) {
  std::vector<url::Glob> globs;
  globs.reserve(patterns.size());
  for (const auto& pattern : patterns) {
    auto glob = url::Glob::compile(pattern);
    if (!glob) return fail("invalid label pattern " + pattern + ": " + glob.error().message);
    globs.push_back(std::move(*glob));
  }
  return globs;
}

}  // namespace

Result<url::UrlPattern> compile_page_pattern(std::string_view constructor_string) {
  auto compiled = url::UrlPattern::compile(constructor_string, url::UrlPatternOptions{});
  if (!compiled) {
    return fail("invalid URL pattern " + std::string(constructor_string) + ": " +
                compiled.error().message);
  }
  // The compiled pattern is kept as it is only when its search and hash are both non-empty and its
  // path is neither empty nor "/". Otherwise empty search and hash become "*", and an empty or "/"
  // path becomes "*". For example, a pattern compiling to path "/" with empty search and hash then
  // matches any path, query and fragment.
  if (!compiled->search().empty() && !compiled->hash().empty() &&
      !is_empty_or_root(compiled->pathname())) {
    return std::move(*compiled);
  }
  // The pattern is rebuilt from components because a compiled pattern cannot be edited. Protocol
  // through port keep their compiled values.
  url::UrlPatternInit init{
      .protocol = compiled->protocol(),
      .username = compiled->username(),
      .password = compiled->password(),
      .hostname = compiled->hostname(),
      .port = compiled->port(),
      .pathname = is_empty_or_root(compiled->pathname()) ? "*" : compiled->pathname(),
      .search = compiled->search().empty() ? "*" : compiled->search(),
      .hash = compiled->hash().empty() ? "*" : compiled->hash(),
  };
  auto widened = url::UrlPattern::compile(init, url::UrlPatternOptions{});
  if (!widened) {
    return fail("invalid URL pattern " + std::string(constructor_string) + ": " +
                widened.error().message);
  }
  return std::move(*widened);
}

Result<CommandGrant> compile_grant(const GrantRule& rule) {
  auto windows = compile_globs(rule.window_patterns);
  if (!windows) return std::unexpected(windows.error());
  auto webviews = compile_globs(rule.webview_patterns);
  if (!webviews) return std::unexpected(webviews.error());
  GrantContext context = LocalContext{};
  // No remote URL means the rule is for the application's own pages. The source text is kept
  // beside the pattern because the access check caches its answers by that text.
  if (rule.remote_url) {
    auto pattern = compile_page_pattern(*rule.remote_url);
    if (!pattern) return std::unexpected(pattern.error());
    context = RemoteContext{*rule.remote_url, std::move(*pattern)};
  }
  return CommandGrant{
      .context = std::move(context),
      .window_patterns = std::move(*windows),
      .webview_patterns = std::move(*webviews),
      .scope_id = std::nullopt,
  };
}

Result<CommandGrants> compile_grants(const GrantRules& rules) {
  CommandGrants compiled;
  for (const auto& [key, grant_rules] : rules) {
    std::vector<CommandGrant> grants;
    grants.reserve(grant_rules.size());
    for (const auto& rule : grant_rules) {
      auto grant = compile_grant(rule);
      if (!grant) return fail("command " + key + ": " + grant.error().message);
      grants.push_back(std::move(*grant));
    }
    // GrantRules is a sorted map, so keys arrive in ascending order, and each insertion is hinted
    // at the end.
    compiled.emplace_hint(compiled.end(), key, std::move(grants));
  }
  return compiled;
}

}  // namespace fw::acl
