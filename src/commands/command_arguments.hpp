#pragma once
// A command's argument list, read from the call by key and in order, the first failure ending it.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/ipc/invoke.hpp"
#include "src/prefs.hpp"

namespace velmor {

enum class ArgumentKind { Boolean, U32, String, Prefs };

struct Parameter {
  std::string_view key;
  ArgumentKind kind;
};

using ArgumentValue = std::variant<bool, uint32_t, std::string, Prefs>;

// The values read, in the order of the command's parameters; each accessor expects the kind its
// parameter names at that position.
class CommandArguments {
 public:
  explicit CommandArguments(std::vector<ArgumentValue> values) : values_(std::move(values)) {}

  bool boolean(size_t index) const { return std::get<bool>(values_.at(index)); }
  uint32_t u32(size_t index) const { return std::get<uint32_t>(values_.at(index)); }
  // Mutable so that a body can take a large string without copying it.
  std::string& string(size_t index) { return std::get<std::string>(values_.at(index)); }
  const Prefs& prefs(size_t index) const { return std::get<Prefs>(values_.at(index)); }
  size_t size() const { return values_.size(); }

 private:
  std::vector<ArgumentValue> values_;
};

// Reads every parameter in order; the error is the first failing argument's full error text.
std::expected<CommandArguments, std::string> read_arguments(std::span<const Parameter> parameters,
                                                            const fw::ipc::InvokeBody& body,
                                                            std::string_view command);

}  // namespace velmor
