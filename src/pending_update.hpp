#pragma once
// A downloaded, verified update waiting to be installed.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/components/update_record.hpp"

namespace velmor {

// The updater's record of a release: its `version` is what is announced, compared and
// answered; the rest is what the updater needs to download and install it.
using UpdateRelease = fw::UpdateRecord;

struct PendingUpdate {
  UpdateRelease release;
  std::vector<uint8_t> installer_bytes;
};

}  // namespace velmor
