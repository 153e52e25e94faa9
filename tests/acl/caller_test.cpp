// Which calling pages count as the application's own, for an app-test://example.localhost origin.

#include "framework/acl/caller.hpp"

#include <gtest/gtest.h>

#include "tests/acl/example_table.hpp"
#include "tests/acl/table_checks.hpp"

namespace {

using fw::acl::classify_caller;
using fw::acl::RemoteCaller;
using fw::acl::testing::expect_classified;
using fw::acl::testing::Page;

class ClassifyCaller : public ::testing::TestWithParam<Page> {};

TEST_P(ClassifyCaller, TellsLocalFromRemote) {
  expect_classified(fw::acl::testing::example_local_origin(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ClassifyCaller,
    ::testing::Values(
        // The local asset origin itself: scheme, host and port must all agree.
        Page{"app-test://example.localhost/index.html", true},
        Page{"app-test://example.localhost", true},
        Page{"app-test://example.localhost:8080/index.html", false},
        Page{"app-test://Example.localhost/index.html", false},
        Page{"app-test://localhost/index.html", false},
        // http(s) on the asset host, any port and path.
        Page{"http://example.localhost/", true}, Page{"https://EXAMPLE.localhost:9/x?y", true},
        Page{"ftp://example.localhost/", false}, Page{"http://a.example.localhost/", false},
        // A host that only begins with the asset host is someone else's.
        Page{"http://example.localhost.evil.example/", false},
        Page{"app-test://example.localhost.evil.example/", false},
        // http(s) on "<custom scheme>.localhost".
        Page{"http://app-test.localhost/", true}, Page{"http://other-app.localhost/", false},
        Page{"http://localhost/", false},
        // Everything else is remote, the admitted remote pages included.
        Page{"https://example.com/", false}, Page{"about:blank", false},
        Page{"data:text/html,hi", false}, Page{"", false}));

TEST(ClassifyCaller, RemoteCallersCarryTheirParsedUrl) {
  const auto origin = fw::acl::testing::example_local_origin();
  const auto remote = std::get<RemoteCaller>(classify_caller("https://Example.Com:443/a", origin));
  ASSERT_TRUE(remote.url);
  EXPECT_EQ(remote.url->href(), "https://example.com/a");
  EXPECT_FALSE(std::get<RemoteCaller>(classify_caller("http://[::1", origin)).url);
}

}  // namespace
