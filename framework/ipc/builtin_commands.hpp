#pragma once
// The framework's own command sets a page reaches as "plugin:window|...", "plugin:app|..." and
// "plugin:event|...". Each returns false for a command it does not know.

#include <string_view>

#include "framework/ipc/invoke.hpp"

namespace fw {
class App;
}

namespace fw::ipc {

// The framework's version, as "plugin:app|toolkit_version" reports it.
inline constexpr std::string_view kFrameworkVersion = "0.1.0";

bool handle_window_command(App& app, std::string_view command, Invoke& invoke);
bool handle_app_command(App& app, std::string_view command, Invoke& invoke);
bool handle_event_command(App& app, std::string_view command, Invoke& invoke);

// The arguments as a JSON object, or null when the body is raw bytes or not an object.
const nlohmann::json* argument_object(const Invoke& invoke);
// The argument error texts pages see.
std::string missing_key_error(std::string_view command, std::string_view key);
std::string wrong_type_error(std::string_view command, std::string_view key,
                             std::string_view expected);

}  // namespace fw::ipc
