/*
 * A static table of the shell's commands, giving each one's name, where it runs, its parameters in
 * reading order and its body. Each body is a captureless lambda stored as a plain function
 * pointer; it takes the arguments already read and returns a reply or an error text. A null body
 * marks an entry the dispatcher does not claim. `find_command` searches the table linearly by
 * name.
 */
#include "src/commands/command_table.hpp"

#include <array>

#include "src/commands/cache_command_bodies.hpp"
#include "src/commands/prefs_commands.hpp"

namespace velmor {

namespace {

// An empty span: nothing is read, so anything the page sends is ignored.
constexpr std::span<const Parameter> NO_ARGUMENTS{};
// The order matters twice. Bodies read by index, and reading stops at the first failure: with
// `inCall` missing and `muted` not a boolean, the error names `inCall`.
constexpr Parameter SET_STATE_ARGUMENTS[] = {{"inCall", ArgumentKind::Boolean},
                                             {"muted", ArgumentKind::Boolean},
                                             {"deafened", ArgumentKind::Boolean},
                                             {"unread", ArgumentKind::U32}};
constexpr Parameter SET_PREFS_ARGUMENTS[] = {{"prefs", ArgumentKind::Prefs}};
constexpr Parameter OPEN_EXTERNAL_ARGUMENTS[] = {{"url", ArgumentKind::String}};
constexpr Parameter CACHE_LOAD_ARGUMENTS[] = {{"userId", ArgumentKind::String}};
// Bodies read these as indices 0, 1 and 2, in this order.
constexpr Parameter CACHE_PUT_ARGUMENTS[] = {{"userId", ArgumentKind::String},
                                             {"key", ArgumentKind::String},
                                             {"value", ArgumentKind::String}};

const std::array<CommandEntry, 13> COMMANDS = {{
    {"desktop_set_state", Runs::UiThread, SET_STATE_ARGUMENTS, nullptr},
    {"desktop_get_prefs", Runs::UiThread, NO_ARGUMENTS,
     [](fw::App& app, CommandArguments&) -> CommandReply {
       return desktop_get_prefs(app).to_json_value();
     }},
    {"desktop_set_prefs", Runs::UiThread, SET_PREFS_ARGUMENTS,
     [](fw::App& app, CommandArguments& arguments) -> CommandReply {
       desktop_set_prefs(app, arguments.prefs(0));
       return nullptr;
     }},
    {"desktop_pending_update", Runs::UiThread, NO_ARGUMENTS, nullptr},
    {"desktop_install_update", Runs::UiThread, NO_ARGUMENTS, nullptr},
    {"desktop_check_update", Runs::Task, NO_ARGUMENTS, nullptr},
    {"desktop_open_external", Runs::UiThread, OPEN_EXTERNAL_ARGUMENTS, nullptr},
    {"desktop_reset_media_permission", Runs::UiThread, NO_ARGUMENTS, nullptr},
    {"desktop_open_mic_privacy", Runs::UiThread, NO_ARGUMENTS, nullptr},
    // Has no body and reads nothing: whatever the page sends, the answer is null.
    {"desktop_media_hint", Runs::UiThread, NO_ARGUMENTS,
     [](fw::App&, CommandArguments&) -> CommandReply { return nullptr; }},
    {"desktop_cache_load", Runs::Task, CACHE_LOAD_ARGUMENTS,
     [](fw::App& app, CommandArguments& arguments) -> CommandReply {
       // The string reference becomes a view that stays valid while `arguments` lives, which
       // covers the whole call.
       return desktop_cache_load(app, arguments.string(0));
     }},
    {"desktop_cache_put", Runs::Task, CACHE_PUT_ARGUMENTS,
     [](fw::App& app, CommandArguments& arguments) -> CommandReply {
       return desktop_cache_put(app, arguments.string(0), arguments.string(1), arguments.string(2));
     }},
    {"desktop_cache_clear", Runs::Task, NO_ARGUMENTS,
     [](fw::App& app, CommandArguments&) -> CommandReply { return desktop_cache_clear(app); }},
}};

}  // namespace

// A span over the static array, valid for the whole run.
std::span<const CommandEntry> command_table() { return COMMANDS; }

const CommandEntry* find_command(std::string_view name) {
  for (const auto& command : COMMANDS) {
    // A byte-for-byte, case-sensitive comparison. The table's names are all distinct, so at most
    // one entry can match.
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace velmor
