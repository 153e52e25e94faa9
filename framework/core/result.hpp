#pragma once
// Failures travel as values: a code a caller can act on and a description it may pass on or log.

#include <string>
#include <utility>
#include <version>

#if defined(__cpp_lib_expected)
#include <expected>

namespace fw::detail {
template <class T, class E>
using Expected = std::expected<T, E>;
template <class E>
using Unexpected = std::unexpected<E>;
}  // namespace fw::detail

#else
// clang 14 (the URL fuzzing build) cannot compile libstdc++ 12's <expected>: there a minimal
// stand-in with the part of its interface the URL toolkit and the fuzzers use serves instead.
#include <variant>

namespace fw::detail {

template <class E>
class Unexpected {
 public:
  constexpr explicit Unexpected(E e) : error_(std::move(e)) {}
  constexpr const E& error() const& noexcept { return error_; }
  constexpr E& error() & noexcept { return error_; }
  constexpr E&& error() && noexcept { return std::move(error_); }

 private:
  E error_;
};

template <class T, class E>
class Expected {
 public:
  Expected() : v_(std::in_place_index<0>) {}
  Expected(const T& t) : v_(std::in_place_index<0>, t) {}
  Expected(T&& t) : v_(std::in_place_index<0>, std::move(t)) {}
  template <class G>
  Expected(const Unexpected<G>& u) : v_(std::in_place_index<1>, u.error()) {}
  template <class G>
  Expected(Unexpected<G>&& u) : v_(std::in_place_index<1>, std::move(u).error()) {}

  bool has_value() const noexcept { return v_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }
  T& operator*() & { return std::get<0>(v_); }
  const T& operator*() const& { return std::get<0>(v_); }
  T&& operator*() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, E> v_;
};

}  // namespace fw::detail
#endif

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
using Result = detail::Expected<T, Error>;

inline detail::Unexpected<Error> fail(Error error) {
  return detail::Unexpected<Error>(std::move(error));
}

inline detail::Unexpected<Error> fail(std::string message) {
  return fail(Error{std::move(message)});
}

inline detail::Unexpected<Error> fail(ErrorCode code, std::string message) {
  return fail(Error{std::move(message), code});
}

}  // namespace fw

// Hands a failure up in one line. FW_TRY(expr) for a Result<void>; FW_TRY_ASSIGN(name, expr)
// declares `name` with the value of a Result<T>.
#define FW_TRY(expr)                                        \
  do {                                                      \
    if (auto fw_try_result_ = (expr); !fw_try_result_)      \
      return ::fw::fail(std::move(fw_try_result_).error()); \
  } while (false)

#define FW_TRY_CONCAT_INNER_(a, b) a##b
#define FW_TRY_CONCAT_(a, b) FW_TRY_CONCAT_INNER_(a, b)
#define FW_TRY_ASSIGN(name, expr) FW_TRY_ASSIGN_IMPL_(name, expr, FW_TRY_CONCAT_(fw_try_, __LINE__))
#define FW_TRY_ASSIGN_IMPL_(name, expr, holder)              \
  auto holder = (expr);                                      \
  if (!holder) return ::fw::fail(std::move(holder).error()); \
  auto name = std::move(*holder)
