#pragma once
// Readers of one command argument by key. Each failure is the full text that rejects the page's
// call: "invalid args `{key}` for command `{command}`: {reason}".

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "framework/ipc/invoke.hpp"
#include "src/prefs.hpp"

namespace velmor {

template <class T>
using ArgumentResult = std::expected<T, std::string>;

ArgumentResult<bool> read_boolean(const fw::ipc::InvokeBody& body, std::string_view command,
                                  std::string_view key);
ArgumentResult<uint32_t> read_u32(const fw::ipc::InvokeBody& body, std::string_view command,
                                  std::string_view key);
ArgumentResult<std::string> read_string(const fw::ipc::InvokeBody& body, std::string_view command,
                                        std::string_view key);
ArgumentResult<Prefs> read_prefs(const fw::ipc::InvokeBody& body, std::string_view command,
                                 std::string_view key);

}  // namespace velmor
