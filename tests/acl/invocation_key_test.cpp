#include "framework/acl/invocation_key.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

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

TEST(InvocationKey, WrongKeyLogsOneLineNamingBoth) {
  std::ostringstream errors;
  EXPECT_TRUE(fw::acl::invocation_key_matches("k1", "k1", errors));
  EXPECT_EQ(errors.str(), "");

  EXPECT_FALSE(fw::acl::invocation_key_matches("expected-key", "received-key", errors));
  const auto line = errors.str();
  EXPECT_EQ(std::ranges::count(line, '\n'), 1);
  EXPECT_TRUE(line.ends_with('\n'));
  EXPECT_NE(line.find("expected-key"), std::string::npos);
  EXPECT_NE(line.find("received-key"), std::string::npos);

  std::ostringstream empty_key;
  EXPECT_FALSE(fw::acl::invocation_key_matches("expected-key", "", empty_key));
  EXPECT_EQ(std::ranges::count(empty_key.str(), '\n'), 1);
}

}  // namespace
