/*
 * Keeps a tray backend in memory for tests. The constructor stores the build request and
 * subscribes to every menu item so that each state change is appended under the mutex. The setters
 * and getters use that same mutex. click_item and icon_event replay user actions into the
 * request's callbacks and read only request_.
 */
#include "framework/mock/mock_tray.hpp"

namespace fw::mock {

MockTray::MockTray(TrayRequest request)
    : request_(std::move(request)), tooltip_(request_.tooltip), icon_(request_.icon) {
  if (!request_.menu) return;
  for (auto& item : request_.menu->items) {
    // Each observer appends under mutex_, the lock that item_changes() takes while copying the
    // list.
    item.observe([this](const MenuItemState& state) {
      std::lock_guard lock(mutex_);
      item_changes_.push_back(state);
    });
  }
}

Result<> MockTray::set_tooltip(const std::string& tooltip) {
  std::lock_guard lock(mutex_);
  tooltip_ = tooltip;
  // Only setters add to the history, so the tooltip taken from the request is the starting value
  // and is not part of it.
  tooltip_history_.push_back(tooltip);
  return {};
}

Result<> MockTray::set_icon(const std::optional<RgbaImage>& icon) {
  std::lock_guard lock(mutex_);
  icon_ = icon;
  return {};
}

std::string MockTray::tooltip() const {
  std::lock_guard lock(mutex_);
  return tooltip_;
}

std::optional<RgbaImage> MockTray::icon() const {
  std::lock_guard lock(mutex_);
  return icon_;
}

std::vector<std::string> MockTray::tooltip_history() const {
  std::lock_guard lock(mutex_);
  return tooltip_history_;
}

std::vector<MenuItemState> MockTray::item_changes() const {
  std::lock_guard lock(mutex_);
  return item_changes_;
}

std::vector<MenuItemState> MockTray::menu_items() const {
  std::vector<MenuItemState> items;
  if (request_.menu) {
    for (const auto& item : request_.menu->items) items.push_back(item.state());
  }
  return items;
}

void MockTray::click_item(const std::string& id) const {
  if (request_.on_menu_event) request_.on_menu_event(id);
}

void MockTray::icon_event(TrayIconEvent event) const {
  // Any id the caller put in the event is replaced by the request's id, so the handler always sees
  // this tray's id.
  event.id = request_.id;
  if (request_.on_icon_event) request_.on_icon_event(event);
}

}  // namespace fw::mock
