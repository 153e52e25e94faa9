// The service's page patterns compile to the components the access table relies on.

#include <gtest/gtest.h>

#include "config/capabilities.hpp"
#include "framework/acl/command_grant.hpp"
#include "tests/acl/table_checks.hpp"

namespace {

using fw::acl::compile_page_pattern;
using fw::acl::testing::Components;
using fw::acl::testing::components_of;

// Each service pattern must compile into eight components; the two expected lists differ only in
// the host, where the subdomain pattern adds a leading "*." label.
TEST(PagePattern, ServicePatternsCompileToTheirComponents) {
  auto origin = compile_page_pattern(velmor::SERVICE_ORIGIN_PATTERN);
  // ASSERT stops the test on a compile error and prints its message, so *origin is never read from
  // an error result.
  ASSERT_TRUE(origin) << origin.error().message;
  EXPECT_EQ(components_of(*origin),
            (Components{"https", "*", "*", "velmor.app", "", "/*", "*", "*"}));
  auto subdomain = compile_page_pattern(velmor::SERVICE_SUBDOMAIN_PATTERN);
  ASSERT_TRUE(subdomain) << subdomain.error().message;
  EXPECT_EQ(components_of(*subdomain),
            (Components{"https", "*", "*", "*.velmor.app", "", "/*", "*", "*"}));
}

}  // namespace
