#pragma once
// Chromium takes its switches once per process, when Qt WebEngine starts it: the runtime hands a
// window's browser switches over through QTWEBENGINE_CHROMIUM_FLAGS before it makes its profile.

#include <string>
#include <string_view>

namespace fw::qt {

inline constexpr const char* kChromiumFlagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";

// The window's switches followed by those already in the variable (the user's own, so they win
// a conflict: Chromium keeps a switch's last value). The feature lists of both are joined into
// one --enable-features and one --disable-features, since a second one would replace the first.
std::string chromium_flags(std::string_view inherited, std::string_view window_args);

}  // namespace fw::qt
