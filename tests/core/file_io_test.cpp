// Whole-file writes: a killed writer leaves the old file and, once the next write is done, no
// temporary of its own.

#include "framework/core/file_io.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "tests/shell/settings_files.hpp"

namespace {

namespace fs = std::filesystem;

// Gives each test its own empty folder under the system temporary directory. Two random numbers in
// the name keep parallel runs apart, and the folder is removed afterwards with errors ignored.
class FileIo : public ::testing::Test {
 protected:
  FileIo() {
    std::random_device random;
    dir_ = fs::temp_directory_path() /
           ("velmor-file-io-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(dir_);
  }
  ~FileIo() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // Lets a test check that nothing but the target file is left in the folder.
  std::set<std::string> names() const {
    std::set<std::string> all;
    for (const auto& entry : fs::directory_iterator(dir_)) all.insert(entry.path().filename());
    return all;
  }
  fs::path dir_;
};

// Plants files with a plain stream, without going through the code under test.
void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST_F(FileIo, AWriterKilledHalfwayLeavesTheOldFileAndNoLitterAfterTheNextWrite) {
  const auto path = dir_ / "prefs.json";
  ASSERT_TRUE(fw::write_file_atomically(path, "old"));
  // The file size limit kills the writer (SIGXFSZ) in the middle of its write.
  const auto write_until_killed = [&path] {
    // No core dump is kept from the expected death. The 4096-byte cap is far below the 1 << 20
    // byte write, so the writer dies partway through.
    const rlimit no_core{0, 0};
    const rlimit small{4096, 4096};
    setrlimit(RLIMIT_CORE, &no_core);
    setrlimit(RLIMIT_FSIZE, &small);
    (void)fw::write_file_atomically(path, std::string(1 << 20, 'x'));
    // Reached only if the write finishes without the signal; the death test then fails, because
    // this exit is not by SIGXFSZ.
    _exit(0);
  };
  // EXPECT_EXIT runs the lambda in a child process, so the limits and the kill never touch the
  // test process.
  EXPECT_EXIT(write_until_killed(), ::testing::KilledBySignal(SIGXFSZ), "");
  EXPECT_EQ(fw::read_whole_file(path, 1 << 20), "old");
  // This successful write must also clear the killed writer's leftover, leaving only prefs.json in
  // the folder.
  ASSERT_TRUE(fw::write_file_atomically(path, "new"));
  EXPECT_EQ(names(), std::set<std::string>{"prefs.json"});
  EXPECT_EQ(fw::read_whole_file(path, 1 << 20), "new");
}

TEST_F(FileIo, RemovesOnlyStaleTemporariesOfTheSameFile) {
  const auto path = dir_ / "prefs.json";
  // Temporaries named after a process that has ended count as stale; temporaries of a live process
  // do not, unless they are old.
  const std::string ended = std::to_string(velmor::testing::ended_process_id());
  const std::string self = std::to_string(getpid());
  struct Case {
    std::string name;
    bool removed;
    bool old = false;
  };
  // The accepted pattern is the target's exact name, ".tmp-", a process id, "-" and a number. A
  // file of this very process is removed only when it is an hour old, and pid 1 is a live process,
  // so its file stays.
  const Case cases[] = {
      {"prefs.json.tmp-" + ended + "-1", true},
      {"prefs.json.tmp-" + self + "-2", true, /*old=*/true},
      // A write of this process or another live one may be under way.
      {"prefs.json.tmp-" + self + "-3", false},
      {"prefs.json.tmp-1-4", false},
      // Not exactly our pattern, or another file's.
      {"prefs.json.tmp-" + ended, false},
      {"prefs.json.tmp-" + ended + "-5x", false},
      {"prefs.json.tmp-" + ended + "-", false},
      {"prefs.json.tmp--6", false},
      {"prefs.json.tmp-0-7", false},
      {"prefs.json.tmp-x" + ended + "-8", false},
      {"xprefs.json.tmp-" + ended + "-9", false},
      {".window-state.json.tmp-" + ended + "-10", false},
      {"prefs.json.bak", false},
  };
  // Every planted file holds "{". Only the old case has its modification time moved back, so age
  // alone decides for that live-process temporary.
  for (const auto& c : cases) {
    write_text(dir_ / c.name, "{");
    if (c.old) {
      fs::last_write_time(dir_ / c.name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
  }
  fw::remove_stale_temporaries(path);
  // A failing check prints the file name, so the wrong row can be found.
  for (const auto& c : cases) EXPECT_EQ(!fs::exists(dir_ / c.name), c.removed) << c.name;
}

}  // namespace
