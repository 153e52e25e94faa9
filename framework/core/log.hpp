#pragma once
// The one log of the program: a line per message on standard error, with its level, written in
// a single call so that lines from several threads never interleave. FW_LOG=debug|info|warn|error
// sets the lowest level written (default info).

#include <string>
#include <string_view>

#include "framework/core/result.hpp"

namespace fw::log {

enum class Level { Debug, Info, Warn, Error };

// The lowest level written for an FW_LOG value; an empty or unknown value means info.
Level threshold_for(std::string_view name);

bool enabled(Level level);
void write(Level level, std::string_view message);

inline void debug(std::string_view message) { write(Level::Debug, message); }
inline void info(std::string_view message) { write(Level::Info, message); }
inline void warn(std::string_view message) { write(Level::Warn, message); }
inline void error(std::string_view message) { write(Level::Error, message); }

// For a step whose failure must not stop its caller: a failure becomes a warning line
// "<what> failed: <why>" instead of disappearing.
template <class T>
void warn_on_failure(const Result<T>& result, std::string_view what) {
  if (!result) warn(std::string(what) + " failed: " + result.error().message);
}

}  // namespace fw::log
