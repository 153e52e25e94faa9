#pragma once
// Semantic versions (major.minor.patch[-pre-release][+build]) as semver.org defines them.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/core/result.hpp"

namespace fw {

struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build;

  static Result<SemVer> parse(std::string_view text);
  std::string to_string() const;

  // Precedence ignores build metadata; a pre-release sorts before its release.
  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }
};

}  // namespace fw
