#pragma once
// The count badge on the application's launcher icon, as docks and task bars read it from the
// Unity LauncherEntry signal on the session bus.

#include <cstdint>
#include <optional>
#include <string_view>

#include "framework/core/result.hpp"

namespace fw::glib {

// `identifier` names the desktop entry (<identifier>.desktop); no count hides the badge.
Result<> send_launcher_badge(std::string_view identifier, std::optional<int64_t> count);

}  // namespace fw::glib
