#pragma once
// Everything compiled into the program that the framework needs to run it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/asset_provider.hpp"
#include "framework/core/config.hpp"
#include "framework/core/geometry.hpp"

namespace fw {

namespace acl {
class PermissionTable;
}

struct AppContext {
  AppConfig config;
  std::unique_ptr<AssetProvider> assets;
  std::optional<RgbaImage> default_window_icon;
  PackageInfo package_info;
  std::shared_ptr<const acl::PermissionTable> permissions;
  // Scripts the program injects into every frame ahead of the framework's page API.
  std::vector<std::string> global_scripts;
};

}  // namespace fw
