// The webview profile's permission store: decisions per origin and kind that survive the
// program, and a file that may be damaged, oversized or not a file at all.

#include "framework/app/permission_store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace fw {
namespace {

// The store path sits under a "webview" subfolder that is not created here, so each test starts
// with no file at all.
class PermissionStoreFile : public ::testing::Test {
 protected:
  PermissionStoreFile() {
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() /
           ("fw-permissions-" + std::to_string(random()) + std::to_string(random()));
    path_ = dir_ / "webview" / std::string(PERMISSION_STORE_FILENAME);
  }
  ~PermissionStoreFile() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // Plants raw bytes at the store path, creating the parent folder first, without going through
  // PermissionStore.
  void write(const std::string& content) {
    std::filesystem::create_directories(path_.parent_path());
    std::ofstream(path_, std::ios::binary) << content;
  }

  std::filesystem::path dir_;
  std::filesystem::path path_;
};

// The inner block destroys the first store, so the second store can only know these decisions from
// the file.
TEST_F(PermissionStoreFile, ADecisionOutlivesTheStoreThatMadeIt) {
  {
    PermissionStore store(path_);
    ASSERT_TRUE(
        store.set("https://velmor.app", PermissionKind::Microphone, PermissionResponse::Allow));
    ASSERT_TRUE(store.set("https://velmor.app", PermissionKind::Camera, PermissionResponse::Deny));
  }
  PermissionStore again(path_);
  EXPECT_EQ(again.decision("https://velmor.app", PermissionKind::Microphone),
            PermissionResponse::Allow);
  EXPECT_EQ(again.decision("https://velmor.app", PermissionKind::Camera), PermissionResponse::Deny);
  // Lookups match the exact origin string and kind: another port or scheme is a different origin,
  // and an undecided kind gives nullopt.
  EXPECT_EQ(again.decision("https://velmor.app", PermissionKind::Geolocation), std::nullopt);
  EXPECT_EQ(again.decision("https://velmor.app:8443", PermissionKind::Microphone), std::nullopt);
  EXPECT_EQ(again.decision("http://velmor.app", PermissionKind::Microphone), std::nullopt);
  // Default forgets a decision.
  ASSERT_TRUE(again.set("https://velmor.app", PermissionKind::Camera, PermissionResponse::Default));
  // A fresh store reads the file, showing that the removal was written out and not just dropped in
  // memory.
  EXPECT_EQ(PermissionStore(path_).decision("https://velmor.app", PermissionKind::Camera),
            std::nullopt);
}

TEST_F(PermissionStoreFile, RefusesWhatIsNoOriginAndKindsItCannotName) {
  PermissionStore store(path_);
  // Only a scheme, a host and an optional port make an origin; a path, a trailing slash, user
  // info, "null" and the empty string are all refused.
  for (const char* origin : {"null", "", "https://", "velmor.app", "https://velmor.app/",
                             "https://velmor.app/path", "https://a@velmor.app"}) {
    EXPECT_FALSE(store.set(origin, PermissionKind::Microphone, PermissionResponse::Allow))
        << origin;
  }
  // PermissionKind::Other has no name in the file, so the store refuses to keep a decision for it.
  EXPECT_FALSE(store.set("https://velmor.app", PermissionKind::Other, PermissionResponse::Allow));
  // No refused set creates the file.
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(PermissionStoreFile, ADamagedOrForeignFileReadsAsEmptyAndIsRewritten) {
  // Each content is unreadable in a different way: not JSON, a top-level array, NUL bytes, an
  // origin that does not map to an object, a non-string decision, an unknown decision word, a
  // "null" origin, the "other" kind, or one byte over the size cap. Each must read as empty and
  // then be replaced by the next set.
  for (const std::string& content :
       {std::string("{not json"), std::string("[]"), std::string("\0\0\0", 3),
        std::string(R"({"https://velmor.app": "allow"})"),
        std::string(R"({"https://velmor.app": {"microphone": true}})"),
        std::string(R"({"https://velmor.app": {"microphone": "maybe"}})"),
        std::string(R"({"null": {"microphone": "allow"}})"),
        std::string(R"({"https://velmor.app": {"other": "allow"}})"),
        std::string(PERMISSION_STORE_MAX_BYTES + 1, ' ')}) {
    // Only the first 40 characters go in the trace, so the oversized blank content does not flood
    // the output.
    SCOPED_TRACE(content.substr(0, 40));
    write(content);
    PermissionStore store(path_);
    EXPECT_EQ(store.decision("https://velmor.app", PermissionKind::Microphone), std::nullopt);
    EXPECT_EQ(store.decision("null", PermissionKind::Microphone), std::nullopt);
    ASSERT_TRUE(store.set("https://velmor.app", PermissionKind::Camera, PermissionResponse::Allow));
    EXPECT_EQ(PermissionStore(path_).decision("https://velmor.app", PermissionKind::Camera),
              PermissionResponse::Allow);
  }
  // Sensible entries beside damaged ones are kept.
  write(R"({"https://velmor.app": {"microphone": "allow", "camera": 7}, "x": 1})");
  PermissionStore store(path_);
  EXPECT_EQ(store.decision("https://velmor.app", PermissionKind::Microphone),
            PermissionResponse::Allow);
  EXPECT_EQ(store.decision("https://velmor.app", PermissionKind::Camera), std::nullopt);
}

TEST_F(PermissionStoreFile, ADirectoryInItsPlaceIsReplacedWhenEmptyAndOtherwiseLeftAlone) {
  // Here an empty directory sits where the file belongs; the first set replaces it with a regular
  // file.
  std::filesystem::create_directories(path_);
  {
    PermissionStore store(path_);
    EXPECT_EQ(store.decision("https://velmor.app", PermissionKind::Microphone), std::nullopt);
    ASSERT_TRUE(
        store.set("https://velmor.app", PermissionKind::Microphone, PermissionResponse::Allow));
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(path_));

  std::filesystem::remove(path_);
  std::filesystem::create_directories(path_ / "someone-elses");
  PermissionStore store(path_);
  // A directory with contents in it is not removed, so the write fails and set returns false.
  EXPECT_FALSE(
      store.set("https://velmor.app", PermissionKind::Microphone, PermissionResponse::Allow));
  EXPECT_TRUE(std::filesystem::exists(path_ / "someone-elses"));
  // The decision still holds for this run.
  EXPECT_EQ(store.decision("https://velmor.app", PermissionKind::Microphone),
            PermissionResponse::Allow);
}

TEST(PermissionStore, WithoutAPathDecisionsLiveInMemory) {
  // With no path, nothing is read or written, yet set still succeeds and the decision holds in
  // memory.
  PermissionStore store(std::nullopt);
  ASSERT_TRUE(
      store.set("http://127.0.0.1:5173", PermissionKind::Camera, PermissionResponse::Allow));
  EXPECT_EQ(store.decision("http://127.0.0.1:5173", PermissionKind::Camera),
            PermissionResponse::Allow);
}

}  // namespace
}  // namespace fw
