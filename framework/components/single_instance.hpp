#pragma once
// One running instance per user. The first start holds an flock'ed lock file and listens on a
// Unix socket in a private per-user directory; a later start sends its arguments and working
// directory there, waits for the running instance to acknowledge them and ends, before any
// toolkit or web engine is started.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "framework/app/component.hpp"

namespace fw {

// What a later start hands to the running instance.
struct SecondStart {
  std::vector<std::string> arguments;  // program path first
  std::string working_directory;
  bool operator==(const SecondStart&) const = default;
};

namespace single_instance {

// How long a later start waits for the running instance, all attempts together.
inline constexpr std::chrono::milliseconds HANDOVER_TIMEOUT{5000};
// How long the running instance waits for a peer's whole message.
inline constexpr std::chrono::milliseconds PEER_TIMEOUT{2000};
// Far above what an argument list can hold (the kernel caps it near 2 MiB).
inline constexpr size_t MAX_MESSAGE_BYTES = size_t{4} << 20;
// Peers read at the same time; more are closed at once.
inline constexpr size_t MAX_PEERS = 32;

// $XDG_RUNTIME_DIR/<identifier> when that variable holds an absolute path, else
// <temporary directory>/<identifier>-<uid>.
std::filesystem::path directory_for(std::string_view identifier);

// Creates `dir` with mode 0700, or accepts an existing one only when it is a directory (not a
// link) owned by this user that neither group nor others can enter.
Result<> ensure_private_directory(const std::filesystem::path& dir);

// The wire form: "FWSI", the body's length (32 bits, little-endian), then the body: the working
// directory and each argument, each followed by a NUL (neither can hold one).
std::string encode(const SecondStart& start);
// The body of a message; none when it is not a working directory and at least one argument.
std::optional<SecondStart> decode_body(std::string_view body);

// The first instance's hold: the locked file and the listening socket. Peers are read on a
// thread of its own; each complete message is delivered there with the operation that
// acknowledges it to its sender (callable from any thread, once; dropping it unanswered closes
// the connection, which the sender takes as a refusal).
class Server {
 public:
  using Acknowledge = std::function<void()>;
  using Deliver = std::function<void(SecondStart start, Acknowledge acknowledge)>;

  Server(int lock_fd, int listen_fd, std::filesystem::path socket_path);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  Result<> start(Deliver deliver);
  // Stops reading, removes the socket and gives the lock up.
  void stop();

 private:
  void serve();

  int lock_fd_;
  int listen_fd_;
  int wake_fd_ = -1;
  std::filesystem::path socket_path_;
  Deliver deliver_;
  std::thread thread_;
};

struct HandedOver {};
using Claim = std::variant<std::unique_ptr<Server>, HandedOver>;

// Becomes the first instance in `dir` (which must be private, see ensure_private_directory) or
// hands `start` to the one running there. An error when the running instance does not take
// the hand-over within `timeout`, or when what is in `dir` is not this user's.
Result<Claim> claim(const std::filesystem::path& dir, const SecondStart& start,
                    std::chrono::milliseconds timeout = HANDOVER_TIMEOUT);

}  // namespace single_instance

using SecondInstanceCallback = std::function<void(
    App& app, const std::vector<std::string>& arguments, const std::string& working_directory)>;

// The component: claims before the runtime starts, listens once the application exists, and
// on the UI thread hands each later start to the other components and then to `callback`.
class SingleInstanceComponent final : public Component {
 public:
  // `arguments` are this process's own, program path first.
  SingleInstanceComponent(std::vector<std::string> arguments, SecondInstanceCallback callback,
                          std::chrono::milliseconds timeout = single_instance::HANDOVER_TIMEOUT);
  ~SingleInstanceComponent() override;

  std::string_view name() const override { return "single-instance"; }
  Result<std::optional<int>> before_runtime(const AppContext& context) override;
  Result<> initialize(App& app) override;
  void on_exit(App& app) override;

 private:
  std::vector<std::string> arguments_;
  SecondInstanceCallback callback_;
  std::chrono::milliseconds timeout_;
  std::unique_ptr<single_instance::Server> server_;
};

}  // namespace fw
