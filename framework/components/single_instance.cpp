/*
 * Keeps one instance per user. claim opens a lock file and tries a non-blocking flock: the winner
 * binds the listening socket through listen_on and gets a Server; a loser sends its encoded start
 * through hand_over, retrying with growing pauses until the deadline. A started Server's thread
 * polls an eventfd, the listener and at most MAX_PEERS connections; it reads framed messages,
 * decodes them, and passes each to the deliver callback together with an acknowledgement that
 * sends "OK". pass_on and adopt_inherited carry the lock and the socket across an exec through an
 * environment variable, and stop wakes and joins the thread before closing and unlinking.
 */
#include "framework/components/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/core/log.hpp"

namespace fw {
namespace single_instance {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kMagic = "FWSI";
// The four magic bytes followed by the four length bytes.
constexpr size_t kHeaderBytes = 8;
constexpr std::string_view kAcknowledgement = "OK";

// A move-only owner of a descriptor: it closes the descriptor on destruction or reset, and release
// hands it out without closing it.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

std::string system_error(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Clamped so that poll's int timeout is never negative and never overflows: a deadline already
  // past gives 0, and 90 s left gives 60000.
  return static_cast<int>(std::clamp<int64_t>(left.count(), 0, 60'000));
}

// Waits for `events` on `fd` until `deadline`; false on timeout or error.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    int ready = ::poll(&entry, 1, remaining_ms(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    // EINTR retries the poll with the time left recomputed; other errors count as a failed wait.
    if (errno != EINTR) return false;
  }
}

std::optional<uid_t> peer_uid(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  // SO_PEERCRED gives the credentials of the process at the other end, taken when the connection
  // was made.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
  return credentials.uid;
}

bool fill_address(const std::filesystem::path& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // The bound allows for the terminating NUL: a 108-byte sun_path holds at most 107 characters.
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

// What one attempt to reach the running instance came to.
enum class Attempt { Acknowledged, TryAgain, Refused };

struct AttemptResult {
  Attempt outcome;
  std::string detail;
};

// TryAgain means the running instance may still answer, and claim retries until its deadline;
// Refused ends claim at once with the detail as the error.
AttemptResult hand_over(const std::filesystem::path& socket_path, std::string_view message,
                        Clock::time_point deadline) {
  // Only a socket of this user is ever spoken to: it could otherwise be anyone's listener
  // collecting the arguments (links carry sign-in codes).
  struct stat status {};
  // lstat does not follow a link, so a link at the path fails the socket test below instead of
  // leading somewhere else.
  if (::lstat(socket_path.c_str(), &status) != 0) {
    return {Attempt::TryAgain, "the running instance is not listening yet"};
  }
  if (!S_ISSOCK(status.st_mode) || status.st_uid != ::geteuid()) {
    return {Attempt::Refused, socket_path.string() + " is not a socket of this user; not used"};
  }
  sockaddr_un address;
  if (!fill_address(socket_path, address)) {
    return {Attempt::Refused, "socket path too long: " + socket_path.string()};
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return {Attempt::Refused, system_error("socket", errno)};
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno == EINPROGRESS) {
      int error = 0;
      socklen_t size = sizeof error;
      if (!wait_for(fd.get(), POLLOUT, deadline) ||
          ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        return {Attempt::TryAgain, "the running instance does not accept connections"};
      }
    } else {
      // Not bound yet, gone, or its queue of waiting connections is full.
      return {Attempt::TryAgain, system_error("connecting to the running instance", errno)};
    }
  }
  // This checks the process actually connected to, beyond the owner of the file at the path.
  if (auto uid = peer_uid(fd.get()); !uid || *uid != ::geteuid()) {
    return {Attempt::Refused, "the listener on " + socket_path.string() + " is not this user's"};
  }
  size_t sent = 0;
  while (sent < message.size()) {
    // MSG_NOSIGNAL turns a peer that has closed into an EPIPE error instead of a SIGPIPE that
    // would end this process.
    ssize_t n = ::send(fd.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!wait_for(fd.get(), POLLOUT, deadline)) {
        return {Attempt::TryAgain, "the running instance does not read its socket"};
      }
    } else {
      return {Attempt::TryAgain, system_error("sending to the running instance", errno)};
    }
  }
  std::string answer;
  while (answer.size() < kAcknowledgement.size()) {
    if (!wait_for(fd.get(), POLLIN, deadline)) {
      return {Attempt::TryAgain, "the running instance did not acknowledge the hand-over"};
    }
    char buffer[8];
    // Only the bytes still missing are requested, so nothing past the two acknowledgement bytes is
    // read.
    ssize_t n = ::recv(fd.get(), buffer, kAcknowledgement.size() - answer.size(), 0);
    if (n > 0) {
      answer.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      // It closed without taking the message, e.g. while ending: the lock is free again soon.
      return {Attempt::TryAgain, "the running instance closed the connection unanswered"};
    } else if (errno != EAGAIN && errno != EINTR) {
      return {Attempt::TryAgain, system_error("reading the acknowledgement", errno)};
    }
  }
  // Two bytes other than "OK", such as "NO", are not taken as an acknowledgement.
  if (answer != kAcknowledgement) return {Attempt::TryAgain, "unexpected acknowledgement"};
  return {Attempt::Acknowledged, {}};
}

// Takes the locked descriptor over; on any failure the UniqueFd closes it, which frees the lock
// again.
Result<std::unique_ptr<Server>> listen_on(UniqueFd lock, const std::filesystem::path& path) {
  sockaddr_un address;
  if (!fill_address(path, address)) return fail("socket path too long: " + path.string());
  // Whatever is at the path belongs to an instance that ended without cleaning up: the lock we
  // now hold says nobody listens there.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return fail(system_error("removing the stale socket " + path.string(), errno));
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return fail(system_error("socket", errno));
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return fail(system_error("binding " + path.string(), errno));
  }
  // The directory already keeps others out; the socket itself says the same.
  (void)::chmod(path.c_str(), 0600);
  if (::listen(fd.get(), SOMAXCONN) != 0) return fail(system_error("listen", errno));
  // Both descriptors move into the Server, which closes them in stop.
  return std::make_unique<Server>(lock.release(), fd.release(), path);
}

}  // namespace

