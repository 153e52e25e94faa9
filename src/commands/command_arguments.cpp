/*
 * Reads a command's parameter list into typed values. `read_one` picks the reader for each
 * parameter's kind, and `read_arguments` collects the results in parameter order. It stops at the
 * first failure and returns that reader's text unchanged. An empty parameter list yields an empty
 * CommandArguments.
 */
#include "src/commands/command_arguments.hpp"

#include "src/commands/argument_readers.hpp"

namespace velmor {

namespace {

ArgumentResult<ArgumentValue> read_one(const Parameter& parameter, const fw::ipc::InvokeBody& body,
                                       std::string_view command) {
  switch (parameter.kind) {
    case ArgumentKind::Boolean:
      return read_boolean(body, command, parameter.key);
    case ArgumentKind::U32:
      return read_u32(body, command, parameter.key);
    case ArgumentKind::String:
      return read_string(body, command, parameter.key);
    case ArgumentKind::Prefs:
      return read_prefs(body, command, parameter.key);
  }
  // Reached only when `kind` holds a value other than the four enumerators handled above.
  return std::unexpected("unknown argument kind");
}

}  // namespace

std::expected<CommandArguments, std::string> read_arguments(std::span<const Parameter> parameters,
                                                            const fw::ipc::InvokeBody& body,
                                                            std::string_view command) {
  std::vector<ArgumentValue> values;
  values.reserve(parameters.size());
  for (const auto& parameter : parameters) {
    auto value = read_one(parameter, body, command);
    if (!value) return std::unexpected(std::move(value.error()));
    // Moved so that a large string argument is not copied.
    values.push_back(std::move(*value));
  }
  return CommandArguments(std::move(values));
}

}  // namespace velmor
