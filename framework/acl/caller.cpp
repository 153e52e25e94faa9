/*
 * Classifies the frame that sent a command as one of the application's own pages or as a remote
 * page. A page is local by asset host, by exact front-end address, or by a "<scheme>.localhost"
 * host. Anything else, including an unparsable URL, is remote.
 */
#include "framework/acl/caller.hpp"

#include <algorithm>

namespace fw::acl {
namespace {

constexpr std::string_view kLocalhostSuffix = ".localhost";

bool is_http(const url::Url& page) { return page.scheme() == "http" || page.scheme() == "https"; }

// For example, host "foo.localhost" with schemes {"foo"} is stripped to "foo" and matches. A bare
// "localhost" fails the suffix test.
bool is_custom_scheme_host(std::string_view host, const std::vector<std::string>& schemes) {
  if (!host.ends_with(kLocalhostSuffix)) return false;
  host.remove_suffix(kLocalhostSuffix.size());
  return std::ranges::find(schemes, host) != schemes.end();
}

bool is_local(const url::Url& page, const LocalOrigin& local) {
  if (is_http(page) && page.hostname() == local.asset_host) return true;
  // Unlike the asset host, the front-end address must also match in scheme and port, not just
  // host.
  if (page.scheme() == local.frontend_scheme && page.hostname() == local.frontend_host &&
      page.port_number() == local.frontend_port) {
    return true;
  }
  return is_http(page) && is_custom_scheme_host(page.hostname(), local.custom_schemes);
}

}  // namespace

Caller classify_caller(std::string_view page_url, const LocalOrigin& local) {
  auto page = url::Url::parse(page_url);
  // With no URL, this caller matches neither local grants nor any remote pattern, so it fails
  // every grant.
  if (!page) return RemoteCaller{std::nullopt};
  if (is_local(*page, local)) return LocalCaller{};
  return RemoteCaller{std::move(*page)};
}

}  // namespace fw::acl