// With identifier "app" and XDG_RUNTIME_DIR=/run/user/1000 this gives /run/user/1000/app; with
// neither variable set and euid 1000 it gives /tmp/app-1000.
std::filesystem::path directory_for(std::string_view identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // XDG Base Directory: a relative path in the variable is invalid and is ignored.
  if (runtime && runtime[0] == '/') return std::filesystem::path(runtime) / identifier;
  const char* temporary = std::getenv("TMPDIR");
  std::filesystem::path base = (temporary && temporary[0] == '/') ? temporary : "/tmp";
  return base / (std::string(identifier) + "-" + std::to_string(::geteuid()));
}

Result<> ensure_private_directory(const std::filesystem::path& dir) {
  // An existing entry is allowed here and judged by the lstat checks below; a link to a directory
  // fails the directory test.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(system_error("creating " + dir.string(), errno));
  }
  struct stat status {};
  if (::lstat(dir.c_str(), &status) != 0) return fail(system_error(dir.string(), errno));
  if (!S_ISDIR(status.st_mode)) return fail(dir.string() + " is not a directory");
  if (status.st_uid != ::geteuid()) return fail(dir.string() + " belongs to another user");
  // Any group or other permission bit refuses the directory: 0750 fails, 0700 passes.
  if ((status.st_mode & 077) != 0) return fail(dir.string() + " is open to other users");
  return {};
}

