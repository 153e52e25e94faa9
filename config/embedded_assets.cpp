/*
 * Wraps the generated start-page asset table in a new provider on each call, behind the
 * framework's asset interface.
 */
#include "framework/assets/embedded_assets.hpp"

#include "config/app_context.hpp"

namespace velmor::generated {
extern const fw::EmbeddedAssetTable start_page_assets;
}

namespace velmor {

std::unique_ptr<fw::AssetProvider> embedded_assets() {
  return std::make_unique<fw::EmbeddedAssets>(generated::start_page_assets);
}

}  // namespace velmor
