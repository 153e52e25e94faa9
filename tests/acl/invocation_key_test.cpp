#include "framework/acl/invocation_key.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string_view>

namespace {

TEST(InvocationKey, IsFreshHexPerRun) {
  const auto first = fw::acl::make_invocation_key();
  const auto second = fw::acl::make_invocation_key();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 32u);
  EXPECT_TRUE(std::ranges::all_of(
      *first, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
  EXPECT_NE(*first, *second);
}

TEST(InvocationKey, OnlyTheRunsOwnKeyMatches) {
  EXPECT_TRUE(fw::acl::invocation_key_matches("k1", "k1"));
  EXPECT_FALSE(fw::acl::invocation_key_matches("expected-key", "received-key"));
  EXPECT_FALSE(fw::acl::invocation_key_matches("expected-key", ""));
  // A run without a key accepts no call, not even one without a key.
  EXPECT_FALSE(fw::acl::invocation_key_matches("", ""));
}

// Only the whole key, byte for byte, matches: a key that starts or ends like the right one is a
// wrong key.
TEST(InvocationKey, NearMissesAreWrongKeys) {
  using namespace std::string_view_literals;
  const std::string_view key = "0123456789abcdef0123456789abcdef";
  for (const std::string_view received :
       {"0123456789abcdef0123456789abcdef0"sv, "0123456789abcdef0123456789abcdefX"sv,
        "0123456789abcdef0123456789abcdef\0"sv, "0123456789abcdef0123456789abcde"sv,
        "\0"
        "123456789abcdef0123456789abcdef"sv,
        "0123456789ABCDEF0123456789ABCDEF"sv}) {
    EXPECT_FALSE(fw::acl::invocation_key_matches(key, received))
        << "received " << received.size() << " bytes";
  }
}

}  // namespace
