// Every run gets its own data directory, so web view profiles never leak between runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/runtime_shared/runtime_test_support.hpp"

int main(int argc, char** argv) {
  char data_home[] = "/tmp/fw-runtime-tests-XXXXXX";
  if (!mkdtemp(data_home)) return 2;
  setenv("XDG_DATA_HOME", data_home, 1);
  ::testing::InitGoogleTest(&argc, argv);
  int status = RUN_ALL_TESTS();
  fw::runtime_testing::release_shared_runtime();
  // The web engine's helper processes may still be writing there while they wind down: try again.
  std::error_code error;
  for (int attempt = 0; attempt < 10 && std::filesystem::exists(data_home); ++attempt) {
    std::filesystem::remove_all(data_home, error);
    if (error) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return status;
}
