// Which calling pages count as the program's own: velmor-app://velmor.localhost itself, never an
// http(s) page on a loopback name.

#include "framework/acl/caller.hpp"

#include <gtest/gtest.h>

#include "tests/acl/table_checks.hpp"
#include "tests/permissions/velmor_table.hpp"

namespace {

using fw::acl::testing::expect_classified;
using fw::acl::testing::Page;

class ClassifyCaller : public ::testing::TestWithParam<Page> {};

TEST_P(ClassifyCaller, TellsLocalFromRemote) {
  expect_classified(velmor::testing::velmor_local_origin(), GetParam());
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
        // http(s) on the asset host, or on "<scheme>.localhost", is whatever listens on the
        // loopback: never the program's own page.
        Page{"http://velmor.localhost/", false}, Page{"https://VELMOR.localhost:9/x?y", false},
        Page{"ftp://velmor.localhost/", false}, Page{"http://a.velmor.localhost/", false},
        // A host that only begins with the asset host is someone else's.
        Page{"http://velmor.localhost.evil.example/", false},
        Page{"velmor-app://velmor.localhost.evil.example/", false},
        Page{"http://velmor-app.localhost/", false}, Page{"http://other-app.localhost/", false},
        Page{"http://localhost/", false},
        // Everything else is remote, the service included.
        Page{"https://velmor.app/", false}, Page{"about:blank", false},
        Page{"data:text/html,hi", false}, Page{"", false}));

}  // namespace
