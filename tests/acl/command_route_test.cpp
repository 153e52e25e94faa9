/*
 * route_command decides whether a command string belongs to a component or to the program itself.
 * Only strings that start with the exact lowercase "plugin:" are component commands. They are
 * split into the component name before the first "|" and the command between that bar and the next
 * one, and anything after a second bar is dropped. Every other string, including case variants and
 * "", stays one own command with its full text. The three message helpers produce the refusal and
 * lookup error texts.
 */
#include "framework/acl/command_route.hpp"

#include <gtest/gtest.h>

namespace {

using fw::acl::ComponentCommand;
using fw::acl::OwnCommand;
using fw::acl::route_command;

TEST(RouteCommand, OwnCommandsKeepTheWholeString) {
  for (std::string_view command : {"desktop_set_state", "Plugin:window|close", "plugin", ""}) {
    const auto route = route_command(command);
    ASSERT_TRUE(std::holds_alternative<OwnCommand>(route)) << command;
    EXPECT_EQ(std::get<OwnCommand>(route).name, command);
  }
}

TEST(RouteCommand, ComponentCommandsSplitAtTheFirstBars) {
  struct Case {
    std::string_view command, component, name;
  };
  // Without a bar, or with nothing after it, the command name is empty; an empty component name is
  // still routed as a component command.
  for (const auto& c : {Case{"plugin:window|close", "window", "close"},
                        Case{"plugin:global-shortcut|register", "global-shortcut", "register"},
                        Case{"plugin:window", "window", ""}, Case{"plugin:window|", "window", ""},
                        Case{"plugin:window|close|extra|more", "window", "close"},
                        Case{"plugin:|close", "", "close"}, Case{"plugin:", "", ""}}) {
    const auto route = route_command(c.command);
    ASSERT_TRUE(std::holds_alternative<ComponentCommand>(route)) << c.command;
    EXPECT_EQ(std::get<ComponentCommand>(route).component, c.component) << c.command;
    EXPECT_EQ(std::get<ComponentCommand>(route).command, c.name) << c.command;
  }
}

TEST(RouteCommand, ErrorTexts) {
  EXPECT_EQ(fw::acl::not_allowed_message("plugin:window|set_size"),
            "Command plugin:window|set_size not allowed by ACL");
  EXPECT_EQ(fw::acl::component_not_found_message("nope"), "plugin nope not found");
  EXPECT_EQ(fw::acl::command_not_found_message("set_size"), "Command set_size not found");
}

}  // namespace
