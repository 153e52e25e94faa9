/*
 * Holds a window's declared configuration as a plain value type with no behaviour. Fields that
 * every window has carry the framework default in their initializer, such as an 800 by 600 size
 * titled "app" showing index.html. Keys with no framework default are std::optional, so an unset
 * one stays distinguishable from one set to false or zero.
 */
#pragma once
// A window's configuration as the application declares it. Every key has the framework's
// default, so a record built from a few keys is still complete.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "framework/core/geometry.hpp"

namespace fw {

struct Color {
  // A default Color is opaque black: all three channels 0 and alpha 255. The defaulted == compares
  // all four fields.
  uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  bool operator==(const Color&) const = default;
};

enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

struct WindowSettings {
  std::string label;
  bool create = true;
  std::string url = "index.html";  // a path in the embedded assets, or an absolute URL
  std::string title = "app";
  double width = 800;
  double height = 600;
  // These keys have no framework value: an unset optional means the application did not declare
  // the key.
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> x, y;
  std::optional<bool> prevent_overflow;
  bool center = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool fullscreen = false, maximized = false, transparent = false;
  bool focus = true, focusable = true;
  bool visible = true;
  bool decorations = true;
  std::optional<Color> background_color;
  bool drag_drop_enabled = true;
  bool shadow = true;
  bool always_on_bottom = false, always_on_top = false, visible_on_all_workspaces = false;
  bool content_protected = false, skip_taskbar = false, no_redirection_bitmap = false;
  bool hidden_title = false, accept_first_mouse = false;
  bool incognito = false, zoom_hotkeys_enabled = false, browser_extensions_enabled = false;
  bool use_https_scheme = false;
  bool javascript_disabled = false, disable_input_accessory_view = false;
  bool limit_navigations_to_app_bound_domains = false;
  bool allow_link_preview = true, general_autofill_enabled = true;
  std::optional<Theme> theme;
  // Kept optional rather than defaulting to false, so leaving it out differs from turning it off.
  std::optional<bool> devtools;
  std::optional<BackgroundThrottling> background_throttling;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
  std::optional<std::string> user_agent, additional_browser_args, proxy_url, data_directory;
};

}  // namespace fw
