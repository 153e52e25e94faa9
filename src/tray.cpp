#include "src/tray.hpp"

#include <optional>
#include <utility>

#include "config/constants.hpp"
#include "framework/app/tray_builder.hpp"
#include "framework/core/log.hpp"
#include "src/main_window.hpp"
#include "src/shell_state.hpp"
#include "src/update_flow.hpp"
#include "src/update_install.hpp"

namespace velmor {

namespace {

// Each tooltip piece starts with a space, a middle dot and a space.
constexpr std::string_view TOOLTIP_SEPARATOR = " \u00b7 ";

// Takes the pending update out of its lock; a lock left by a failed holder counts as nothing
// pending.
std::optional<PendingUpdate> take_pending_update(Shell& shell) {
  auto pending = shell.pending_update.lock();
  if (pending.poisoned()) return std::nullopt;
  return std::exchange(*pending, std::nullopt);
}

void emit_tray_event(fw::App& app, std::string_view action) {
  // The page may not listen yet, or the window may be gone: nothing to do about either.
  (void)app.emit_to(MAIN_WINDOW_LABEL, TRAY_EVENT, std::string(action));
}

}  // namespace

fw::Result<> build_tray(fw::App& app) {
  // Items in menu order, then the separators; the first failure drops what was made so far.
  FW_TRY_ASSIGN(abrir, fw::MenuItem::item("abrir", "Abrir Velmor", true));
  FW_TRY_ASSIGN(mudo, fw::MenuItem::check_item("mudo", "Silenciar microfone", false, false));
  FW_TRY_ASSIGN(surdo, fw::MenuItem::check_item("surdo", "Ensurdecer", false, false));
  FW_TRY_ASSIGN(sair_chamada, fw::MenuItem::item("sair_chamada", "Sair da chamada", false));
  FW_TRY_ASSIGN(atualizar, fw::MenuItem::item("atualizar", "Verificar atualização", true));
  FW_TRY_ASSIGN(sair, fw::MenuItem::item("sair", "Sair", true));
  auto separator_1 = fw::MenuItem::separator();
  auto separator_2 = fw::MenuItem::separator();
  auto separator_3 = fw::MenuItem::separator();

  FW_TRY_ASSIGN(menu, fw::Menu::with_items({abrir, separator_1, mudo, surdo, sair_chamada,
                                            separator_2, atualizar, separator_3, sair}));

  // The icon stays registered under its id until the program ends; its handle is not needed.
  FW_TRY(fw::TrayIconBuilder(std::string(TRAY_ICON_ID))
             .tooltip("Velmor")
             .menu(std::move(menu))
             .menu_on_left_click(false)
             .icon(app.context().default_window_icon)
             .on_menu_event([&app](const std::string& id) { handle_tray_menu_event(app, id); })
             .on_tray_icon_event(
                 [&app](const fw::TrayIconEvent& event) { handle_tray_icon_event(app, event); })
             .build(app));

  // A lock left by a failed holder keeps nothing, and the tray still stands.
  if (auto* shell = app.state<Shell>()) {
    auto items = shell->tray_items.lock();
    if (!items.poisoned()) items->emplace(TrayItems{mudo, surdo, sair_chamada});
  }
  return {};
}

bool build_tray_or_warn(fw::App& app) {
  auto built = build_tray(app);
  fw::log::warn_on_failure(built, "building the tray icon");
  app.manage(BandejaAtiva{built.has_value()});
  return built.has_value();
}

void handle_tray_menu_event(fw::App& app, const std::string& item_id) {
  if (item_id == "abrir") {
    show_main_window(app);
  } else if (item_id == "mudo") {
    emit_tray_event(app, "mute");
  } else if (item_id == "surdo") {
    emit_tray_event(app, "deafen");
  } else if (item_id == "sair_chamada") {
    emit_tray_event(app, "leave");
  } else if (item_id == "atualizar") {
    tray_update_check(app);  // a task of its own
  } else if (item_id == "sair") {
    std::optional<PendingUpdate> pending;
    if (auto* shell = app.state<Shell>()) pending = take_pending_update(*shell);
    if (pending) {
      // A successful install ends the process itself; a failed one must not keep the user from
      // quitting.
      fw::log::warn_on_failure(install_update(app, *pending),
                               "installing the pending update on quit");
    }
    app.exit(0);
  }
}

void handle_tray_icon_event(fw::App& app, const fw::TrayIconEvent& event) {
  if (event.kind == fw::TrayIconEvent::Kind::Click && event.button == fw::MouseButton::Left &&
      event.button_state == fw::MouseButtonState::Up) {
    show_main_window(app);
  }
}

std::string tray_tooltip(bool in_call, uint32_t unread) {
  std::string tooltip = "Velmor";
  if (in_call) tooltip.append(TOOLTIP_SEPARATOR).append("em chamada");
  if (unread > 0) {
    tooltip.append(TOOLTIP_SEPARATOR).append(std::to_string(unread)).append(" não lidas");
  }
  return tooltip;
}

void desktop_set_state(fw::App& app, bool in_call, bool muted, bool deafened, uint32_t unread) {
  auto* shell = app.state<Shell>();
  // The previous report's value, so the call-ended test below sees each report's predecessor.
  const bool was_in_call = shell ? shell->in_call.exchange(in_call) : false;

  // Errors of the tray are ignored: the icon is a convenience, the report still counts.
  if (shell) {
    auto items = shell->tray_items.lock();
    if (!items.poisoned() && items->has_value()) {
      auto& tray = **items;
      (void)tray.mudo.set_enabled(in_call);
      (void)tray.mudo.set_checked(in_call && muted);
      (void)tray.surdo.set_enabled(in_call);
      (void)tray.surdo.set_checked(in_call && deafened);
      (void)tray.sair_chamada.set_enabled(in_call);
    }
  }

  if (auto icon = app.tray_by_id(TRAY_ICON_ID))
    (void)icon->set_tooltip(tray_tooltip(in_call, unread));

  if (auto window = app.get_window(MAIN_WINDOW_LABEL)) {
    (void)window->set_badge_count(unread > 0 ? std::optional<int64_t>(unread) : std::nullopt);
  }

  if (shell && was_in_call && !in_call) {
    if (auto pending = take_pending_update(*shell))
      install_or_defer_update(app, std::move(*pending));
  }
}

}  // namespace velmor
