#include "framework/assets/local_pages.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "framework/assets/csp_nonce.hpp"
#include "framework/assets/mime_types.hpp"

namespace fw {

namespace {

constexpr std::string_view kIndexPage = "/index.html";

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool lists_self(std::string_view sources) {
  while (!sources.empty()) {
    const size_t start = sources.find_first_not_of(' ');
    if (start == std::string_view::npos) return false;
    sources.remove_prefix(start);
    const size_t end = std::min(sources.find(' '), sources.size());
    if (sources.substr(0, end) == "'self'") return true;
    sources.remove_prefix(end);
  }
  return false;
}

// Adds 'self' (unless listed) and then `extra` to the directive `name`. An exempt directive is
// left as written; a directive the policy does not have is not made up.
void extend_directive(CspDirectives& directives, const std::vector<std::string>& exempt,
                      std::string_view name, const std::vector<std::string>& extra) {
  if (extra.empty() || contains(exempt, name)) return;
  const auto it = std::find_if(directives.begin(), directives.end(),
                               [&](const auto& directive) { return directive.first == name; });
  if (it == directives.end()) return;
  std::string& sources = it->second;
  auto append = [&sources](std::string_view source) {
    if (!sources.empty()) sources += ' ';
    sources += source;
  };
  if (!lists_self(sources)) append("'self'");
  for (const std::string& source : extra) append(source);
}

struct FoundAsset {
  std::string path;
  std::vector<uint8_t> body;
};

std::optional<FoundAsset> find_asset(const AssetProvider& assets, std::string_view request) {
  const std::string path(request == "/" ? kIndexPage : request);
  const std::array<std::string, 4> candidates{path, path + ".html", path + "/index.html",
                                              std::string(kIndexPage)};
  for (const std::string& candidate : candidates) {
    if (auto body = assets.get(candidate)) return FoundAsset{candidate, std::move(*body)};
  }
  return std::nullopt;
}

}  // namespace

std::string build_csp_header(const CspDirectives& directives,
                             const std::vector<std::string>& exempt_directives,
                             const std::vector<CspHash>& hashes,
                             const std::vector<uint64_t>& script_nonces) {
  std::vector<std::string> script_sources;
  std::vector<std::string> style_sources;
  for (const uint64_t nonce : script_nonces) {
    script_sources.push_back("'nonce-" + std::to_string(nonce) + "'");
  }
  for (const CspHash& hash : hashes) {
    (hash.kind == CspHash::Kind::Script ? script_sources : style_sources).push_back(hash.source);
  }

  CspDirectives policy = directives;
  extend_directive(policy, exempt_directives, "script-src", script_sources);
  extend_directive(policy, exempt_directives, "style-src", style_sources);

  std::string header;
  for (const auto& [name, sources] : policy) {
    if (!header.empty()) header += "; ";
    header += name;
    header += ' ';
    header += sources;
  }
  return header;
}

std::optional<AssetResponse> serve_local_page(const AssetProvider& assets,
                                              const SecurityPolicy& security, bool development,
                                              std::string_view path) {
  std::optional<FoundAsset> asset = find_asset(assets, path);
  if (!asset) return std::nullopt;

  AssetResponse response;
  response.mime_type = std::string(mime_type_for_path(asset->path));
  // The served file decides, not the request: "/about" served as "/about.html" is a page too.
  if (asset->path.ends_with(".html")) {
    const std::vector<uint64_t> nonces = fill_nonce_placeholders(asset->body);
    response.headers.emplace_back(
        "Content-Security-Policy",
        build_csp_header(development ? security.dev_csp : security.csp,
                         security.csp_exempt_directives, assets.csp_hashes(asset->path), nonces));
    // A policy of its own, whatever the configured one says: only local pages may frame a local
    // page. WebKitGTK does not apply framing policies to a custom scheme's responses; there the
    // web-process extension keeps local pages out of other pages' frames.
    response.headers.emplace_back("Content-Security-Policy", std::string(kFrameAncestorsPolicy));
  }
  response.body = std::move(asset->body);
  return response;
}

}  // namespace fw
