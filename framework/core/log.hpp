#pragma once
// The one log of the program: a line per message on standard error, with its level, written in
// a single call so that lines from several threads never interleave. FW_LOG=debug|info|warn|error
// sets the lowest level written (default info).

#include <string_view>

namespace fw::log {

enum class Level { Debug, Info, Warn, Error };

bool enabled(Level level);
void write(Level level, std::string_view message);

inline void debug(std::string_view message) { write(Level::Debug, message); }
inline void info(std::string_view message) { write(Level::Info, message); }
inline void warn(std::string_view message) { write(Level::Warn, message); }
inline void error(std::string_view message) { write(Level::Error, message); }

}  // namespace fw::log
