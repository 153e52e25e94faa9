#pragma once
// Checks shared by the framework's access tests and the program's (tests/permissions): a call
// held against a table, a page classified against a local origin, a page pattern's components.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>

#include "framework/acl/access_check.hpp"
#include "framework/acl/caller.hpp"
#include "framework/acl/command_grant.hpp"

namespace fw::acl::testing {

struct Call {
  std::string command;
  std::string page;
  std::string window = "main";
  // Matching entries when allowed (0: refused).
  std::size_t matched;
};

inline void PrintTo(const Call& call, std::ostream* out) {
  *out << call.command << " from " << call.page << " in " << call.window;
}

// The call is refused with the page's error text, or allowed with its number of matching entries.
inline void expect_decision(const PermissionTable& table, const LocalOrigin& origin,
                            const Call& call) {
  const auto caller = classify_caller(call.page, origin);
  const auto decision = authorize_command(table, call.command, call.window, call.window, caller);
  if (call.matched == 0) {
    ASSERT_FALSE(decision);
    EXPECT_EQ(decision.error().message, "Command " + call.command + " not allowed by ACL");
  } else {
    ASSERT_TRUE(decision) << decision.error().message;
    EXPECT_EQ(decision->size(), call.matched);
  }
}

struct Page {
  std::string url;
  bool local;
};

inline void PrintTo(const Page& page, std::ostream* out) { *out << page.url; }

inline void expect_classified(const LocalOrigin& origin, const Page& page) {
  const auto caller = classify_caller(page.url, origin);
  EXPECT_EQ(std::holds_alternative<LocalCaller>(caller), page.local);
}

struct Components {
  std::string protocol, username, password, hostname, port, pathname, search, hash;
  friend bool operator==(const Components&, const Components&) = default;
};

inline Components components_of(const url::UrlPattern& p) {
  return {p.protocol(), p.username(), p.password(), p.hostname(),
          p.port(),     p.pathname(), p.search(),   p.hash()};
}

}  // namespace fw::acl::testing
