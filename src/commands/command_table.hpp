#pragma once
// The shell's thirteen commands: where each runs, its arguments in reading order, and its body.

#include <expected>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "framework/core/app.hpp"
#include "src/commands/command_arguments.hpp"

namespace velmor {

enum class Runs {
  UiThread,  // before the dispatcher returns, on the thread that delivered the call
  Task,      // on the asynchronous runtime; the dispatcher returns at once
};

// The reply value, or an error text that rejects the page's call.
using CommandReply = std::expected<nlohmann::json, std::string>;
using CommandBody = CommandReply (*)(fw::App& app, CommandArguments& arguments);

struct CommandEntry {
  std::string_view name;
  Runs runs;
  std::span<const Parameter> arguments;
  // Empty for a command whose body has not landed yet: the dispatcher does not claim it.
  CommandBody body;
};

// All thirteen, with or without a body.
std::span<const CommandEntry> command_table();

// The entry whose name matches byte for byte, or null.
const CommandEntry* find_command(std::string_view name);

}  // namespace velmor
