#pragma once
// Fixtures for the small settings files (prefs.json, .window-state.json): what a reader must
// refuse, and what a killed writer leaves behind.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace velmor::testing {

// What may sit where a settings file is expected and must read as no file at all: a reader
// that opens it blocking hangs, one without a size bound reads all of it.
struct UnreadableFile {
  std::string kind;
  // Puts this kind of file at the path, in place of whatever was there.
  std::function<void(const std::filesystem::path&)> make;
};

// `content` is a valid file; `max_bytes` the reader's bound.
inline std::vector<UnreadableFile> unreadable_files(std::string content, size_t max_bytes) {
  namespace fs = std::filesystem;
  const auto fresh = [](const fs::path& path) {
    fs::create_directories(path.parent_path());
    fs::remove_all(path);
  };
  return {
      {"FIFO",
       [=](const fs::path& path) {
         fresh(path);
         ::mkfifo(path.c_str(), 0600);
       }},
      {"symbolic link to a FIFO",
       [=](const fs::path& path) {
         fresh(path);
         fs::path fifo = path;
         fifo += ".fifo";
         fs::remove(fifo);
         ::mkfifo(fifo.c_str(), 0600);
         fs::create_symlink(fifo.filename(), path);
       }},
      {"directory",
       [=](const fs::path& path) {
         fresh(path);
         fs::create_directories(path);
       }},
      {"500 MB sparse file",
       [=](const fs::path& path) {
         fresh(path);
         int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
         (void)!::write(fd, content.data(), content.size());
         (void)!::ftruncate(fd, 500LL << 20);
         ::close(fd);
       }},
      // Valid once the leading white space is skipped, but one byte too long.
      {"valid content past the size bound",
       [=](const fs::path& path) {
         fresh(path);
         std::ofstream(path, std::ios::binary)
             << std::string(max_bytes + 1 - content.size(), ' ') << content;
       }},
  };
}

// The id of a process that has ended: what a killed writer leaves in a temporary's name.
inline pid_t ended_process_id() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

}  // namespace velmor::testing
