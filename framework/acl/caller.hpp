#pragma once
// Who is calling: one of the application's own pages, or a remote page with its URL.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/url/url.hpp"

namespace fw::acl {

struct LocalCaller {};

struct RemoteCaller {
  std::optional<url::Url> url;  // none: the page's URL did not parse, so no pattern accepts it
};

using Caller = std::variant<LocalCaller, RemoteCaller>;

// What makes a page one of the application's own.
struct LocalOrigin {
  // http(s) pages on this host are local whatever their port and path.
  std::string asset_host;
  // The address the front end is served from: same scheme, host and port is local.
  std::string frontend_scheme;
  std::string frontend_host;
  std::optional<std::uint16_t> frontend_port;
  // http(s) pages on "<scheme>.localhost" for these custom URI schemes are local.
  std::vector<std::string> custom_schemes;
};

// `page_url` is the URL of the calling frame, not of the window's main page.
Caller classify_caller(std::string_view page_url, const LocalOrigin& local);

}  // namespace fw::acl
