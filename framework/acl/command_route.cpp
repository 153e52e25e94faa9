/*
 * Splits a called command string into its route and builds the texts a call gets when it is
 * refused or names something unknown.
 */
#include "framework/acl/command_route.hpp"

namespace fw::acl {

CommandRoute route_command(std::string_view command) {
  constexpr std::string_view component_prefix = "plugin:";
  if (!command.starts_with(component_prefix)) return OwnCommand{command};
  std::string_view rest = command.substr(component_prefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) return ComponentCommand{rest, {}};
  std::string_view name = rest.substr(bar + 1);
  // For "plugin:window|set_title|x", rest is "window|set_title|x", so the component is "window"
  // and name is "set_title|x", which is cut at its "|" to "set_title". When name has no "|", find
  // returns npos and substr keeps all of it.
  return ComponentCommand{rest.substr(0, bar), name.substr(0, name.find('|'))};
}

std::string not_allowed_message(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string component_not_found_message(std::string_view component) {
  return "plugin " + std::string(component) + " not found";
}

std::string command_not_found_message(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

}  // namespace fw::acl
