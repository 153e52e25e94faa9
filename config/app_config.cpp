#include "config/app_config.hpp"

#include "config/constants.hpp"

namespace velmor {
namespace {

// The release signing key's public half (minisign format, base64 of both lines). Its secret
// half belongs to the release process and never enters this repository.
constexpr std::string_view UPDATE_PUBLIC_KEY =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQTNBMTU2Nzg4RkNENzQ5OQpSV1NaZE0yUGVGYW"
    "hvNk9BdGIxcVdqSWp3WUR4N0Zudms4Sm5tUmRCQXhLbTRWL0szWmJRT0dvQgo=";

}  // namespace

fw::AppConfig build_app_config() {
  fw::AppConfig config;
  config.product_name = std::string(PRODUCT_NAME);
  config.version = std::string(APP_VERSION);
  config.identifier = std::string(APP_IDENTIFIER);
  config.windows = {main_window_settings()};
  config.security = security_policy();
  config.frontend_dist = "../dist";
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  config.plugins.emplace_back(
      "deep-link",
      nlohmann::json{{"desktop", {{"schemes", nlohmann::json::array({DEEP_LINK_SCHEME})}}}});
  config.plugins.emplace_back(
      "updater", nlohmann::json{{"endpoints", nlohmann::json::array({UPDATE_MANIFEST_URL})},
                                {"pubkey", UPDATE_PUBLIC_KEY}});
  config.with_global_api = true;
  return config;
}

}  // namespace velmor
