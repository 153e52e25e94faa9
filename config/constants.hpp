/*
 * Compile-time strings that configuration, capabilities and policies share: the service domain and
 * its URLs, identifiers, the local asset scheme and host, and the main window's label.
 */
#pragma once
// Names and addresses the whole program agrees on.

#include <string_view>

namespace velmor {

// capabilities.cpp checks at compile time that both service URL patterns are built from this
// value, so changing it also means changing those patterns.
inline constexpr std::string_view SERVICE_DOMAIN = "velmor.app";
inline constexpr std::string_view APP_IDENTIFIER = "app.velmor.desktop";
inline constexpr std::string_view PRODUCT_NAME = "Velmor";
inline constexpr std::string_view APP_VERSION = "0.2.7";
inline constexpr std::string_view UPDATE_MANIFEST_URL =
    "https://api.velmor.app/api/desktop/latest.json";
inline constexpr std::string_view LOCAL_ASSET_SCHEME = "velmor-app";
inline constexpr std::string_view LOCAL_ASSET_HOST = "velmor.localhost";
inline constexpr std::string_view BOT_CHALLENGE_HOST = "challenges.cloudflare.com";
inline constexpr std::string_view SUPPORT_PAGE_URL = "https://velmor.app/ajuda/suporte";
inline constexpr std::string_view HELP_CENTER_URL = "https://velmor.app/ajuda";
inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
inline constexpr std::string_view DEEP_LINK_SCHEME = "velmor";

}  // namespace velmor
