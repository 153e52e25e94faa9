#pragma once
// Failures travel as values: a description that callers may pass on or drop.

#include <expected>
#include <string>
#include <utility>

namespace fw {

struct Error {
  std::string message;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

}  // namespace fw
