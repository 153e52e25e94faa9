#pragma once
// The shell's commands, each declared once: its name, where it runs, its arguments by key and
// its body. Commands whose bodies have not landed yet are not declared, so the framework answers
// them "Command <name> not found".

#include <vector>

#include "framework/ipc/command.hpp"
#include "src/prefs.hpp"

// The `prefs` argument of desktop_set_prefs; its refusals are the preference reader's messages.
template <>
struct fw::ipc::ArgumentReader<velmor::Prefs> {
  static std::expected<velmor::Prefs, std::string> read(const nlohmann::json& value) {
    return velmor::Prefs::deserialize_value(value);
  }
};

namespace velmor {

std::vector<fw::ipc::Command> shell_commands();

}  // namespace velmor
