#pragma once
// The application's compiled configuration, as the framework reads it.

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/semver.hpp"
#include "framework/core/window_settings.hpp"

namespace fw {

// Directive name -> one source-list text, kept in declaration order.
using CspDirectives = std::vector<std::pair<std::string, std::string>>;

struct SecurityPolicy {
  CspDirectives csp;
  CspDirectives dev_csp;
  std::vector<std::string> csp_exempt_directives;
  std::vector<std::string> capabilities;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  SecurityPolicy security;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  // Component name -> its settings; kept in insertion order.
  std::vector<std::pair<std::string, nlohmann::json>> plugins;
  bool with_global_api = true;

  const nlohmann::json* plugin_settings(std::string_view name) const {
    for (const auto& [key, value] : plugins) {
      if (key == name) return &value;
    }
    return nullptr;
  }
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

}  // namespace fw
