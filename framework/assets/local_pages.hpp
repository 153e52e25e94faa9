#pragma once
// Serving the application's embedded pages under its local scheme, with their content security
// policy.

#include <optional>
#include <string_view>

#include "framework/core/asset_provider.hpp"
#include "framework/core/config.hpp"
#include "framework/core/runtime.hpp"

namespace fw {

// The second policy every page carries: no page of another origin may show it in a frame.
inline constexpr std::string_view kFrameAncestorsPolicy = "frame-ancestors 'self'";

// `path` is the request path ("/" asks for "/index.html"). When `get` answers nothing, tries the
// path + ".html", then the path + "/index.html", then "/index.html". HTML pages carry the
// Content-Security-Policy header built from `directives` (csp, or dev_csp in a development
// build) and the page's hashes, and a second one with kFrameAncestorsPolicy.
std::optional<AssetResponse> serve_local_page(const AssetProvider& assets,
                                              const SecurityPolicy& security, bool development,
                                              std::string_view path);

// The header value: every directive as "name sources", joined by "; ".
std::string build_csp_header(const CspDirectives& directives,
                             const std::vector<std::string>& exempt_directives,
                             const std::vector<CspHash>& hashes,
                             const std::vector<uint64_t>& script_nonces);

}  // namespace fw
