/*
 * Describes a command call once it reaches the dispatcher, with its body as parsed JSON or raw
 * bytes; InvokeResolver keeps its sink and an answered flag in shared state, so every copy answers
 * the same call.
 */
#pragma once
// One command call from a page, as the dispatcher sees it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "framework/core/window.hpp"

namespace fw {
class App;
}

namespace fw::ipc {

// Answers the page's call exactly once; later answers are dropped.
class InvokeResolver {
 public:
  using Sink = std::function<void(bool ok, nlohmann::json payload)>;
  explicit InvokeResolver(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  void resolve(nlohmann::json value) const { answer(true, std::move(value)); }
  void reject(nlohmann::json error) const { answer(false, std::move(error)); }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    Sink sink;
    std::atomic<bool> answered{false};
  };
  void answer(bool ok, nlohmann::json payload) const {
    // exchange sets the flag and returns its old value in one atomic step, so of two threads
    // answering at once only one reaches the sink; an empty sink still uses up the answer.
    if (!state_->answered.exchange(true) && state_->sink) state_->sink(ok, std::move(payload));
  }
  std::shared_ptr<State> state_;
};

using RawBytes = std::vector<uint8_t>;
using InvokeBody = std::variant<nlohmann::json, RawBytes>;

struct Invoke {
  App* app = nullptr;
  std::string command;
  InvokeBody body;
  std::shared_ptr<Window> window;
  InvokeResolver resolver;
};

}  // namespace fw::ipc
