/*
 * Collects a TrayRequest field by field through chained setters, each returning the builder, then
 * hands it to App::build_tray. App::build_tray builds the icon through the runtime and keeps it
 * under its id. The id is fixed by the constructor. build moves the request out, so the builder's
 * request is spent after one build.
 */
#pragma once
// Builds a tray icon step by step, then registers it with the application under its id.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "framework/app/app.hpp"
#include "framework/core/tray.hpp"

namespace fw {

class TrayIconBuilder {
 public:
  explicit TrayIconBuilder(std::string id) { request_.id = std::move(id); }

  TrayIconBuilder& tooltip(std::string text) {
    request_.tooltip = std::move(text);
    return *this;
  }
  TrayIconBuilder& menu(Menu menu) {
    request_.menu = std::move(menu);
    return *this;
  }
  TrayIconBuilder& menu_on_left_click(bool enabled) {
    request_.menu_on_left_click = enabled;
    return *this;
  }
  TrayIconBuilder& icon(std::optional<RgbaImage> image) {
    request_.icon = std::move(image);
    return *this;
  }
  TrayIconBuilder& on_menu_event(MenuEventHandler handler) {
    request_.on_menu_event = std::move(handler);
    return *this;
  }
  TrayIconBuilder& on_tray_icon_event(TrayIconEventHandler handler) {
    request_.on_icon_event = std::move(handler);
    return *this;
  }
  Result<std::shared_ptr<TrayIcon>> build(App& app) { return app.build_tray(std::move(request_)); }

 private:
  TrayRequest request_;
};

}  // namespace fw
