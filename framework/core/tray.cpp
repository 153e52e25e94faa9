/*
 * Keeps each menu item's state in one shared block, so every copy of a MenuItem is the same item,
 * and checks that a menu's ids are unique. Every edit goes through change(), which applies it
 * under the block's mutex, snapshots the new state and the observer list, and calls the observers
 * after unlocking. An edit that alters nothing notifies no one. The id and kind are fixed at
 * creation, so the factories check them up front.
 */
#include "framework/core/tray.hpp"

#include <mutex>
#include <set>

namespace fw {

// All copies of an item point at one Shared; the mutex guards the state and the observer list
// together.
struct MenuItem::Shared {
  std::mutex mutex;
  MenuItemState state;
  std::vector<Observer> observers;
};

MenuItem::MenuItem(MenuItemState state) : shared_(std::make_shared<Shared>()) {
  shared_->state = std::move(state);
}

Result<MenuItem> MenuItem::item(std::string id, std::string text, bool enabled) {
  // An item's id is what a menu event reports, so an empty one is refused; only separators go
  // without.
  if (id.empty()) return fail(ErrorCode::InvalidArgument, "a menu item needs an id");
  return MenuItem(MenuItemState{MenuItemKind::Item, std::move(id), std::move(text), enabled});
}

Result<MenuItem> MenuItem::check_item(std::string id, std::string text, bool enabled,
                                      bool checked) {
  if (id.empty()) return fail(ErrorCode::InvalidArgument, "a menu item needs an id");
  return MenuItem(
      MenuItemState{MenuItemKind::Check, std::move(id), std::move(text), enabled, checked});
}

MenuItem MenuItem::separator() { return MenuItem(MenuItemState{MenuItemKind::Separator}); }

MenuItemState MenuItem::state() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->state;
}

// The id and kind never change after creation, so they are read without the lock.
const std::string& MenuItem::id() const { return shared_->state.id; }
MenuItemKind MenuItem::kind() const { return shared_->state.kind; }

Result<> MenuItem::set_enabled(bool enabled) {
  return change([enabled](MenuItemState& state) {
    if (state.enabled == enabled) return false;
    state.enabled = enabled;
    return true;
  });
}

Result<> MenuItem::set_checked(bool checked) {
  if (kind() != MenuItemKind::Check) {
    return fail(ErrorCode::InvalidArgument, "menu item '" + id() + "' is not a check item");
  }
  return change([checked](MenuItemState& state) {
    if (state.checked == checked) return false;
    state.checked = checked;
    return true;
  });
}

void MenuItem::observe(Observer observer) {
  std::lock_guard lock(shared_->mutex);
  shared_->observers.push_back(std::move(observer));
}

Result<> MenuItem::change(const std::function<bool(MenuItemState&)>& apply) {
  MenuItemState now;
  std::vector<Observer> observers;
  {
    std::lock_guard lock(shared_->mutex);
    // apply reports whether it altered anything: set_enabled(true) on an item already enabled
    // returns success here, and no observer runs.
    if (!apply(shared_->state)) return {};
    now = shared_->state;
    observers = shared_->observers;
  }
  // Outside the lock: an observer may read the item again.
  for (const auto& observer : observers) observer(now);
  return {};
}

Result<Menu> Menu::with_items(std::vector<MenuItem> items) {
  std::set<std::string> ids;
  for (const auto& item : items) {
    if (item.kind() == MenuItemKind::Separator) continue;
    // Separators are skipped because each has an empty id. For items quit, separator, quit, the
    // second insert of quit reports false and the whole menu is refused.
    if (!ids.insert(item.id()).second) {
      return fail(ErrorCode::InvalidArgument, "menu item id '" + item.id() + "' appears twice");
    }
  }
  return Menu{std::move(items)};
}

}  // namespace fw
