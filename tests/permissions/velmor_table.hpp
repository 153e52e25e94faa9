#pragma once
// The program's real permission table, built once for all tests of this folder.

#include "framework/acl/caller.hpp"
#include "framework/acl/permission_table.hpp"

namespace velmor::testing {

const fw::acl::PermissionTable& velmor_table();

// The program's own pages: served as velmor-app://velmor.localhost/.
fw::acl::LocalOrigin velmor_local_origin();

}  // namespace velmor::testing
