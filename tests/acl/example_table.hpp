#pragma once
// A small access table of the tests' own: an application with two commands and two components,
// a capability for the main window's own and remote pages and one for its own pages only.

#include "framework/acl/caller.hpp"
#include "framework/acl/permission_table.hpp"

namespace fw::acl::testing {

// The admitted remote pages: https://example.com and its subdomains.
inline constexpr std::string_view kOriginPattern = "https://example.com/*";
inline constexpr std::string_view kSubdomainPattern = "https://*.example.com/*";

// Per key, in entry order (L: own pages, O: origin, S: subdomain):
//   set_state LOS, open_link LOSL, plugin:event|listen LOSLOS, plugin:event|emit LOS,
//   plugin:window|close LOS, plugin:window|start_dragging L, plugin:window|is_maximized LOSLOSL;
//   plugin:window|set_size is in a manifest but granted nowhere.
const PermissionTable& example_table();

// The application's own pages: served as app-test://example.localhost/.
LocalOrigin example_local_origin();

}  // namespace fw::acl::testing