// For working directory "/h" and arguments {"a", "bc"} the body is "/h\0a\0bc\0", 8 bytes, so the
// header is "FWSI" followed by the bytes 08 00 00 00.
std::string encode(const SecondStart& start) {
  std::string body = start.working_directory;
  body.push_back('\0');
  for (const auto& argument : start.arguments) {
    body += argument;
    body.push_back('\0');
  }
  std::string message(kMagic);
  auto length = static_cast<uint32_t>(body.size());
  // Least significant byte first.
  for (int shift = 0; shift < 32; shift += 8) message.push_back(char((length >> shift) & 0xff));
  return message + body;
}

std::optional<SecondStart> decode_body(std::string_view body) {
  // Because the body ends in a NUL, the find below always succeeds; a lone "\0" decodes as an
  // empty working directory with no arguments.
  if (body.empty() || body.back() != '\0') return std::nullopt;
  SecondStart start;
  size_t begin = 0;
  bool first = true;
  while (begin < body.size()) {
    size_t end = body.find('\0', begin);
    std::string field(body.substr(begin, end - begin));
    if (first) {
      start.working_directory = std::move(field);
      first = false;
    } else {
      start.arguments.push_back(std::move(field));
    }
    begin = end + 1;
  }
  return start;
}

Server::Server(int lock_fd, int listen_fd, std::filesystem::path socket_path)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}

Server::~Server() { stop(); }

Result<> Server::start(Deliver deliver) {
  // A second start while the thread runs is refused, since one thread already owns the
  // descriptors.
  if (thread_.joinable()) return fail("already listening");
  // stop writes to this eventfd to wake the thread out of poll.
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) return fail(system_error("eventfd", errno));
  deliver_ = std::move(deliver);
  // The thread uses this object; the destructor's stop joins it before any member goes away.
  thread_ = std::thread([this] { serve(); });
  return {};
}

Result<std::string> Server::pass_on() {
  if (thread_.joinable()) return fail("the hold is in use");
  // After pass_on, or before any hold was set, both descriptors are -1.
  if (lock_fd_ < 0 || listen_fd_ < 0) return fail("nothing held");
  for (int fd : {lock_fd_, listen_fd_}) {
    int flags = ::fcntl(fd, F_GETFD);
    // Clearing FD_CLOEXEC is what lets both descriptors survive the exec.
    if (flags < 0 || ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) != 0) {
      return fail(system_error("keeping the hold across exec", errno));
    }
  }
  std::string value = std::to_string(lock_fd_) + "," + std::to_string(listen_fd_);
  // With both set to -1, stop and the destructor neither close the descriptors nor unlink the
  // socket.
  lock_fd_ = listen_fd_ = -1;
  return value;
}

