#pragma once
// The compiled configuration: window, security policy, component settings.

#include "framework/core/config.hpp"

namespace velmor {

fw::WindowSettings main_window_settings();
fw::SecurityPolicy security_policy();
fw::AppConfig build_app_config();

}  // namespace velmor
