/*
 * Builds the program's permission table once, in a function-local static that all tests share,
 * aborting after a recorded failure if it cannot be built, and gives the local origin without a
 * port.
 */
#include "tests/permissions/velmor_table.hpp"

#include <gtest/gtest.h>

#include "config/constants.hpp"
#include "config/permissions.hpp"

namespace velmor::testing {

const fw::acl::PermissionTable& velmor_table() {
  static const auto table = [] {
    auto built = build_permission_table();
    if (!built) {
      ADD_FAILURE() << built.error().message;
      std::abort();
    }
    return *built;
  }();
  return *table;
}

fw::acl::LocalOrigin velmor_local_origin() {
  return fw::acl::LocalOrigin{
      .frontend_scheme = std::string(LOCAL_ASSET_SCHEME),
      .frontend_host = std::string(LOCAL_ASSET_HOST),
      .frontend_port = std::nullopt,
  };
}

}  // namespace velmor::testing
