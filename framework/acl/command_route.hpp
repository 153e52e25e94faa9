#pragma once
// Where an allowed call goes: the application's dispatcher, or a registered component.

#include <string>
#include <string_view>
#include <variant>

namespace fw::acl {

struct OwnCommand {
  std::string_view name;
};

struct ComponentCommand {
  std::string_view component;
  std::string_view command;  // empty when the string has no "|"
};

using CommandRoute = std::variant<OwnCommand, ComponentCommand>;

// "plugin:<component>|<command>" names a component's command, and anything after a second
// "|" is ignored; every other string is the application's own. Views point into `command`.
CommandRoute route_command(std::string_view command);

// The answers a call gets when it cannot run.
std::string not_allowed_message(std::string_view command);
std::string component_not_found_message(std::string_view component);
std::string command_not_found_message(std::string_view command);

}  // namespace fw::acl
