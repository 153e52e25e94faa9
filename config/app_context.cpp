/*
 * Assembles the framework's run context from what is compiled into the program: the static
 * configuration, the asset provider passed in, the window icon, package metadata and the
 * permission table. Only a version that does not parse or a permission table that fails to build
 * stops the start. A bad icon only logs a warning and leaves the icon empty.
 */
#include "config/app_context.hpp"

#include "config/app_config.hpp"
#include "config/constants.hpp"
#include "config/icon_data.hpp"
#include "config/permissions.hpp"
#include "framework/core/log.hpp"
#include "framework/image/png_image.hpp"

namespace velmor {

std::optional<fw::RgbaImage> load_default_window_icon() {
  auto image = fw::decode_png(window_icon_png());
  if (!image) {
    fw::log::warn("failed to load the default window icon from the application icon resource: " +
                  image.error().message);
    return std::nullopt;
  }
  return *image;
}

fw::Result<fw::AppContext> build_app_context(std::unique_ptr<fw::AssetProvider> assets) {
  fw::AppContext context;
  context.config = build_app_config();
  context.assets = std::move(assets);
  context.default_window_icon = load_default_window_icon();

  // APP_VERSION is a compile-time constant, so a failure here means the constant itself is
  // malformed.
  auto version = fw::SemVer::parse(APP_VERSION);
  if (!version) return fw::fail("invalid package version: " + version.error().message);
  context.package_info = fw::PackageInfo{
      .name = std::string(PRODUCT_NAME),
      .version = *version,
      .authors = "",
      .description = "Velmor para computador",
      .package_name = "velmor-desktop",
  };

  auto permissions = build_permission_table();
  if (!permissions) return fw::fail("invalid permission table: " + permissions.error().message);
  context.permissions = std::move(*permissions);
  return context;
}

}  // namespace velmor
