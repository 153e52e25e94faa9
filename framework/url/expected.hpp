// fw::url::Expected<T, E>: std::expected where the standard library offers it
// (GCC 12+ in C++23 mode), otherwise a minimal stand-in with the same
// interface subset. The stand-in exists for the fuzzing build: Debian 12's
// clang 14 cannot compile libstdc++'s <expected>.
#pragma once

#include <version>

#if defined(__cpp_lib_expected)
#include <expected>

namespace fw::url {
template <class T, class E>
using Expected = std::expected<T, E>;
template <class E>
using Unexpected = std::unexpected<E>;
template <class E>
constexpr Unexpected<E> unexpected(E e) {
  return Unexpected<E>(std::move(e));
}
}  // namespace fw::url

#else
#include <utility>
#include <variant>

namespace fw::url {

template <class E>
class Unexpected {
 public:
  constexpr explicit Unexpected(E e) : error_(std::move(e)) {}
  constexpr const E& error() const& noexcept { return error_; }
  constexpr E& error() & noexcept { return error_; }

 private:
  E error_;
};

template <class E>
constexpr Unexpected<E> unexpected(E e) {
  return Unexpected<E>(std::move(e));
}

template <class T, class E>
class Expected {
 public:
  Expected() : v_(std::in_place_index<0>) {}
  Expected(const T& t) : v_(std::in_place_index<0>, t) {}
  Expected(T&& t) : v_(std::in_place_index<0>, std::move(t)) {}
  template <class G>
  Expected(const Unexpected<G>& u) : v_(std::in_place_index<1>, u.error()) {}
  template <class G>
  Expected(Unexpected<G>&& u) : v_(std::in_place_index<1>, std::move(u.error())) {}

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

 private:
  std::variant<T, E> v_;
};

}  // namespace fw::url
#endif
