/*
 * Implements the log: enabled compares a level with the FW_LOG threshold, and write joins label,
 * message and newline in one buffer before handing it to standard error.
 */
#include "framework/core/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace fw::log {
namespace {

std::string_view label(Level level) {
  switch (level) {
    case Level::Debug:
      return "DEBUG ";
    case Level::Info:
      return "INFO ";
    case Level::Warn:
      return "WARN ";
    case Level::Error:
      return "ERROR ";
  }
  // Reached only for a value outside the four enumerators.
  return "";
}

}  // namespace

Level threshold_for(std::string_view name) {
  if (name == "debug") return Level::Debug;
  if (name == "warn") return Level::Warn;
  if (name == "error") return Level::Error;
  return Level::Info;
}

bool enabled(Level level) {
  // Read once: the level is fixed for the life of the process.
  static const Level threshold = [] {
    const char* value = std::getenv("FW_LOG");
    return threshold_for(value ? value : "");
  }();
  // Relies on the enumerators' order Debug < Info < Warn < Error: FW_LOG=warn lets Warn and Error
  // through.
  return level >= threshold;
}

void write(Level level, std::string_view message) {
  if (!enabled(level)) return;
  std::string line;
  // 8 covers the longest label, "ERROR " with 6 characters, plus the newline.
  line.reserve(message.size() + 8);
  line.append(label(level)).append(message).push_back('\n');
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, data, left);
    // An interrupted call is retried, and a short write advances past the bytes already written.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nowhere left to report a failed log write
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace fw::log
