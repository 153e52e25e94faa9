#pragma once
// The system tray: an icon with a tooltip, an image and a menu, and the menu items it shows.
// Items are handles: the program keeps them and changes their state later; the runtime that
// shows them is told of every change.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/geometry.hpp"
#include "framework/core/result.hpp"

namespace fw {

enum class MenuItemKind { Item, Check, Separator };

struct MenuItemState {
  MenuItemKind kind = MenuItemKind::Item;
  std::string id;  // empty for a separator
  std::string text;
  bool enabled = true;
  bool checked = false;  // a check item's mark; false for the other kinds
  bool operator==(const MenuItemState&) const = default;
};

class MenuItem {
 public:
  using Observer = std::function<void(const MenuItemState&)>;

  static Result<MenuItem> item(std::string id, std::string text, bool enabled);
  static Result<MenuItem> check_item(std::string id, std::string text, bool enabled, bool checked);
  static MenuItem separator();

  MenuItemState state() const;
  const std::string& id() const;
  MenuItemKind kind() const;
  // A change is passed on to the observers only when it changes the state, so a repeated
  // value costs the tray host nothing.
  Result<> set_enabled(bool enabled);
  Result<> set_checked(bool checked);  // refused for anything but a check item
  // Called, from the thread that made the change, with each new state.
  void observe(Observer observer);

 private:
  struct Shared;
  explicit MenuItem(MenuItemState state);
  Result<> change(const std::function<bool(MenuItemState&)>& apply);
  std::shared_ptr<Shared> shared_;
};

struct Menu {
  std::vector<MenuItem> items;
  // A menu whose items' ids are unique, so a chosen id names one item.
  static Result<Menu> with_items(std::vector<MenuItem> items);
};

enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Up, Down };

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  Kind kind = Kind::Click;
  std::string id;  // the tray icon's
  MouseButton button = MouseButton::Left;
  MouseButtonState button_state = MouseButtonState::Up;
  PhysicalPosition position;
};

using MenuEventHandler = std::function<void(const std::string& item_id)>;
using TrayIconEventHandler = std::function<void(const TrayIconEvent&)>;

struct TrayRequest {
  std::string id;
  std::string tooltip;
  std::optional<Menu> menu;
  // Whether a left click opens the menu rather than activating the icon.
  bool menu_on_left_click = true;
  std::optional<RgbaImage> icon;
  MenuEventHandler on_menu_event;
  TrayIconEventHandler on_icon_event;
  // Filled in by the application: how the tray host names the program.
  std::string title;
  std::string application_id;
};

// What a runtime does for a built tray icon. Called on the UI thread.
class TrayBackend {
 public:
  virtual ~TrayBackend() = default;
  virtual Result<> set_tooltip(const std::string& tooltip) = 0;
  virtual Result<> set_icon(const std::optional<RgbaImage>& icon) = 0;
};

// A built tray icon, found again by its id.
class TrayIcon final {
 public:
  TrayIcon(std::string id, std::shared_ptr<TrayBackend> backend)
      : id_(std::move(id)), backend_(std::move(backend)) {}
  const std::string& id() const { return id_; }
  Result<> set_tooltip(const std::string& tooltip) { return backend_->set_tooltip(tooltip); }
  Result<> set_icon(const std::optional<RgbaImage>& icon) { return backend_->set_icon(icon); }

 private:
  std::string id_;
  std::shared_ptr<TrayBackend> backend_;
};

}  // namespace fw
