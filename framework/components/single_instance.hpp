#pragma once
// One running instance per user. The first start holds an flock'ed lock file and listens on a
// Unix socket in a private per-user directory; a later start sends its arguments and working
// directory there, waits for the running instance to acknowledge them and ends. This part needs
// nothing but the system, so that a small launcher can hand a start over without loading the
// program's toolkit and web engine; the component (single_instance_component.hpp) wires it into
// an application.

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

#include "framework/core/result.hpp"

namespace fw {

// What a later start hands to the running instance.
struct SecondStart {
  std::vector<std::string> arguments;  // program path first
  std::string working_directory;
  bool operator==(const SecondStart&) const = default;
};

namespace single_instance {

// How long a later start waits for the running instance, all attempts together: a running
// instance that is still starting (toolkit, window, web view) answers only once its event loop
// runs, which took up to 7 s on a loaded machine here.
inline constexpr std::chrono::milliseconds HANDOVER_TIMEOUT{10000};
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
// The body of a message: a working directory, then any number of arguments, each field ended by
// a NUL; none when it is not that.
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
  // Keeps the lock and the socket open across an exec of another program, which takes them over
  // with `adopt_inherited`; gives the value of INHERITED_HOLD_VARIABLE that names them. This
  // object then lets go of both without closing or removing anything.
  Result<std::string> pass_on();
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

// Names the lock and socket descriptors a launching process passed on: "<lock fd>,<socket fd>".
inline constexpr const char* INHERITED_HOLD_VARIABLE = "FW_SINGLE_INSTANCE_FDS";

// The hold a launching process passed on for `dir`, when the variable names a locked file and a
// listening Unix socket that this process really has; none otherwise. The variable is removed
// either way, so that programs this one starts do not inherit it.
std::unique_ptr<Server> adopt_inherited(const std::filesystem::path& dir);

struct HandedOver {};
using Claim = std::variant<std::unique_ptr<Server>, HandedOver>;

// Becomes the first instance in `dir` (which must be private, see ensure_private_directory) or
// hands `start` to the one running there. An error when the running instance does not take
// the hand-over within `timeout`, or when what is in `dir` is not this user's.
Result<Claim> claim(const std::filesystem::path& dir, const SecondStart& start,
                    std::chrono::milliseconds timeout = HANDOVER_TIMEOUT);

}  // namespace single_instance

}  // namespace fw
