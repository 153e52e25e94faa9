#pragma once
// A tray icon kept in memory: what it was built with, every tooltip and icon it was given, and
// every item change, so a test can read the tray as a tray host would and click it.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/tray.hpp"

namespace fw::mock {

class MockTray final : public TrayBackend {
 public:
  explicit MockTray(TrayRequest request);

  Result<> set_tooltip(const std::string& tooltip) override;
  Result<> set_icon(const std::optional<RgbaImage>& icon) override;

  const TrayRequest& request() const { return request_; }
  std::string tooltip() const;
  std::optional<RgbaImage> icon() const;
  // Every tooltip set after the build, in order.
  std::vector<std::string> tooltip_history() const;
  // Every item state change the menu passed on, in order.
  std::vector<MenuItemState> item_changes() const;
  // The menu's items as they are now, top to bottom.
  std::vector<MenuItemState> menu_items() const;

  // A tray host's user choosing a menu item / acting on the icon.
  void click_item(const std::string& id) const;
  void icon_event(TrayIconEvent event) const;

 private:
  TrayRequest request_;
  mutable std::mutex mutex_;
  std::string tooltip_;
  std::optional<RgbaImage> icon_;
  std::vector<std::string> tooltip_history_;
  std::vector<MenuItemState> item_changes_;
};

}  // namespace fw::mock
