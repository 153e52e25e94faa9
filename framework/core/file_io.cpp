#include "framework/core/file_io.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <random>
#include <utility>

namespace fw {
namespace {

constexpr std::string_view kTemporaryInfix = ".tmp-";
// No write of a settings file takes this long: a temporary this old is abandoned even when its
// process id now belongs to a live process.
constexpr auto kAbandonedAfter = std::chrono::minutes(10);

std::unexpected<Error> os_error(const char* what) {
  return fail(std::string(what) + ": " + std::strerror(errno));
}

// Closes the descriptor when the scope ends, whatever path it ends by.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

Result<> write_all(int fd, std::string_view content) {
  const char* data = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error("write");
    data += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return os_error("flush");
  return {};
}

// The process id in "<name>.tmp-<pid>-<number>", or none when `entry` is not exactly that.
std::optional<pid_t> temporary_owner(std::string_view entry, std::string_view name) {
  const std::string prefix = std::string(name) + std::string(kTemporaryInfix);
  if (!entry.starts_with(prefix)) return std::nullopt;
  entry.remove_prefix(prefix.size());
  const size_t dash = entry.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto all_digits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  const auto pid_text = entry.substr(0, dash);
  if (!all_digits(pid_text) || !all_digits(entry.substr(dash + 1))) return std::nullopt;
  pid_t pid = 0;
  auto [end, error] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
  if (error != std::errc() || end != pid_text.data() + pid_text.size() || pid <= 0) {
    return std::nullopt;
  }
  return pid;
}

bool process_is_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

bool is_abandoned(const std::filesystem::path& file) {
  struct stat metadata;
  if (::lstat(file.c_str(), &metadata) != 0) return false;
  const auto modified = std::chrono::system_clock::from_time_t(metadata.st_mtime);
  return std::chrono::system_clock::now() - modified > kAbandonedAfter;
}

}  // namespace

std::optional<std::string> read_whole_file(const std::filesystem::path& path, size_t max_bytes) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer before the type
  // check below could refuse it. It changes nothing for the regular files that are accepted.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return std::nullopt;
  struct stat metadata;
  if (::fstat(fd.get(), &metadata) != 0 || !S_ISREG(metadata.st_mode)) return std::nullopt;
  if (metadata.st_size < 0 || static_cast<uint64_t>(metadata.st_size) > max_bytes) {
    return std::nullopt;
  }
  std::string content;
  content.reserve(static_cast<size_t>(metadata.st_size));
  char buffer[16384];
  while (true) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    // The file may have grown since fstat.
    if (content.size() + static_cast<size_t>(n) > max_bytes) return std::nullopt;
    content.append(buffer, static_cast<size_t>(n));
  }
  return content;
}

void remove_stale_temporaries(const std::filesystem::path& path) {
  const auto directory = path.has_parent_path() ? path.parent_path() : ".";
  const std::string name = path.filename().string();
  std::error_code error;
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
       it.increment(error)) {
    const auto owner = temporary_owner(it->path().filename().string(), name);
    if (!owner) continue;
    // A temporary of this process or another live one may be a write in progress.
    if (process_is_gone(*owner) || is_abandoned(it->path())) ::unlink(it->path().c_str());
  }
}

Result<> write_file_atomically(const std::filesystem::path& path, std::string_view content) {
  std::error_code ignored;
  const auto directory = path.has_parent_path() ? path.parent_path() : ".";
  std::filesystem::create_directories(directory, ignored);
  remove_stale_temporaries(path);
  auto temporary = path;
  temporary += std::string(kTemporaryInfix) + std::to_string(::getpid()) + "-" +
               std::to_string(std::random_device{}());

  // The unnamed file gets a name only once it is complete, and only for the moment until the
  // rename: a writer killed while writing leaves nothing in the directory.
  Descriptor fd(::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
  if (fd.valid()) {
    if (auto written = write_all(fd.get(), content); !written) return written;
    // linkat with AT_EMPTY_PATH needs a capability; the /proc link does not.
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      fd.reset();
    }
  }
  // Filesystems without unnamed files, or no /proc: a named temporary, which a later write
  // removes if this writer is killed before the rename.
  if (!fd.valid()) {
    fd.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd.valid()) return os_error("create");
    if (auto written = write_all(fd.get(), content); !written) {
      ::unlink(temporary.c_str());
      return written;
    }
  }
  if (::close(fd.release()) != 0) {
    auto error = os_error("flush");
    ::unlink(temporary.c_str());
    return error;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    auto error = os_error("rename");
    ::unlink(temporary.c_str());
    return error;
  }
  return {};
}

}  // namespace fw
