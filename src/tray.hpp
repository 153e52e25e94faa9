#pragma once
// The tray icon with the call controls, and the call state the web application reports.

#include <cstdint>
#include <string>

#include "framework/app/app.hpp"

namespace velmor {

inline constexpr std::string_view TRAY_ICON_ID = "principal";
inline constexpr std::string_view TRAY_EVENT = "velmor://tray";

// Builds the menu and the tray icon and keeps the call items; the first error of the framework
// when none could be shown (no tray host on the session bus, for one).
fw::Result<> build_tray(fw::App& app);
// The setup hook's tray step: builds the tray, logs why when it could not, and registers
// whether it exists as `BandejaAtiva`. Returns that value.
bool build_tray_or_warn(fw::App& app);

void handle_tray_menu_event(fw::App& app, const std::string& item_id);
void handle_tray_icon_event(fw::App& app, const fw::TrayIconEvent& event);

// The tooltip for a reported call state: "Velmor", then the call and unread pieces.
std::string tray_tooltip(bool in_call, uint32_t unread);

// Follows a call-state report: the call items, the tooltip, the launcher badge, and a pending
// update handed on when the report ends a call.
void desktop_set_state(fw::App& app, bool in_call, bool muted, bool deafened, uint32_t unread);

}  // namespace velmor
