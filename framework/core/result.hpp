#pragma once
// Failures travel as values: a code a caller can act on and a description it may pass on or log.

#include <expected>
#include <string>
#include <utility>

namespace fw {

enum class ErrorCode {
  Failed,           // nothing more specific to say
  InvalidArgument,  // the caller's input was refused
  NotFound,         // a file, window, command or component that does not exist
  NotAllowed,       // refused by an access rule
  Unavailable,      // a service or device that is not there (no tray host, no daemon)
  Io,               // the file system or the network failed
};

struct Error {
  std::string message;
  ErrorCode code = ErrorCode::Failed;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

inline std::unexpected<Error> fail(ErrorCode code, std::string message) {
  return std::unexpected(Error{std::move(message), code});
}

}  // namespace fw

// Hands a failure up in one line. FW_TRY(expr) for a Result<void>; FW_TRY_ASSIGN(name, expr)
// declares `name` with the value of a Result<T>.
#define FW_TRY(expr)                                             \
  do {                                                           \
    if (auto fw_try_result_ = (expr); !fw_try_result_)           \
      return std::unexpected(std::move(fw_try_result_).error()); \
  } while (false)

#define FW_TRY_CONCAT_INNER_(a, b) a##b
#define FW_TRY_CONCAT_(a, b) FW_TRY_CONCAT_INNER_(a, b)
#define FW_TRY_ASSIGN(name, expr) FW_TRY_ASSIGN_IMPL_(name, expr, FW_TRY_CONCAT_(fw_try_, __LINE__))
#define FW_TRY_ASSIGN_IMPL_(name, expr, holder)                   \
  auto holder = (expr);                                           \
  if (!holder) return std::unexpected(std::move(holder).error()); \
  auto name = std::move(*holder)
