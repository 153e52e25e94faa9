#pragma once
// A command as its owner declares it, in one place: its name, where it runs, and a body that
// receives its arguments as typed values. The binder reads each argument by key from the call's
// JSON object with the reader of its C++ type, in the order of the body's parameters; the first
// argument that fails rejects the call and the body does not run.
//
//   command("desktop_cache_load", Runs::Task, {"userId"},
//           [](App& app, std::string user_id) { ... });
//
// A body's first parameter is the application (`App&`) or the whole call (`Invoke&`, when it
// needs the calling window). It returns nothing (the reply is null), a value convertible to JSON,
// or a `CommandReply` when it may end with an error text.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "framework/core/invoke.hpp"

namespace fw::ipc {

enum class Runs {
  UiThread,  // before the router returns, on the thread that delivered the call
  Task,      // on the asynchronous runtime; the router returns at once
};

// The reply value, or an error text that rejects the page's call.
using CommandReply = std::expected<nlohmann::json, std::string>;

struct Command {
  std::string name;
  Runs runs = Runs::UiThread;
  // Reads the arguments, runs the body and answers the call.
  std::function<void(Invoke&)> run;
};

// "invalid args `{key}` for command `{command}`: {reason}", the text a refused argument rejects
// the call with.
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);

// How a value of type T is read from the JSON value found under its key: the value, or the reason
// it was refused. A program gives its own types a reader by specialising this template.
template <class T>
struct ArgumentReader;

template <>
struct ArgumentReader<bool> {
  static std::expected<bool, std::string> read(const nlohmann::json& value);
};
template <>
struct ArgumentReader<uint32_t> {
  static std::expected<uint32_t, std::string> read(const nlohmann::json& value);
};
template <>
struct ArgumentReader<uint64_t> {
  static std::expected<uint64_t, std::string> read(const nlohmann::json& value);
};
template <>
struct ArgumentReader<std::string> {
  static std::expected<std::string, std::string> read(const nlohmann::json& value);
};
// Any value, as it was sent.
template <>
struct ArgumentReader<nlohmann::json> {
  static std::expected<nlohmann::json, std::string> read(const nlohmann::json& value) {
    return value;
  }
};
// An argument the page may leave out: absent, null or a bytes body all read as none.
template <class T>
struct ArgumentReader<std::optional<T>> {
  static std::expected<std::optional<T>, std::string> read(const nlohmann::json& value) {
    if (value.is_null()) return std::optional<T>();
    auto read = ArgumentReader<T>::read(value);
    if (!read) return std::unexpected(std::move(read.error()));
    return std::optional<T>(std::move(*read));
  }
};

namespace detail {

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

// The value under `key`; null when there is none (the body is not an object, or lacks the key).
// An error only for a bytes body, which has no keys at all.
std::expected<const nlohmann::json*, std::string> find_argument(const InvokeBody& body,
                                                                std::string_view command,
                                                                std::string_view key);
std::string missing_key_reason(std::string_view command, std::string_view key);

template <class T>
std::expected<T, std::string> read_argument(const InvokeBody& body, std::string_view command,
                                            std::string_view key) {
  auto found = find_argument(body, command, key);
  if (!found || !*found) {
    if constexpr (is_optional<T>) {
      return T();
    } else if (!found) {
      return std::unexpected(std::move(found.error()));
    } else {
      return std::unexpected(argument_error(command, key, missing_key_reason(command, key)));
    }
  }
  auto value = ArgumentReader<T>::read(**found);
  if (!value) return std::unexpected(argument_error(command, key, value.error()));
  return value;
}

template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const> {
  using Result = R;
  using Parameters = std::tuple<A...>;
};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...)> : Signature<R (C::*)(A...) const> {};
template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Result = R;
  using Parameters = std::tuple<A...>;
};

template <class First>
decltype(auto) call_context(Invoke& invoke) {
  if constexpr (std::is_same_v<std::remove_cvref_t<First>, Invoke>) {
    return (invoke);
  } else {
    return (*invoke.app);
  }
}

template <class R>
void answer(const InvokeResolver& resolver, R&& result) {
  using Value = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<Value, CommandReply>) {
    if (result) {
      resolver.resolve(std::move(*result));
    } else {
      resolver.reject(std::move(result.error()));
    }
  } else {
    resolver.resolve(nlohmann::json(std::forward<R>(result)));
  }
}

// Reads every argument into `values` in order; the first failure is stored and ends the reading.
template <class Values, size_t... I>
std::optional<std::string> read_arguments(Values& values, const InvokeBody& body,
                                          std::string_view command,
                                          const std::array<std::string_view, sizeof...(I)>& keys,
                                          std::index_sequence<I...>) {
  std::optional<std::string> error;
  auto read_one = [&]<size_t J>(std::integral_constant<size_t, J>) {
    auto value = read_argument<std::tuple_element_t<J, Values>>(body, command, std::get<J>(keys));
    if (!value) {
      error = std::move(value.error());
      return false;
    }
    std::get<J>(values) = std::move(*value);
    return true;
  };
  (void)(read_one(std::integral_constant<size_t, I>{}) && ...);
  return error;
}

template <class Parameters, size_t... I>
auto decayed_arguments(std::index_sequence<I...>)
    -> std::tuple<std::remove_cvref_t<std::tuple_element_t<I + 1, Parameters>>...>;

}  // namespace detail

// Declares a command whose body takes the arguments named by `keys`, in that order.
template <size_t N, class Body>
Command command(std::string name, Runs runs, const std::string_view (&keys)[N], Body body) {
  using Traits = detail::Signature<Body>;
  using Parameters = typename Traits::Parameters;
  static_assert(std::tuple_size_v<Parameters> == N + 1,
                "a body takes the call context and one parameter per key");
  using Values = decltype(detail::decayed_arguments<Parameters>(std::make_index_sequence<N>()));
  std::array<std::string_view, N> names;
  for (size_t i = 0; i < N; ++i) names[i] = keys[i];
  auto run = [name, names, body = std::move(body)](Invoke& invoke) {
    Values values;
    if (auto error = detail::read_arguments(values, invoke.body, name, names,
                                            std::make_index_sequence<N>())) {
      invoke.resolver.reject(std::move(*error));
      return;
    }
    auto call = [&]() -> decltype(auto) {
      return std::apply(
          [&](auto&&... arguments) -> decltype(auto) {
            return body(detail::call_context<std::tuple_element_t<0, Parameters>>(invoke),
                        std::move(arguments)...);
          },
          values);
    };
    if constexpr (std::is_void_v<typename Traits::Result>) {
      call();
      invoke.resolver.resolve(nullptr);
    } else {
      detail::answer(invoke.resolver, call());
    }
  };
  return Command{std::move(name), runs, std::move(run)};
}

// Declares a command that reads no argument: whatever the page sends, the body runs.
template <class Body>
Command command(std::string name, Runs runs, Body body) {
  using Traits = detail::Signature<Body>;
  using Parameters = typename Traits::Parameters;
  static_assert(std::tuple_size_v<Parameters> == 1, "a body without keys takes the call context");
  auto run = [body = std::move(body)](Invoke& invoke) {
    auto& context = detail::call_context<std::tuple_element_t<0, Parameters>>(invoke);
    if constexpr (std::is_void_v<typename Traits::Result>) {
      body(context);
      invoke.resolver.resolve(nullptr);
    } else {
      detail::answer(invoke.resolver, body(context));
    }
  };
  return Command{std::move(name), runs, std::move(run)};
}

}  // namespace fw::ipc