std::unique_ptr<Server> adopt_inherited(const std::filesystem::path& dir) {
  const char* value = std::getenv(INHERITED_HOLD_VARIABLE);
  if (!value) return nullptr;
  const std::string text = value;
  ::unsetenv(INHERITED_HOLD_VARIABLE);
  int lock_fd = -1, listen_fd = -1;
  char rest = 0;
  // A return of exactly 2 means nothing follows the second number: "5,6" is accepted, while "5,6x"
  // gives 3 and "5" gives 1.
  if (std::sscanf(text.c_str(), "%d,%d%c", &lock_fd, &listen_fd, &rest) != 2 || lock_fd < 0 ||
      listen_fd < 0 || lock_fd == listen_fd) {
    return nullptr;
  }
  // The lock: this very file of `dir`, which this process's description then holds.
  struct stat held {
  }, named{};
  // Matching device and inode against the file now at dir/lock shows that the descriptor is that
  // very lock file.
  if (::fstat(lock_fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid() ||
      ::lstat((dir / "lock").c_str(), &named) != 0 || held.st_dev != named.st_dev ||
      held.st_ino != named.st_ino) {
    return nullptr;
  }
  // The socket: a listening Unix socket bound at `dir`'s socket path.
  const auto socket_path = dir / "socket";
  int accepting = 0, domain = 0;
  socklen_t size = sizeof accepting;
  sockaddr_un address{};
  socklen_t length = sizeof address;
  bool socket_ok =
      ::getsockopt(listen_fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) == 0 && accepting &&
      (size = sizeof domain, ::getsockopt(listen_fd, SOL_SOCKET, SO_DOMAIN, &domain, &size)) == 0 &&
      domain == AF_UNIX &&
      ::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
      length > offsetof(sockaddr_un, sun_path) &&
      std::string_view(address.sun_path) == socket_path.native();
  // flock on a description that already holds the lock succeeds; if another description holds it,
  // the call fails and the descriptor is closed.
  if (!socket_ok || ::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    // Not a hold after all: the lock file must not stay open here, or this process's own claim
    // would wait for itself.
    ::close(lock_fd);
    return nullptr;
  }
  // Restores the close-on-exec flag that pass_on cleared.
  for (int fd : {lock_fd, listen_fd}) (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return std::make_unique<Server>(lock_fd, listen_fd, socket_path);
}

// Safe to call twice: a second call finds the thread joined and every descriptor already -1.
void Server::stop() {
  if (thread_.joinable()) {
    uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
    // The thread is joined before the descriptors it polls are closed.
    thread_.join();
  }
  if (wake_fd_ >= 0) ::close(std::exchange(wake_fd_, -1));
  if (listen_fd_ >= 0) {
    ::close(std::exchange(listen_fd_, -1));
    // Still under the lock, so the path is ours to remove.
    (void)::unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) ::close(std::exchange(lock_fd_, -1));
}

void Server::serve() {
  // expected starts at the header size and becomes header plus body length once the header has
  // been read.
  struct Peer {
    UniqueFd fd;
    Clock::time_point deadline;
    std::string data;
    size_t expected = kHeaderBytes;
  };
  std::vector<Peer> peers;
  std::vector<pollfd> entries;
  for (;;) {
    // Rebuilt every round: index 0 is the wake fd, 1 the listener, and 2 onwards the peers in
    // order.
    entries.assign({{wake_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}});
    auto next_deadline = Clock::time_point::max();
    for (const auto& peer : peers) {
      entries.push_back({peer.fd.get(), POLLIN, 0});
      next_deadline = std::min(next_deadline, peer.deadline);
    }
    // Without peers poll waits indefinitely; otherwise it wakes at the earliest peer deadline,
    // waiting at least 1 ms so that a deadline under a millisecond away does not make poll return
    // at once round after round.
    int timeout = peers.empty() ? -1 : std::max(remaining_ms(next_deadline), 1);
    if (::poll(entries.data(), entries.size(), timeout) < 0 && errno != EINTR) {
      log::error(system_error("single instance: poll", errno));
      return;
    }
    // Any event on the wake fd ends the thread; peers still being read are closed as the vector
    // goes away.
    if (entries[0].revents != 0) return;

    // Read what arrived before accepting more, as entries[2..] follow `peers`.
    std::vector<Peer> kept;
    for (size_t i = 0; i < peers.size(); ++i) {
      Peer& peer = peers[i];
      bool drop = false;
      if (entries[i + 2].revents != 0) {
        for (;;) {
          char buffer[64 * 1024];
          // Reads never pass the end of the current stage: exactly 8 bytes for the header, then
          // exactly the body.
          size_t want = std::min(sizeof buffer, peer.expected - peer.data.size());
          ssize_t n = ::recv(peer.fd.get(), buffer, want, 0);
          if (n > 0) {
            peer.data.append(buffer, static_cast<size_t>(n));
            if (peer.expected == kHeaderBytes && peer.data.size() == kHeaderBytes) {
              uint32_t length = 0;
              // Little-endian: the bytes 08 00 00 00 give a length of 8.
              for (int b = 3; b >= 0; --b) {
                length = (length << 8) | static_cast<unsigned char>(peer.data[4 + b]);
              }
              if (std::string_view(peer.data).substr(0, 4) != kMagic || length == 0 ||
                  length > MAX_MESSAGE_BYTES) {
                drop = true;
                break;
              }
              peer.expected = kHeaderBytes + length;
            }
            if (peer.data.size() == peer.expected) break;
          } else {
            // End of stream before a whole message, or a failed read: not a hand-over.
            drop = n == 0 || (errno != EAGAIN && errno != EINTR);
            break;
          }
        }
        // expected above the header size shows that a header was accepted and its whole body has
        // arrived.
        if (!drop && peer.data.size() == peer.expected && peer.expected > kHeaderBytes) {
          if (auto start = decode_body(std::string_view(peer.data).substr(kHeaderBytes))) {
            // Shared so that the copyable std::function can own the connection; after the first
            // acknowledgement the descriptor is reset, so later calls do nothing.
            auto connection = std::make_shared<UniqueFd>(std::move(peer.fd));
            deliver_(std::move(*start), [connection] {
              if (!*connection) return;
              (void)::send(connection->get(), kAcknowledgement.data(), kAcknowledgement.size(),
                           MSG_NOSIGNAL | MSG_DONTWAIT);
              connection->reset();
            });
          } else {
            log::warn("single instance: dropped a message that is not a start's arguments");
          }
          // The peer is not kept: its descriptor has moved into the acknowledgement, or it is
          // closed when `peers` is replaced.
          continue;
        }
      }
      if (drop) {
        log::warn("single instance: dropped a peer that sent no valid hand-over");
        continue;
      }
      // Checked every round, so a peer that sends nothing more is still dropped once its time runs
      // out.
      if (Clock::now() >= peer.deadline) {
        log::warn("single instance: dropped a peer that did not finish its message in time");
        continue;
      }
      kept.push_back(std::move(peer));
    }
    peers = std::move(kept);

    if (entries[1].revents != 0) {
      for (;;) {
        // The listener is non-blocking, so the loop accepts everything queued and stops when
        // accept4 fails.
        UniqueFd fd(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd) break;
        // Only this user's starts are heard; the directory should already see to that.
        auto uid = peer_uid(fd.get());
        // A refused connection is closed as `fd` leaves scope, which the sender takes as TryAgain.
        if (!uid || *uid != ::geteuid() || peers.size() >= MAX_PEERS) continue;
        peers.push_back({std::move(fd), Clock::now() + PEER_TIMEOUT, {}, kHeaderBytes});
      }
    }
  }
}

Result<Claim> claim(const std::filesystem::path& dir, const SecondStart& start,
                    std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const auto lock_path = dir / "lock";
  const auto socket_path = dir / "socket";
  // O_NOFOLLOW refuses a link at the lock path; O_CREAT lets the first start create the file.
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return fail(system_error("opening " + lock_path.string(), errno));
  struct stat status {};
  // fstat examines the file actually opened, not whatever the path names by now.
  if (::fstat(lock.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_uid != ::geteuid()) {
    return fail(lock_path.string() + " is not a file of this user; not used");
  }
  const std::string message = encode(start);
  std::string last = "no answer";
  for (int attempt = 0;; ++attempt) {
    // The kernel drops the lock with its holder, so a killed instance never blocks this.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      auto server = listen_on(std::move(lock), socket_path);
      if (!server) return std::unexpected(server.error());
      return Claim(std::move(*server));
    }
    // EWOULDBLOCK means another instance holds the lock; that and EINTR both lead to a hand-over
    // attempt.
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return fail(system_error("locking " + lock_path.string(), errno));
    }
    auto tried = hand_over(socket_path, message, deadline);
    if (tried.outcome == Attempt::Acknowledged) return Claim(HandedOver{});
    if (tried.outcome == Attempt::Refused) return fail(tried.detail);
    last = tried.detail;
    if (Clock::now() >= deadline) {
      return fail("another instance is running but did not take this start within " +
                  std::to_string(timeout.count()) + " ms (" + last + ")");
    }
    // The holder is still binding its socket, or ending: ask again shortly.
    auto pause = std::chrono::milliseconds(1 << std::min(attempt, 5));
    // The pause is capped by the time left, so a sleep never runs past the deadline.
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
  }
}

}  // namespace single_instance

}  // namespace fw
