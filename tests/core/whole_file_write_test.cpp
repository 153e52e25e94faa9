/*
 * Checks write_file_atomically and read_whole_file. Writes create missing parent folders, keep
 * every byte including NULs, replace the file rather than write into it, and leave no other file
 * behind. Failures come back as values that leave the target unchanged. read_whole_file takes a
 * byte limit and gives nullopt for a missing path or a folder.
 */
#include "framework/core/file_io.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

namespace fw {
namespace {

class WholeFile : public ::testing::Test {
 protected:
  WholeFile() {
    std::random_device random;
    root_ = std::filesystem::temp_directory_path() /
            ("fw-core-file-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(root_);
  }
  ~WholeFile() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::filesystem::path root_;
};

TEST_F(WholeFile, WritesCreatingTheFoldersAndReadsItBackByteForByte) {
  const auto path = root_ / "a" / "b" / "state.json";
  // The explicit length keeps the embedded NUL and everything after it; a constructor given only
  // the pointer would stop at the first NUL.
  const std::string content("{\"x\":1}\n\0tail", 14);
  ASSERT_TRUE(write_file_atomically(path, content));
  EXPECT_EQ(read_whole_file(path, 1 << 20), content);
  // An empty write gives an empty file, which reads back as an empty string, not nullopt.
  ASSERT_TRUE(write_file_atomically(path, ""));
  EXPECT_EQ(read_whole_file(path, 1 << 20), "");
}

TEST_F(WholeFile, ReplacesTheFileInsteadOfWritingIntoIt) {
  const auto path = root_ / "prefs.json";
  ASSERT_TRUE(write_file_atomically(path, "old content that is longer"));
  // A second name for the old file: a write into the file in place would change it too, which
  // is what a reader in the middle of its read would see.
  const auto old_view = root_ / "reader-view";
  // Both names point at the same file until write_file_atomically puts a new file in place of the
  // first name.
  std::filesystem::create_hard_link(path, old_view);
  ASSERT_TRUE(write_file_atomically(path, "new"));
  EXPECT_EQ(read_whole_file(path, 1 << 20), "new");
  EXPECT_EQ(read_whole_file(old_view, 1 << 20), "old content that is longer");
  // Nothing else is left beside the file.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(root_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"prefs.json", "reader-view"}));
}

TEST_F(WholeFile, FailuresAreValuesAndLeaveTheTargetAlone) {
  const auto blocker = root_ / "not-a-folder";
  ASSERT_TRUE(write_file_atomically(blocker, "x"));
  // The parent path is a regular file, so the folder for child.json cannot be created.
  EXPECT_FALSE(write_file_atomically(blocker / "child.json", "y")) << "parent is a file";

  const auto folder = root_ / "folder";
  std::filesystem::create_directories(folder / "inside");
  // A folder with contents at the target is neither removed nor overwritten.
  EXPECT_FALSE(write_file_atomically(folder, "y")) << "target is a non-empty folder";
  EXPECT_TRUE(std::filesystem::is_directory(folder / "inside"));

  EXPECT_EQ(read_whole_file(root_ / "missing", 1 << 20), std::nullopt);
  EXPECT_EQ(read_whole_file(folder, 1 << 20), std::nullopt) << "a folder is not a file";
}

}  // namespace
}  // namespace fw
