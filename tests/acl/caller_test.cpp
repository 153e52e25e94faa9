// Which calling pages count as the program's own.

#include "framework/acl/caller.hpp"

#include <gtest/gtest.h>

#include "tests/acl/velmor_table.hpp"

namespace {

using fw::acl::classify_caller;
using fw::acl::LocalCaller;
using fw::acl::RemoteCaller;

struct Page {
  std::string url;
  bool local;
};

void PrintTo(const Page& page, std::ostream* out) { *out << page.url; }

class ClassifyCaller : public ::testing::TestWithParam<Page> {};

TEST_P(ClassifyCaller, TellsLocalFromRemote) {
  const auto caller = classify_caller(GetParam().url, velmor::testing::velmor_local_origin());
  EXPECT_EQ(std::holds_alternative<LocalCaller>(caller), GetParam().local);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ClassifyCaller,
    ::testing::Values(
        // The local asset origin itself: scheme, host and port must all agree.
        Page{"velmor-app://velmor.localhost/index.html", true},
        Page{"velmor-app://velmor.localhost", true},
        Page{"velmor-app://velmor.localhost:8080/index.html", false},
        Page{"velmor-app://Velmor.localhost/index.html", false},
        Page{"velmor-app://localhost/index.html", false},
        // http(s) on the asset host, any port and path.
        Page{"http://velmor.localhost/", true}, Page{"https://VELMOR.localhost:9/x?y", true},
        Page{"ftp://velmor.localhost/", false}, Page{"http://a.velmor.localhost/", false},
        // A host that only begins with the asset host is someone else's.
        Page{"http://velmor.localhost.evil.example/", false},
        Page{"velmor-app://velmor.localhost.evil.example/", false},
        // http(s) on "<custom scheme>.localhost".
        Page{"http://velmor-app.localhost/", true}, Page{"http://other-app.localhost/", false},
        Page{"http://localhost/", false},
        // Everything else is remote, the service included.
        Page{"https://velmor.app/", false}, Page{"about:blank", false},
        Page{"data:text/html,hi", false}, Page{"", false}));

TEST(ClassifyCaller, RemoteCallersCarryTheirParsedUrl) {
  const auto origin = velmor::testing::velmor_local_origin();
  const auto remote = std::get<RemoteCaller>(classify_caller("https://Velmor.App:443/a", origin));
  ASSERT_TRUE(remote.url);
  EXPECT_EQ(remote.url->href(), "https://velmor.app/a");
  EXPECT_FALSE(std::get<RemoteCaller>(classify_caller("http://[::1", origin)).url);
}

}  // namespace
