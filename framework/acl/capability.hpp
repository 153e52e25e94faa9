#pragma once
// A capability: which permissions a set of windows and pages is granted.

#include <span>
#include <string_view>

namespace fw::acl {

struct CapabilityData {
  std::string_view identifier;
  std::span<const std::string_view> windows;      // glob patterns over window labels
  std::span<const std::string_view> webviews;     // glob patterns over webview labels
  bool local;                                     // admits the application's own pages
  std::span<const std::string_view> remote_urls;  // URL patterns of admitted remote pages
  // "<identifier>" of the application's own manifest, or "<manifest key>:<identifier>";
  // an identifier may name a permission set ("default" for the manifest's default set).
  std::span<const std::string_view> permissions;
};

}  // namespace fw::acl
