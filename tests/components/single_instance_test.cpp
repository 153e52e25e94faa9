// The single-instance hand-over with real processes and sockets: a later start hands over and
// ends, a killed instance leaves nothing that blocks, racing starts leave one instance, a
// stopped instance makes the later start give up, and hostile peers and places are refused.
#include "framework/components/single_instance.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

namespace fw::single_instance {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A private place for one test: <temp>/si-test-<random>/app, made as the program makes it.
class Place {
 public:
  // The base directory holds the record file; the app directory inside it goes through the same
  // ensure_private_directory check the program applies.
  Place() {
    std::random_device random;
    base_ = std::filesystem::temp_directory_path() /
            ("si-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(base_);
    dir_ = base_ / "app";
    EXPECT_TRUE(ensure_private_directory(dir_));
  }
  ~Place() {
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }
  const std::filesystem::path& dir() const { return dir_; }
  const std::filesystem::path& base() const { return base_; }
  std::filesystem::path record() const { return base_ / "record.txt"; }
  // One line per start the peer took, in the order it wrote them; the list is empty if the file
  // does not exist yet.
  std::vector<std::string> recorded() const {
    std::vector<std::string> lines;
    std::ifstream in(record());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::filesystem::path base_, dir_;
};

// Polls every 5 ms and checks once more at the deadline, so a limit of 0s still evaluates the
// condition exactly once. exit_code's default relies on that to make a single non-blocking check.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = 20s) {
  auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return condition();
}

// One start of the peer program.
class Start {
 public:
  // Both pipes are close-on-exec, so the write ends held by other Start objects in the same test
  // do not leak into this child. dup2 clears that flag on 1 and 2, so only stdout and stderr reach
  // the peer.
  Start(const Place& place, std::vector<std::string> arguments, int timeout_ms = 5000,
        std::filesystem::path cwd = "/") {
    int out[2], err[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    // Peer argument order: directory, timeout, record file, then the start's own arguments. The
    // peer adds its own path as the first handed-over argument.
    std::vector<std::string> argv = {SINGLE_INSTANCE_PEER, place.dir().string(),
                                     std::to_string(timeout_ms), place.record().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      // The peer takes current_path as its working directory, so chdir sets what gets recorded.
      // Exit codes 5 and 6 stay apart from the peer's own 2, 3 and 4.
      if (::chdir(cwd.c_str()) != 0) ::_exit(5);
      std::vector<char*> raw;
      for (auto& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      ::execv(raw[0], raw.data());
      ::_exit(6);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The write ends are closed in the parent, so reads see end of file once the child's copies
    // are gone.
    out_ = out[0];
    err_ = err[0];
  }
  // A child that was never reaped is resumed and killed, then waited for, so no process or zombie
  // outlives the test.
  ~Start() {
    if (!status_) {
      ::kill(pid_, SIGCONT);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
  }
  pid_t pid() const { return pid_; }

  // The exit code once it ended within `limit`; none while it runs.
  std::optional<int> exit_code(std::chrono::seconds limit = 0s) {
    eventually(
        [&] {
          if (status_) return true;
          int status = 0;
          // WNOHANG returns 0 while the child runs, which leaves status_ empty.
          if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          }
          return status_.has_value();
        },
        limit);
    return status_;
  }
  // out_text_ accumulates across calls, so "listening" is found even if it arrives split across
  // reads.
  bool listening(std::chrono::seconds limit = 20s) {
    return eventually(
        [&] { return read_all(out_, out_text_).find("listening") != std::string::npos; }, limit);
  }
  std::string error_text() { return read_all(err_, err_text_); }

 private:
  // A 0 ms poll makes this non-blocking: it reads only while data is ready and stops at end of
  // file or on an error.
  static std::string& read_all(int fd, std::string& into) {
    pollfd entry{fd, POLLIN, 0};
    while (::poll(&entry, 1, 0) > 0) {
      char buffer[4096];
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      into.append(buffer, static_cast<size_t>(n));
    }
    return into;
  }
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  std::string out_text_, err_text_;
  std::optional<int> status_;
};

TEST(SingleInstance, LaterStartHandsArgumentsAndWorkingDirectoryOverAndEnds) {
  Place place;
  Start first(place, {});
  ASSERT_TRUE(first.listening());
  // Covers a space and bytes that are not valid UTF-8, handed from a working directory other than
  // "/".
  Start second(place, {"velmor://convite/abc123", "two words", "\xff\xfe not utf-8"}, 5000,
               place.base());
  EXPECT_EQ(second.exit_code(20s), 0) << second.error_text();
  ASSERT_EQ(place.recorded().size(), 1u);
  // Recorded line: the working directory, then the peer's path as argument 0, then the arguments,
  // each separated by a tab.
  EXPECT_EQ(place.recorded()[0], place.base().string() + "\t" + SINGLE_INSTANCE_PEER +
                                     "\tvelmor://convite/abc123\ttwo words\t\xff\xfe not utf-8");
  EXPECT_FALSE(first.exit_code()) << "the first instance keeps running";
  // The socket is the owner's alone.
  struct stat status {};
  ASSERT_EQ(::lstat((place.dir() / "socket").c_str(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  // No group or other permission bits may be set on the socket.
  EXPECT_EQ(status.st_mode & 077, 0u);
}

TEST(SingleInstance, KilledInstanceLeavesNothingThatBlocksTheNextStart) {
  Place place;
  {
    Start killed(place, {});
    ASSERT_TRUE(killed.listening());
    ::kill(killed.pid(), SIGKILL);
    ASSERT_TRUE(killed.exit_code(20s));
  }
  // Its socket and lock file are still there.
  ASSERT_TRUE(std::filesystem::exists(place.dir() / "socket"));
  // next must still become the instance despite the leftover socket.
  Start next(place, {});
  ASSERT_TRUE(next.listening()) << next.error_text();
  Start later(place, {"velmor://x"});
  EXPECT_EQ(later.exit_code(20s), 0) << later.error_text();
  // Only one record, because the killed instance was never handed anything.
  EXPECT_EQ(place.recorded().size(), 1u);
}

TEST(SingleInstance, TwentyRacingStartsLeaveExactlyOneInstance) {
  Place place;
  std::vector<std::unique_ptr<Start>> starts;
  // All twenty are forked before any is waited on, so they contend for the same directory at once.
  for (int i = 0; i < 20; ++i) {
    starts.push_back(std::make_unique<Start>(place, std::vector<std::string>{std::to_string(i)}));
  }
  // Every start but one hands over and ends with 0; the one left listens.
  ASSERT_TRUE(eventually(
      [&] {
        int ended = 0;
        for (auto& s : starts) ended += s->exit_code().has_value();
        // Exactly 19 ended processes means one is still running.
        return ended == 19;
      },
      60s));
  int running = 0;
  for (auto& s : starts) {
    if (auto code = s->exit_code()) {
      EXPECT_EQ(*code, 0) << s->error_text();
    } else {
      ++running;
      EXPECT_TRUE(s->listening());
    }
  }
  EXPECT_EQ(running, 1);
  // The survivor recorded each of the other 19 starts exactly once.
  EXPECT_EQ(place.recorded().size(), 19u);
}

TEST(SingleInstance, StoppedInstanceMakesTheLaterStartGiveUpWithAReason) {
  Place place;
  Start first(place, {});
  ASSERT_TRUE(first.listening());
  ::kill(first.pid(), SIGSTOP);
  Start second(place, {"velmor://convite/abc"}, /*timeout_ms=*/500);
  auto code = second.exit_code(30s);
  ASSERT_TRUE(code) << "the later start must not wait for ever";
  EXPECT_EQ(*code, 3);
  // The reason names the 500 ms timeout given to the peer.
  EXPECT_NE(second.error_text().find("did not take this start within 500 ms"), std::string::npos)
      << second.error_text();
  // Woken up, the first instance serves the next start (the stopped one's message may be
  // in its queue too).
  ::kill(first.pid(), SIGCONT);
  // third has no timeout of its own and shows the woken instance serves again.
  Start third(place, {"again"});
  EXPECT_EQ(third.exit_code(20s), 0) << third.error_text();
}

// Zero-initialising address and copying at most one byte less than sun_path keeps the path
// NUL-terminated.
int connect_raw(const std::filesystem::path& socket_path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// Whether the other side closed `fd` within `limit` (reading and discarding anything).
bool closed_by_peer(int fd, std::chrono::seconds limit) {
  return eventually(
      [&] {
        char buffer[64];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno == ECONNRESET);
      },
      limit);
}

// The instance may close the connection partway through, so sending stops instead of failing.
// MSG_NOSIGNAL avoids SIGPIPE. A full buffer (EAGAIN) is retried every 1 ms unless the peer has
// closed.
void send_best_effort(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) {
      if (n < 0 && errno == EAGAIN && !closed_by_peer(fd, 0s)) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      return;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

TEST(SingleInstance, PeersThatSendGarbageOrTooMuchOrNothingAreDropped) {
  Place place;
  Start first(place, {});
  ASSERT_TRUE(first.listening());
  const auto socket_path = place.dir() / "socket";

  std::string huge_header = "FWSI\xff\xff\xff\x7f";
  // Only the first 10 bytes of a valid encoding, so the message never completes.
  std::string truncated = encode({{"velmor"}, "/"}).substr(0, 10);
  std::string empty_body = std::string("FWSI") + std::string(4, '\0');
  // The length argument keeps the embedded NULs, which a constructor taking only a const char*
  // would cut at the first one.
  std::string unterminated = std::string("FWSI\x03\0\0\0abc", 11);
  // A fixed seed makes the noise the same on every run. 5 << 20 bytes is 5 MiB.
  std::mt19937 random(7);
  std::string noise(5 << 20, '\0');
  for (auto& c : noise) c = static_cast<char>(random());

  struct Case {
    const char* what;
    std::string data;
  };
  std::vector<Case> cases = {
      {"garbage", "hello, is it me you're looking for\n"},
      {"a length over the limit", huge_header},
      {"an empty body", empty_body},
      {"5 MiB of noise", noise},
      // These two only once the peer time limit has passed.
      {"nothing at all", ""},
      {"half a message", truncated},
  };
  // Every connection is opened before any is checked, so they are pending at the same time. The
  // silent and half-sent ones are closed only at the instance's time limit for peers.
  std::vector<int> fds;
  for (auto& c : cases) {
    int fd = connect_raw(socket_path);
    send_best_effort(fd, c.data);
    fds.push_back(fd);
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_TRUE(closed_by_peer(fds[i], 20s)) << cases[i].what << " is dropped";
  }
  // A whole message whose body is not NUL-terminated is dropped at once too.
  int unterminated_fd = connect_raw(socket_path);
  send_best_effort(unterminated_fd, unterminated);
  EXPECT_TRUE(closed_by_peer(unterminated_fd, 20s));
  fds.push_back(unterminated_fd);
  for (int fd : fds) ::close(fd);

  EXPECT_FALSE(first.exit_code()) << "the first instance keeps running";
  // Nothing from these peers reached the record, and the instance still takes a real start below.
  EXPECT_TRUE(place.recorded().empty());
  Start later(place, {"velmor://convite/abc"});
  EXPECT_EQ(later.exit_code(20s), 0) << later.error_text();
  EXPECT_EQ(place.recorded().size(), 1u);
}

TEST(SingleInstance, PlacesThatAreNotPrivateAreNeverUsed) {
  Place place;
  const auto& base = place.base();
  // Unsafe places: group and other permissions, group permissions only, a regular file, and a
  // symlink to a directory that is itself private. Each is refused by name.
  std::filesystem::create_directory(base / "open");
  ::chmod((base / "open").c_str(), 0755);
  std::filesystem::create_directory(base / "group");
  ::chmod((base / "group").c_str(), 0770);
  std::ofstream(base / "file") << "x";
  std::filesystem::create_directory_symlink(place.dir(), base / "link");
  // A path that does not exist is created with mode 0700.
  EXPECT_TRUE(ensure_private_directory(base / "fresh"));
  struct stat status {};
  ASSERT_EQ(::stat((base / "fresh").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  for (const char* name : {"open", "group", "file", "link"}) {
    EXPECT_FALSE(ensure_private_directory(base / name)) << name;
  }
  // Missing parents are not created.
  EXPECT_FALSE(ensure_private_directory(base / "missing-parent" / "dir"));
  // The directory survives unchanged: nothing repairs what it does not own.
  ASSERT_EQ(::stat((base / "open").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0755u);

  // The rest needs another owner, which chown can only set as root.
  if (::geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  // Any user id other than the tester's serves here.
  constexpr uid_t kOtherUser = 65534;
  std::filesystem::create_directory(base / "theirs");
  ::chmod((base / "theirs").c_str(), 0700);
  ASSERT_EQ(::chown((base / "theirs").c_str(), kOtherUser, kOtherUser), 0);
  EXPECT_FALSE(ensure_private_directory(base / "theirs"));

  // In our own directory, a held lock and a socket of another user: the start refuses to
  // speak to it rather than hand it the arguments.
  int lock = ::open((place.dir() / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, (place.dir() / "socket").c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  ASSERT_EQ(::chown((place.dir() / "socket").c_str(), kOtherUser, kOtherUser), 0);
  auto claimed = claim(place.dir(), {{"velmor", "velmor://auth/google?code=secret"}, "/"}, 2000ms);
  ASSERT_FALSE(claimed);
  EXPECT_NE(claimed.error().message.find("is not a socket of this user"), std::string::npos)
      << claimed.error().message;
  // The listener is non-blocking, so accept fails at once when no connection is pending.
  EXPECT_LT(::accept(listener, nullptr, nullptr), 0) << "no connection was made";
  ::close(listener);
  ::close(lock);
}

// An absolute XDG_RUNTIME_DIR gives <it>/<id>. A relative or missing one falls back to <TMPDIR or
// /tmp>/<id>-<effective uid>, for example "/tmp/app.id-1000" for uid 1000.
TEST(SingleInstance, DirectoryIsTheRuntimeDirectoryElseAPerUserTemporaryOne) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  std::string keep = saved ? saved : "";
  const std::string uid = std::to_string(::geteuid());
  setenv("TMPDIR", "/var/tmp", 1);
  setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  EXPECT_EQ(directory_for("app.id"), "/run/user/1000/app.id");
  setenv("XDG_RUNTIME_DIR", "relative/dir", 1);  // invalid by the base directory rules
  EXPECT_EQ(directory_for("app.id"), "/var/tmp/app.id-" + uid);
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(directory_for("app.id"), "/var/tmp/app.id-" + uid);
  unsetenv("TMPDIR");
  EXPECT_EQ(directory_for("app.id"), "/tmp/app.id-" + uid);
  // Only XDG_RUNTIME_DIR is put back; TMPDIR stays unset.
  if (saved) setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

TEST(SingleInstance, AHoldPassedOnIsTakenOverAndServesLaterStarts) {
  Place place;
  auto claimed = claim(place.dir(), {{"launcher"}, "/"});
  ASSERT_TRUE(claimed);
  auto& launcher = std::get<std::unique_ptr<Server>>(*claimed);
  // pass_on yields the text a launched process would find in INHERITED_HOLD_VARIABLE.
  auto passed = launcher->pass_on();
  ASSERT_TRUE(passed) << passed.error().message;
  launcher.reset();  // lets go without closing: the lock is still held
  setenv(INHERITED_HOLD_VARIABLE, passed->c_str(), 1);
  // adopt_inherited reads the variable and removes it from the environment, so a process started
  // later does not take over the same hold.
  auto adopted = adopt_inherited(place.dir());
  ASSERT_NE(adopted, nullptr);
  EXPECT_EQ(std::getenv(INHERITED_HOLD_VARIABLE), nullptr) << "not passed on to children";
  std::vector<SecondStart> delivered;
  std::mutex mutex;
  // Acknowledging is what lets the later start end with 0.
  ASSERT_TRUE(adopted->start([&](SecondStart start, Server::Acknowledge acknowledge) {
    std::lock_guard lock(mutex);
    delivered.push_back(std::move(start));
    acknowledge();
  }));
  Start later(place, {"velmor://convite/abc"});
  EXPECT_EQ(later.exit_code(20s), 0) << later.error_text();
  std::lock_guard lock(mutex);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].arguments.back(), "velmor://convite/abc");
}

TEST(SingleInstance, AHoldThatIsNotOneIsNotTakenOver) {
  Place place;
  int lock = ::open((place.dir() / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  int not_a_socket = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Refused values: not numbers, three fields, a negative descriptor, a lock with a non-socket,
  // and a non-socket twice.
  for (std::string value : {std::string("x"), std::string("1,2,3"), std::string("-1,5"),
                            std::to_string(lock) + "," + std::to_string(not_a_socket),
                            std::to_string(not_a_socket) + "," + std::to_string(not_a_socket)}) {
    setenv(INHERITED_HOLD_VARIABLE, value.c_str(), 1);
    EXPECT_EQ(adopt_inherited(place.dir()), nullptr) << value;
    EXPECT_EQ(std::getenv(INHERITED_HOLD_VARIABLE), nullptr);
  }
  // The lock file that was named is not left held: this process can still claim.
  auto claimed = claim(place.dir(), {{"velmor"}, "/"}, 1000ms);
  ASSERT_TRUE(claimed) << claimed.error().message;
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<Server>>(*claimed));
  ::close(not_a_socket);
}

TEST(SingleInstanceWire, BodiesRoundTripAndMalformedOnesAreRefused) {
  // Covers an empty argument, bytes that are not valid UTF-8, tab and newline inside an argument,
  // an empty working directory, and no arguments at all.
  std::vector<SecondStart> starts = {
      {{"/usr/bin/velmor", "velmor://convite/abc"}, "/home/u"},
      {{"p", "", "\xff\xfe", "a b\tc\n"}, ""},
      {{}, "/"},
  };
  for (const auto& start : starts) {
    auto message = encode(start);
    ASSERT_EQ(message.substr(0, 4), "FWSI");
    // The body starts at byte 8, after the four magic bytes and four more header bytes, and must
    // decode to the same start.
    EXPECT_EQ(decode_body(std::string_view(message).substr(8)), start);
  }
  EXPECT_FALSE(decode_body(""));
  // Seven bytes with no NUL at the end are refused, matching the live unterminated case.
  EXPECT_FALSE(decode_body(std::string_view("cwd\0arg", 7)));
}

}  // namespace
}  // namespace fw::single_instance
