#pragma once
// A downloaded, verified update waiting to be installed.

#include <cstdint>
#include <string>
#include <vector>

namespace velmor {

struct UpdateRelease {
  std::string version;
};

struct PendingUpdate {
  UpdateRelease release;
  std::vector<uint8_t> installer_bytes;
};

}  // namespace velmor
